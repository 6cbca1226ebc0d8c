#pragma once

#include "core/utils/uuid.h"

#include <QByteArray>
#include <QString>

namespace lapidor {

// The Idempotency-Key of a creation the user may send again after a failure, kept by the screen
// that keeps the unsent item: the same key while the same content is sent, so that a retry after
// a lost answer names the record the server may have made; a new one for other content, which
// is another creation.
class CreationKey
{
public:
    QString keyFor(const QByteArray &content)
    {
        if (m_key.isEmpty() || content != m_content) {
            m_content = content;
            m_key = uuidV4();
        }
        return m_key;
    }

    // The creation went through: the next send is a new one.
    void reset()
    {
        m_content.clear();
        m_key.clear();
    }

private:
    QByteArray m_content;
    QString m_key;
};

} // namespace lapidor
