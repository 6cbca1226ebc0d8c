#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace lapidor::webview {

// The scheme the 3D page and its files come through: lapidor-web3d://local/<path under web3d>.
inline constexpr char web3dScheme[] = "lapidor-web3d";
inline constexpr char web3dHost[] = "local";

// Registers the scheme with the engine; must run before the first profile is made.
void registerWeb3dScheme();

// The file a request path names inside root, or empty when the path leaves it (a ".." or "."
// part, a backslash, a NUL, a symbolic link out of it) or names no regular file.
QString resolveWeb3dFile(const QString &root, const QString &decodedPath);

// The MIME type a shipped file is served with.
QByteArray web3dMimeType(const QString &fileName);

// Serves GET requests of the scheme from the shipped web3d folder only; anything else fails
// as not found (or denied for other methods).
class Web3dSchemeHandler final : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    Web3dSchemeHandler(QString root, QObject *parent);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_root;
};

} // namespace lapidor::webview
