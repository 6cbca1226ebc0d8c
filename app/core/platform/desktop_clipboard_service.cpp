#include "core/platform/desktop_clipboard_service.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lapidor {

void DesktopClipboardService::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString DesktopClipboardService::text() const
{
    return QGuiApplication::clipboard()->text();
}

} // namespace lapidor
