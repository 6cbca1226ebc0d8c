/*
 * Serves the files of one folder to the web engine under a custom scheme. The scheme has to be
 * registered before the QApplication is created; after that the engine hands each request to
 * requestStarted(). It checks the method and host, has the path resolved to a real file under the
 * root, and replies with that file and a type taken from its suffix. Whatever does not resolve
 * ends as a failed job.
 */
#include "web3d_scheme_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace lapidor::webview {

namespace {

Q_LOGGING_CATEGORY(lcScheme, "lapidor.webview.scheme")

} // namespace

void registerWeb3dScheme()
{
    QWebEngineUrlScheme scheme(web3dScheme);
    // Host syntax means URLs with a host but no port or user, which is why requests can be checked
    // by host alone.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: a secure context, as the page's storage and canvas need nothing more. CORS-enabled:
    // fonts, module scripts and fetch() of the page's own files are CORS requests. Not local: the
    // page must not reach file: URLs.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QString resolveWeb3dFile(const QString &root, const QString &decodedPath)
{
    if (decodedPath.contains(QLatin1Char('\\')) || decodedPath.contains(QChar(0)))
        return {};
    // Empty parts vanish, so "/js//app.js" gives "js" and "app.js", while "/" gives nothing and is
    // refused.
    const QStringList parts = decodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    for (const QString &part : parts) {
        // Compares whole parts: "a..b.js" passes, but "js/../app.js" is refused even though it
        // would stay inside the root.
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return {};
    }
    // The root is resolved too, or a root reached through a link would never match the canonical
    // file path below. Empty when the folder does not exist.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return {};
    const QFileInfo file(canonicalRoot + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    const QString canonical = file.canonicalFilePath();
    // The canonical path also catches a symbolic link that points out of the folder.
    if (canonical.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/'))
        || !QFileInfo(canonical).isFile())
        return {};
    return canonical;
}

QByteArray web3dMimeType(const QString &fileName)
{
    static const QHash<QString, QByteArray> types {
        { QStringLiteral("html"), "text/html;charset=utf-8" },
        { QStringLiteral("htm"), "text/html;charset=utf-8" },
        { QStringLiteral("js"), "text/javascript;charset=utf-8" },
        { QStringLiteral("mjs"), "text/javascript;charset=utf-8" },
        { QStringLiteral("css"), "text/css;charset=utf-8" },
        { QStringLiteral("json"), "application/json" },
        { QStringLiteral("txt"), "text/plain;charset=utf-8" },
        { QStringLiteral("png"), "image/png" },
        { QStringLiteral("jpg"), "image/jpeg" },
        { QStringLiteral("jpeg"), "image/jpeg" },
        { QStringLiteral("webp"), "image/webp" },
        { QStringLiteral("svg"), "image/svg+xml" },
        { QStringLiteral("ttf"), "font/ttf" },
        { QStringLiteral("otf"), "font/otf" },
        { QStringLiteral("woff"), "font/woff" },
        { QStringLiteral("woff2"), "font/woff2" },
        { QStringLiteral("glb"), "model/gltf-binary" },
        { QStringLiteral("gltf"), "model/gltf+json" },
        { QStringLiteral("wasm"), "application/wasm" },
    };
    // Only the last suffix counts, in any case: "lib.min.JS" is served as JavaScript. An unknown
    // or missing suffix gives plain bytes.
    return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

Web3dSchemeHandler::Web3dSchemeHandler(QString root, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_root(std::move(root))
{ }

void Web3dSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Decoded before the checks, so "%2e%2e" is seen as "..". A wrong host gives an empty path and
    // fails like a missing file.
    const QString path = url.host() == QLatin1String(web3dHost)
        ? resolveWeb3dFile(m_root, url.path(QUrl::FullyDecoded))
        : QString();
    if (path.isEmpty()) {
        qCInfo(lcScheme, "Not served: %s", qUtf8Printable(url.toDisplayString()));
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // On the heap because the engine reads it after this function has returned. Until the
    // connection below is made nothing else frees it, hence the delete on failure.
    auto *file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the file until it ends and is destroyed; the file goes with it.
    connect(job, &QObject::destroyed, file, &QObject::deleteLater);
    job->reply(web3dMimeType(path), file);
}

} // namespace lapidor::webview
