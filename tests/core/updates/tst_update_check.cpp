/*
 * Tests the update check from version strings up to the widgets that start it. A feed body goes
 * from FakeBackend through UpdateService, which parses and vets the entries and picks a release;
 * AppUpdates decides whether a check may run and what to show; the dialog, the gate and the
 * settings tile sit on top. ServiceFixture drives the service over local HTTP, while PromptFixture
 * replaces it with a steered stub. Time comes from a fake clock, so the limits are tested by
 * advancing it. A prompt keeps its check pending until it is closed, so tests that expect one
 * start the task, act on the widget and then wait for the end.
 */
#include "core/async/shared_future.h"
#include "core/network/network_exception.h"
#include "core/state/providers.h"
#include "core/theme/app_theme.h"
#include "core/updates/app_update_gate.h"
#include "core/updates/app_update_settings_tile.h"
#include "core/updates/app_updates.h"
#include "core/updates/update_dialog.h"
#include "core/updates/update_providers.h"
#include "core/updates/update_service.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/themed_label.h"
#include "core/updates/update_url_policy.h"
#include "core/updates/version_compare.h"
#include "core/utils/errors.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_url_launcher.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;

namespace tst_update_check {

namespace {

// Must equal the path that releaseFeedUrl adds to the backend's origin, or the fake replies would
// not be found by the requests.
const QString feedPath = QStringLiteral("/releases/update-feed.json");
const QString noUpdatesText = QStringLiteral("Новых доступных обновлений нет.");
const QString checkFailedText
    = QStringLiteral("Не удалось проверить обновления. Проверьте интернет и попробуйте ещё раз.");
const QString noCheckText = QStringLiteral(
    "Обновления не проверялись: для этой системы проверка обновлений не выполняется.");

QString host()
{
    // Taken from the address policy itself, so the test addresses follow a change of the host
    // there.
    return updatedestinations::productWebHost();
}

QString installerUrl(const QString &file = QStringLiteral("Lapidor-Setup-1.4.1.exe"))
{
    return QStringLiteral("https://%1/releases/windows/%2").arg(host(), file);
}

// A valid address for the platform and channel.
QString storeUrl(const QString &platform, const QString &channel)
{
    // The platform decides first and the channel matters only for what is left: windows with beta
    // still gets the installer, android with testflight the store page, and ios with testflight
    // the join link. The rest falls through to the App Store page.
    if (platform == u"windows")
        return installerUrl();
    if (platform == u"android")
        return QStringLiteral("https://%1/store/apps/details?id=%2")
            .arg(QLatin1String(updatedestinations::androidStoreHost),
                QLatin1String(updatedestinations::androidApplicationId));
    if (channel == u"testflight")
        return QStringLiteral("https://%1/join/AbC123")
            .arg(QLatin1String(updatedestinations::betaTestingHost));
    return QStringLiteral("https://%1/by/app/lapidor/id%2")
        .arg(QLatin1String(updatedestinations::appStoreHost),
            QLatin1String(updatedestinations::appStoreId));
}

// Builds one feed entry. Without a build the key is left out altogether, which is not the same as
// an empty string. An empty url stands for the valid address of the platform and channel; its file
// name stays 1.4.1 even when version is 2.0, as the address is not compared with the version.
Json entry(const QString &platform, const QString &channel, const QString &version,
    const std::optional<QString> &build = std::nullopt, const QString &url = {})
{
    Json json { { "platform", platform.toStdString() }, { "channel", channel.toStdString() },
        { "version", version.toStdString() } };
    if (build)
        json["build"] = build->toStdString();
    json["url"] = (url.isEmpty() ? storeUrl(platform, channel) : url).toStdString();
    return json;
}

// schemaVersion is a Json value rather than an int so that rows can send a wrong number or the
// text "1".
QByteArray feedOf(const Json &releases, const Json &schemaVersion = 1)
{
    return jsonDump(Json { { "schemaVersion", schemaVersion }, { "releases", releases } });
}

// A valid feed with one newer Windows release, padded with spaces to exactly size bytes.
QByteArray paddedFeed(qsizetype size)
{
    QByteArray body = feedOf(Json::array({ entry("windows", "stable", "1.4.1") }));
    // Whitespace after the closing brace is still valid JSON, so the padding changes the size and
    // nothing else. The size passed must not be below that of the unpadded feed.
    body += QByteArray(size - body.size(), ' ');
    return body;
}

UpdateRelease releaseOf(const QString &version, const std::optional<QString> &build = {},
    const QString &notes = {}, const QString &platform = QStringLiteral("windows"))
{
    Json json = entry(platform, QStringLiteral("stable"), version, build);
    if (!notes.isEmpty())
        json["notes"] = notes.toStdString();
    // Goes through the real parser, so a release made here has passed the same checks as one from
    // a feed. A malformed version would throw FormatException in the test's own setup.
    return UpdateRelease::fromJson(json);
}

// What a check came to: a release, none, or a failure's message.
struct Outcome
{
    // Empty together with an empty error means that the check succeeded and found nothing to
    // offer.
    std::optional<UpdateRelease> release;
    QString error;
    bool timedOut = false;
};

Outcome outcomeOf(QCoro::Task<std::optional<UpdateRelease>> task)
{
    Outcome outcome;
    // runTask passes on what the task throws. A failure leaves release unset, because the
    // assignment is not reached. The two expected exception types become text; another type
    // escapes and fails the test.
    try {
        outcome.release = runTask(std::move(task));
    } catch (const FormatException &e) {
        outcome.error = e.message();
    } catch (const NetworkException &e) {
        // The prefix tells a transport failure from a refused feed, whose message is kept bare for
        // exact comparison.
        outcome.error = QStringLiteral("network: ") + e.message();
        outcome.timedOut = e.isTimeout();
    }
    return outcome;
}

// Runs the real service against a local backend. Each test makes its own, so replies, request
// counts and time do not carry over.
struct ServiceFixture
{
    FakeBackend backend;
    // Stands still until a test advances it, so a slow machine cannot run into the service's time
    // limit.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    UpdateServiceSettings settings(const QString &platform = QStringLiteral("windows"))
    {
        UpdateServiceSettings settings;
        settings.feedUrl = releaseFeedUrl(backend.origin());
        settings.platform = platform;
        // The version that feed entries are measured against: 1.4.1 is newer, 1.4.0 with build 27
        // is the same, and 1.4.0 with build 28 would be newer by its build.
        settings.versionSource = [] {
            return AppVersionInfo { QStringLiteral("1.4.0+27"), QStringLiteral("27") };
        };
        settings.clock = clock;
        return settings;
    }
    void serve(const QByteArray &body, int status = 200)
    {
        backend.on(
            QStringLiteral("GET"), feedPath, FakeReply::text(body, status, "application/json"));
    }
    // The temporary service lives to the end of the full expression, and so until outcomeOf has
    // run its task to the end.
    Outcome check() { return outcomeOf(UpdateService(settings()).check()); }
};

// A check operation the test steers: it answers with result, fails, or waits for hold.
struct StubCheck
{
    int calls = 0;
    std::optional<UpdateRelease> result;
    bool fail = false;
    std::optional<Completer<std::optional<UpdateRelease>>> hold;
};

// Takes the pointer by value, which puts it in the coroutine frame and keeps the stub alive while
// the check is suspended.
QCoro::Task<std::optional<UpdateRelease>> runStubCheck(std::shared_ptr<StubCheck> stub)
{
    // Counted before any wait. A QCoro task starts running when it is called, so a test sees the
    // new count while the check is still held.
    ++stub->calls;
    if (stub->hold) {
        // The future is a local of the coroutine, so the wait does not hang on the optional in the
        // stub, which a test may reset for later checks.
        const auto answer = stub->hold->future();
        co_return co_await answer;
    }
    if (stub->fail)
        throw NetworkException(NetworkException::Kind::Socket, QStringLiteral("offline"));
    // Hands out a copy, so the same result answers the following checks until the test replaces
    // it.
    co_return std::optional<UpdateRelease>(stub->result);
}

// Gives AppUpdates a visible window to prompt in, with clock, application state, launcher and
// check all under the test's control. Members are built from top to bottom, which matters for
// place, since it needs window to exist.
struct PromptFixture
{
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>(Qt::ApplicationActive);
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    std::shared_ptr<StubCheck> stub = std::make_shared<StubCheck>();
    std::shared_ptr<AppUpdates> updates;
    QWidget window;
    // Owned by window. A test may still delete it early, because a destroyed widget takes itself
    // out of its parent's list of children.
    QWidget *place = new QWidget(&window);

    explicit PromptFixture(bool checksRun = true)
    {
        auto launcherRef = launcher;
        // The callbacks hold their own shared pointers rather than the fixture, so they do not
        // depend on the fixture's address or on its members still being there.
        updates = std::make_shared<AppUpdates>([stub = stub] { return runStubCheck(stub); },
            [launcherRef](QUrl url) { return launcherRef->launch(std::move(url)); }, clock,
            lifecycle, checksRun);
        window.resize(640, 480);
        // The window has to be shown: a widget inside a hidden window reports itself as not
        // visible, and the helpers below would find no dialog.
        window.show();
    }
    // Blocks until the check has ended, so it suits only automatic checks that should show
    // nothing. With a dialog open the task would wait for a click that cannot come.
    void runAutomatic() { runTask(updates->checkAndPrompt(place, false)); }
};

// Searches the whole tree below root, not just direct children. Filtering by visibility leaves out
// dialogs that are closed but not yet deleted.
template <class T> QList<T *> shown(const QWidget *root)
{
    QList<T *> visible;
    for (T *widget : root->findChildren<T *>()) {
        if (widget->isVisible())
            visible << widget;
    }
    return visible;
}

UpdateDialog *waitForUpdateDialog(const QWidget *root)
{
    // Waits for exactly one dialog, so two dialogs at once fail like none at all. The failure has
    // to come before first(), which needs a list with something in it.
    if (!waitUntil([root] { return shown<UpdateDialog>(root).size() == 1; }))
        failTest(QStringLiteral("no update dialog appeared"));
    return shown<UpdateDialog>(root).first();
}

QList<InWindowDialog *> shownMessages(const QWidget *root)
{
    QList<InWindowDialog *> messages;
    for (InWindowDialog *dialog : shown<InWindowDialog>(root)) {
        // UpdateDialog is an InWindowDialog too, so the type alone would also match an offered
        // release. The object name singles out plain messages.
        if (dialog->objectName() == u"update-message")
            messages << dialog;
    }
    return messages;
}

InWindowDialog *waitForMessage(const QWidget *root)
{
    // The same rule as for the update dialog: exactly one message must become visible, so a
    // message shown twice does not pass.
    if (!waitUntil([root] { return shownMessages(root).size() == 1; }))
        failTest(QStringLiteral("no update message appeared"));
    return shownMessages(root).first();
}

QString labelText(const QWidget *root, const QString &name)
{
    return requireChild<QLabel>(root, name)->text();
}

// A task driven on its own, for tests that act while it waits for a dialog.
template <class T> SharedFuture<T> start(QCoro::Task<T> task)
{
    // The task has already run up to its first real wait when this returns, so state such as
    // isChecking can be checked on the next line. The future is then used to see when the task has
    // ended.
    return SharedFuture<T>::fromTask(std::move(task));
}

struct OpenProbe
{
    QList<QUrl> urls;
    // Must be set before the button is clicked, because probeOpen reads it without a check. A
    // fresh one is needed for each try, as the earlier one is already completed.
    std::optional<Completer<bool>> answer;
};

QCoro::Task<bool> probeOpen(std::shared_ptr<OpenProbe> probe, QUrl url)
{
    // Recorded before the wait, so the test can check the address while the opening is still
    // pending.
    probe->urls << url;
    const auto answer = probe->answer->future();
    co_return co_await answer;
}

} // namespace

// Goes from plain functions to the service, then the prompting logic, the dialog and finally the
// widgets. Qt Test runs the slots in the order declared here and feeds each test from the slot of
// the same name ending in _data. The class has no fields, so no test depends on what an earlier
// one left behind.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionComparison_data();
    void versionComparison();
    void newerThanRunning_data();
    void newerThanRunning();
    void releaseEntry_data();
    void releaseEntry();
    void allowList_data();
    void allowList();

    void feed_data();
    void feed();
    void feedRequestIsPlainAndNotRedirected();
    void otherPlatformsSendNothing();
    void wholeCheckHasEightSeconds();
    void unreachableFeedFails();

    // From here on the prompting rules are tested with the stub, without network or feed parsing,
    // so a failure points at AppUpdates and not at the service.
    void automaticChecksAreThrottled();
    void releaseIsOfferedOncePerRunAutomatically();
    void checkFinishedInBackgroundOffersNothing();
    void failures_data();
    void failures();
    void runningCheckTurnsOthersAway();
    void placeGoneDuringCheckShowsNothing();

    void dialogTexts_data();
    void dialogTexts();
    void dialogOpensAndRetries();
    void dialogNeverOpensRefusedAddress();

    // These tests put the layers together: widgets and the provider container drive AppUpdates,
    // and the gate tests reach down to a local backend.
    void gateOffersEachReleaseOnce();
    void gateWaitsForForeground();
    void settingsTileChecksOnDemand_data();
    void settingsTileChecksOnDemand();
    void tileSaysNoCheckIsMadeWhereNoneRuns();
};

void TestUpdateCheck::versionComparison_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("maxParts");
    QTest::addColumn<int>("expected");
    // An empty error means that expected holds the order. When it is not empty, expected is not
    // looked at and the 0 in that row is a filler.
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("Invalid numeric version");
    const QString tooMany = QStringLiteral("Too many version parts");
    // 35 zeros and the 5 characters of 1.2.3 make exactly 40, the longest text accepted. The zeros
    // do not change the value, so it must equal 1.2.3.
    const QString fortyChars = QString(35, u'0') + QStringLiteral("1.2.3");
    QTest::newRow("missing parts are zero") << "1.2"
                                            << "1.2.0" << 3 << 0 << QString();
    QTest::newRow("parts are numbers") << "1.10"
                                       << "1.9" << 3 << 1 << QString();
    QTest::newRow("older") << "1.9.9"
                           << "1.10" << 3 << -1 << QString();
    QTest::newRow("leading zeros") << "01.002"
                                   << "1.2" << 3 << 0 << QString();
    // The first parts differ in their last digit alone. A 64-bit integer cannot hold them and a
    // double would round both to the same value, so they have to be compared digit by digit or in
    // a wider type.
    QTest::newRow("beyond 64 bits") << "99999999999999999999999.1"
                                    << "99999999999999999999998.9" << 3 << 1 << QString();
    QTest::newRow("fourth part counts with 4") << "1.2.3.4"
                                               << "1.2.3.5" << 4 << -1 << QString();
    QTest::newRow("40 characters") << fortyChars << "1.2.3" << 3 << 0 << QString();
    // One more zero makes 41 characters. The value would still be 1.2.3, so only the length can be
    // the reason for the refusal.
    QTest::newRow("41 characters") << QStringLiteral("0") + fortyChars << "1" << 3 << 0 << invalid;
    QTest::newRow("four parts with 3") << "1.2.3.4"
                                       << "1" << 3 << 0 << tooMany;
    // The long version is the second argument here, which shows that both sides are checked and
    // not just the first.
    QTest::newRow("five parts with 4") << "1"
                                       << "1.2.3.4.5" << 4 << 0 << tooMany;
    QTest::newRow("empty") << ""
                           << "1" << 3 << 0 << invalid;
    QTest::newRow("empty part") << "1..2"
                                << "1" << 3 << 0 << invalid;
    QTest::newRow("trailing dot") << "1.2."
                                  << "1" << 3 << 0 << invalid;
    QTest::newRow("letters") << "1.2-beta"
                             << "1" << 3 << 0 << invalid;
    // A regular expression ending in $ would also match before a final line break, so this row
    // guards the choice of a stricter match.
    QTest::newRow("final line break") << "1.2\n"
                                      << "1" << 3 << 0 << invalid;
    // Unicode counts this character as a decimal digit and QChar::isDigit accepts it. The parser
    // has to allow ASCII 0 to 9 only.
    QTest::newRow("non-ASCII digits") << QStringLiteral("1.٢") << "1" << 3 << 0 << invalid;
}

void TestUpdateCheck::versionComparison()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, maxParts);
    QFETCH(int, expected);
    QFETCH(QString, error);
    try {
        const int order = compareVersion(a, b, maxParts);
        // Reached only when nothing was thrown, so a row that names an error fails here instead of
        // passing on the filler order.
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("expected ") + error));
        QCOMPARE(order, expected);
        // Swapping the arguments must flip the sign. For 1.10 against 1.9 the results are 1 and
        // then -1; for equal versions both are 0.
        QCOMPARE(compareVersion(b, a, maxParts), -expected);
    } catch (const FormatException &e) {
        // Also catches an exception in a row that expects none: its message is then compared with
        // the empty text and fails.
        QCOMPARE(e.message(), error);
    }
}

void TestUpdateCheck::newerThanRunning_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("hasBuild");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("runningVersion");
    QTest::addColumn<QString>("runningBuild");
    QTest::addColumn<bool>("newer");

    // The running version carries its build after a plus sign. The rows with 1.4 treat it as equal
    // to 1.4.0+27, so that suffix must not take part in the comparison of versions.
    const QString v = QStringLiteral("1.4.0+27");
    const QString b = QStringLiteral("27");
    QTest::newRow("same version, later build") << "1.4" << true << "28" << v << b << true;
    QTest::newRow("same version, same build") << "1.4" << true << "27" << v << b << false;
    QTest::newRow("same version, no build") << "1.4" << false << "" << v << b << false;
    QTest::newRow("later version, no build") << "1.4.1" << false << "" << v << b << true;
    // The build breaks a tie between equal versions and nothing more: build 1 does not hold back
    // 1.4.1, and build 99 in the next row does not lift 1.3.9.
    QTest::newRow("later version, earlier build") << "1.4.1" << true << "1" << v << b << true;
    QTest::newRow("earlier version, later build") << "1.3.9" << true << "99" << v << b << false;
    // With no build to compare against, equal versions stay equal, so the user is not offered a
    // release that may be the one already running.
    QTest::newRow("running build unknown") << "1.4" << true << "28" << v << "" << false;
    // 27.0.1 is read as three parts against 27.0.0, so the last part decides. A build treated as
    // one whole number could not be compared this way.
    QTest::newRow("builds compare as versions") << "1.4" << true << "27.0.1" << v << b << true;
}

void TestUpdateCheck::newerThanRunning()
{
    QFETCH(QString, version);
    QFETCH(bool, hasBuild);
    QFETCH(QString, build);
    QFETCH(QString, runningVersion);
    QFETCH(QString, runningBuild);
    QFETCH(bool, newer);
    // A separate flag is needed because a text column cannot tell a missing build from an empty
    // one.
    const UpdateRelease release
        = releaseOf(version, hasBuild ? std::optional<QString>(build) : std::nullopt);
    QCOMPARE(release.isNewerThan(runningVersion, runningBuild), newer);
}

void TestUpdateCheck::releaseEntry_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    const QString metadata = QStringLiteral("Invalid release metadata");
    const QString destination = QStringLiteral("Invalid update destination");
    // Both helpers start from a valid entry and change one key, so the expected message can come
    // from that key alone. This one replaces the value or adds the key if it is absent, as with
    // notes.
    const auto with = [](const char *key, Json value) {
        Json json = entry("windows", "stable", "1.4.1", QStringLiteral("28"));
        json[key] = std::move(value);
        return jsonDump(json);
    };
    const auto without = [](const char *key) {
        Json json = entry("windows", "stable", "1.4.1", QStringLiteral("28"));
        json.erase(key);
        return jsonDump(json);
    };
    QTest::newRow("valid") << with("notes", "Исправления") << QString();
    QTest::newRow("build of four parts") << with("build", "1.2.3.4") << QString();
    // A null build counts as a missing one and not as a value of the wrong type, unlike the number
    // 28 further down.
    QTest::newRow("null build and notes") << with("build", nullptr) << QString();
    QTest::newRow("notes of 2000 characters") << with("notes", std::string(2000, 'n')) << QString();
    QTest::newRow("notes of 2001 characters") << with("notes", std::string(2001, 'n')) << metadata;
    QTest::newRow("version of four parts")
        << with("version", "1.2.3.4") << QStringLiteral("Too many version parts");
    QTest::newRow("build of five parts")
        << with("build", "1.2.3.4.5") << QStringLiteral("Too many version parts");
    // A single part of 41 digits, so the limit is on the length of the whole text and not on the
    // number of parts.
    QTest::newRow("version of 41 characters")
        << with("version", std::string(41, '1')) << QStringLiteral("Invalid numeric version");
    QTest::newRow("unknown platform") << with("platform", "linux") << metadata;
    QTest::newRow("unknown channel") << with("channel", "nightly") << metadata;
    QTest::newRow("version as a number") << with("version", 2) << metadata;
    QTest::newRow("missing version") << without("version") << metadata;
    QTest::newRow("build as a number") << with("build", 28) << metadata;
    QTest::newRow("notes as a list") << with("notes", Json::array()) << metadata;
    // Faults of the address have a message of their own, even when the key is missing or has the
    // wrong type.
    QTest::newRow("missing url") << without("url") << destination;
    QTest::newRow("url as a number") << with("url", 7) << destination;
    QTest::newRow("url not an address") << with("url", "https://exa mple/x.exe") << destination;
}

void TestUpdateCheck::releaseEntry()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    try {
        const UpdateRelease release = UpdateRelease::fromJson(jsonParse(json));
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("expected ") + error));
        QCOMPARE(release.platform, QStringLiteral("windows"));
        // The entry names no address of its own, so the parsed one must be the default installer
        // address, unchanged by parsing.
        QCOMPARE(release.url, QUrl(installerUrl()));
    } catch (const FormatException &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestUpdateCheck::allowList_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("allowed");

    const QString web = host();
    const QString path = QStringLiteral("/releases/windows/Lapidor-Setup_1.4.1.exe");
    // The rows below change one thing in an address that is otherwise accepted, so each refusal
    // has one possible reason.
    const auto site = [&](const QString &rest) { return QStringLiteral("https://") + web + rest; };
    QTest::newRow("installer") << site(path) << "windows"
                               << "stable" << true;
    QTest::newRow("installer, beta") << site(path) << "windows"
                                     << "beta" << true;
    QTest::newRow("installer, testflight") << site(path) << "windows"
                                           << "testflight" << false;
    // 443 is the default port of https, so naming it leads to the same place. The row with 8443
    // shows that other ports are refused.
    QTest::newRow("port 443") << QStringLiteral("https://%1:443%2").arg(web, path) << "windows"
                              << "stable" << true;
    // Host names do not depend on case, and QUrl turns them to lower case when parsing.
    QTest::newRow("upper-case host")
        << QStringLiteral("https://%1%2").arg(web.toUpper(), path) << "windows"
        << "stable" << true;
    QTest::newRow("query") << site(path + "?token=1") << "windows"
                           << "stable" << false;
    // QUrl tells an empty query from none at all, and so with the fragment. Testing whether the
    // query text is empty would let this address through.
    QTest::newRow("empty query") << site(path + "?") << "windows"
                                 << "stable" << false;
    QTest::newRow("fragment") << site(path + "#top") << "windows"
                              << "stable" << false;
    QTest::newRow("empty fragment") << site(path + "#") << "windows"
                                    << "stable" << false;
    QTest::newRow("other port") << QStringLiteral("https://%1:8443%2").arg(web, path) << "windows"
                                << "stable" << false;
    QTest::newRow("user information")
        << QStringLiteral("https://user@%1%2").arg(web, path) << "windows"
        << "stable" << false;
    QTest::newRow("http") << QStringLiteral("http://%1%2").arg(web, path) << "windows"
                          << "stable" << false;
    // The host must match as a whole. A comparison of the ending would accept this subdomain.
    QTest::newRow("other host") << QStringLiteral("https://downloads.%1%2").arg(web, path)
                                << "windows"
                                << "stable" << false;
    QTest::newRow("not an .exe") << site("/releases/windows/Lapidor-Setup.msi") << "windows"
                                 << "stable" << false;
    // The extension has to end the path; looking for .exe somewhere in the name would accept an
    // archive.
    QTest::newRow(".exe.zip") << site("/releases/windows/Lapidor.exe.zip") << "windows"
                              << "stable" << false;
    QTest::newRow("sub-folder") << site("/releases/windows/old/Lapidor.exe") << "windows"
                                << "stable" << false;
    // Once decoded, %2F is a slash and this becomes the sub-folder of the row above. The encoded
    // form must be refused as well.
    QTest::newRow("encoded slash") << site("/releases/windows/old%2FLapidor.exe") << "windows"
                                   << "stable" << false;
    // Resolved, the path is /releases/Lapidor.exe, outside the windows folder, although the text
    // begins with the right folder.
    QTest::newRow("dot segments") << site("/releases/windows/../Lapidor.exe") << "windows"
                                  << "stable" << false;
    QTest::newRow("other folder") << site("/releases/macos/Lapidor.exe") << "windows"
                                  << "stable" << false;
    QTest::newRow("unknown platform") << site(path) << "linux"
                                      << "stable" << false;

    const QString appStore = QLatin1String(updatedestinations::appStoreHost);
    const QString appId = QLatin1String(updatedestinations::appStoreId);
    const QString beta = QLatin1String(updatedestinations::betaTestingHost);
    QTest::newRow("testflight") << QStringLiteral("https://%1/join/AbC123").arg(beta) << "ios"
                                << "testflight" << true;
    QTest::newRow("testflight with query")
        << QStringLiteral("https://%1/join/AbC123?x=1").arg(beta) << "ios"
        << "testflight" << false;
    // The hyphen is what is wrong here: the code after join may not contain one, while AbC123
    // above is accepted.
    QTest::newRow("testflight bad code")
        << QStringLiteral("https://%1/join/AbC-123").arg(beta) << "macos"
        << "testflight" << false;
    QTest::newRow("app store")
        << QStringLiteral("https://%1/by/app/lapidor/id%2").arg(appStore, appId) << "macos"
        << "stable" << true;
    // The country and the name of the app may be left out, and one closing slash is allowed. The
    // next row shows that two are not.
    QTest::newRow("app store, slash")
        << QStringLiteral("https://%1/app/id%2/").arg(appStore, appId) << "ios"
        << "stable" << true;
    QTest::newRow("app store, two slashes")
        << QStringLiteral("https://%1/app/id%2//").arg(appStore, appId) << "ios"
        << "stable" << false;
    // The right id with a 1 added still begins with the right id, so a comparison of the beginning
    // would take another app for this one.
    QTest::newRow("app store, other id")
        << QStringLiteral("https://%1/app/id%2").arg(appStore, appId + u'1') << "ios"
        << "stable" << false;
    // For the App Store the channel counts: the same address is accepted for stable and refused
    // for beta and testflight. The Android store page below is accepted for beta.
    QTest::newRow("app store, beta")
        << QStringLiteral("https://%1/app/id%2").arg(appStore, appId) << "ios"
        << "beta" << false;
    QTest::newRow("app store for testflight")
        << QStringLiteral("https://%1/app/id%2").arg(appStore, appId) << "ios"
        << "testflight" << false;

    const QString play = QLatin1String(updatedestinations::androidStoreHost);
    const QString androidId = QLatin1String(updatedestinations::androidApplicationId);
    QTest::newRow("play store")
        << QStringLiteral("https://%1/store/apps/details?id=%2").arg(play, androidId) << "android"
        << "beta" << true;
    QTest::newRow("play store, other app")
        << QStringLiteral("https://%1/store/apps/details?id=%2.evil").arg(play, androidId)
        << "android"
        << "stable" << false;
    // Looking up the first id alone would find the right app. As a repeated id makes the address
    // ambiguous, the right one in first place is not enough.
    QTest::newRow("play store, last id wins")
        << QStringLiteral("https://%1/store/apps/details?id=%2&id=other").arg(play, androidId)
        << "android"
        << "stable" << false;
    QTest::newRow("play testing")
        << QStringLiteral("https://%1/apps/testing/%2").arg(play, androidId) << "android"
        << "testflight" << true;
    // Again a longer name that begins with the right one, this time as the last part of the path.
    QTest::newRow("play testing, other app")
        << QStringLiteral("https://%1/apps/testing/%2x").arg(play, androidId) << "android"
        << "stable" << false;
}

void TestUpdateCheck::allowList()
{
    QFETCH(QString, url);
    QFETCH(QString, platform);
    QFETCH(QString, channel);
    QFETCH(bool, allowed);
    // Strict mode keeps QUrl from repairing a malformed address, so the policy judges what was
    // written and not a corrected form of it.
    QCOMPARE(isAllowedUpdateUrl(QUrl(url, QUrl::StrictMode), platform, channel), allowed);
}

void TestUpdateCheck::feed_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("offeredKey"); // empty: nothing offered
    QTest::addColumn<QString>("error"); // "*": any failure

    const QString unsupported = QStringLiteral("Unsupported update feed");
    const Json newer = entry("windows", "stable", "1.4.1", QStringLiteral("30"));
    const QString newerKey = QStringLiteral("windows/stable/1.4.1/30");

    QTest::newRow("newer release")
        << feedOf(Json::array({ newer })) << 200 << newerKey << QString();
    // The key keeps its last slash when there is no build, and it uses the version as written in
    // the feed: 2.0 is not filled up to 2.0.0.
    QTest::newRow("key without build") << feedOf(Json::array({ entry("windows", "stable", "2.0") }))
                                       << 200 << QStringLiteral("windows/stable/2.0/") << QString();
    QTest::newRow("same version and build")
        << feedOf(Json::array({ entry("windows", "stable", "1.4.0", QStringLiteral("27")) })) << 200
        << QString() << QString();
    // The beta is the higher version, 1.5 against 1.4.1, so this shows that the channel is chosen
    // before versions are compared.
    QTest::newRow("stable and beta: only stable offered")
        << feedOf(Json::array({ entry("windows", "beta", "1.5"), newer })) << 200 << newerKey
        << QString();
    QTest::newRow("beta only") << feedOf(Json::array({ entry("windows", "beta", "1.5") })) << 200
                               << QString() << QString();
    // Version 9.0 would be newer on each of these platforms, so nothing but the platform keeps it
    // from being offered.
    QTest::newRow("other platforms only") << feedOf(Json::array({ entry("macos", "stable", "9.0"),
        entry("android", "stable", "9.0"), entry("ios", "testflight", "9.0") }))
                                          << 200 << QString() << QString();
    QTest::newRow("empty") << feedOf(Json::array()) << 200 << QString() << QString();

    // Twenty plain numbers, none of them a valid entry. The complaint about an entry proves that a
    // list of 20 passed the size limit and was read.
    Json twenty = Json::array();
    for (int i = 0; i < 20; ++i)
        twenty.push_back(Json(i));
    Json twentyOne = twenty;
    twentyOne.push_back(newer);
    QTest::newRow("20 entries are read")
        << feedOf(twenty) << 200 << QString() << QStringLiteral("Invalid release");
    // The same bad numbers and one more entry. Now the feed as a whole is refused, so the count is
    // checked before the entries are read.
    QTest::newRow("21 entries") << feedOf(twentyOne) << 200 << QString() << unsupported;
    QTest::newRow("schemaVersion 2")
        << feedOf(Json::array({ newer }), 2) << 200 << QString() << unsupported;
    QTest::newRow("schemaVersion as text")
        << feedOf(Json::array({ newer }), "1") << 200 << QString() << unsupported;
    QTest::newRow("no schemaVersion") << jsonDump(Json { { "releases", Json::array({ newer }) } })
                                      << 200 << QString() << unsupported;
    // The entry is passed without a list around it, so releases is an object.
    QTest::newRow("releases not a list") << feedOf(newer) << 200 << QString() << unsupported;
    QTest::newRow("feed is a list")
        << jsonDump(Json::array({ newer })) << 200 << QString() << unsupported;
    QTest::newRow("entry not an object") << feedOf(Json::array({ newer, "windows" })) << 200
                                         << QString() << QStringLiteral("Invalid release");
    // Two releases for one platform and channel are refused outright instead of the higher version
    // being picked.
    QTest::newRow("two windows/stable")
        << feedOf(Json::array({ newer, entry("windows", "stable", "1.4.2") })) << 200 << QString()
        << QStringLiteral("Ambiguous platform/channel");
    QTest::newRow("address with a query")
        << feedOf(Json::array({ entry("windows", "stable", "1.4.1", {}, installerUrl() + "?a=1") }))
        << 200 << QString() << QStringLiteral("Invalid update destination");
    // The Windows entry is good and newer, yet one bad address spoils the whole feed, even for a
    // platform that is not running here.
    QTest::newRow("bad entry of another platform")
        << feedOf(Json::array({ newer,
               entry("android", "stable", "1.0", {}, QStringLiteral("https://example.com/app")) }))
        << 200 << QString() << QStringLiteral("Invalid update destination");
    QTest::newRow("bad version of another platform")
        << feedOf(Json::array({ newer, entry("ios", "stable", "1.0.0.0") })) << 200 << QString()
        << QStringLiteral("Too many version parts");

    // The limit includes 65,536 bytes, which is 64 KiB. One space more in the next row is refused,
    // though the JSON in it is the same.
    QTest::newRow("65,536 bytes") << paddedFeed(65'536) << 200
                                  << QStringLiteral("windows/stable/1.4.1/") << QString();
    QTest::newRow("65,537 bytes") << paddedFeed(65'537) << 200 << QString()
                                  << QStringLiteral("Update feed too large");
    QTest::newRow("status 404") << feedOf(Json::array({ newer })) << 404 << QString()
                                << QStringLiteral("Update feed unavailable");
    // A 204 is a success in HTTP but brings no feed, so the service cannot accept the whole 2xx
    // range.
    QTest::newRow("status 204") << QByteArray() << 204 << QString()
                                << QStringLiteral("Update feed unavailable");
    QTest::newRow("malformed JSON")
        << QByteArray("{\"schemaVersion\": 1,") << 200 << QString() << QStringLiteral("*");
    QByteArray badUtf8 = feedOf(Json::array({ newer }));
    // The byte C3 opens a two-byte sequence, but 28 is a plain bracket and cannot continue it. The
    // JSON around it stays intact, so the encoding is all that is wrong.
    badUtf8.replace("1.4.1", "1.4\xC3\x28");
    QTest::newRow("malformed UTF-8") << badUtf8 << 200 << QString() << QStringLiteral("*");
}

void TestUpdateCheck::feed()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, offeredKey);
    QFETCH(QString, error);

    ServiceFixture fixture;
    fixture.serve(body, status);
    const Outcome outcome = fixture.check();
    if (error.isEmpty()) {
        QCOMPARE(outcome.error, QString());
        // A release is reduced to its key and no release to an empty text, so one comparison
        // covers both kinds of row.
        QCOMPARE(outcome.release ? outcome.release->key() : QString(), offeredKey);
    } else {
        QVERIFY(!outcome.release);
        // For text that cannot be parsed, the wording of the message is left open; it is enough
        // that the check fails with some message.
        if (error == u"*")
            QVERIFY(!outcome.error.isEmpty());
        else
            QCOMPARE(outcome.error, error);
    }
    // Holds for the failing rows too: a bad answer is not asked for again.
    QCOMPARE(fixture.backend.requestCount(), 1);
}

void TestUpdateCheck::feedRequestIsPlainAndNotRedirected()
{
    ServiceFixture fixture;
    fixture.backend.on(QStringLiteral("GET"), feedPath,
        FakeReply::empty(302).withHeader("Location", "/elsewhere.json"));
    // The target offers a valid newer release, so following the redirect would show up as a
    // release and a second request instead of an error.
    fixture.backend.on(QStringLiteral("GET"), QStringLiteral("/elsewhere.json"),
        FakeReply::text(
            feedOf(Json::array({ entry("windows", "stable", "2.0") })), 200, "application/json"));

    QCOMPARE(fixture.check().error, QStringLiteral("Update feed unavailable"));
    const QList<RecordedRequest> requests = fixture.backend.requests();
    // The status code alone is not enough evidence; the single recorded request proves that the
    // other address was not contacted.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QStringLiteral("GET"));
    QCOMPARE(requests.first().path, feedPath);
    QCOMPARE(requests.first().header("Accept"), QByteArray("application/json"));
}

void TestUpdateCheck::otherPlatformsSendNothing()
{
    ServiceFixture fixture;
    // A feed is served all the same, so the count of 0 below comes from the platform and not from
    // a missing reply.
    fixture.serve(feedOf(Json::array({ entry("windows", "stable", "2.0") })));
    const Outcome outcome
        = outcomeOf(UpdateService(fixture.settings(QStringLiteral("linux"))).check());
    QVERIFY(!outcome.release);
    // A platform without a feed is an ordinary empty result, not a failure, so no error reaches
    // the user.
    QCOMPARE(outcome.error, QString());
    QCOMPARE(fixture.backend.requestCount(), 0);
}

void TestUpdateCheck::wholeCheckHasEightSeconds()
{
    ServiceFixture fixture;
    auto gate = std::make_shared<FakeGate>();
    fixture.backend.on(QStringLiteral("GET"), feedPath,
        FakeReply::text(feedOf(Json::array({ entry("windows", "stable", "2.0") }))).heldBy(gate));

    const auto result = start(UpdateService(fixture.settings()).check());
    // The clock is moved only after the request has arrived, so the time passes while the answer
    // is being held back.
    QVERIFY(fixture.backend.waitForRequests(1));
    fixture.clock->advance(7999ms);
    // Gives the event loop some real time, so a limit that fires too early would be noticed by the
    // next check.
    QTest::qWait(20);
    QVERIFY(!result.isDone());
    // 7999 and 1 make exactly 8000 ms, the point at which the check must give up, although the
    // connection itself is still open.
    fixture.clock->advance(1ms);
    QVERIFY(waitUntil([&] { return result.isDone(); }));
    const Outcome outcome = outcomeOf(result.wait());
    QVERIFY2(outcome.timedOut, qPrintable(outcome.error));
    // Lets the held reply go before the fixture with its backend is destroyed.
    gate->open();
}

void TestUpdateCheck::unreachableFeedFails()
{
    // Listening for a moment yields a port number from the system, and closing it again leaves
    // nothing there to answer. The connection is then refused at once and the test need not wait
    // for a time limit.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    ServiceFixture fixture;
    UpdateServiceSettings settings = fixture.settings();
    settings.feedUrl = releaseFeedUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const Outcome outcome = outcomeOf(UpdateService(settings).check());
    QVERIFY(!outcome.release);
    QVERIFY2(outcome.error.startsWith(u"network: "), qPrintable(outcome.error));
}

void TestUpdateCheck::automaticChecksAreThrottled()
{
    PromptFixture f;
    f.runAutomatic();
    QCOMPARE(f.stub->calls, 1);
    // The fake clock has not moved, so the recorded time must equal it exactly.
    QCOMPARE(f.updates->lastCheckTime(), std::optional<DateTime>(f.clock->now()));

    f.clock->advance(29min);
    f.runAutomatic();
    QCOMPARE(f.stub->calls, 1);

    // A manual check runs anyway and starts the 30 minutes again.
    const auto manual = start(f.updates->checkAndPrompt(f.place, true));
    InWindowDialog *message = waitForMessage(&f.window);
    QCOMPARE(message->title(), QStringLiteral("Обновление приложения"));
    QCOMPARE(message->text(), noUpdatesText);
    requireChild<QPushButton>(message, QStringLiteral("update-message-ok"))->click();
    QVERIFY(waitUntil([&] { return manual.isDone(); }));
    QCOMPARE(f.stub->calls, 2);

    // Now 58 minutes after the first check but 29 after the manual one. That no check runs shows
    // that the later one is what counts.
    f.clock->advance(29min);
    f.runAutomatic();
    QCOMPARE(f.stub->calls, 2);
    // Exactly 30 minutes after the manual check is enough; the limit does not ask for more than
    // 30.
    f.clock->advance(1min);
    f.runAutomatic();
    QCOMPARE(f.stub->calls, 3);
    QVERIFY(shownMessages(&f.window).isEmpty());
}

void TestUpdateCheck::releaseIsOfferedOncePerRunAutomatically()
{
    PromptFixture f;
    f.stub->result = releaseOf(QStringLiteral("1.4.1"), QStringLiteral("30"));

    auto check = start(f.updates->checkAndPrompt(f.place, false));
    UpdateDialog *dialog = waitForUpdateDialog(&f.window);
    QVERIFY(f.updates->isChecking()); // the open dialog keeps other checks away
    requireChild<QPushButton>(dialog, QStringLiteral("update-later"))->click();
    QVERIFY(waitUntil([&] { return check.isDone(); }));
    QVERIFY(!f.updates->isChecking());
    QCOMPARE(f.updates->offeredKeys(), QSet<QString> { QStringLiteral("windows/stable/1.4.1/30") });

    f.clock->advance(30min);
    f.runAutomatic();
    // The check did run, so the missing dialog is due to the remembered key and not to the 30
    // minutes.
    QCOMPARE(f.stub->calls, 2);
    QVERIFY(shown<UpdateDialog>(&f.window).isEmpty());

    // A manual check offers it again.
    check = start(f.updates->checkAndPrompt(f.place, true));
    dialog = waitForUpdateDialog(&f.window);
    requireChild<QPushButton>(dialog, QStringLiteral("update-later"))->click();
    QVERIFY(waitUntil([&] { return check.isDone(); }));

    // A newer release is offered by the next automatic check.
    f.stub->result = releaseOf(QStringLiteral("1.4.2"));
    f.clock->advance(30min);
    check = start(f.updates->checkAndPrompt(f.place, false));
    dialog = waitForUpdateDialog(&f.window);
    QCOMPARE(labelText(dialog, QStringLiteral("update-dialog-version")),
        QStringLiteral("Lapidor 1.4.2"));
    requireChild<QPushButton>(dialog, QStringLiteral("update-later"))->click();
    QVERIFY(waitUntil([&] { return check.isDone(); }));
    // Automatic, automatic without a dialog, manual, and automatic with the new release.
    QCOMPARE(f.stub->calls, 4);
}

void TestUpdateCheck::checkFinishedInBackgroundOffersNothing()
{
    PromptFixture f;
    f.stub->hold.emplace();
    const auto check = start(f.updates->checkAndPrompt(f.place, false));
    // The application leaves the foreground while the check is held, so the state has to be read
    // again when the answer arrives, not just at the start.
    f.lifecycle->setState(Qt::ApplicationInactive);
    f.stub->hold->complete(releaseOf(QStringLiteral("1.4.1")));
    QVERIFY(waitUntil([&] { return check.isDone(); }));
    QTest::qWait(20);
    QVERIFY(shown<UpdateDialog>(&f.window).isEmpty());
    // The unseen check must leave no trace. A recorded time would block the next check for 30
    // minutes, and a recorded key would keep the release from being offered.
    QCOMPARE(f.updates->lastCheckTime(), std::nullopt);
    QVERIFY(f.updates->offeredKeys().isEmpty());

    // Back in the foreground, the next trigger checks at once and offers it.
    f.stub->hold.reset();
    f.stub->result = releaseOf(QStringLiteral("1.4.1"));
    f.lifecycle->setState(Qt::ApplicationActive);
    const auto again = start(f.updates->checkAndPrompt(f.place, false));
    UpdateDialog *dialog = waitForUpdateDialog(&f.window);
    // Two checks at the same clock time: the first one was not counted, so the second need not
    // wait.
    QCOMPARE(f.stub->calls, 2);
    requireChild<QPushButton>(dialog, QStringLiteral("update-later"))->click();
    QVERIFY(waitUntil([&] { return again.isDone(); }));
}

void TestUpdateCheck::failures_data()
{
    QTest::addColumn<bool>("manual");
    QTest::newRow("automatic: silent") << false;
    QTest::newRow("manual: told") << true;
}

void TestUpdateCheck::failures()
{
    QFETCH(bool, manual);
    PromptFixture f;
    f.stub->fail = true;
    // An automatic check ends by itself. A manual one stays pending until its message is closed,
    // so the two kinds take different paths before the common wait.
    const auto check = start(f.updates->checkAndPrompt(f.place, manual));
    if (manual) {
        InWindowDialog *message = waitForMessage(&f.window);
        QCOMPARE(message->text(), checkFailedText);
        QVERIFY(f.updates->isChecking());
        requireChild<QPushButton>(message, QStringLiteral("update-message-ok"))->click();
    }
    QVERIFY(waitUntil([&] { return check.isDone(); }));
    // The failure is dealt with inside the check, so callers get a task that ends normally and
    // need no handler of their own.
    QVERIFY(!check.hasError());
    QVERIFY(!f.updates->isChecking());
    // Leaves time for a late message to appear. Without this wait the next line could pass simply
    // by looking too early.
    QTest::qWait(20);
    QVERIFY(shownMessages(&f.window).isEmpty());
    // The failed check still counts for the 30 minutes.
    f.stub->fail = false;
    f.runAutomatic();
    QCOMPARE(f.stub->calls, 1);
}

void TestUpdateCheck::runningCheckTurnsOthersAway()
{
    PromptFixture f;
    f.stub->hold.emplace();
    const auto first = start(f.updates->checkAndPrompt(f.place, false));
    QVERIFY(f.updates->isChecking());

    // A manual request is turned away as well. It must end by itself, since this call blocks until
    // it does and nothing here could close a message.
    runTask(f.updates->checkAndPrompt(f.place, true)); // returns at once, shows nothing
    QCOMPARE(f.stub->calls, 1);
    QVERIFY(shownMessages(&f.window).isEmpty());

    // The first check ends without a release. As it was automatic it shows nothing, and its end
    // has to free the way for others.
    f.stub->hold->complete(std::nullopt);
    QVERIFY(waitUntil([&] { return first.isDone(); }));
    QVERIFY(!f.updates->isChecking());
}

void TestUpdateCheck::placeGoneDuringCheckShowsNothing()
{
    PromptFixture f;
    f.stub->hold.emplace();
    const auto check = start(f.updates->checkAndPrompt(f.place, true));
    // The place disappears while the check is waiting. AppUpdates must find out after the wait and
    // not use the pointer it was given.
    delete f.place;
    f.stub->hold->complete(releaseOf(QStringLiteral("1.4.1")));
    QVERIFY(waitUntil([&] { return check.isDone(); }));
    QTest::qWait(20);
    QVERIFY(shown<UpdateDialog>(&f.window).isEmpty());
    QVERIFY(!f.updates->isChecking());
    // Nobody has seen the release, so it must not count as offered; a later check from another
    // place may still show it.
    QVERIFY(f.updates->offeredKeys().isEmpty());
}

void TestUpdateCheck::dialogTexts_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("hasBuild");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("versionLine");
    QTest::addColumn<QString>("hint");

    // Windows gets its own hint because the button leads to an installer there, while the store
    // platforms open a page.
    const QString windowsHint
        = QStringLiteral("Сохраните работу перед установкой. Кнопка откроет загрузку установщика.");
    QTest::newRow("windows with build and notes") << "windows" << true << "Быстрее поиск"
                                                  << "Lapidor 1.4.1 (30)" << windowsHint;
    QTest::newRow("windows without build or notes") << "windows" << false << ""
                                                    << "Lapidor 1.4.1" << windowsHint;
    QTest::newRow("store page") << "android" << false << ""
                                << "Lapidor 1.4.1"
                                << "Кнопка откроет страницу обновления приложения.";
}

void TestUpdateCheck::dialogTexts()
{
    QFETCH(QString, platform);
    QFETCH(bool, hasBuild);
    QFETCH(QString, notes);
    QFETCH(QString, versionLine);
    QFETCH(QString, hint);

    const UpdateRelease release = releaseOf(QStringLiteral("1.4.1"),
        hasBuild ? std::optional<QString>(QStringLiteral("30")) : std::nullopt, notes, platform);
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The window must be active, or the check of the focused button at the end would find no focus
    // widget.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The launcher is left empty, which will do because this test reads the dialog and does not
    // press its buttons.
    auto *dialog = new UpdateDialog(release, {}, &window);
    dialog->open();
    // Inside the window, not a window of its own.
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->window(), &window);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->title(), QStringLiteral("Доступно обновление"));
    QCOMPARE(labelText(dialog, QStringLiteral("update-dialog-version")), versionLine);
    // Without notes the label does not exist at all, so findChild has to return null; a hidden or
    // empty label would fail this.
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("update-dialog-notes")) != nullptr,
        !notes.isEmpty());
    if (!notes.isEmpty())
        QCOMPARE(labelText(dialog, QStringLiteral("update-dialog-notes")), notes);
    QCOMPARE(labelText(dialog, QStringLiteral("update-dialog-hint")), hint);
    QVERIFY(!requireChild<QLabel>(dialog, QStringLiteral("update-dialog-failure"))->isVisible());
    auto *later = requireChild<QPushButton>(dialog, QStringLiteral("update-later"));
    auto *open = requireChild<QPushButton>(dialog, QStringLiteral("update-open"));
    QCOMPARE(later->text(), QStringLiteral("Позже"));
    QCOMPARE(open->text(), QStringLiteral("Обновить"));
    // The confirming action last, at the right.
    QVERIFY(later->geometry().right() < open->geometry().left());
    QCOMPARE(QApplication::focusWidget(), open);
}

void TestUpdateCheck::dialogOpensAndRetries()
{
    auto probe = std::make_shared<OpenProbe>();
    const UpdateRelease release = releaseOf(QStringLiteral("1.4.1"));
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The dialog deletes itself after it is closed. The guarded pointer turns null then, which the
    // end of the test waits for.
    QPointer<UpdateDialog> dialog
        = new UpdateDialog(release, [probe](QUrl url) { return probeOpen(probe, std::move(url)); }, &window);
    // Stays empty until finished is emitted, so a dialog that is still open can be told from one
    // that was declined.
    std::optional<bool> outcome;
    connect(dialog, &InWindowDialog::finished, &window, [&outcome](bool accepted) { outcome = accepted; });
    dialog->open();
    auto *later = requireChild<QPushButton>(dialog, QStringLiteral("update-later"));
    auto *open = requireChild<QPushButton>(dialog, QStringLiteral("update-open"));
    auto *failure = requireChild<QLabel>(dialog, QStringLiteral("update-dialog-failure"));
    // Measured before the first failure, to show later that the message does not make the dialog
    // jump.
    const int height = dialog->height();

    // The system refuses the address: the dialog stays for another try.
    probe->answer.emplace();
    open->click();
    QCOMPARE(probe->urls, QList<QUrl> { release.url });
    // While the address is being opened neither a second click nor a cancel may interfere, so both
    // buttons are disabled and Escape is ignored.
    QVERIFY(dialog->isOpening());
    QVERIFY(qobject_cast<BusyButton *>(open)->isBusy());
    QVERIFY(!open->isEnabled());
    QVERIFY(!later->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape); // ignored while opening
    QVERIFY(dialog->isVisible());
    probe->answer->complete(false);
    QVERIFY(waitUntil([&] { return failure->isVisible(); }));
    QCOMPARE(failure->text(), QStringLiteral("Не удалось открыть обновление. Попробуйте ещё раз."));
    QVERIFY(qobject_cast<ThemedLabel *>(failure)->role() == &ColorScheme::error);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->height(), height); // the failure line had its room already
    QVERIFY(open->isEnabled());
    QVERIFY(later->isEnabled());
    QVERIFY(!qobject_cast<BusyButton *>(open)->isBusy());
    QCOMPARE(open->text(), QStringLiteral("Обновить"));
    // A refused address must not emit finished: the caller waits for that signal and would take
    // the offer as closed.
    QVERIFY(!outcome);

    // The next try clears the failure line while it runs, and closes the dialog on success.
    probe->answer.emplace();
    open->click();
    QVERIFY(!failure->isVisible());
    probe->answer->complete(true);
    QVERIFY(waitUntil([&] { return outcome.has_value(); }));
    QCOMPARE(*outcome, true);
    // From here on the buttons and the failure label are gone with the dialog, so the last check
    // uses the probe alone.
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    QCOMPARE(probe->urls.size(), 2);
}

void TestUpdateCheck::dialogNeverOpensRefusedAddress()
{
    UpdateRelease release = releaseOf(QStringLiteral("1.4.1"));
    // Set after parsing, so the refusal must come from the dialog itself. The folder and the .exe
    // ending fit the Windows rule, which leaves the host as the thing that is wrong.
    release.url = QUrl(QStringLiteral("https://elsewhere.example/releases/windows/x.exe"));
    auto launcher = std::make_shared<FakeUrlLauncher>();
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *dialog = new UpdateDialog(
        release, [launcher](QUrl url) { return launcher->launch(std::move(url)); }, &window);
    dialog->open();
    requireChild<QPushButton>(dialog, QStringLiteral("update-open"))->click();
    auto *failure = requireChild<QLabel>(dialog, QStringLiteral("update-dialog-failure"));
    QVERIFY(waitUntil([&] { return failure->isVisible(); }));
    // The failure line alone could also mean that the system refused. The empty list proves that
    // the launcher was not asked.
    QVERIFY(launcher->launched().isEmpty());
    QVERIFY(dialog->isVisible());
}

void TestUpdateCheck::gateOffersEachReleaseOnce()
{
    FakeBackend backend;
    auto clock = std::make_shared<FakeClock>();
    auto lifecycle = std::make_shared<AppLifecycle>(Qt::ApplicationActive);
    auto launcher = std::make_shared<FakeUrlLauncher>();
    // May be called again to change the feed: requests that come later get the newer version.
    const auto serve = [&](const QString &version) {
        backend.on(QStringLiteral("GET"), feedPath,
            FakeReply::json(Json { { "schemaVersion", 1 },
                { "releases", Json::array({ entry("windows", "stable", version) }) } }));
    };
    serve(QStringLiteral("1.4.1"));
    ProviderContainer container({
        releaseFeedBaseUrlProvider.overrideWithValue(backend.origin()),
        updateServiceSettingsProvider.overrideWith([](Ref &ref) {
            UpdateServiceSettings settings = defaultUpdateServiceSettings(ref);
            // Set by hand so that the result does not depend on the system the test runs on or on
            // the version of the test program.
            settings.platform = QStringLiteral("windows");
            settings.versionSource = [] { return AppVersionInfo { QStringLiteral("1.4.0"), {} }; };
            return settings;
        }),
        clockProvider.overrideWithValue(clock),
        appLifecycleProvider.overrideWithValue(lifecycle),
        urlLauncherProvider.overrideWithValue(launcher),
    });
    // Read from the same container as the gate uses, so both see one AppUpdates and its isChecking
    // tells when the gate's check is over.
    const std::shared_ptr<AppUpdates> updates = container.read(appUpdatesProvider);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *navigator = new QWidget;
    auto *gate = new AppUpdateGate(container, navigator, navigator);
    QCOMPARE(gate->child(), navigator);
    layout->addWidget(gate);
    window.resize(800, 600);
    window.show();

    // After the first frame: offered, and "Обновить" opens the installer.
    UpdateDialog *dialog = waitForUpdateDialog(&window);
    QCOMPARE(backend.requests(QStringLiteral("GET"), feedPath).size(), 1);
    requireChild<QPushButton>(dialog, QStringLiteral("update-open"))->click();
    // Opening the installer closes the dialog, and only then does the pending check end. The timer
    // check below would be turned away before that.
    QVERIFY(waitUntil([&] { return !updates->isChecking(); }));
    QCOMPARE(launcher->launched(), QList<QUrl> { QUrl(installerUrl()) });

    // Every 30 minutes: checked again, not offered again.
    clock->advance(1800s);
    QVERIFY(backend.waitForRequests(2));
    QVERIFY(waitUntil([&] { return !updates->isChecking(); }));
    // The dialog would appear a moment after the answer, so the test waits briefly before it
    // claims that there is none.
    QTest::qWait(20);
    QVERIFY(shown<UpdateDialog>(&window).isEmpty());

    // Back in the foreground within 30 minutes of the last check: nothing.
    lifecycle->setState(Qt::ApplicationInactive);
    // The change of state does reach the gate, but no clock time has passed since the last check,
    // so the interval stops it.
    lifecycle->setState(Qt::ApplicationActive);
    QTest::qWait(20);
    QCOMPARE(backend.requestCount(), 2);

    // A new release is offered by the next timer check.
    serve(QStringLiteral("1.4.2"));
    clock->advance(1800s);
    dialog = waitForUpdateDialog(&window);
    QCOMPARE(labelText(dialog, QStringLiteral("update-dialog-version")),
        QStringLiteral("Lapidor 1.4.2"));
    requireChild<QPushButton>(dialog, QStringLiteral("update-later"))->click();
    QVERIFY(waitUntil([&] { return !updates->isChecking(); }));
    QCOMPARE(backend.requestCount(), 3);

    // A removed gate triggers nothing more.
    delete gate;
    // Twice the interval, followed by a return to the foreground: both triggers would now be
    // allowed by time, so the unchanged count shows that they are disconnected.
    clock->advance(3600s);
    lifecycle->setState(Qt::ApplicationInactive);
    lifecycle->setState(Qt::ApplicationActive);
    QTest::qWait(50);
    QCOMPARE(backend.requestCount(), 3);
    QVERIFY(backend.unexpectedRequests().isEmpty());
}

void TestUpdateCheck::gateWaitsForForeground()
{
    FakeBackend backend;
    backend.on(QStringLiteral("GET"), feedPath,
        FakeReply::json(Json { { "schemaVersion", 1 },
            { "releases", Json::array({ entry("windows", "stable", "9.0") }) } }));
    auto lifecycle = std::make_shared<AppLifecycle>(Qt::ApplicationInactive);
    ProviderContainer container({
        updateServiceSettingsProvider.overrideWith([&backend](Ref &ref) {
            // The running version is left at its default here, so the feed names 9.0 to be newer
            // than it. The backend is captured by reference and is declared before the container,
            // so it outlives it.
            UpdateServiceSettings settings = defaultUpdateServiceSettings(ref);
            settings.feedUrl = releaseFeedUrl(backend.origin());
            settings.platform = QStringLiteral("windows");
            return settings;
        }),
        clockProvider.overrideWithValue(std::make_shared<FakeClock>()),
        appLifecycleProvider.overrideWithValue(lifecycle),
        urlLauncherProvider.overrideWithValue(std::make_shared<FakeUrlLauncher>()),
    });

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *navigator = new QWidget;
    layout->addWidget(new AppUpdateGate(container, navigator, navigator));
    window.show();
    // Showing the window is not enough while the application is inactive. The wait gives a wrong
    // start the time to reach the backend.
    QTest::qWait(50);
    QCOMPARE(backend.requestCount(), 0);

    // The clock has not been advanced, so this first check comes from the change of state and not
    // from the timer.
    lifecycle->setState(Qt::ApplicationActive);
    UpdateDialog *dialog = waitForUpdateDialog(&window);
    QCOMPARE(backend.requestCount(), 1);
    requireChild<QPushButton>(dialog, QStringLiteral("update-later"))->click();
    QVERIFY(waitUntil([&] { return !container.read(appUpdatesProvider)->isChecking(); }));
}

void TestUpdateCheck::settingsTileChecksOnDemand_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("nothing new") << "none";
    QTest::newRow("check failed") << "failure";
    QTest::newRow("release") << "release";
}

void TestUpdateCheck::settingsTileChecksOnDemand()
{
    QFETCH(QString, outcome);
    PromptFixture f;
    // Holding the answer keeps the tile in its checking state long enough to look at it.
    f.stub->hold.emplace();
    ProviderContainer container({ appUpdatesProvider.overrideWithValue(f.updates) });
    auto *tile = new AppUpdateSettingsTile(container, f.place);
    tile->resize(tile->sizeHint());
    tile->show();
    auto *subtitle = requireChild<QLabel>(tile, QStringLiteral("app-update-tile-subtitle"));
    QCOMPARE(labelText(tile, QStringLiteral("app-update-tile-title")),
        QStringLiteral("Обновление приложения"));
    QCOMPARE(subtitle->text(), QStringLiteral("Проверить новую версию"));

    QTest::mouseClick(tile, Qt::LeftButton);
    // The click starts the check directly, so the count and the new subtitle are there without
    // waiting. A disabled tile then takes no second click.
    QCOMPARE(f.stub->calls, 1);
    QCOMPARE(subtitle->text(), QStringLiteral("Проверяем…"));
    QVERIFY(!tile->isEnabled());

    // The held answer itself is made to fail, since the stub does not look at fail while hold is
    // set.
    if (outcome == u"failure")
        f.stub->hold->completeError(std::make_exception_ptr(
            NetworkException(NetworkException::Kind::Socket, QStringLiteral("offline"))));
    else
        f.stub->hold->complete(outcome == u"release"
                ? std::optional<UpdateRelease>(releaseOf(QStringLiteral("1.4.1")))
                : std::nullopt);

    if (outcome == u"release") {
        UpdateDialog *dialog = waitForUpdateDialog(&f.window);
        // The answer has arrived, but the tile stays busy until the prompt is closed, so a second
        // prompt cannot be asked for on top of it.
        QVERIFY(tile->isChecking());
        requireChild<QPushButton>(dialog, QStringLiteral("update-later"))->click();
    } else {
        InWindowDialog *message = waitForMessage(&f.window);
        QCOMPARE(message->text(), outcome == u"failure" ? checkFailedText : noUpdatesText);
        QVERIFY(tile->isChecking());
        requireChild<QPushButton>(message, QStringLiteral("update-message-ok"))->click();
    }
    // After any of the three outcomes the tile must return to where it began, ready for another
    // check.
    QVERIFY(waitUntil([&] { return !tile->isChecking(); }));
    QVERIFY(tile->isEnabled());
    QCOMPARE(subtitle->text(), QStringLiteral("Проверить новую версию"));
}

// Where the feed names no release for the system, nothing is asked, and the entry says so
// rather than claiming there is nothing new.
void TestUpdateCheck::tileSaysNoCheckIsMadeWhereNoneRuns()
{
    QVERIFY(!updateChecksRunOn(QStringLiteral("linux")));
    QVERIFY(updateChecksRunOn(QStringLiteral("windows")));

    // With false the stub must not be called at all, even on request. The stub would answer that
    // nothing is new, which is just the claim to be avoided here.
    PromptFixture f(false);
    ProviderContainer container({ appUpdatesProvider.overrideWithValue(f.updates) });
    auto *tile = new AppUpdateSettingsTile(container, f.place);
    tile->resize(tile->sizeHint());
    tile->show();
    auto *subtitle = requireChild<QLabel>(tile, QStringLiteral("app-update-tile-subtitle"));
    QCOMPARE(subtitle->text(), QStringLiteral("Не проверяется на этой системе"));

    // The tile still reacts to a click and explains itself; only the check is left out, as the
    // count of 0 below confirms.
    QTest::mouseClick(tile, Qt::LeftButton);
    InWindowDialog *message = waitForMessage(&f.window);
    QCOMPARE(message->text(), noCheckText);
    QVERIFY(message->text() != noUpdatesText);
    requireChild<QPushButton>(message, QStringLiteral("update-message-ok"))->click();
    QVERIFY(waitUntil([&] { return !tile->isChecking(); }));
    QCOMPARE(f.stub->calls, 0);
    QCOMPARE(subtitle->text(), QStringLiteral("Не проверяется на этой системе"));

    // Automatic checks stay silent.
    f.runAutomatic();
    QCOMPARE(f.stub->calls, 0);
    QVERIFY(shownMessages(&f.window).isEmpty());
}

LAPIDOR_TEST_MAIN(TestUpdateCheck)
} // namespace tst_update_check
#include "tst_update_check.moc"
