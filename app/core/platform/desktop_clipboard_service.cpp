#include "core/platform/desktop_clipboard_service.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lapidor {

// Qt reports no failure of a clipboard write, so the text is read back to check it arrived.
bool DesktopClipboardService::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

QString DesktopClipboardService::text() const
{
    return QGuiApplication::clipboard()->text();
}

} // namespace lapidor
