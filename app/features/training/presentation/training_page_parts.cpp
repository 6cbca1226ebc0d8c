/*
 * Builds the error line and the filled button of the training pages and lets Escape close a page.
 */
#include "features/training/presentation/training_page_parts.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/themed_label.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace lapidor {

namespace {

// Casts the watched object to QWidget without a check, so it may be installed on widgets only.
class EscapeCloses final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the page alone, so it sees Escape when the page has the focus or when
        // a child ignored the key and Qt passed it up.
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            static_cast<QWidget *>(watched)->close();
            // Stops the key here, so that it does not travel on to the page's parent.
            return true;
        }
        return false;
    }
};

} // namespace

ThemedLabel *pageErrorLabel(const QString &name, QWidget *parent)
{
    auto *label = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, parent);
    label->setTone(kit::negativeColor);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setContentsMargins(0, 0, 0, 12);
    return label;
}

QPushButton *filledButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("filled"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void closeOnEscape(QWidget *page)
{
    // The page is the filter's parent and deletes it along with itself.
    page->installEventFilter(new EscapeCloses(page));
}

} // namespace lapidor
