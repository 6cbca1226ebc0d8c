// The desktop's location service over QtPositioning: recorded NMEA logs replayed by Qt's own
// NMEA source, and a source that answers with each of Qt's errors. Time limits run on the fake
// clock.
#include "core/platform/desktop_location_service.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QNmeaPositionInfoSource>
#include <QTest>

#include <optional>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;

namespace tst_desktop_location_recorder {

namespace {

QString fixturePath(const QString &name)
{
    return QDir(qEnvironmentVariable("LAPIDOR_SOURCE_DIR"))
        .filePath(QStringLiteral("tests/core/platform/fixtures/") + name);
}

// A source that answers every request with one of Qt's errors, as a system backend does.
class RefusingSource : public QGeoPositionInfoSource
{
public:
    RefusingSource(Error error, QObject *parent)
        : QGeoPositionInfoSource(parent)
        , m_error(error)
    { }

    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override
    {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    void startUpdates() override { }
    void stopUpdates() override { }
    void requestUpdate(int) override
    {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT errorOccurred(m_error); }, Qt::QueuedConnection);
    }

private:
    Error m_error;
};

// The outcome of a fix: the position, or the kind of its failure.
struct Outcome
{
    std::optional<GeoPosition> position;
    std::optional<LocationError::Kind> failure;
};

QCoro::Task<Outcome> fix(LocationService &service, Milliseconds limit)
{
    Outcome outcome;
    try {
        outcome.position = co_await service.currentPosition(limit);
    } catch (const LocationError &error) {
        outcome.failure = error.kind();
    }
    co_return outcome;
}

} // namespace

class TestDesktopLocationRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordedLogGivesTheFirstFix();
    void logWithoutFixRunsIntoTheLimit();
    void sourceErrorsTellWhyNoFixCame_data();
    void sourceErrorsTellWhyNoFixCame();
    void noSourceMeansServiceOff();
};

// A cold start: sentences without a fix, then the fix in Minsk. Two callers share it.
void TestDesktopLocationRecorder::recordedLogGivesTheFirstFix()
{
    QFile log(fixturePath(QStringLiteral("minsk_cold_start.nmea")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    auto clock = std::make_shared<FakeClock>();
    int sourcesMade = 0;
    DesktopLocationService service(clock, [&](QObject *parent) {
        ++sourcesMade;
        auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
        source->setDevice(&log);
        return source;
    });
    QCOMPARE(runTask(service.checkPermission()), LocationPermission::Granted);
    QVERIFY(runTask(service.isServiceEnabled()));

    auto first = std::make_shared<std::optional<Outcome>>();
    auto second = std::make_shared<std::optional<Outcome>>();
    const auto keep = [](QCoro::Task<Outcome> task,
                          std::shared_ptr<std::optional<Outcome>> into) -> QCoro::Task<void> {
        *into = co_await std::move(task);
    };
    QCoro::Task<void> a = keep(fix(service, 20s), first);
    QCoro::Task<void> b = keep(fix(service, 20s), second);
    QVERIFY(waitUntil([&] { return first->has_value() && second->has_value(); }, 10000));
    for (const auto &outcome : { **first, **second }) {
        QVERIFY(!outcome.failure);
        QVERIFY(outcome.position);
        QCOMPARE(qRound(outcome.position->latitude * 1e4), 539023);
        QCOMPARE(qRound(outcome.position->longitude * 1e4), 275619);
    }
    QCOMPARE(sourcesMade, 1);
    QCOMPARE(runTask(service.checkPermission()), LocationPermission::Granted);
}

// Sentences without a fix never give a position: the caller's limit, on the clock, ends the wait.
void TestDesktopLocationRecorder::logWithoutFixRunsIntoTheLimit()
{
    QFile log(fixturePath(QStringLiteral("no_fix.nmea")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    auto clock = std::make_shared<FakeClock>();
    DesktopLocationService service(clock, [&](QObject *parent) {
        auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
        source->setDevice(&log);
        return source;
    });
    auto outcome = std::make_shared<std::optional<Outcome>>();
    const auto keep = [](QCoro::Task<Outcome> task,
                          std::shared_ptr<std::optional<Outcome>> into) -> QCoro::Task<void> {
        *into = co_await std::move(task);
    };
    QCoro::Task<void> running = keep(fix(service, 20s), outcome);
    // The whole log is read and nothing came of it.
    QVERIFY(waitUntil([&] { return log.atEnd(); }, 10000));
    QCoreApplication::processEvents();
    QVERIFY(!outcome->has_value());
    clock->advance(19999ms);
    QVERIFY(!outcome->has_value());
    clock->advance(1ms);
    QVERIFY(waitUntil([&] { return outcome->has_value(); }));
    QVERIFY(!(*outcome)->position);
    QVERIFY((*outcome)->failure == LocationError::Kind::Timeout);
}

void TestDesktopLocationRecorder::sourceErrorsTellWhyNoFixCame_data()
{
    QTest::addColumn<int>("error"); // QGeoPositionInfoSource::Error
    QTest::addColumn<int>("kind"); // LocationError::Kind
    QTest::addColumn<int>("permission"); // LocationPermission
    QTest::addColumn<int>("sourcesForTwoFixes");

    QTest::newRow("access refused")
        << int(QGeoPositionInfoSource::AccessError) << int(LocationError::Kind::PermissionDenied)
        << int(LocationPermission::Denied) << 1;
    // A closed backend is left behind: the next fix makes a new source.
    QTest::newRow("backend closed")
        << int(QGeoPositionInfoSource::ClosedError) << int(LocationError::Kind::ServiceDisabled)
        << int(LocationPermission::Granted) << 2;
    QTest::newRow("source's own time-out")
        << int(QGeoPositionInfoSource::UpdateTimeoutError) << int(LocationError::Kind::Timeout)
        << int(LocationPermission::Granted) << 1;
    QTest::newRow("unknown failure")
        << int(QGeoPositionInfoSource::UnknownSourceError) << int(LocationError::Kind::Failed)
        << int(LocationPermission::Granted) << 1;
}

void TestDesktopLocationRecorder::sourceErrorsTellWhyNoFixCame()
{
    QFETCH(int, error);
    QFETCH(int, kind);
    QFETCH(int, permission);
    QFETCH(int, sourcesForTwoFixes);

    auto clock = std::make_shared<FakeClock>();
    int sourcesMade = 0;
    DesktopLocationService service(clock, [&](QObject *parent) {
        ++sourcesMade;
        return new RefusingSource(QGeoPositionInfoSource::Error(error), parent);
    });
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Outcome outcome = runTask(fix(service, 20s));
        QVERIFY(!outcome.position);
        QVERIFY(outcome.failure);
        QCOMPARE(int(*outcome.failure), kind);
        QCOMPARE(int(runTask(service.checkPermission())), permission);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(sourcesMade, sourcesForTwoFixes);
    // Asking again lets the system decide with the next fix.
    QCOMPARE(runTask(service.requestPermission()), LocationPermission::Granted);
    QCOMPARE(runTask(service.checkPermission()), LocationPermission::Granted);
}

void TestDesktopLocationRecorder::noSourceMeansServiceOff()
{
    auto clock = std::make_shared<FakeClock>();
    DesktopLocationService service(clock, [](QObject *) { return nullptr; });
    QVERIFY(!runTask(service.isServiceEnabled()));
    const Outcome outcome = runTask(fix(service, 20s));
    QVERIFY(outcome.failure == LocationError::Kind::ServiceDisabled);
}

LAPIDOR_TEST_MAIN(TestDesktopLocationRecorder)
} // namespace tst_desktop_location_recorder
#include "tst_desktop_location_recorder.moc"
