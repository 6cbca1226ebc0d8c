/*
 * Gives a page two ways to run the same refresh callback, a header button and a shortcut, with the
 * button's enabled state governing both.
 */
#include "core/widgets/refresh_action.h"

#include "core/widgets/page_header.h"
#include "core/widgets/widget_helpers.h"

#include <QShortcut>
#include <QToolButton>

namespace lapidor {

QToolButton *addRefreshAction(
    PageHeader *header, QWidget *page, const QString &name, std::function<void()> refresh)
{
    QToolButton *button
        = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"), name, header);
    QObject::connect(button, &QToolButton::clicked, page, refresh);
    header->addAction(button);
    auto *key = new QShortcut(QKeySequence(Qt::Key_F5), page);
    // The key works only while the focus is on the page or inside it, so pages sharing a window do
    // not answer each other's F5.
    key->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(key, &QShortcut::activated, page, [button, refresh] {
        // A refresh that is switched off now is off for the key too.
        if (button->isEnabled())
            refresh();
    });
    return button;
}

} // namespace lapidor
