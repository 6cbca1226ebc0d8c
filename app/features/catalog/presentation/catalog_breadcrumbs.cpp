#include "features/catalog/presentation/catalog_breadcrumbs.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace lapidor {

namespace {

constexpr int chevronSize = 18;

// A grey chevron between crumbs, in the colour of the theme it is painted in.
class CrumbSeparator final : public QWidget
{
public:
    explicit CrumbSeparator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(chevronSize, chevronSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0,
            materialIcon(QStringLiteral("chevron_right"), chevronSize, kit::colors().outline)
                .pixmap(chevronSize, chevronSize));
    }
};

} // namespace

CatalogBreadcrumbs::CatalogBreadcrumbs(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("catalog-breadcrumbs"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(40);
    m_row = new QWidget(this);
    m_layout = new QHBoxLayout(m_row);
    // A text button pads its text by 12: the first crumb lines up with the page at 16.
    m_layout->setContentsMargins(4, 0, 16, 0);
    m_layout->setSpacing(2);
    m_layout->addStretch();
    setWidget(m_row);
}

void CatalogBreadcrumbs::setCrumbs(const QList<CatalogCrumb> &crumbs)
{
    QStringList texts;
    for (const CatalogCrumb &crumb : crumbs)
        texts << crumb.text;
    // Crumbs capture the screen's state in their actions: rebuild them every time.
    while (m_layout->count() > 1) {
        QLayoutItem *item = m_layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    m_texts = texts;
    int index = 0;
    for (const CatalogCrumb &crumb : crumbs) {
        if (index > 0)
            m_layout->insertWidget(index++, new CrumbSeparator(m_row), 0, Qt::AlignVCenter);
        QWidget *widget = nullptr;
        if (crumb.onTap) {
            auto *button = new QPushButton(crumb.text, m_row);
            button->setProperty("variant", QStringLiteral("text"));
            QFont font = button->font();
            font.setWeight(QFont::Medium);
            button->setFont(font);
            button->setCursor(Qt::PointingHandCursor);
            const std::function<void()> onTap = crumb.onTap;
            // Queued: the action rebuilds the crumbs, this button among them.
            connect(button, &QPushButton::clicked, this,
                [onTap] { onTap(); }, Qt::QueuedConnection);
            widget = button;
        } else {
            widget = new ThemedLabel(crumb.text, &ColorScheme::onSurfaceVariant, 14, m_row,
                QFont::DemiBold);
            widget->setContentsMargins(12, 0, 12, 0);
        }
        widget->setObjectName(QStringLiteral("catalog-crumb"));
        m_layout->insertWidget(index++, widget, 0, Qt::AlignVCenter);
    }
}

} // namespace lapidor
