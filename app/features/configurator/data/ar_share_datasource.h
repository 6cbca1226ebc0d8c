#pragma once

// Publishing the design's 3D model for a phone to open in AR: the model goes to the server for
// as long as its QR dialog is open and is deleted when the dialog closes.

#include "core/state/providers.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

namespace lapidor {

class BackendApiClient;

// The largest model the server takes: 31 MiB, that size included.
inline constexpr qint64 arShareMaxBytes = 31LL * 1024 * 1024;

// A published model: the server's id and the public link the QR code holds.
struct ArShareHandle
{
    QString id;
    QString url;

    friend bool operator==(const ArShareHandle &, const ArShareHandle &) = default;
};

// A failure of publishing, in Russian words shown to the user as they stand.
class ArShareException : public std::runtime_error
{
public:
    explicit ArShareException(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

class ArShareDatasource
{
public:
    virtual ~ArShareDatasource() = default;

    // Uploads the GLB; fails with ArShareException (size, server refusal, no id) or passes a
    // transport failure on.
    virtual QCoro::Task<ArShareHandle> publish(QByteArray glb) = 0;
    // True when the model is gone (also when the server no longer knows it); false, logged,
    // on any other failure. Never fails itself.
    virtual QCoro::Task<bool> remove(ArShareHandle handle) = 0;
    // The server's origin, "scheme://host[:port]": fallback links are made on it and only
    // links on it are opened in the browser.
    virtual QString viewerBase() const = 0;
};

// POST /ar-share (multipart, one file part) and DELETE /ar-share/<id> over the REST client.
class ArShareBackendDatasource final : public ArShareDatasource
{
public:
    ArShareBackendDatasource(std::shared_ptr<BackendApiClient> client, QString viewerBase);

    QCoro::Task<ArShareHandle> publish(QByteArray glb) override;
    QCoro::Task<bool> remove(ArShareHandle handle) override;
    QString viewerBase() const override { return m_viewerBase; }

private:
    std::shared_ptr<BackendApiClient> m_client;
    QString m_viewerBase;
};

// The server's origin from the backend base URL: trailing slashes removed, then a final "/api".
QString deriveBase(const QString &backendBaseUrl);

// The refusal of a model above arShareMaxBytes, its size in MiB with one decimal.
QString arShareTooLargeMessage(qint64 size);

// The message of a server's refusal of the upload, by HTTP status.
QString arShareStatusMessage(int status);

// Made from the shared client (a new client makes a new datasource) and the origin of its base.
extern const Provider<std::shared_ptr<ArShareDatasource>> arShareDatasourceProvider;

} // namespace lapidor
