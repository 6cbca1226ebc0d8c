#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace lapidor {

// The failure of a media upload: a code ("media.upload.timeout", ...), the name of the file
// and the error behind it, kept as it was thrown.
// Text form: "MediaUploadException(<code>, file=<file>, cause=<cause>)".
class MediaUploadException : public std::runtime_error
{
public:
    static inline const QString readFailed = QStringLiteral("media.upload.read_failed");
    static inline const QString timeout = QStringLiteral("media.upload.timeout");
    static inline const QString networkFailed = QStringLiteral("media.upload.network_failed");
    static inline const QString backendFailed = QStringLiteral("media.upload.backend_failed");

    MediaUploadException(QString code, QString file, std::exception_ptr cause);
    ~MediaUploadException() override;

    const QString &code() const { return m_code; }
    const QString &file() const { return m_file; }
    std::exception_ptr cause() const { return m_cause; }
    QString toString() const { return QString::fromUtf8(what()); }

private:
    QString m_code;
    QString m_file;
    std::exception_ptr m_cause;
};

} // namespace lapidor
