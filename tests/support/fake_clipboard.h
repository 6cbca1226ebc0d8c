#pragma once

#include "core/platform/clipboard_service.h"

namespace lapidor::test {

// A clipboard of the test's own, so tests never touch the system's.
class FakeClipboard : public ClipboardService
{
public:
    void setText(const QString &text) override { m_text = text; }
    QString text() const override { return m_text; }

private:
    QString m_text;
};

} // namespace lapidor::test
