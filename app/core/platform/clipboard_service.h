#pragma once

#include <QString>

namespace lapidor {

class ClipboardService
{
public:
    virtual ~ClipboardService() = default;

    // True when the text is on the clipboard afterwards; false when the system refused it.
    virtual bool setText(const QString &text) = 0;
    virtual QString text() const = 0;
};

} // namespace lapidor
