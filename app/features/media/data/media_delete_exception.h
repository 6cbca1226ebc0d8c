#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace lapidor {

// The failure of a media deletion: a code ("media.delete.timeout", ...), the media id and
// the error behind it, kept as it was thrown.
// Text form: "MediaDeleteException(<code>, mediaId=<id>, cause=<cause>)".
class MediaDeleteException : public std::runtime_error
{
public:
    static inline const QString timeout = QStringLiteral("media.delete.timeout");
    static inline const QString networkFailed = QStringLiteral("media.delete.network_failed");
    static inline const QString backendFailed = QStringLiteral("media.delete.backend_failed");

    MediaDeleteException(QString code, QString mediaId, std::exception_ptr cause);
    ~MediaDeleteException() override;

    const QString &code() const { return m_code; }
    const QString &mediaId() const { return m_mediaId; }
    std::exception_ptr cause() const { return m_cause; }
    QString toString() const { return QString::fromUtf8(what()); }

private:
    QString m_code;
    QString m_mediaId;
    std::exception_ptr m_cause;
};

} // namespace lapidor
