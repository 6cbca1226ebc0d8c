/*
 * Lets C++ handlers be called as plain window functions of the web page, and keeps that page on
 * its own scheme and host. WebChannelHost maps names to handlers; EnginePage turns the names into
 * a script that runs in each new main-frame document. A call in the page goes through the injected
 * function and the channel to WebChannelHost::call(), which finds the handler by name. Changing
 * the map alone does not change the page: publishHandlers() has to follow.
 */
#include "engine_page.h"

#include "web3d_scheme_handler.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace lapidor::webview {

namespace {

Q_LOGGING_CATEGORY(lcPage, "lapidor.webview.page")

const QString bridgeScriptName = QStringLiteral("lapidor-bridge");

// Connects to the channel and defines the handler functions. A call made before the channel is
// up waits for it. Runs in every new document before the page's own scripts.
const char bridgeScript[] = R"JS(
(function () {
    if (window.__lapidorDefineHandlers || typeof qt === "undefined" || !qt.webChannelTransport)
        return;
    var host = null;
    var waiting = [];
    new QWebChannel(qt.webChannelTransport, function (channel) {
        host = channel.objects.host;
        waiting.forEach(function (c) { host.call(c[0], c[1]); });
        waiting = [];
    });
    var defined = [];
    window.__lapidorDefineHandlers = function (names) {
        defined.forEach(function (name) {
            if (names.indexOf(name) < 0)
                delete window[name];
        });
        names.forEach(function (name) {
            window[name] = function () {
                var args = Array.prototype.slice.call(arguments);
                if (host)
                    host.call(name, args);
                else
                    waiting.push([name, args]);
            };
        });
        defined = names.slice();
    };
})();
)JS";

QString qwebchannelSource()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPage, "qwebchannel.js is missing from the web channel library");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString defineHandlersStatement(const QStringList &names)
{
    // A JSON array is also a JavaScript literal, with the names quoted and escaped: onTap and
    // onZoom give ["onTap","onZoom"]. The && makes the statement do nothing in a document where
    // the bridge has not run.
    const QByteArray list = QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact);
    return QStringLiteral("window.__lapidorDefineHandlers && window.__lapidorDefineHandlers(%1);")
        .arg(QString::fromUtf8(list));
}

} // namespace

void WebChannelHost::setHandler(const QString &name, Handler handler, const QObject *owner)
{
    // A second registration of a name replaces the handler and its owner, so the first owner can
    // no longer remove it.
    m_handlers.insert(name, Entry { std::move(handler), owner });
}

bool WebChannelHost::removeHandler(const QString &name, const QObject *owner)
{
    const auto it = m_handlers.constFind(name);
    // False also when the name belongs to another owner, which tells the caller that nothing needs
    // publishing.
    if (it == m_handlers.cend() || it->owner != owner)
        return false;
    m_handlers.erase(it);
    return true;
}

QStringList WebChannelHost::removeHandlersOf(const QObject *owner)
{
    QStringList removed;
    for (auto it = m_handlers.begin(); it != m_handlers.end();) {
        if (it->owner == owner) {
            removed << it.key();
            // erase() gives the next entry, so only the other branch advances the iterator.
            it = m_handlers.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

QStringList WebChannelHost::names() const
{
    QStringList names = m_handlers.keys();
    // QHash has no fixed order; sorting gives the same script for the same set of names.
    names.sort();
    return names;
}

void WebChannelHost::call(const QString &name, const QVariantList &args)
{
    const auto it = m_handlers.constFind(name);
    // The page may still call a name that has just been taken out; such a call is dropped.
    if (it == m_handlers.cend())
        return;
    // A copy: the handler may remove itself or end the page's owner.
    const Handler handler = it->handler;
    handler(args);
}

EnginePage::EnginePage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_channel(new QWebChannel(this))
    , m_host(new WebChannelHost(this))
{
    // The bridge script looks the object up as channel.objects.host, so the two names must agree.
    m_channel->registerObject(QStringLiteral("host"), m_host);
    // The page's own world: its functions call the handlers directly.
    setWebChannel(m_channel, QWebEngineScript::MainWorld);
    // Installs the bridge even with no handlers yet, so that the first document has it and later
    // names can be defined there.
    publishHandlers();
}

EnginePage::~EnginePage()
{
    *m_closing = true;
}

void EnginePage::publishHandlers()
{
    // Read once and kept for all pages, including an empty result after a failed read.
    static const QString channelSource = qwebchannelSource();
    const QString define = defineHandlersStatement(m_host->names());

    QWebEngineScriptCollection &collection = scripts();
    // The collection accepts several scripts of one name, so without this the old list of handlers
    // would be injected beside the new one.
    for (const QWebEngineScript &old : collection.find(bridgeScriptName))
        collection.remove(old);
    QWebEngineScript script;
    script.setName(bridgeScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // The order matters: the library defines QWebChannel, the bridge uses it and defines
    // __lapidorDefineHandlers, and the last statement calls that.
    script.setSourceCode(channelSource + QLatin1Char('\n') + QString::fromLatin1(bridgeScript)
        + QLatin1Char('\n') + define);
    collection.insert(script);

    // The document already loaded gets the change now.
    if (!url().isEmpty())
        runJavaScript(define, QWebEngineScript::MainWorld);
}

bool EnginePage::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    // Both parts must match, and frames inside the page are held to the same rule as the page
    // itself.
    if (url.scheme() == QLatin1String(web3dScheme) && url.host() == QLatin1String(web3dHost))
        return true;
    qCInfo(lcPage, "Refused navigation to %s", qUtf8Printable(url.toDisplayString()));
    return false;
}

QWebEnginePage *EnginePage::createWindow(WebWindowType)
{
    qCInfo(lcPage, "Refused a new window");
    // Without a page to load into, the engine drops the request.
    return nullptr;
}

void EnginePage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel, const QString &, int, const QString &)
{
    // The page's console is not ours to log.
}

} // namespace lapidor::webview
