/*
 * Runs a Node backend as a child process and builds the program's widgets around a provider
 * container whose outside services are fakes held by the test, then drives them with clicks and
 * keys. Setup has a fixed order: the server prints its address, the relay opens on that port, the
 * container gets the relay's URL, and then sign-in and the first synchronisation can run. The JSON
 * helpers ask the server directly, with the token from the shared fake store. Steps finish
 * asynchronously, so they poll for the expected state. A failed check returns just from its own
 * function, so callers test for failure before going on.
 */
#include "walkthrough.h"

#include "core/app/lapidor_app.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_rejection.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/offline/sync/sync_service.h"
#include "core/offline/widgets/sync_on_start_widget.h"
#include "core/platform/clipboard_service.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/platform/image_picker_provider.h"
#include "core/platform/location_service_provider.h"
#include "core/platform/share_service_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_router_provider.h"
#include "core/state/providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/tile_map_view.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "support/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace lapidor::test {

namespace {

// The provider container of the program, owned by the window as the program's start does:
// made after the root widget, so it goes after every screen that reads from it.
class ContainerOwner final : public QObject
{
public:
    ContainerOwner(std::vector<Override> overrides, QObject *parent)
        : QObject(parent)
        , container(std::move(overrides), RetryRule(&backendAwareRetry))
    { }
    ProviderContainer container;
};

} // namespace

QDir repositoryDir()
{
    const QString fromTest = qEnvironmentVariable("LAPIDOR_SOURCE_DIR");
    if (!fromTest.isEmpty())
        return QDir(fromTest);
    // A relative __FILE__ is resolved against the current directory. From
    // <repo>/tests/e2e/walkthrough.cpp the folder is <repo>/tests/e2e, and two steps up give
    // <repo>; moving this source to another depth changes the number of steps needed.
    QDir dir = QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir(); // tests/e2e
    dir.cdUp();
    dir.cdUp();
    return dir;
}

void tap(QWidget *widget)
{
    // The widget must not be null. The click goes straight to its centre, and the events already
    // queued are then handled once; nothing waits for slower results, so callers poll for the
    // effect they expect.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    QCoreApplication::processEvents();
}

// One stage's name must not be another's plus a dash and more: the cleaning of old pictures
// matches "<stage>-*.png", so stage "a" would also delete the pictures of a stage "a-b".
Walkthrough::Walkthrough(QString stage)
    : m_stage(std::move(stage))
{ }

Walkthrough::~Walkthrough() = default;

void Walkthrough::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Caches and settings of this run stay in its own folder.
    for (const char *name : { "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
        qputenv(name, m_dir.filePath(QString::fromLatin1(name)).toUtf8());
    // The pictures go beside the tests folder, not inside it; a binary that lies elsewhere uses
    // its own folder as the base.
    QDir build(QCoreApplication::applicationDirPath()); // <build>/tests
    if (build.dirName() == u"tests"_s)
        build.cdUp();
    // Another window size (LAPIDOR_WALKTHROUGH_SIZE, such as "1280x720") shoots into a folder
    // of its own, to look at the screens at that size.
    const QString size = qEnvironmentVariable("LAPIDOR_WALKTHROUGH_SIZE");
    // With "1280x720" the folder is "walkthrough-1280x720". The text is used as given, before
    // startProgram parses it into a size.
    const QString folder = size.isEmpty() ? u"walkthrough"_s : u"walkthrough-"_s + size;
    QVERIFY(build.mkpath(folder));
    m_shots = QDir(build.filePath(folder));
    // Only this stage's pictures: the other stages may be writing theirs meanwhile.
    for (const QString &old : m_shots.entryList({ m_stage + u"-*.png"_s }, QDir::Files))
        m_shots.remove(old);
    // Each step needs the one before it: the program's base URL comes from the relay that
    // startBackend opens, and the sign-in needs the window. A QVERIFY or QFAIL inside a step
    // leaves only that step, hence the check after each.
    startBackend();
    if (QTest::currentTestFailed())
        return;
    startProgram();
    if (QTest::currentTestFailed())
        return;
    signIn(u"owner@demo.lapidor"_s, u"owner-demo-1"_s);
    if (QTest::currentTestFailed())
        return;
    // The synchronisation the sign-in starts has filled the cache, as the later steps of a
    // day's work find it: a run asked for meanwhile joins that one. It pulls the whole demo
    // organisation, the longest wait of a stage on a loaded machine.
    runTask(m_container->read(syncServiceProvider)->fullSync(), 2 * hangLimitMs);
}

// Pending work is drained first, then the program goes, then the server, so that requests under
// way still have something to answer them. The container may be null here when the setup stopped
// early.
void Walkthrough::cleanupTestCase()
{
    if (m_container) {
        // Reads under way answer before the program goes.
        waitUntil([this] {
            return !m_container->exists(catalogLoadMoreProvider)
                || !m_container->read(catalogLoadMoreProvider).isLoading();
        });
    }
    // A synchronisation cut off by the teardown would leave its work behind.
    if (m_container && !waitUntil([this] { return syncSettled(); }))
        qWarning("the synchronisation after the sign-in did not finish");
    QCoreApplication::processEvents();
    // The container belongs to an object parented to the window, so this pointer would dangle once
    // the window is gone.
    m_container = nullptr;
    m_window.reset();
    QCoreApplication::processEvents();
    // The backend keeps nothing worth a graceful stop.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        // Waiting for the end keeps the QProcess member from being destroyed while its process
        // still runs.
        m_server.waitForFinished(hangLimitMs);
    }
    // Ends as the program does, through the event loop: a kept 3D page goes while the
    // application is still whole.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The quit is queued by the timer and takes effect once this loop runs; called before exec it
    // would do nothing.
    QApplication::exec();
}

void Walkthrough::cleanup()
{
    // The buffer is never emptied, so a failure prints the server's output since the stage began,
    // not just that of the failed test.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "The backend's output:\n" << QString::fromUtf8(m_serverOutput);
}

void Walkthrough::startBackend()
{
    const QDir repo = repositoryDir();
    const QString node = QStandardPaths::findExecutable(u"node"_s);
    if (node.isEmpty())
        QFAIL("node is not installed (scripts/packages.txt lists nodejs)");
    if (!QFileInfo::exists(repo.filePath(u"devserver/node_modules/socket.io"_s)))
        QFAIL("devserver/node_modules has no socket.io: run scripts/install-node-deps.sh");

    // This copies the current environment, so the cache, config and data folders set in
    // initTestCase reach the server too.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PORT"_s, u"0"_s); // any free port: stages run side by side
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setWorkingDirectory(repo.path());
    // Read as it comes, so that the request log never fills the pipe.
    connect(
        &m_server, &QProcess::readyRead, this, [this] { m_serverOutput += m_server.readAll(); });
    m_server.start(node, { repo.filePath(u"devserver/server.js"_s) });
    QVERIFY2(m_server.waitForStarted(hangLimitMs), qPrintable(m_server.errorString()));
    static const QRegularExpression listening(u"listening on (http://127\\.0\\.0\\.1:\\d+/api)"_s);
    QRegularExpressionMatch match;
    // A server that exits early also ends the wait, instead of using up the time limit; the check
    // after it then fails and shows what the server printed.
    QVERIFY2(waitUntil([&] {
        match = listening.match(QString::fromUtf8(m_serverOutput));
        return match.hasMatch() || m_server.state() == QProcess::NotRunning;
    }),
        "the development backend did not report its address");
    QVERIFY2(match.hasMatch(), m_serverOutput.constData());
    m_baseUrl = match.captured(1);
    m_relay = std::make_unique<TcpRelay>(QUrl(m_baseUrl).port());
    QVERIFY(m_relay->start());
}

void Walkthrough::startProgram()
{
    const QString programBaseUrl = u"http://127.0.0.1:%1/api"_s.arg(m_relay->port());
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    new ThemeController(ThemeMode::System, ThemeController::platformPrefersDark, m_window.get());

    auto *root = new QWidget;
    root->setObjectName(u"lapidorRoot"_s);
    layout->addWidget(root);
    const QString dbPath = databasePath();
    // The fakes are passed as shared pointers that the fixture also holds, so a test can steer or
    // inspect the same objects the program uses. The services must be overridden here, before
    // anything reads from the container.
    auto *owner = new ContainerOwner(
        std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(programBaseUrl),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(m_store)),
            connectivityServiceProvider.overrideWithValue(
                std::shared_ptr<ConnectivityService>(m_links)),
            locationServiceProvider.overrideWithValue(std::shared_ptr<LocationService>(m_location)),
            imagePickerProvider.overrideWithValue(std::shared_ptr<ImagePicker>(m_camera)),
            clipboardServiceProvider.overrideWithValue(
                std::shared_ptr<ClipboardService>(m_clipboard)),
            shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(m_share)),
            // The development backend draws the map's tiles, as scripts/run.sh points it.
            mapTileBaseUrlProvider.overrideWithValue(
                programBaseUrl.chopped(QStringLiteral("/api").size()) + u"/tiles"_s),
            appDatabaseProvider.overrideWith([dbPath](Ref &ref) {
                // The path was captured by value, so the factory does not depend on a local of
                // startProgram when it runs after that function has returned.
                return std::make_shared<AppDatabase>(
                    createDatabaseConnection(dbPath), ref.read(clockProvider));
            }),
        },
        m_window.get());
    // A borrowed pointer, valid for as long as m_window lives.
    m_container = &owner->container;

    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    auto *app = new LapidorApp(*m_container);
    rootLayout->addWidget(new SyncOnStartWidget(*m_container, app));
    m_container->read(authProvider);

    // "1280x720" splits into two positive numbers and is used. An unset variable gives a single
    // empty part, and "1280x" gives a zero height; both keep 1400 by 900.
    QSize size(1400, 900);
    if (const QStringList asked = qEnvironmentVariable("LAPIDOR_WALKTHROUGH_SIZE").split(u'x');
        asked.size() == 2 && asked[0].toInt() > 0 && asked[1].toInt() > 0)
        size = QSize(asked[0].toInt(), asked[1].toInt());
    m_window->resize(size);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), hangLimitMs));
}

bool Walkthrough::syncSettled()
{
    // The server's request log tells whether a synchronisation ever began. Without such a request
    // there would be no timestamp to wait for, and the teardown would sit out its whole time
    // limit.
    if (!m_serverOutput.contains("/catalog/sync/"))
        return true;
    const auto database = m_container->read(appDatabaseProvider);
    return runTask(database->getLastSynced(SyncService::reconcileMetaKey(u"catalog_group"_s)))
        .has_value();
}

AppRouter &Walkthrough::router() const
{
    return *m_container->read(appRouterProvider);
}

// Each call takes a number, even if no picture is then saved. For stage "orders" the first call
// with "sign-in" gives "orders-01-sign-in.png"; the padding to two digits keeps the files sorted
// by step up to 99.
QString Walkthrough::nextShotPath(const QString &name)
{
    return m_shots.filePath(
        u"%1-%2-%3.png"_s.arg(m_stage).arg(++m_shotNumber, 2, 10, QLatin1Char('0')).arg(name));
}

void Walkthrough::shot(const QString &name)
{
    // Lets queued layout and paint work run first, so the picture shows the state the last step
    // led to.
    QCoreApplication::processEvents();
    const QString path = nextShotPath(name);
    QVERIFY2(renderToPng(m_window.get(), path), qPrintable(path));
}

// The path starts with a slash and follows the "/api" of the base URL, as in "/favorites". A
// timeout, a network or HTTP error and an unparsable body all give the same discarded value, so
// callers check the JSON's type before using it.
Json Walkthrough::backendJson(const QString &path)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(m_baseUrl + path));
    const QString token = m_store->value(storagekeys::backendAccessToken).value_or(QString());
    request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    // Declared after the manager, so the reply is deleted first; the manager owns its replies and
    // would otherwise delete this one before the pointer does.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    if (!waitUntil([&] { return reply->isFinished(); }) || reply->error() != QNetworkReply::NoError)
        return Json(Json::value_t::discarded);
    return Json::parse(reply->readAll().toStdString(), nullptr, false);
}

// An empty list can mean no favourites or a failed request.
QList<QString> Walkthrough::favoriteIdsOnBackend()
{
    QList<QString> ids;
    const Json list = backendJson(u"/favorites"_s);
    if (list.is_array()) {
        for (const Json &favorite : list)
            ids << QString::fromStdString(favorite.value("itemId", std::string()));
    }
    return ids;
}

// Looks through one page of up to 50 orders. With no match the result is an empty id and 0; with a
// match whose second request fails, the id comes with -1.
std::pair<QString, int> Walkthrough::backendOrder(const QString &status, const QString &except)
{
    const Json page = backendJson(u"/orders?page=1&pageSize=50&status="_s + status);
    if (!page.is_object() || !page["orders"].is_array())
        return {};
    for (const Json &order : page["orders"]) {
        const QString id = QString::fromStdString(order.value("id", std::string()));
        if (id != except && order.value("currency", std::string()) == "BYN")
            return { id, backendLineCount(id) };
    }
    return {};
}

int Walkthrough::backendLineCount(const QString &orderId)
{
    const Json order = backendJson(u"/orders/"_s + orderId);
    // -1 stands for an order that could not be read, which keeps it apart from 0, an order without
    // lines.
    return order.is_object() && order["items"].is_array() ? int(order["items"].size()) : -1;
}

// Hidden pictures are skipped, since they may not load until shown. Any state but Loading counts
// as arrived, and a widget without pictures is settled at once. The fade is found as a running
// animation among the picture's child objects.
bool Walkthrough::picturesSettled(QWidget *widget)
{
    for (auto *picture : widget->findChildren<NetworkImageView *>()) {
        if (!picture->isVisible())
            continue;
        if (picture->state() == NetworkImageView::State::Loading)
            return false;
        for (auto *fade : picture->findChildren<QVariantAnimation *>()) {
            if (fade->state() == QAbstractAnimation::Running)
                return false;
        }
    }
    return true;
}

QString Walkthrough::noticeText() const
{
    for (SnackBar *bar : m_window->findChildren<SnackBar *>()) {
        if (bar->isVisible())
            return bar->text();
    }
    return {};
}

void Walkthrough::closeNotice()
{
    // On a timeout this returns from the function, so the tap below is not reached with a null
    // button.
    QTRY_VERIFY(shown<QWidget>(u"snack-bar-close"_s));
    tap(shown<QWidget>(u"snack-bar-close"_s));
    QTRY_VERIFY(latestSnackText(m_window.get()).isEmpty());
}

// The sign-in screen must be showing or about to show. Each call also saves a picture of the
// filled form and so uses up one number of the stage.
void Walkthrough::signIn(const QString &emailText, const QString &passwordText)
{
    QTRY_VERIFY(shown<QWidget>(u"login-screen"_s));
    auto *login = shown<QWidget>(u"login-screen"_s);
    auto *email = requireChild<QLineEdit>(login, u"login-email-field"_s);
    auto *password = requireChild<QLineEdit>(login, u"login-password-field"_s);
    email->setFocus();
    // A field may still hold text from an earlier attempt, and typed keys would be added to it.
    email->clear();
    QTest::keyClicks(email, emailText);
    password->setFocus();
    password->clear();
    QTest::keyClicks(password, passwordText);
    shot(u"sign-in"_s);
    tap(requireChild<QPushButton>(login, u"login-submit"_s));
    QTRY_VERIFY(m_container->read(authProvider).authenticated);
    // The session can be set before the router has moved on; without this wait the next step could
    // still find the sign-in screen.
    QTRY_VERIFY(router().location() != u"/login"_s);
}

// Ends when the session is gone, without waiting for the sign-in screen; signIn does that waiting
// itself.
void Walkthrough::signOut()
{
    router().go(u"/settings"_s);
    QTRY_VERIFY(shown<QAbstractButton>(u"settings-logout"_s));
    tap(shown<QAbstractButton>(u"settings-logout"_s));
    QTRY_VERIFY(shown<QPushButton>(u"settings-logout-ok"_s));
    tap(shown<QPushButton>(u"settings-logout-ok"_s));
    QTRY_VERIFY(!m_container->read(authProvider).authenticated);
}

void Walkthrough::signedIn()
{
    if (!m_container->read(authProvider).authenticated)
        signIn(u"owner@demo.lapidor"_s, u"owner-demo-1"_s);
}

// Signs out even if the same account is in already, so the caller always gets a new session.
void Walkthrough::signInAs(const QString &emailText, const QString &passwordText)
{
    if (m_container->read(authProvider).authenticated) {
        signOut();
        if (QTest::currentTestFailed())
            return;
    }
    signIn(emailText, passwordText);
}

void Walkthrough::signInAsOwner()
{
    const AuthState session = m_container->read(authProvider);
    // The role decides, not the address: a session with the role ADMIN is kept as it is, which
    // saves a sign-out and a sign-in.
    if (session.authenticated && session.user && session.user->role == u"ADMIN"_s)
        return;
    signInAs(u"owner@demo.lapidor"_s, u"owner-demo-1"_s);
}

} // namespace lapidor::test
