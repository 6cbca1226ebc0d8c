/*
 * Checks how installation events are read, written, moved, listed and reported, from plain records
 * up to the dialogs of the move action. Rule tests call the domain functions directly with fixed
 * times. Datasource tests run against a fake HTTP backend and compare the recorded requests as
 * text. The dialog tests drive a real widget host through the day picker and the reason dialog,
 * then look at the result, the notice and the PUT body. Tests share a fake clock, and the process
 * runs in one fixed time zone with daylight saving, since most expectations depend on the local
 * calendar day.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/utils/errors.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/in_window_dialog.h"
#include "features/tasks/data/installation_backend_datasource.h"
#include "features/tasks/domain/installation.h"
#include "features/tasks/domain/installation_calendar.h"
#include "features/tasks/domain/task_violations.h"
#include "features/tasks/presentation/reschedule_installation.h"
#include "features/tasks/presentation/task_violations_providers.h"
#include "support/backend_database_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"
#include "support/queued_work.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_installations {

namespace {

const QString token = u"access-1"_s;

// Holds just the two keys a record cannot do without; the tests add or spoil single keys on top of
// it.
const QByteArray minimalText = R"({"id":"i1","scheduledDate":"2024-06-10T09:00:00Z"})"_ba;

// Every key in the writer's order; a status and a type this client does not know.
const QByteArray fullText
    = R"({"id":"i2","orderId":"o1","orderNumber":"1024","customerName":"Петрова Анна",)"
      R"("address":"Минск, ул. Тихая, 5","scheduledDate":"2024-06-10T09:30:00.000",)"
      R"("type":"Measurement","status":"Planned","notes":"позвонить за час",)"
      R"("reschedules":[{"from":"2024-06-01T09:00:00.000Z","to":"2024-06-10T09:30:00.000",)"
      R"("at":"2024-05-30T12:00:00.000Z","byName":"Анна","reason":"дождь","extra":[1,2]}],)"
      R"("deleted":true,"createdAt":"2024-05-01T09:00:00.000Z",)"
      R"("updatedAt":"2024-05-30T12:00:00.000Z"})"_ba;

// Takes the document by value, so shared constants and earlier rows stay unchanged. An existing
// key is overwritten in its place, and a null value sets the key to null instead of removing it.
Json with(Json json, const char *key, Json value)
{
    json[key] = std::move(value);
    return json;
}

// A planned installation at a local time, with one earlier move.
Installation plannedAt(const DateTime &when)
{
    Installation installation;
    installation.id = u"i1"_s;
    installation.scheduledDate = when;
    // The earlier move carries a key k that no code here reads, so an update that rebuilt the list
    // from known fields would lose it and fail the comparison.
    installation.reschedules = { Json { { "from", "2024-06-01T09:00:00.000" }, { "k", 1 } } };
    return installation;
}

// The message of what run() throws, prefixed by the kind; "ok: <update>" when it returns.
QString outcome(const std::function<Json()> &run)
{
    // Turning the exception into text lets one data column expect either an update or a refusal.
    // Only these two kinds are caught; another exception leaves the function and fails the test.
    try {
        return u"ok: "_s + jsonDumpString(run());
    } catch (const StateError &error) {
        return u"StateError: "_s + error.message();
    } catch (const ArgumentError &error) {
        return u"ArgumentError: "_s + error.message();
    }
}

CalendarVisit visit(const QString &id, const QString &plannedAt, const QString &status)
{
    // The status stays raw text, because the grouping test passes statuses that must be shown as
    // well as ones that must be left out.
    return CalendarVisit { id, u"Клиент "_s + id, std::nullopt, u"Сергей"_s,
        DateTime::parse(plannedAt), 60, status, QString() };
}

Installation installationOn(const QString &id, const QString &scheduledDate)
{
    Installation installation;
    installation.id = id;
    installation.scheduledDate = DateTime::parse(scheduledDate);
    return installation;
}

// "2024-03-31: a, b; 2024-04-01: c" by day and entry id.
QString daysText(const QMap<QDate, QList<CalendarEntry>> &days)
{
    // QMap iterates by ascending key, so days come out in date order. Inside a day the order is
    // left as calendarEntriesByDay made it, which lets one string comparison check both the day
    // and the sorting.
    QStringList parts;
    for (auto it = days.begin(); it != days.end(); ++it) {
        QStringList ids;
        for (const CalendarEntry &entry : it.value()) {
            // The "v:" prefix tells a visit from an installation with the same id. Whatever is not
            // a visit has to be an InstallationEntry, otherwise std::get throws.
            if (const auto *v = std::get_if<VisitEntry>(&entry))
                ids += u"v:"_s + v->visit.id;
            else
                ids += std::get<InstallationEntry>(entry).installation.id;
        }
        parts += it.key().toString(Qt::ISODate) + u": "_s + ids.join(u", "_s);
    }
    return parts.join(u"; "_s);
}

QString queryOf(const RecordedRequest &request)
{
    // Pairs are joined in the order request.query gives them, so expected texts must name "from"
    // before "to".
    QStringList pairs;
    for (const auto &[key, value] : request.query)
        pairs += key + u'=' + value;
    return pairs.join(u'&');
}

// "PUT /api/installations/i1 {body}" per request, one a line.
QString requestLines(const QList<RecordedRequest> &requests)
{
    // An empty query or body adds nothing to the line. A request with the body {} therefore
    // differs visibly from one without a body, which the delete test relies on.
    QStringList lines;
    for (const RecordedRequest &request : requests) {
        QString line = request.method + u' ' + request.path;
        if (!request.rawQuery.isEmpty())
            line += u'?' + queryOf(request);
        if (!request.body.isEmpty())
            line += u' ' + QString::fromUtf8(request.body);
        lines += line;
    }
    return lines.join(u'\n');
}

// A task of the violations tables: "assignee|status|planned|completed|order", dates as local
// "yyyy-MM-ddTHH:mm" or empty; moves as "from>at#reason".
Task reportTask(const QString &spec, const QStringList &moves = {})
{
    // The first three fields must be present, so a spec needs at least two bars. Later ones may be
    // left off: "A|PENDING|" gives no planned date, no completion and the order o1. A fifth field
    // that is present but empty would give an empty order id, not o1.
    const QStringList parts = spec.split(u'|');
    const auto date = [](const QString &text) -> std::optional<DateTime> {
        // An empty field means that the date is absent, so it must not reach DateTime::parse.
        if (text.isEmpty())
            return std::nullopt;
        return DateTime::parse(text);
    };
    Task task;
    task.id = spec;
    task.orderId = parts.value(4, u"o1"_s);
    task.type = u"INSTALLATION"_s;
    task.stage = u"PENDING"_s;
    // A dash leaves the assignee unset, while blanks are stored as a blank name. Both forms are
    // needed, because the report has to put them into the same group.
    if (parts[0] != u"-"_s)
        task.assigneeName = parts[0];
    task.status = parts[1];
    task.plannedDate = date(parts[2]);
    task.completedAt = date(parts.value(3));
    // For "2024-06-03T09:00>2024-06-05T10:00#x" the move is from 3 June, made on 5 June, with the
    // reason x. The target date is filler, 20 days after the move was made, since the specs do not
    // name one.
    for (const QString &move : moves) {
        const QString times = move.section(u'#', 0, 0);
        TaskReschedule reschedule;
        reschedule.from = DateTime::parse(times.section(u'>', 0, 0));
        reschedule.at = DateTime::parse(times.section(u'>', 1, 1));
        reschedule.to = reschedule.at.addDays(20);
        reschedule.reason = move.section(u'#', 1);
        task.reschedules += reschedule;
    }
    return task;
}

// "name: kind days reason, ... | on time, unplanned, moves" per group, one a line.
QString groupsText(const QList<AssigneeViolations> &groups)
{
    // Kinds are printed as the enum's numbers, so reordering the enumerators changes the expected
    // texts. A group without violations keeps both separators and reads "name:  | 1, 0, 0" with
    // two blanks.
    QStringList lines;
    for (const AssigneeViolations &group : groups) {
        QStringList violations;
        for (const TaskViolation &violation : group.violations) {
            QString text
                = QString::number(int(violation.kind)) + u' ' + QString::number(violation.days);
            if (violation.reason)
                text += u' ' + *violation.reason;
            violations += text;
        }
        lines += group.name + u": "_s + violations.join(u", "_s) + u" | "_s
            + QString::number(group.onTime) + u", "_s + QString::number(group.unplanned) + u", "_s
            + QString::number(group.reschedules);
    }
    return lines.join(u'\n');
}

// The installation and the result pointer are taken by value, so the coroutine keeps its own
// copies across suspensions. The host and the container are only referred to and must be kept by
// the caller. The result stays empty until the action returns, which makes a value in it the sign
// that the move has ended.
QCoro::Task<void> recordMove(QWidget *host, ProviderContainer &container, Installation installation,
    std::shared_ptr<std::optional<bool>> result)
{
    *result = co_await rescheduleInstallation(host, container, std::move(installation));
}

// The stored document of a planned event on 10 June 2024 at 09:30 local time.
Json storedEvent(const char *status = "planned")
{
    // The crew key is not part of an installation record. The move has to send it back untouched,
    // so it shows whether the stored document was kept whole.
    return Json { { "id", "i1" }, { "scheduledDate", "2024-06-10T09:30:00.000" },
        { "status", status }, { "crew", "Б" } };
}

} // namespace

// Qt Test runs each slot named x once per row of x_data. init and cleanup surround every such run,
// so rows share no backend, datasource or widgets. The clock, client and backend come from the
// fixture base. Tests of the dialogs go through startMove, pickDay and giveReason in that order
// and then read m_moved.
class TestInstallations : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void recordReadsAndWrites();
    void unreadableRecords_data();
    void unreadableRecords();
    void statusAndTypeTables_data();
    void statusAndTypeTables();

    void moveRule_data();
    void moveRule();
    void visitsWindows_data();
    void visitsWindows();
    void groupingByLocalDay();

    void listWindow_data();
    void listWindow();
    void listAnswers_data();
    void listAnswers();
    void moveKeepsUnknownKeys();
    void moveRefusals();
    void createReadsBackOrReportsStored();
    void statusAndDeleteRequests();

    void taskViolations_data();
    void taskViolations();
    void onTimeShares();
    void installationViolations_data();
    void installationViolations();
    void periodRanges_data();
    void periodRanges();

    void moveAction_data();
    void moveAction();
    void moveEndsWithoutWriting();
    void moveOfPastEvent();
    void moveTimesOut();

private:
    // The move action over a shown host, with a manager signed in; today is 5 June 2024.
    void startMove(const Installation &installation);
    // Runs the work queued so far, so that dialogs opened or closed by the last input are in place
    // before a test looks for them.
    void settle();
    // True only when a picker was open and is gone after the choice.
    bool pickDay(const QDate &day);
    // True when the confirm button had an effect, which includes a move that failed and left its
    // dialog open with a message.
    bool giveReason(const QString &reason);
    // Gives null when no reason dialog is open. It searches below m_host, so it must not be called
    // after the host was destroyed.
    InWindowDialog *reasonDialog() const
    {
        return m_host->findChild<InWindowDialog *>(u"reschedule-reason-dialog"_s);
    }
    // Waits for the result to appear instead of only looking at it. It needs a move started by
    // startMove, because m_moved is null before that.
    bool finished()
    {
        return waitUntil([this] { return m_moved->has_value(); });
    }

    std::unique_ptr<InstallationBackendDatasource> m_datasource;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_host;
    // Has three states: a null pointer when the test started no move, an empty optional while the
    // move runs, and then a bool telling whether the event was moved. It is shared with the
    // coroutine, which writes it.
    std::shared_ptr<std::optional<bool>> m_moved;
    // Declared last, so it is destroyed before the host and the container that the coroutine
    // refers to.
    std::optional<QCoro::Task<void>> m_move;
};

void TestInstallations::startMove(const Installation &installation)
{
    // The clock is set before the action starts, because today decides the picker's first day and
    // the time written into the move. Calling startMove again within a test requires that the
    // previous move has finished, since its container and host are replaced here.
    m_clock->setNow(DateTime::local(2024, 6, 5, 12, 0));
    m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
        backendApiClientProvider.overrideWithValue(m_client),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_s)); }),
    });
    // A new host also drops the notices of an earlier move, so a later check for no notice cannot
    // see an old text.
    m_host = std::make_unique<QWidget>();
    m_host->resize(800, 700);
    m_host->show();
    m_moved = std::make_shared<std::optional<bool>>();
    // The task starts running as soon as it is created, so the container, the shown host and the
    // result holder have to exist by now. Keeping the task in m_move holds on to it until cleanup.
    m_move.emplace(recordMove(m_host.get(), *m_container, installation, m_moved));
    settle();
}

void TestInstallations::settle()
{
    runQueuedWork(m_clock.get());
}

bool TestInstallations::pickDay(const QDate &day)
{
    // Without an open picker the helper reports failure instead of using a null pointer, and the
    // calling QVERIFY names the place.
    QCalendarWidget *calendar = openDatePickerCalendar(m_host.get());
    if (!calendar)
        return false;
    // Selecting the day alone accepts nothing; the Return key activates the selected day and
    // closes the picker.
    calendar->setSelectedDate(day);
    QTest::keyClick(calendar, Qt::Key_Return);
    settle();
    return !openDatePickerCalendar(m_host.get());
}

bool TestInstallations::giveReason(const QString &reason)
{
    InWindowDialog *dialog = reasonDialog();
    if (!dialog)
        return false;
    // The reason goes through typed keys and a click on the real button, so the dialog's own
    // handling of the input takes part in the test.
    typeText(requireChild<QPlainTextEdit>(dialog, u"reschedule-reason"_s), reason);
    QTest::mouseClick(
        requireChild<QPushButton>(dialog, u"reschedule-reason-confirm"_s), Qt::LeftButton);
    settle();
    // Sent: the dialog closed, or stays busy or with why the move failed.
    const QPointer<InWindowDialog> open = reasonDialog();
    // A dialog that is still open, idle and without a failure text means that the click was not
    // taken, and the answer is false. The guarded pointer turns null by itself when the dialog is
    // deleted.
    return !open || open->isBusy() || !open->failureText().isEmpty();
}

void TestInstallations::initTestCase()
{
    // Calendar days are local: a zone with daylight saving, east of UTC.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read TZ again; a zone it had already loaded could otherwise stay in use.
    // This has to happen before the first local time is built.
    tzset();
}

void TestInstallations::init()
{
    // Runs before each data row too, so request lists and registered replies start empty. The
    // datasource gets the same clock object that tests change later, so a new time set in a test
    // reaches it without building it again.
    QVERIFY(openBackendAndDatabase(token));
    m_datasource = std::make_unique<InstallationBackendDatasource>(m_client, m_clock);
}

void TestInstallations::cleanup()
{
    // A request that no reply was registered for fails the test here, even if the test itself
    // never looked at the requests. The guard covers a run that has no backend.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    // A move that was started has to end before the widgets and the container it uses are taken
    // down.
    if (m_moved)
        QVERIFY(finished());
    // Teardown runs from user to used: the coroutine first, then the host with its dialogs, then
    // the container passed along with it, and the backend last.
    m_move.reset();
    m_host.reset();
    m_container.reset();
    m_moved.reset();
    m_datasource.reset();
    closeBackendAndDatabase();
}

void TestInstallations::recordReadsAndWrites()
{
    const Installation minimal = Installation::fromJson(jsonParse(minimalText));
    // The writer puts out every key, with null for what is absent, and fills in the defaults
    // "installation", "planned", an empty list and false. The date gains milliseconds but stays in
    // UTC.
    QCOMPARE(jsonDumpString(minimal.toJson()),
        uR"({"id":"i1","orderId":null,"orderNumber":null,"customerName":null,"address":null,)"
        uR"("scheduledDate":"2024-06-10T09:00:00.000Z","type":"installation","status":"planned",)"
        uR"("notes":null,"reschedules":[],"deleted":false,"createdAt":null,"updatedAt":null})"_s);
    QCOMPARE(minimal.toString(),
        u"Installation(id: i1, orderId: null, orderNumber: null, customerName: null, "
        u"address: null, scheduledDate: 2024-06-10T09:00:00.000Z, type: installation, "
        u"status: planned, notes: null, reschedules: [], deleted: false, createdAt: null, "
        u"updatedAt: null)"_s);

    // Nulls read like missing keys; reschedules that are not a list read as none, and list
    // elements that are not objects are dropped.
    Json nulls = jsonParse(minimalText);
    // The keys chosen have a default or may be absent, so setting them to null must give a record
    // equal to the minimal one. The id and the date are left out because null is an error for
    // them.
    for (const char *key : { "type", "status", "deleted", "notes", "createdAt", "reschedules" })
        nulls[key] = nullptr;
    QCOMPARE(Installation::fromJson(nulls), minimal);
    QCOMPARE(Installation::fromJson(with(jsonParse(minimalText), "reschedules", "x")), minimal);
    // Of the three list elements only the object survives, and it is kept as it is although it has
    // neither "from" nor "to".
    const Installation mixed = Installation::fromJson(with(
        jsonParse(minimalText), "reschedules", Json::array({ 1, "a", Json { { "at", "x" } } })));
    QCOMPARE(jsonDumpString(mixed.toJson()["reschedules"]), uR"([{"at":"x"}])"_s);

    // Unknown status and type texts, unknown keys of a move and a local date round-trip.
    const Installation full = Installation::fromJson(jsonParse(fullText));
    // The source text follows the writer's key order, so whole texts can be compared. The date
    // without a zone must come back without one; converting it to UTC would change the stored
    // text.
    QCOMPARE(QString::fromUtf8(jsonDump(full.toJson())), QString::fromUtf8(fullText));
    // The record keeps the raw texts "Planned" and "Measurement"; only the conversion to an enum
    // falls back, to unknown for a status and to installation for a type. Writing such a record
    // back therefore does not lose a value the client cannot interpret.
    QVERIFY(installationStatusFromValue(full.status) == InstallationStatus::unknown);
    QVERIFY(installationTypeFromValue(full.type) == InstallationType::installation);

    // Moves compare as values, whatever their key order.
    Installation reordered = full;
    // The same move with its keys in reverse order, including the unknown one.
    reordered.reschedules[0] = jsonParse(
        R"({"extra":[1,2],"reason":"дождь","byName":"Анна","at":"2024-05-30T12:00:00.000Z",)"
        R"("to":"2024-06-10T09:30:00.000","from":"2024-06-01T09:00:00.000Z"})");
    QCOMPARE(reordered, full);
    // Equal records must have equal hashes, or a hash container would hold the same installation
    // twice. The hash may therefore not depend on the key order either.
    QCOMPARE(qHash(reordered), qHash(full));
    reordered.reschedules[0]["reason"] = "снег";
    QVERIFY(!(reordered == full));
}

void TestInstallations::unreadableRecords_data()
{
    // The rows separate two failures: a value of the wrong JSON type gives a type error, and a
    // text that is no ISO date gives a format error.
    QTest::addColumn<QString>("key");
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("error");

    // Json() is null, so this row sets the id to null and does not remove the key.
    QTest::newRow("no id") << u"id"_s << Json() << u"type"_s;
    QTest::newRow("numeric id") << u"id"_s << Json(7) << u"type"_s;
    QTest::newRow("no date") << u"scheduledDate"_s << Json() << u"type"_s;
    QTest::newRow("date not ISO") << u"scheduledDate"_s << Json("10.06.2024") << u"format"_s;
    // An optional field may be null but is not converted: the number 12 is refused instead of
    // being read as the text "12".
    QTest::newRow("numeric order") << u"orderId"_s << Json(12) << u"type"_s;
    QTest::newRow("text mark") << u"deleted"_s << Json("true") << u"type"_s;
    QTest::newRow("bad stamp") << u"updatedAt"_s << Json("вчера") << u"format"_s;
}

void TestInstallations::unreadableRecords()
{
    QFETCH(QString, key);
    QFETCH(Json, value);
    QFETCH(QString, error);

    // The temporary byte array behind constData lives until the end of this statement, long enough
    // for with() to use the pointer.
    const Json document = with(jsonParse(minimalText), key.toUtf8().constData(), value);
    // The macro needs the exception type when it is compiled, so the row's text selects between
    // two calls.
    if (error == u"type"_s)
        QVERIFY_THROWS_EXCEPTION(TypeError, Installation::fromJson(document));
    else
        QVERIFY_THROWS_EXCEPTION(FormatException, Installation::fromJson(document));
}

void TestInstallations::statusAndTypeTables_data()
{
    // Each row gives one text to both readers. A word known to one of them shows the fallback of
    // the other: "measurement" is a type but an unknown status, and "done" is a status that reads
    // as the type installation.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("statusLabel");
    QTest::addColumn<QString>("statusColor");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typeLabel");

    QTest::newRow("planned") << u"planned"_s << u"InstallationStatus.planned"_s << u"Запланирован"_s
                             << u"#2196f3"_s << u"InstallationType.installation"_s << u"Монтаж"_s;
    QTest::newRow("done") << u"done"_s << u"InstallationStatus.done"_s << u"Выполнен"_s
                          << u"#4caf50"_s << u"InstallationType.installation"_s << u"Монтаж"_s;
    QTest::newRow("cancelled") << u"cancelled"_s << u"InstallationStatus.cancelled"_s
                               << u"Отменён"_s << u"#9e9e9e"_s << u"InstallationType.installation"_s
                               << u"Монтаж"_s;
    QTest::newRow("empty") << QString() << u"InstallationStatus.unknown"_s << u"Статус неизвестен"_s
                           << u"#ef6c00"_s << u"InstallationType.installation"_s << u"Монтаж"_s;
    QTest::newRow("measurement") << u"measurement"_s << u"InstallationStatus.unknown"_s
                                 << u"Статус неизвестен"_s << u"#ef6c00"_s
                                 << u"InstallationType.measurement"_s << u"Замер"_s;
    // Matching is by exact case, so "Done" is not the status done.
    QTest::newRow("case differs") << u"Done"_s << u"InstallationStatus.unknown"_s
                                  << u"Статус неизвестен"_s << u"#ef6c00"_s
                                  << u"InstallationType.installation"_s << u"Монтаж"_s;
}

void TestInstallations::statusAndTypeTables()
{
    QFETCH(QString, value);
    QFETCH(QString, status);
    QFETCH(QString, statusLabel);
    QFETCH(QString, statusColor);
    QFETCH(QString, type);
    QFETCH(QString, typeLabel);

    const InstallationStatus readStatus = installationStatusFromValue(value);
    QCOMPARE(toString(readStatus), status);
    QCOMPARE(displayLabel(readStatus), statusLabel);
    QCOMPARE(displayColor(readStatus).name(), statusColor);
    // An unknown status does not hold the text it was read from, so only known ones can be checked
    // for writing the same text again.
    QVERIFY(readStatus == InstallationStatus::unknown || toWire(readStatus) == value);
    const InstallationType readType = installationTypeFromValue(value);
    QCOMPARE(toString(readType), type);
    QCOMPARE(displayLabel(readType), typeLabel);
    // The type falls back to installation, so its written text may differ from the input. What
    // must hold is that writing and reading give the same type: "done" reads as installation, is
    // written as "installation" and reads as installation again.
    QVERIFY(installationTypeFromValue(toWire(readType)) == readType);
    QVERIFY(hasMaterialIcon(iconName(readType)));
}

void TestInstallations::moveRule_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<DateTime>("to");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");

    // The event: 10 June 2024 09:30 local; the move is made on 5 June at 12:00 UTC.
    const DateTime sameDay = DateTime::local(2024, 6, 10, 17, 0);
    const DateTime nextDay = DateTime::local(2024, 6, 11, 9, 30);
    // A move to another day sends the whole list, the old entry first and the new one after it.
    // Only the two changed keys are in the update; the caller merges them into the stored
    // document.
    const QString moved = uR"(ok: {"scheduledDate":"2024-06-11T09:30:00.000","reschedules":[)"
                          uR"({"from":"2024-06-01T09:00:00.000","k":1},)"
                          uR"({"from":"2024-06-10T09:30:00.000","to":"2024-06-11T09:30:00.000",)"
                          uR"("at":"2024-06-05T12:00:00.000Z","byName":"Анна","reason":"abc"}]})"_s;
    const QString notPlanned = u"StateError: Перенести можно только запланированный монтаж"_s;

    // A new hour on the same local day is not a move to another day: no reason is needed and no
    // entry is added to the list.
    QTest::newRow("same day, no reason") << u"planned"_s << false << sameDay << QString()
                                         << uR"(ok: {"scheduledDate":"2024-06-10T17:00:00.000"})"_s;
    // The length is counted after trimming. The blanks around "abc" are dropped and three letters
    // are enough, while " ab " has four characters but only two letters.
    QTest::newRow("next day, three letters in blanks")
        << u"planned"_s << false << nextDay << u"  abc  "_s << moved;
    QTest::newRow("next day, two letters") << u"planned"_s << false << nextDay << u" ab "_s
                                           << u"ArgumentError: Напишите причину переноса"_s;
    // 23:30 UTC on 10 June is 01:30 on 11 June in Berlin: another local day.
    QTest::newRow("UTC value on the next local day")
        << u"planned"_s << false << DateTime::utc(2024, 6, 10, 23, 30) << QString()
        << u"ArgumentError: Напишите причину переноса"_s;
    // 09:30 in Berlin is 07:30 UTC in June. Dates are compared as instants, so the other form of
    // the same moment is no change, and a valid reason does not help.
    QTest::newRow("same instant in UTC")
        << u"planned"_s << false << DateTime::local(2024, 6, 10, 9, 30).toUtc() << u"abc"_s
        << u"ArgumentError: Дата не изменилась"_s;
    QTest::newRow("done") << u"done"_s << false << nextDay << u"abc"_s << notPlanned;
    QTest::newRow("cancelled") << u"cancelled"_s << false << nextDay << u"abc"_s << notPlanned;
    QTest::newRow("unknown") << u"Planned"_s << false << nextDay << u"abc"_s << notPlanned;
    // The status is still planned and the same-day target needs no reason, so the deleted mark
    // alone causes this refusal.
    QTest::newRow("deleted") << u"planned"_s << true << sameDay << QString() << notPlanned;
}

void TestInstallations::moveRule()
{
    QFETCH(QString, status);
    QFETCH(bool, deleted);
    QFETCH(DateTime, to);
    QFETCH(QString, reason);
    QFETCH(QString, expected);

    Installation installation = plannedAt(DateTime::local(2024, 6, 10, 9, 30));
    installation.status = status;
    installation.deleted = deleted;
    // Passed in UTC, so the entry's "at" is expected with a Z, while "from" and "to" stay in local
    // form.
    const DateTime now = DateTime::utc(2024, 6, 5, 12, 0);
    QCOMPARE(outcome([&] {
        return installationRescheduleUpdate(installation, u"Анна"_s, now, reason, to);
    }),
        expected);
}

void TestInstallations::visitsWindows_data()
{
    QTest::addColumn<DateTime>("date");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    // The window starts 7 days before the first of the month and ends 14 days after the first of
    // the next: 1 March minus 7 days is 22 February, and 1 April plus 14 days is 15 April 2025.
    QTest::newRow("March") << DateTime::local(2025, 3, 15, 12) << u"2025-02-22T00:00:00.000"_s
                           << u"2025-04-15T00:00:00.000"_s;
    // With 29 days in February the same 7 days lead back to 23 February instead of 22.
    QTest::newRow("March, leap year") << DateTime::local(2024, 3, 1) << u"2024-02-23T00:00:00.000"_s
                                      << u"2024-04-15T00:00:00.000"_s;
    QTest::newRow("29 February") << DateTime::local(2024, 2, 29, 23, 59)
                                 << u"2024-01-25T00:00:00.000"_s << u"2024-03-15T00:00:00.000"_s;
    QTest::newRow("December") << DateTime::local(2024, 12, 31) << u"2024-11-24T00:00:00.000"_s
                              << u"2025-01-15T00:00:00.000"_s;
    QTest::newRow("January") << DateTime::local(2025, 1, 2) << u"2024-12-25T00:00:00.000"_s
                             << u"2025-02-15T00:00:00.000"_s;
    // 23:30 UTC on 31 October is already November in Berlin.
    QTest::newRow("UTC value, next local month") << DateTime::utc(2024, 10, 31, 23,
        30) << u"2024-10-25T00:00:00.000"_s << u"2024-12-15T00:00:00.000"_s;
}

void TestInstallations::visitsWindows()
{
    QFETCH(DateTime, date);
    QFETCH(QString, from);
    QFETCH(QString, to);

    const VisitsWindow window = visitsWindowFor(date);
    QCOMPARE(window.from.toIso8601(), from);
    QCOMPARE(window.to.toIso8601(), to);
    // The start plus 20 days is always the 14th of the same month, for example 22 February to 14
    // March. Every date of a month must give the same window.
    QCOMPARE(visitsWindowFor(window.from.addDays(20)), window);
}

void TestInstallations::groupingByLocalDay()
{
    // Berlin moves to summer time on 31 March 2024 and back on 27 October.
    const QList<Installation> installations {
        installationOn(u"late-utc"_s, u"2024-03-30T23:30:00Z"_s), // 00:30 on 31 March
        installationOn(u"after-change"_s, u"2024-03-31T01:30:00Z"_s), // 03:30 summer time
        installationOn(u"evening"_s, u"2024-03-31T21:30:00.000"_s),
        installationOn(u"before-utc"_s, u"2024-03-30T22:30:00Z"_s), // 23:30 on 30 March
        installationOn(u"autumn"_s, u"2024-10-26T22:30:00Z"_s), // 00:30 on 27 October
    };
    // Neither the cancelled status nor the deleted mark removes an installation from the days. At
    // 12:00 it belongs between the visit at 11:00 and the event at 21:30.
    Installation cancelled = installationOn(u"cancelled"_s, u"2024-03-31T12:00:00.000"_s);
    cancelled.status = u"cancelled"_s;
    cancelled.deleted = true;

    QList<CalendarVisit> visits;
    visits += visit(u"noon"_s, u"2024-03-31T09:00:00Z"_s, u"planned"_s); // 11:00 local
    // These visit statuses stay visible. All four visits have the same time, so they also check
    // that equal times keep the order in which they were given.
    for (const QString &status : { u"confirmed"_s, u"enroute"_s, u"onsite"_s, u"done"_s })
        visits += visit(status, u"2024-10-27T08:00:00.000"_s, status);
    // Visits with these statuses are left out. A visit spells "canceled" with one l while an
    // installation uses "cancelled", so the two texts are not interchangeable.
    for (const QString &status : { u"failed"_s, u"canceled"_s, u"rescheduled"_s })
        visits += visit(status, u"2024-03-31T08:00:00.000"_s, status);

    // Both kinds are merged by local time inside a day. 31 March runs 00:30, 03:30, 11:00, 12:00
    // and 21:30, although the input has the installations in another order and the visits in a
    // separate list.
    QCOMPARE(daysText(calendarEntriesByDay(installations + QList { cancelled }, visits)),
        u"2024-03-30: before-utc; "
        u"2024-03-31: late-utc, after-change, v:noon, cancelled, evening; "
        u"2024-10-27: autumn, v:confirmed, v:enroute, v:onsite, v:done"_s);
    QCOMPARE(daysText(calendarEntriesByDay({}, {})), QString());
}

void TestInstallations::listWindow_data()
{
    QTest::addColumn<DateTime>("now");
    QTest::addColumn<QString>("query");

    // One year back and two years ahead of 29 February are years without that day, so both ends
    // roll over to 1 March.
    QTest::newRow("29 February") << DateTime::local(2028, 2, 29, 10)
                                 << u"from=2027-03-01T00:00:00.000&to=2030-03-01T00:00:00.000"_s;
    // The time of day is dropped, so 23:59 still gives midnight of 15 January at both ends.
    QTest::newRow("ordinary day") << DateTime::local(2026, 1, 15, 23, 59)
                                  << u"from=2025-01-15T00:00:00.000&to=2028-01-15T00:00:00.000"_s;
    // 23:30 UTC on 31 December is New Year's Day in Berlin.
    QTest::newRow("UTC clock") << DateTime::utc(2025, 12, 31, 23, 30)
                               << u"from=2025-01-01T00:00:00.000&to=2028-01-01T00:00:00.000"_s;
}

void TestInstallations::listWindow()
{
    QFETCH(DateTime, now);
    QFETCH(QString, query);

    // The clock is changed after the datasource was built, so the window has to be worked out when
    // getAll is called.
    m_clock->setNow(now);
    m_backend->on(u"GET"_s, "/api/installations", FakeReply::json(Json { { "items", {} } }));
    runTask(m_datasource->getAll());
    // The list holds each request made, so this also checks that one call sends a single GET.
    QCOMPARE(requestLines(m_backend->requests()), u"GET /api/installations?"_s + query);
}

void TestInstallations::listAnswers_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<bool>("truncated");

    const auto event = [](const char *id, const char *date) {
        return Json { { "id", id }, { "scheduledDate", date } };
    };
    // 06:30 UTC is 08:30 in Berlin, so a comes before b at 09:00 local time, and c from the
    // evening before comes first. The number, the text and the null among the items are passed
    // over without failing the list.
    QTest::newRow("sorted by instant, non-objects skipped") << Json {
        { "items",
            { event("b", "2024-06-10T09:00:00.000"), 7, "x", event("a", "2024-06-10T06:30:00Z"),
                nullptr, event("c", "2024-06-09T23:00:00.000") } },
        { "truncated", true }
    } << u"c,a,b"_s << true;
    // Only a real true counts as truncated; the text "true" does not.
    QTest::newRow("truncated as text")
        << Json { { "items", Json::array() }, { "truncated", "true" } } << QString() << false;
    QTest::newRow("no items") << Json { { "total", 3 } } << QString() << false;
    // An object in place of the list gives an empty result, even though it contains a readable
    // event.
    QTest::newRow("items not a list")
        << Json { { "items", { { "a", event("a", "2024-06-10T09:00:00Z") } } } } << QString()
        << false;
}

void TestInstallations::listAnswers()
{
    QFETCH(Json, answer);
    QFETCH(QString, ids);
    QFETCH(bool, truncated);

    m_backend->on(u"GET"_s, "/api/installations", FakeReply::json(answer));
    const InstallationsListResult result = runTask(m_datasource->getAll());
    QStringList read;
    for (const Installation &installation : result.items)
        read += installation.id;
    QCOMPARE(read.join(u','), ids);
    QCOMPARE(result.truncated, truncated);
}

void TestInstallations::moveKeepsUnknownKeys()
{
    // Noon in UTC is 14:00 in Berlin. The datasource passes local time on, so "at" is expected
    // below as 14:00 without a Z, unlike in moveRule, where the UTC time is handed in directly.
    m_clock->setNow(DateTime::utc(2024, 6, 5, 12, 0));
    // The document has keys this client does not know at the top level and inside a move. The
    // value 2.0 would also show a number rewritten as 2.
    const Json stored = jsonParse(
        R"({"id":"i 1","crew":{"lead":"Олег","size":3},"scheduledDate":"2024-06-10T07:30:00Z",)"
        R"("status":"planned","reschedules":[{"from":"2024-06-01T09:00:00.000","k":1}],)"
        R"("priority":2.0})");
    // The blank in the id has to be sent as %20, so the reply is registered under the encoded
    // path.
    m_backend->on(
        u"GET"_s, "/api/installations/i%201", FakeReply::json(Json { { "data", stored } }));
    m_backend->on(u"PUT"_s, "/api/installations/i%201", FakeReply::json(Json { { "ok", true } }));

    // reschedule reads the stored document, applies the move rule to it and puts the whole
    // document back, so the result rests on the server's state and not on a copy the caller may
    // hold.
    runTask(m_datasource->reschedule(
        u"i 1"_s, u"Анна"_s, u" клиент попросил "_s, DateTime::local(2024, 6, 12, 9, 30)));

    const QList<RecordedRequest> puts
        = m_backend->requests(u"PUT"_s, u"/api/installations/i%201"_s);
    QCOMPARE(puts.size(), 1);
    // Changed values stay at the place of the old ones and the other keys keep their order. The
    // old date was stored in UTC, so the new entry's "from" remains in UTC while the new date is
    // local.
    QCOMPARE(QString::fromUtf8(puts[0].body),
        uR"({"data":{"id":"i 1","crew":{"lead":"Олег","size":3},)"
        uR"("scheduledDate":"2024-06-12T09:30:00.000","status":"planned","reschedules":[)"
        uR"({"from":"2024-06-01T09:00:00.000","k":1},)"
        uR"({"from":"2024-06-10T07:30:00.000Z","to":"2024-06-12T09:30:00.000",)"
        uR"("at":"2024-06-05T14:00:00.000","byName":"Анна","reason":"клиент попросил"}],)"
        uR"("priority":2.0}})"_s);

    // Another hour of the same day writes the date alone.
    m_backend->clearRequests();
    // The fake backend still answers with the first document, dated 07:30 UTC or 09:30 local on 10
    // June. 16:00 is therefore the same day, and neither a name nor a reason is needed.
    runTask(m_datasource->reschedule(
        u"i 1"_s, std::nullopt, QString(), DateTime::local(2024, 6, 10, 16, 0)));
    QCOMPARE(jsonDumpString(m_backend->requests(u"PUT"_s, u"/api/installations/i%201"_s)
                                .at(0)
                                .json()["data"]["scheduledDate"]),
        uR"("2024-06-10T16:00:00.000")"_s);
    // The one remaining entry is the move that was stored before.
    QCOMPARE(m_backend->requests(u"PUT"_s, u"/api/installations/i%201"_s)
                 .at(0)
                 .json()["data"]["reschedules"]
                 .size(),
        size_t(1));
}

void TestInstallations::moveRefusals()
{
    // A successful answer with null data counts as not found and gives a StateError, whereas a 404
    // reaches the caller as the client's own exception.
    m_backend->on(
        u"GET"_s, "/api/installations/gone", FakeReply::json(Json { { "data", nullptr } }));
    m_backend->on(u"GET"_s, "/api/installations/done",
        FakeReply::json(Json { { "data",
            { { "id", "done" }, { "scheduledDate", "2024-06-10T07:30:00Z" },
                { "status", "done" } } } }));
    m_backend->on(u"GET"_s, "/api/installations/missing",
        FakeReply::json(Json { { "message", "Not found" } }, 404));

    // Reduces each way of failing to one text: the message of a refusal or the status code of the
    // server's error. It returns "moved" when nothing was thrown, so a wrongly accepted move shows
    // up in the comparison.
    const auto failure = [](QCoro::Task<void> task) -> QString {
        try {
            runTask(std::move(task));
        } catch (const StateError &error) {
            return error.message();
        } catch (const BackendApiException &error) {
            return QString::number(error.statusCode());
        }
        return u"moved"_s;
    };
    const DateTime to = DateTime::local(2024, 6, 12, 9, 30);
    QCOMPARE(failure(m_datasource->reschedule(u"gone"_s, std::nullopt, u"abc"_s, to)),
        u"Монтаж не найден"_s);
    QCOMPARE(failure(m_datasource->reschedule(u"done"_s, std::nullopt, u"abc"_s, to)),
        u"Перенести можно только запланированный монтаж"_s);
    QCOMPARE(failure(m_datasource->reschedule(u"missing"_s, std::nullopt, u"abc"_s, to)), u"404"_s);
    // Nothing was written.
    QCOMPARE(m_backend->requests().size(), 3);
    for (const RecordedRequest &request : m_backend->requests())
        QCOMPARE(request.method, u"GET"_s);
}

void TestInstallations::createReadsBackOrReportsStored()
{
    // A draft has an empty id; the server's answer supplies the real one.
    Installation draft = installationOn(QString(), u"2024-06-10T09:30:00.000"_s);
    draft.orderId = u"o1"_s;
    draft.type = u"measurement"_s;
    const Json storedRecord = with(draft.toJson(), "id", "new-1");
    // Replies are used up in order, one for each create call below, so the calls must not be
    // reordered.
    m_backend->onSequence(u"POST"_s, "/api/installations",
        { FakeReply::json(Json { { "data", storedRecord } }),
            // Stored, but the answer does not give the record back readably.
            FakeReply::json(Json { { "ok", true } }),
            FakeReply::json(Json { { "data", { { "id", 5 } } } }),
            FakeReply::json(Json { { "message", "boom" } }, 500) });

    const std::optional<Installation> created = runTask(m_datasource->create(draft));
    QVERIFY(created);
    QCOMPARE(created->id, u"new-1"_s);
    QCOMPARE(created->type, u"measurement"_s);
    // The draft is sent inside "data" with its empty id still in it.
    QCOMPARE(QString::fromUtf8(m_backend->requests().at(0).body),
        u"{\"data\":"_s + jsonDumpString(draft.toJson()) + u'}');

    // An empty result means that the server accepted the record but did not return it readably. It
    // is kept apart from an exception, so that a caller does not take a stored record for a failed
    // one and send it again.
    QVERIFY(!runTask(m_datasource->create(draft)));
    QVERIFY(!runTask(m_datasource->create(draft)));
    // The 500 is an exception and not an empty result, because here nothing says that the record
    // was stored.
    QVERIFY_THROWS_EXCEPTION(BackendApiException, runTask(m_datasource->create(draft)));
}

void TestInstallations::statusAndDeleteRequests()
{
    // The answer's data is a plain text and no record, so setStatus must not try to read it.
    m_backend->on(u"PUT"_s, QRegularExpression(u"/api/installations/[^/]+/status"_s),
        FakeReply::json(Json { { "data", "ignored" } }));
    m_backend->on(u"POST"_s, QRegularExpression(u"/api/installations/[^/]+/delete"_s),
        FakeReply::json(Json::object()));

    runTask(m_datasource->setStatus(u"i1"_s, u"done"_s));
    // The slash and the question mark in the id are sent as %2F and %3F. Left as they are, they
    // would split the path and start a query.
    runTask(m_datasource->remove(u"a/b?c"_s));
    QCOMPARE(requestLines(m_backend->requests()),
        uR"(PUT /api/installations/i1/status {"status":"done"})"
        u"\n"
        uR"(POST /api/installations/a%2Fb%3Fc/delete {})"_s);
    // An id that would change the endpoint is refused before any request.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(m_datasource->remove(u".."_s)));
}

// Today is 15 June 2024, the period 1 to 15 June. Kinds: 0 overdue, 1 late, 2 moved late.
void TestInstallations::taskViolations_data()
{
    // The expected text is the output of groupsText, and an empty one means that no group was
    // built at all.
    QTest::addColumn<QList<Task>>("tasks");
    QTest::addColumn<QStringList>("cancelled");
    QTest::addColumn<QString>("groups");

    const auto one = [](const QString &spec, const QStringList &moves = {}) {
        return QList<Task> { reportTask(spec, moves) };
    };
    // Days are calendar days, not spans of 24 hours: from 10 June 09:00 to 12 June 08:00 is only
    // 47 hours but counts as 2.
    QTest::newRow("done two days late")
        << one(u"Иван|COMPLETED|2024-06-10T09:00|2024-06-12T08:00"_s) << QStringList()
        << u"Иван: 1 2 | 0, 0, 0"_s;
    QTest::newRow("done at 23:59 of its day")
        << one(u"Иван|COMPLETED|2024-06-10T09:00|2024-06-10T23:59"_s) << QStringList()
        << u"Иван:  | 1, 0, 0"_s;
    // This task is a day late, but it was completed on 31 May, and the completion date decides
    // whether a finished task belongs to the period.
    QTest::newRow("done before the period")
        << one(u"Иван|COMPLETED|2024-05-30T09:00|2024-05-31T12:00"_s) << QStringList() << QString();
    // A completed task without a planned date is neither on time nor unplanned; only open tasks
    // count as unplanned.
    QTest::newRow("done without a plan")
        << one(u"Иван|COMPLETED||2024-06-12T08:00"_s) << QStringList() << QString();
    QTest::newRow("open, three days overdue")
        << one(u"Иван|PAUSED|2024-06-12T09:00"_s) << QStringList() << u"Иван: 0 3 | 0, 0, 0"_s;
    QTest::newRow("open, planned today")
        << one(u"Иван|PENDING|2024-06-15T23:00"_s) << QStringList() << QString();
    // An open task is counted however old its plan is. From 12 May to 15 June is 19 + 15 = 34
    // days, and the start of the period does not cut this off.
    QTest::newRow("open, planned before the period") << one(u"Иван|IN_PROGRESS|2024-05-12T09:00"_s)
                                                     << QStringList() << u"Иван: 0 34 | 0, 0, 0"_s;
    QTest::newRow("open without a plan")
        << one(u"Иван|PENDING|"_s) << QStringList() << u"Иван:  | 0, 1, 0"_s;
    // Cancelling the order drops both the overdue and the unplanned task. The next row shows that
    // work already completed late still counts.
    QTest::newRow("open of a cancelled order") << QList<Task> {
        reportTask(u"Иван|PENDING|2024-06-12T09:00|"_s), reportTask(u"Иван|PENDING||"_s)
    } << QStringList { u"o1"_s } << QString();
    QTest::newRow("done late, order cancelled")
        << one(u"Иван|COMPLETED|2024-06-10T09:00|2024-06-12T08:00"_s) << QStringList { u"o1"_s }
        << u"Иван: 1 2 | 0, 0, 0"_s;
    // The delay runs from the day the task was moved from to the day the move was made, 3 to 5
    // June, which is 2. The new plan of 20 June lies ahead, so there is no overdue entry besides
    // it.
    QTest::newRow("moved after its day")
        << one(u"Иван|PENDING|2024-06-20T09:00"_s, { u"2024-06-03T09:00>2024-06-05T10:00#дождь"_s })
        << QStringList() << u"Иван: 2 2 дождь | 0, 0, 1"_s;
    // A move made on the planned day itself raises the number of moves but is no violation.
    QTest::newRow("moved on its day")
        << one(u"Иван|PENDING|2024-06-20T09:00"_s, { u"2024-06-03T09:00>2024-06-03T18:00#"_s })
        << QStringList() << u"Иван:  | 0, 0, 1"_s;
    QTest::newRow("moved before the period")
        << one(u"Иван|PENDING|2024-06-20T09:00"_s, { u"2024-05-03T09:00>2024-05-20T10:00#x"_s })
        << QStringList() << QString();
    QTest::newRow("moves of a cancelled order's task count")
        << one(u"Иван|PENDING|2024-06-20T09:00"_s, { u"2024-06-03T09:00>2024-06-05T10:00#x"_s })
        << QStringList { u"o1"_s } << u"Иван: 2 2 x | 0, 0, 1"_s;
    // Without the mark this task would give an overdue entry of 3 days and a late move; deletion
    // removes both.
    Task deleted = reportTask(
        u"Иван|PENDING|2024-06-12T09:00"_s, { u"2024-06-03T09:00>2024-06-05T10:00#x"_s });
    deleted.deleted = true;
    QTest::newRow("deleted") << QList<Task> { deleted } << QStringList() << QString();
    // The name in blanks joins the trimmed one. The unset and the blank name share the group
    // without an assignee, which gets one overdue day from the first and one unplanned task from
    // the second.
    QTest::newRow("names trimmed, blanks without assignee")
        << QList<Task> { reportTask(u" Иван |PENDING|2024-06-14T09:00"_s),
               reportTask(u"Иван|PENDING|2024-06-13T09:00"_s),
               reportTask(u"-|PENDING|2024-06-14T09:00"_s), reportTask(u"  |PENDING|"_s) }
        << QStringList() << u"Иван: 0 2, 0 1 | 0, 0, 0\nБез исполнителя: 0 1 | 0, 1, 0"_s;
    // Most violations first, then most days; violations by days.
    QTest::newRow("order of groups and violations")
        << QList<Task> { reportTask(u"Анна|PENDING|2024-06-14T09:00"_s),
               reportTask(u"Олег|PENDING|2024-06-13T09:00"_s),
               reportTask(u"Олег|PENDING|2024-06-10T09:00"_s),
               reportTask(u"Пётр|PENDING|2024-06-05T09:00"_s),
               reportTask(u"Пётр|COMPLETED|2024-06-01T09:00|2024-06-02T09:00"_s) }
        << QStringList()
        << u"Пётр: 0 10, 1 1 | 0, 0, 0\nОлег: 0 5, 0 2 | 0, 0, 0\nАнна: 0 1 | 0, 0, 0"_s;
    QTest::newRow("nothing") << QList<Task>() << QStringList() << QString();
}

void TestInstallations::taskViolations()
{
    QFETCH(QList<Task>, tasks);
    QFETCH(QStringList, cancelled);
    QFETCH(QString, groups);

    // Order ids are passed as a set. Tasks from reportTask belong to o1 unless their spec names
    // another order, so a row cancels them by listing o1.
    const QSet<QString> cancelledIds(cancelled.begin(), cancelled.end());
    QCOMPARE(
        groupsText(buildTaskViolations(DateTime::local(2024, 6, 1, 10),
            DateTime::local(2024, 6, 15, 8), tasks, DateTime::local(2024, 6, 15, 8), cancelledIds)),
        groups);
}

void TestInstallations::onTimeShares()
{
    const DateTime first = DateTime::local(2024, 6, 1);
    const DateTime now = DateTime::local(2024, 6, 15, 8);
    // The first assignee completed three tasks: one on its day, one a day early and one three days
    // late. Early counts as on time, so the share is 2 of 3.
    const QList<AssigneeViolations> mixed = buildTaskViolations(first, now,
        { reportTask(u"Иван|COMPLETED|2024-06-10T09:00|2024-06-10T10:00"_s),
            reportTask(u"Иван|COMPLETED|2024-06-10T09:00|2024-06-09T10:00"_s),
            reportTask(u"Иван|COMPLETED|2024-06-10T09:00|2024-06-13T10:00"_s),
            reportTask(u"Олег|PENDING|"_s) },
        now);
    // The number of groups is checked before they are indexed. The assignee with a violation comes
    // first, the one with only an unplanned task second.
    QCOMPARE(mixed.size(), 2);
    QCOMPARE(mixed[0].onTimeShare().value(), 2.0 / 3.0);
    QCOMPARE(mixed[0].daysLate(), 3);
    QCOMPARE(mixed[0].lateDone(), 1);
    QVERIFY(mixed[0].overdueOpen().isEmpty());
    // Without completed tasks there is no share at all, which is different from a share of zero.
    QVERIFY(!mixed[1].onTimeShare());

    // 27 October has 25 hours in Berlin: its last hour still belongs to the period, and a day
    // count across the change is one day.
    const QList<AssigneeViolations> autumn
        = buildTaskViolations(DateTime::local(2024, 10, 1), DateTime::local(2024, 10, 28, 9),
            { reportTask(u"Иван|COMPLETED|2024-10-26T09:00|2024-10-27T23:30"_s) },
            DateTime::local(2024, 10, 27));
    // From 26 October 09:00 to 27 October 23:30 is one calendar day, in spite of the extra hour.
    QCOMPARE(groupsText(autumn), u"Иван: 1 1 | 0, 0, 0"_s);
}

void TestInstallations::installationViolations_data()
{
    QTest::addColumn<QList<Installation>>("installations");
    QTest::addColumn<QString>("report");

    const auto event = [](const QString &id, const QString &status, const QString &date,
                           const QList<Json> &moves = {}) {
        Installation installation = installationOn(id, date);
        installation.status = status;
        installation.reschedules = moves;
        return installation;
    };
    // Planned for 3 June and moved on 5 June, so it is 2 days late. The moves below differ from it
    // in "at" alone, which shows that this value decides both the period and the delay.
    const Json lateMove { { "from", "2024-06-03T09:00:00.000" },
        { "to", "2024-06-20T09:00:00.000" }, { "at", "2024-06-05T10:00:00.000" },
        { "byName", nullptr }, { "reason", "дождь" } };
    const Json sameDayMove = with(lateMove, "at", "2024-06-03T18:00:00.000");
    const Json oldMove = with(lateMove, "at", "2024-05-20T10:00:00.000");
    Json withoutAt = lateMove;
    withoutAt.erase("at");
    // Planned 14 days before today and carrying a late move, so it would give two violations if
    // the mark were ignored.
    Installation deleted = event(u"d"_s, u"planned"_s, u"2024-06-01T09:00:00.000"_s, { lateMove });
    deleted.deleted = true;

    QTest::newRow("planned, three days past")
        << QList { event(u"a"_s, u"planned"_s, u"2024-06-12T09:00:00.000"_s) } << u"a 0 3 | 0"_s;
    QTest::newRow("planned today")
        << QList { event(u"a"_s, u"planned"_s, u"2024-06-15T23:00:00.000"_s) } << u" | 0"_s;
    QTest::newRow("done, past") << QList { event(u"a"_s, u"done"_s, u"2024-06-01T09:00:00.000"_s) }
                                << u" | 0"_s;
    // Only the exact text "planned" can be overdue; a status this client does not know is not
    // reported.
    QTest::newRow("capital Planned")
        << QList { event(u"a"_s, u"Planned"_s, u"2024-06-01T09:00:00.000"_s) } << u" | 0"_s;
    // The late move and the one made on its own day are counted, which gives 2, but only the first
    // is a violation. The old move lies before the period, and a missing or numeric "at" is passed
    // over without an error. A done event still has its moves counted.
    QTest::newRow("moves in and out of the period")
        << QList { event(u"a"_s, u"done"_s, u"2024-06-20T09:00:00.000"_s,
               { lateMove, sameDayMove, oldMove, withoutAt, Json { { "at", 5 } } }) }
        << u"a 2 2 дождь | 2"_s;
    QTest::newRow("deleted") << QList { deleted } << u" | 0"_s;
    // All violations form one list sorted by days, so those of one event need not stay together: 5
    // and 2 from b, then 1 from a.
    QTest::newRow("sorted by days")
        << QList { event(u"a"_s, u"planned"_s, u"2024-06-14T09:00:00.000"_s),
               event(u"b"_s, u"planned"_s, u"2024-06-10T09:00:00.000"_s, { lateMove }) }
        << u"b 0 5, b 2 2 дождь, a 0 1 | 1"_s;
    QTest::newRow("nothing") << QList<Installation>() << u" | 0"_s;
}

void TestInstallations::installationViolations()
{
    QFETCH(QList<Installation>, installations);
    QFETCH(QString, report);

    const InstallationViolations built = buildInstallationViolations(DateTime::local(2024, 6, 1),
        installations, DateTime::local(2024, 6, 15, 8), DateTime::local(2024, 6, 15, 8));
    QStringList violations;
    // Summed separately, so that daysLate is checked against the list itself and not against a
    // second table of expected numbers.
    int days = 0;
    for (const InstallationViolation &violation : built.violations) {
        QString text = violation.installation.id + u' ' + QString::number(int(violation.kind))
            + u' ' + QString::number(violation.days);
        if (violation.reason)
            text += u' ' + *violation.reason;
        violations += text;
        days += violation.days;
    }
    QCOMPARE(violations.join(u", "_s) + u" | "_s + QString::number(built.reschedules), report);
    QCOMPARE(built.daysLate(), days);
}

void TestInstallations::periodRanges_data()
{
    QTest::addColumn<DateTime>("now");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    const DateTime leapMarch = DateTime::local(2024, 3, 15, 10, 30);
    const DateTime march = DateTime::local(2025, 3, 15, 10, 30);
    // A running period ends at the present moment, while a finished one such as last month ends at
    // midnight of its last day.
    QTest::newRow("this month") << leapMarch << int(ViolationsPeriod::thisMonth)
                                << u"2024-03-01T00:00:00.000"_s << u"2024-03-15T10:30:00.000"_s;
    QTest::newRow("last month, leap year")
        << leapMarch << int(ViolationsPeriod::lastMonth) << u"2024-02-01T00:00:00.000"_s
        << u"2024-02-29T00:00:00.000"_s;
    QTest::newRow("last month in January")
        << DateTime::local(2025, 1, 10, 9) << int(ViolationsPeriod::lastMonth)
        << u"2024-12-01T00:00:00.000"_s << u"2024-12-31T00:00:00.000"_s;
    // The 30 days include today, so the range starts 29 days back. From 15 March that is 15
    // February with a leap day and 14 February without one.
    QTest::newRow("30 days, leap year")
        << leapMarch << int(ViolationsPeriod::last30) << u"2024-02-15T00:00:00.000"_s
        << u"2024-03-15T10:30:00.000"_s;
    QTest::newRow("30 days") << march << int(ViolationsPeriod::last30)
                             << u"2025-02-14T00:00:00.000"_s << u"2025-03-15T10:30:00.000"_s;
    // Summer time began on 31 March: 29 days of 24 hours would reach back to 11 March.
    QTest::newRow("30 days across a clock change")
        << DateTime::local(2024, 4, 10, 0, 30) << int(ViolationsPeriod::last30)
        << u"2024-03-12T00:00:00.000"_s << u"2024-04-10T00:30:00.000"_s;
    // The clock gives UTC, but the month is the local one: 23:30 on 31 March is 01:30 on 1 April
    // in Berlin, so the period starts in April.
    QTest::newRow("UTC clock") << DateTime::utc(2024, 3, 31, 23, 30)
                               << int(ViolationsPeriod::thisMonth) << u"2024-04-01T00:00:00.000"_s
                               << u"2024-04-01T01:30:00.000"_s;
}

void TestInstallations::periodRanges()
{
    QFETCH(DateTime, now);
    QFETCH(int, period);
    QFETCH(QString, first);
    QFETCH(QString, last);

    // The enum travels through the table as an int and is turned back here.
    const auto [from, to] = violationsPeriodRange(ViolationsPeriod(period), now);
    QCOMPARE(from.toIso8601(), first);
    QCOMPARE(to.toIso8601(), last);
}

void TestInstallations::moveAction_data()
{
    // "written" tells whether a PUT was sent, not whether it succeeded: the row with the server
    // failure expects one although the move fails.
    QTest::addColumn<Json>("stored");
    QTest::addColumn<int>("putStatus");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("written");

    QTest::newRow("moved") << Json { { "data", storedEvent() } } << 200 << u"Перенесено на 12.06"_s
                           << true;
    // The page still holds a planned event while the server already has it as done. The refusal
    // comes from the stored document, read just before writing.
    QTest::newRow("done meanwhile") << Json { { "data", storedEvent("done") } } << 200
                                    << u"Перенести можно только запланированный монтаж"_s << false;
    QTest::newRow("gone") << Json { { "data", nullptr } } << 200 << u"Монтаж не найден"_s << false;
    QTest::newRow("server failure")
        << Json { { "data", storedEvent() } } << 500
        << u"Не перенесено: Сервер временно не может выполнить запрос. Повторите попытку позже."_s
        << true;
}

void TestInstallations::moveAction()
{
    QFETCH(Json, stored);
    QFETCH(int, putStatus);
    QFETCH(QString, notice);
    QFETCH(bool, written);

    m_backend->on(u"GET"_s, "/api/installations/i1", FakeReply::json(stored));
    m_backend->on(
        u"PUT"_s, "/api/installations/i1", FakeReply::json(Json { { "ok", true } }, putStatus));
    // This copy only feeds the dialogs; what is written afterwards starts from the stored reply
    // registered above.
    startMove(installationOn(u"i1"_s, u"2024-06-10T09:30:00.000"_s));

    QCalendarWidget *calendar = openDatePickerCalendar(m_host.get());
    QVERIFY(calendar);
    // An event that is still ahead opens the picker on its own day. The test for a past event
    // shows the other case.
    QCOMPARE(calendar->selectedDate(), QDate(2024, 6, 10));
    QVERIFY(pickDay(QDate(2024, 6, 12)));
    // A day ahead of its date: no overdue warning.
    QVERIFY(reasonDialog());
    QVERIFY(!reasonDialog()->findChild<QLabel *>(u"reschedule-reason-warning"_s));
    QVERIFY(giveReason(u" abc "_s));

    if (!notice.startsWith(u"Перенесено"_s)) {
        // A failed move keeps the reason in its dialog with why; closing it moves nothing.
        InWindowDialog *dialog = reasonDialog();
        QVERIFY(dialog);
        // The failure arrives through the asynchronous request, so the text has to be waited for.
        QVERIFY(waitUntil([&] { return dialog->failureText() == notice; }));
        // The field keeps the blanks as typed; trimming is applied only to the reason that is
        // written.
        QCOMPARE(requireChild<QPlainTextEdit>(dialog, u"reschedule-reason"_s)->toPlainText(), u" abc "_s);
        // Until the dialog is closed, the action waits for another try and has no result.
        dialog->reject();
    }
    QVERIFY(finished());
    QCOMPARE(**m_moved, notice.startsWith(u"Перенесено"_s));
    // Only success is told in a notice on the host. A failure is shown in the dialog alone.
    QCOMPARE(latestSnackText(m_host.get()), notice.startsWith(u"Перенесено"_s) ? notice : QString());
    const QList<RecordedRequest> puts = m_backend->requests(u"PUT"_s, u"/api/installations/i1"_s);
    QCOMPARE(puts.size(), qsizetype(written ? 1 : 0));
    if (written) {
        // The picker gives only a day, and the hour 09:30 is taken over from the event. The stored
        // document had no list of moves, so the new key comes last, after the unknown crew key,
        // which is kept.
        QCOMPARE(jsonDumpString(puts[0].json()),
            uR"({"data":{"id":"i1","scheduledDate":"2024-06-12T09:30:00.000","status":"planned",)"
            uR"("crew":"Б","reschedules":[{"from":"2024-06-10T09:30:00.000",)"
            uR"("to":"2024-06-12T09:30:00.000","at":"2024-06-05T12:00:00.000",)"
            uR"("byName":"Анна Петрова","reason":"abc"}]}})"_s);
    }
}

void TestInstallations::moveEndsWithoutWriting()
{
    // No reply is registered in this test, and the four ways of ending below share one backend, so
    // the request count at the end covers them all.
    const Installation installation = installationOn(u"i1"_s, u"2024-06-10T09:30:00.000"_s);

    // Its own day: nothing to move, no reason asked.
    startMove(installation);
    QVERIFY(pickDay(QDate(2024, 6, 10)));
    QVERIFY(finished());
    QVERIFY(!reasonDialog());
    QCOMPARE(**m_moved, false);
    QCOMPARE(latestSnackText(m_host.get()), u"Дата та же — переносить нечего"_s);

    // The picker closed, or the reason dialog cancelled: no notice.
    startMove(installation);
    // Escape closes the picker without a choice, so the action must end by itself and not wait for
    // a reason.
    QTest::keyClick(openDatePickerCalendar(m_host.get()), Qt::Key_Escape);
    settle();
    QVERIFY(finished());
    QCOMPARE(**m_moved, false);
    QCOMPARE(latestSnackText(m_host.get()), QString());

    startMove(installation);
    QVERIFY(pickDay(QDate(2024, 6, 11)));
    QTest::mouseClick(
        requireChild<QPushButton>(reasonDialog(), u"reschedule-reason-cancel"_s), Qt::LeftButton);
    settle();
    QVERIFY(finished());
    QCOMPARE(**m_moved, false);
    QCOMPARE(latestSnackText(m_host.get()), QString());

    // The page went away while the reason was asked.
    startMove(installation);
    QVERIFY(pickDay(QDate(2024, 6, 11)));
    QVERIFY(reasonDialog());
    // Destroys the reason dialog together with its page while the coroutine is waiting for it. The
    // action still has to end with false, and nothing may look for children of the host
    // afterwards.
    m_host.reset();
    settle();
    QVERIFY(finished());
    QCOMPARE(**m_moved, false);
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestInstallations::moveOfPastEvent()
{
    // The stored event has no status. It reads as planned, so the move is allowed.
    m_backend->on(u"GET"_s, "/api/installations/i1",
        FakeReply::json(
            Json { { "data", { { "id", "i1" }, { "scheduledDate", "2024-06-01T12:45:30Z" } } } }));
    m_backend->on(u"PUT"_s, "/api/installations/i1", FakeReply::json(Json::object()));
    // 14:45 on 1 June in Berlin.
    startMove(installationOn(u"i1"_s, u"2024-06-01T12:45:30Z"_s));

    // It opens on today, a year back to two years ahead, days before today allowed.
    QCalendarWidget *calendar = openDatePickerCalendar(m_host.get());
    QVERIFY(calendar);
    // The event lies before today, so its own day is no useful start and the picker opens on 5
    // June.
    QCOMPARE(calendar->selectedDate(), QDate(2024, 6, 5));
    // The lower bound is 365 days back. These include 29 February 2024, so it falls on 6 June and
    // not on 5 June 2023.
    QCOMPARE(calendar->minimumDate(), QDate(2023, 6, 6));
    QCOMPARE(calendar->maximumDate(), QDate(2026, 6, 5));
    QVERIFY(pickDay(QDate(2024, 6, 3)));
    QVERIFY(reasonDialog());
    // The warning depends on the event being past its day, as moveAction expects none for a date
    // ahead.
    QVERIFY(reasonDialog()->findChild<QLabel *>(u"reschedule-reason-warning"_s));
    QVERIFY(giveReason(u"клиент в отъезде"_s));

    QVERIFY(finished());
    QCOMPARE(**m_moved, true);
    QCOMPARE(latestSnackText(m_host.get()), u"Перенесено на 03.06"_s);
    // The hour and minute kept, the seconds dropped.
    QCOMPARE(jsonDumpString(m_backend->requests(u"PUT"_s, u"/api/installations/i1"_s)
                                .at(0)
                                .json()["data"]["scheduledDate"]),
        uR"("2024-06-03T14:45:00.000")"_s);
}

void TestInstallations::moveTimesOut()
{
    // The gate holds back the reply to the GET, so the test decides when the server answers. It is
    // shared with the reply and outlives the waiting.
    auto gate = std::make_shared<FakeGate>();
    m_backend->on(u"GET"_s, "/api/installations/i1",
        FakeReply::json(Json { { "data", storedEvent() } }).heldBy(gate));
    startMove(installationOn(u"i1"_s, u"2024-06-10T09:30:00.000"_s));
    QVERIFY(pickDay(QDate(2024, 6, 12)));
    QVERIFY(giveReason(u"abc"_s));
    // The request must have reached the server before the clock moves, otherwise the time would
    // pass before the action started to wait.
    QVERIFY(waitUntil([gate] { return gate->waiting() == 1; }));

    // The limit is 15000 ms. One millisecond less must leave the move pending, and the last one
    // ends it.
    m_clock->advance(std::chrono::milliseconds(14999));
    settle();
    QVERIFY(!m_moved->has_value());
    m_clock->advance(std::chrono::milliseconds(1));
    // The dialog keeps the reason and says why; closed, nothing is told as moved.
    InWindowDialog *dialog = reasonDialog();
    QVERIFY(dialog);
    QVERIFY(waitUntil([&] { return !dialog->failureText().isEmpty(); }));
    // Only the end is compared, since the dialog puts its own words in front of the reason for the
    // failure.
    QVERIFY2(dialog->failureText().endsWith(
                 u"Нет связи с сервером. Проверьте подключение и попробуйте ещё раз."_s),
        qPrintable(dialog->failureText()));
    QCOMPARE(requireChild<QPlainTextEdit>(dialog, u"reschedule-reason"_s)->toPlainText(), u"abc"_s);
    dialog->reject();
    QVERIFY(finished());
    // The caller is told false even though the request was not withdrawn; the steps below show
    // that it can still be completed.
    QCOMPARE(**m_moved, false);
    QCOMPARE(latestSnackText(m_host.get()), QString());

    // The move goes on by itself and is written when the server answers.
    m_backend->on(u"PUT"_s, "/api/installations/i1", FakeReply::json(Json::object()));
    // The PUT reply has to be registered before this, because the late answer lets the move go
    // straight on to writing.
    gate->open();
    QVERIFY(waitUntil(
        [this] { return m_backend->requests(u"PUT"_s, u"/api/installations/i1"_s).size() == 1; }));
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included after it;
// without that include its meta-object code would be missing at link time.
LAPIDOR_TEST_MAIN(TestInstallations)
} // namespace tst_installations
#include "tst_installations.moc"
