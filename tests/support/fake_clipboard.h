#pragma once

#include "core/platform/clipboard_service.h"

namespace lapidor::test {

// A clipboard of the test's own, so tests never touch the system's.
class FakeClipboard : public ClipboardService
{
public:
    bool setText(const QString &text) override
    {
        if (m_failing)
            return false;
        m_text = text;
        return true;
    }
    QString text() const override { return m_text; }

    // While set, writes are refused and leave the text as it was.
    void setFailing(bool failing) { m_failing = failing; }

private:
    QString m_text;
    bool m_failing = false;
};

} // namespace lapidor::test
