#pragma once

#include <QString>

namespace lapidor {

class ClipboardService
{
public:
    virtual ~ClipboardService() = default;

    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;
};

} // namespace lapidor
