/*
 * Builds the fixed page that tells the user another copy is already running: an icon, a title and
 * a message in one column centred in the window. The constructor does all the work. The column's
 * own size rules keep the wrapped text at a readable width and give it the height it needs.
 */
#include "core/startup/startup_failure_app.h"

#include "core/theme/material_icons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int columnMaxWidth = 420;
constexpr int margin = 32;
constexpr int iconSize = 48;

QLabel *centredText(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Keeps Qt from reading markup into the text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

// Asks for the full width, so that the page gives it the window's width up to the maximum.
class FailureColumn final : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override
    {
        // Centred items get their hinted width at most, and wrapped labels alone would hint at
        // something narrower.
        return QSize(columnMaxWidth, heightForWidth(columnMaxWidth));
    }
    // The page asks with its own width; the column is never wider than the maximum.
    int heightForWidth(int width) const override
    {
        // In a window 900 wide the page asks with 836, its width less both margins, but the text
        // wraps at 420. The height for 836 could be too small and cut off the last lines. At 400
        // the page asks with 336, which is used as it is.
        return QWidget::heightForWidth(qMin(width, columnMaxWidth));
    }
};

} // namespace

StartupFailureApp::StartupFailureApp(StartupFailure failure, QWidget *parent)
    : QWidget(parent)
    , m_failure(failure)
{
    setObjectName(QStringLiteral("startup-failure"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(margin, margin, margin, margin);
    // This stretch and the equal one at the end share the spare height, which centres the column
    // vertically.
    page->addStretch(1);

    auto *column = new FailureColumn(this);
    column->setObjectName(QStringLiteral("startup-failure-column"));
    column->setMaximumWidth(columnMaxWidth);
    auto *items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    // With no spacing of its own, the layout shows exactly the gaps added below.
    items->setSpacing(0);

    auto *icon = new QLabel(column);
    icon->setObjectName(QStringLiteral("startup-failure-icon"));
    icon->setAlignment(Qt::AlignHCenter);
    icon->setPixmap(materialIcon(QStringLiteral("info_outline"), iconSize).pixmap(iconSize));
    items->addWidget(icon);
    items->addSpacing(16);

    QLabel *title = centredText(
        QStringLiteral("Lapidor уже запущен"), QStringLiteral("startup-failure-title"), column);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    items->addWidget(title);
    items->addSpacing(12);

    items->addWidget(centredText(
        QStringLiteral("Приложение уже открыто в другом окне. Переключитесь на него — вторая копия "
                       "не может работать с общими данными одновременно."),
        QStringLiteral("startup-failure-message"), column));

    page->addWidget(column, 0, Qt::AlignHCenter);
    page->addStretch(1);
}

} // namespace lapidor
