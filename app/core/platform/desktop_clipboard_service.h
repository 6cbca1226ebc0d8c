/*
 * Implements the clipboard interface on Qt's application clipboard, holding no state of its own.
 */
#pragma once

#include "core/platform/clipboard_service.h"

namespace lapidor {

class DesktopClipboardService : public ClipboardService
{
public:
    bool setText(const QString &text) override;
    QString text() const override;
};

} // namespace lapidor
