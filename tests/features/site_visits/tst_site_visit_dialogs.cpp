/*
 * Drives the visit planning, failure and moving dialogs, and the visit row of a lead, through real
 * widgets against a fake server. VisitsWorld holds the visits and hours behind the HTTP routes,
 * and a test sets its statuses and gates to make a route fail or wait. A dialog flow is a
 * coroutine: startTask() begins it, the test clicks through the widgets, and Running tells when it
 * ended and with what. The world has to be registered before the app starts and destroyed after it
 * stops, because the route handlers point into it.
 */
#include "core/state/container.h"
#include "core/widgets/chip.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "features/leads/presentation/lead_plan_visit_tile.h"
#include "features/leads/presentation/lead_sheet.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/domain/burial_place.h"
#include "features/site_visits/presentation/plan_visit_dialog.h"
#include "features/site_visits/presentation/visit_fail_dialog.h"
#include "support/app_screen_fixture.h"
#include "support/qtest_json.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::site_visits;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_site_visit_dialogs {

namespace {

// The test's now: Thursday 15 January 2026, noon. The Monday after is free of anything.
const DateTime now = DateTime::local(2026, 1, 15, 12, 0);
const DateTime monday = DateTime::local(2026, 1, 19);
const DateTime sunday = DateTime::local(2026, 1, 18);

// Stored times and query bounds share this text form, which lets the fake list route compare them
// as plain strings.
std::string iso(const DateTime &time)
{
    return time.toIso8601().toStdString();
}

// A stored visit in the server's shape. The length is fixed at 120 minutes, so a visit planned at
// 10:00 keeps its surveyor busy until 12:00. The default lead is the one surveyLead() builds, so a
// test that wants another client's visit has to pass its own leadId.
Json visitDocument(const char *id, const char *surveyor, const DateTime &at,
    const char *status = "PLANNED", const char *leadId = "L1")
{
    return Json { { "id", id }, { "contactName", "Анна Петрова" }, { "phone", "+375291112233" },
        { "address", "Северное, участок 4" }, { "surveyor", surveyor }, { "plannedAt", iso(at) },
        { "durationMin", 120 }, { "zone", "CITY" }, { "status", status }, { "leadId", leadId },
        { "statusLog", Json::array() } };
}

// Site visits and surveyors' hours as the server keeps them.
struct VisitsWorld
{
    // Taken by the route handlers and by add() and visit(), so the list of visits is not read
    // while it is being changed.
    std::mutex mutex;
    QList<Json> visits;
    QMap<QString, Json> hours; // by surveyor key
    // A value other than the success code makes the matching route answer with that status and an
    // error message, before it touches the visits or the hours.
    int availabilityStatus = 200;
    int listStatus = 200;
    int postStatus = 201;
    // While a gate is set, the reply is built when the request comes in but held back until the
    // gate opens. This is how a test gets a stable moment in which the client is still loading.
    std::shared_ptr<FakeGate> hoursGate;
    std::shared_ptr<FakeGate> listGate;
    // Numbers the visits created by POST. It starts anew with each world, so the first visit a
    // test creates is N1, and several tests look it up by that id.
    int nextId = 1;

    // The handlers capture this, so the world has to outlive the server they are registered on;
    // cleanup() destroys it after the app has stopped.
    void serve(FakeBackend &server)
    {
        server.on(u"GET"_s, u"/api/site-visits"_s, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            if (listStatus != 200)
                return FakeReply::json(Json { { "message", "Сбой" } }, listStatus);
            Json items = Json::array();
            // Each filter applies only if the request carries it, and the time range only if both
            // ends are given.
            const std::optional<QString> from = request.queryValue(u"from"_s);
            const std::optional<QString> to = request.queryValue(u"to"_s);
            const std::optional<QString> lead = request.queryValue(u"leadId"_s);
            for (const Json &visit : std::as_const(visits)) {
                const QString at = asString(visit["plannedAt"]);
                if (lead && asString(visit["leadId"]) != *lead)
                    continue;
                // The range includes from and excludes to. Comparing strings gives the order in
                // time only because both sides come from toIso8601() in the same form.
                if (from && to && (at < *from || at >= *to))
                    continue;
                items.push_back(visit);
            }
            FakeReply reply = FakeReply::json(Json { { "items", items } });
            return listGate ? reply.heldBy(listGate) : reply;
        });
        server.on(u"GET"_s, QRegularExpression(u"^/api/site-visits/availability/(.+)$"_s),
            [this](const RecordedRequest &request) {
                std::lock_guard lock(mutex);
                if (availabilityStatus != 200)
                    return FakeReply::json(Json { { "message", "Сбой" } }, availabilityStatus);
                // The surveyor's key arrives percent-encoded in the path, as it holds Cyrillic
                // letters and blanks. It has to be decoded to match the keys of hours, such as
                // "пётр ким".
                const QString key = QUrl::fromPercentEncoding(request.captures[0].toUtf8());
                // A surveyor without hours of his own gets a null data member and a success
                // status, not a 404. The client then falls back on its default hours, which the
                // tests see as 09:00 to 18:00 on a Monday.
                FakeReply reply = FakeReply::json(
                    Json { { "data", hours.contains(key) ? hours[key] : Json(nullptr) } });
                return hoursGate ? reply.heldBy(hoursGate) : reply;
            });
        // Stores what the client sent as it is, adding only the id, so tests can read back the
        // fields the client itself wrote. A refused POST neither stores a visit nor uses up an id.
        server.on(u"POST"_s, u"/api/site-visits"_s, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            if (postStatus != 201)
                return FakeReply::json(Json { { "message", "Сервер занят" } }, postStatus);
            const std::string id = "N" + std::to_string(nextId++);
            Json data = request.json()["data"];
            data["id"] = id;
            visits.append(data);
            return FakeReply::json(Json { { "id", id } }, 201);
        });
        // One path segment only: the slash inside availability/<key> keeps that address from
        // matching here.
        const QRegularExpression one(u"^/api/site-visits/([^/]+)$"_s);
        server.on(u"GET"_s, one, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            for (const Json &visit : std::as_const(visits))
                if (asString(visit["id"]) == request.captures[0])
                    return FakeReply::json(Json { { "id", visit["id"] }, { "data", visit } });
            return FakeReply::json(Json { { "message", "Выезд не найден" } }, 404);
        });
        // Replaces the whole stored document with the one sent, in its place in the list, so the
        // number of visits does not change. An id that is not stored changes nothing and still
        // gets a success reply.
        server.on(u"PUT"_s, one, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            for (Json &visit : visits)
                if (asString(visit["id"]) == request.captures[0])
                    visit = request.json()["data"];
            return FakeReply::json(Json { { "id", request.captures[0].toStdString() } });
        });
    }

    void add(Json visit)
    {
        std::lock_guard lock(mutex);
        visits.append(std::move(visit));
    }

    // Gives a copy, which the test can examine after the lock is released, or a null Json if no
    // visit has this id.
    Json visit(const QString &id)
    {
        std::lock_guard lock(mutex);
        for (const Json &each : std::as_const(visits))
            if (asString(each["id"]) == id)
                return each;
        return {};
    }
};

// A task the test keeps running while it works the dialogs; its result once it ends.
template <class T> struct Running
{
    // Shared with the coroutine, so that Running can be moved out of startTask() while drive()
    // still writes to the same place. The outer optional says whether the task ended. T is often
    // an optional itself, so a finished task with an empty result means the user cancelled.
    std::shared_ptr<std::optional<T>> outcome = std::make_shared<std::optional<T>>();
    QCoro::Task<void> driver;

    bool done() const { return outcome->has_value(); }
    // Only valid once done() is true, as it dereferences the outcome without a check.
    const T &result() const { return **outcome; }
};

// Both parameters are taken by value because they must live in the coroutine's frame: the caller
// has returned long before the awaited task ends.
template <class T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(task));
}

// A QCoro task runs at once up to its first suspension, so the dialog flow is already under way
// when this returns. The caller keeps the Running while it works the widgets.
template <class T> Running<T> startTask(QCoro::Task<T> task)
{
    Running<T> running;
    running.driver = drive(std::move(task), running.outcome);
    return running;
}

// A lead that matches the defaults of visitDocument() in id, name and phone. It names a cemetery
// but no section, row or place, which the prefill checks rely on.
Lead surveyLead(LeadStage stage = LeadStage::siteSurvey)
{
    Lead lead;
    lead.id = u"L1"_s;
    lead.contactName = u"Анна Петрова"_s;
    lead.phone = u"+375291112233"_s;
    lead.stage = stage;
    lead.cemetery = u"Северное"_s;
    lead.receivedAt = DateTime::local(2026, 1, 10, 9, 0);
    return lead;
}

// Finds a button by its exact caption and clicks the first match. Without a match the test fails
// with the caption in the message.
void pressButton(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    }
    failTest(u"no button "_s + text);
}

// Climbs from a widget, itself included, to the dialog around it. Forms and calendars are found by
// their content, while the title and the action buttons belong to the dialog.
InWindowDialog *dialogOf(QWidget *inside)
{
    for (QWidget *w = inside; w; w = w->parentWidget())
        if (auto *dialog = qobject_cast<InWindowDialog *>(w))
            return dialog;
    return nullptr;
}

} // namespace

// Each test function, and each data row, runs between its own init() and cleanup(), so no visit,
// gate or open dialog carries over to the next.
class TestSiteVisitDialogs : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // The route handlers hold a pointer to it, so it is released last.
    std::unique_ptr<VisitsWorld> m_world;
    // The parent of the dialogs, tiles and sheets under test, which are therefore deleted along
    // with it.
    std::unique_ptr<QWidget> m_host;

    // The store comes from the app's own container, so its requests go to the fake backend.
    std::shared_ptr<SiteVisitsStore> store()
    {
        return m_app.container->read(siteVisitsStoreProvider);
    }

    // Opens the planning dialog on its own, without the day picker that comes first in the lead
    // flows. Its result is the field map to be saved, or nothing if the dialog was cancelled.
    Running<std::optional<Json>> openPlan(const DateTime &day, PlanVisitOptions options = {})
    {
        return startTask(showPlanVisitDialog(m_host.get(), day, now, store(), std::move(options)));
    }

    // Waits for the form to open and returns null if it does not, so callers check the pointer
    // before using it.
    PlanVisitForm *form()
    {
        PlanVisitForm *found = nullptr;
        waitUntil([&] { return (found = openPlanVisitForm(m_host.get())); });
        return found;
    }

    // Replaces the whole text. setText() emits textChanged but not textEdited, so the form reacts
    // to any change of the text and not just to keystrokes.
    static void type(PlanVisitForm *form, const QString &field, const QString &text)
    {
        requireChild<QLineEdit>(form, field)->setText(text);
    }

    // True means only that the search is over. A search refused at once for a blank surveyor, or
    // one that failed on the server, ends this way too, so callers look at errorText() or starts()
    // afterwards.
    static bool searchIn(PlanVisitForm *form)
    {
        QTest::mouseClick(requireChild<QPushButton>(form, u"plan-visit-search"_s), Qt::LeftButton);
        return waitUntil([form] { return !form->isSearching(); });
    }

    // The chips shown, as their times, the chosen one marked.
    static QStringList chips(PlanVisitForm *form)
    {
        QStringList shown;
        for (Chip *chip : form->findChildren<Chip *>())
            if (chip->isVisibleTo(form))
                shown.append(chip->text() + (chip->isChecked() ? u" ✓"_s : QString()));
        return shown;
    }

    // Empty while the label is hidden, even if it still holds an old message, so a test compares
    // what the user sees.
    static QString errorText(PlanVisitForm *form)
    {
        auto *label = requireChild<QLabel>(form, u"plan-visit-error"_s);
        return label->isVisibleTo(form) ? label->text() : QString();
    }

    // The submit button sits in the dialog's frame, outside the form, hence dialogOf(). Handling
    // the events once is enough for a refusal by the form's checks; a submit that goes to the
    // server still has to be waited for.
    static void submit(PlanVisitForm *form)
    {
        QTest::mouseClick(
            requireChild<QPushButton>(dialogOf(form), u"plan-visit-submit"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    QString snackText() const { return latestSnackText(m_host.get()); }

    // Logs the notice found when the expected one does not come, since the bare false of
    // waitUntil() would not show what differed.
    bool snackShows(const QString &text)
    {
        const bool shown = waitUntil([&] { return snackText() == text; });
        if (!shown)
            qWarning().noquote() << "the notice shows" << snackText();
        return shown;
    }

    QCalendarWidget *calendar()
    {
        QCalendarWidget *found = nullptr;
        waitUntil([&] { return (found = openDatePickerCalendar(m_host.get())); });
        return found;
    }

    // QVERIFY leaves only the function it stands in. A failure here marks the test as failed, but
    // the calling test goes on with its next line.
    void pickDay(QCalendarWidget *calendar, const QDate &day)
    {
        QVERIFY(calendar);
        calendar->setSelectedDate(day);
        pressButton(dialogOf(calendar), u"Выбрать"_s);
    }

    // Searches with the form as it is and takes the first start offered.
    void planFirstStart(PlanVisitForm *form)
    {
        // searchIn() also succeeds after a failed search, so the next line makes sure there is a
        // start to click. On a free Monday the first chip is 09:00.
        QVERIFY(searchIn(form));
        QVERIFY(form->starts() && !form->starts()->isEmpty());
        QTest::mouseClick(form->findChildren<Chip *>().first(), Qt::LeftButton);
        submit(form);
    }

private Q_SLOTS:
    // The order matters: init() of the fixture provides the backend, the world registers its
    // routes on it, and only then does the app start. The host is shown at a fixed size because
    // mouse clicks need visible widgets that have been laid out.
    void init()
    {
        m_app.init(now);
        m_world = std::make_unique<VisitsWorld>();
        m_world->serve(*m_app.backend);
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 1000);
        m_host->show();
    }

    // Gates open first, so that no reply stays held while things are torn down. Then the host goes
    // with its dialogs, then the app, and the world last, because its handlers may be called until
    // the server has stopped.
    void cleanup()
    {
        if (m_world->hoursGate)
            m_world->hoursGate->open();
        if (m_world->listGate)
            m_world->listGate->open();
        m_host.reset();
        m_app.stop();
        m_world.reset();
    }

    // ---- The planning dialog ----

    void searchOffersTheFreeStarts_data()
    {
        // zone is the index in the combo box: 0 for the city at 120 minutes, 1 for the region at
        // 180. An empty excluded means the option is left unset, and an empty error means the
        // search is expected to reach the server.
        QTest::addColumn<QString>("surveyor");
        QTest::addColumn<int>("zone");
        QTest::addColumn<DateTime>("day");
        QTest::addColumn<QString>("excluded");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("error");

        // The half-hour starts of a city visit in a day from 09:00 to 18:00: the last one, 16:00,
        // ends exactly at closing. The other rows take parts of this list by position.
        const QStringList city { u"09:00"_s, u"09:30"_s, u"10:00"_s, u"10:30"_s, u"11:00"_s,
            u"11:30"_s, u"12:00"_s, u"12:30"_s, u"13:00"_s, u"13:30"_s, u"14:00"_s, u"14:30"_s,
            u"15:00"_s, u"15:30"_s, u"16:00"_s };
        QTest::newRow("blanks only")
            << u"   "_s << 0 << monday << QString() << QStringList() << u"Укажите замерщика"_s;
        QTest::newRow("city, a free Monday")
            << u"Иван Орлов"_s << 0 << monday << QString() << city << QString();
        // A region visit lasts 180 minutes, so the last start is 15:00. Taking 13 of the 15
        // entries drops 15:30 and 16:00.
        QTest::newRow("region") << u"Иван Орлов"_s << 1 << monday << QString() << city.mid(0, 13)
                                << QString();
        // Олег's visit 10:00–12:00 is stored under the name written otherwise.
        QTest::newRow("other capitals and blanks busy")
            << u"ОЛЕГ Сидоренко "_s << 0 << monday << QString() << city.mid(6) << QString();
        // V1 would block every start before 12:00, as even 09:00 would run until 11:00 and into
        // it. With V1 excluded the full list returns.
        QTest::newRow("the visit being moved is free")
            << u"Олег Сидоренко"_s << 0 << monday << u"V1"_s << city << QString();
        // Finding no start is an ordinary outcome: no error text, but the label for an empty
        // result is shown.
        QTest::newRow("an off day")
            << u"Иван Орлов"_s << 0 << sunday << QString() << QStringList() << QString();
        // His own hours: 10:00–11:30, shorter than a city visit.
        QTest::newRow("a window shorter than the visit")
            << u"Пётр Ким"_s << 0 << monday << QString() << QStringList() << QString();
        // Today from noon: nothing before the current time.
        QTest::newRow("today, not before now")
            << u"Иван Орлов"_s << 0 << now << QString() << city.mid(6) << QString();
    }

    void searchOffersTheFreeStarts()
    {
        QFETCH(QString, surveyor);
        QFETCH(int, zone);
        QFETCH(DateTime, day);
        QFETCH(QString, excluded);
        QFETCH(QStringList, starts);
        QFETCH(QString, error);
        // Written with small letters and extra blanks, unlike any name the rows search for. The
        // visit counts as busy time only if the names are normalised before they are compared. V2
        // is Иван's, but on Tuesday, so his Monday stays free.
        m_world->add(visitDocument("V1", "олег   сидоренко", DateTime::local(2026, 1, 19, 10, 0)));
        m_world->add(visitDocument("V2", "Иван Орлов", DateTime::local(2026, 1, 20, 10, 0)));
        // Hours are stored under the normalised name. The pair is in minutes from midnight: 600 is
        // 10:00 and 690 is 11:30, which leaves 90 minutes for a visit of 120.
        m_world->hours.insert(
            u"пётр ким"_s, Json { { "weekly", Json { { "1", Json::array({ 600, 690 }) } } } });
        PlanVisitOptions options;
        options.surveyor = surveyor;
        if (!excluded.isEmpty())
            options.excludeVisitId = excluded;
        Running<std::optional<Json>> dialog = openPlan(day, options);
        PlanVisitForm *plan = form();
        QVERIFY(plan);
        requireChild<QComboBox>(plan, u"plan-visit-zone"_s)->setCurrentIndex(zone);
        QVERIFY(searchIn(plan));
        QCOMPARE(errorText(plan), error);
        QCOMPARE(chips(plan), starts);
        const bool searched = error.isEmpty();
        // The label must stay hidden when the search was refused: no chips are shown then either,
        // but nothing has been looked up.
        QCOMPARE(requireChild<QLabel>(plan, u"plan-visit-none"_s)->isVisibleTo(plan),
            searched && starts.isEmpty());
        // A blank surveyor is refused before any request is sent.
        QCOMPARE(m_app.requests(u"GET"_s, u"/api/site-visits"_s).size(), searched ? 1 : 0);
        if (searched) {
            // The search asks from local midnight of the chosen day, even when the day passed in
            // has a time. The row for today passes 12:00 and still expects 00:00 here.
            const RecordedRequest list = m_app.requests(u"GET"_s, u"/api/site-visits"_s).first();
            const DateTime local = day.toLocal();
            QCOMPARE(list.queryValue(u"from"_s),
                DateTime::local(local.year(), local.month(), local.day()).toIso8601());
        }
    }

    void zoneTextsAndAFailedSearch()
    {
        // A search reads both the hours and the visits. The first failure is on the hours route
        // and the later one on the list route, and both have to give the same message.
        m_world->availabilityStatus = 500;
        PlanVisitOptions options;
        options.surveyor = u"Иван Орлов"_s;
        Running<std::optional<Json>> dialog = openPlan(monday, options);
        PlanVisitForm *plan = form();
        QVERIFY(plan);
        auto *zones = requireChild<QComboBox>(plan, u"plan-visit-zone"_s);
        QCOMPARE(zones->itemText(0), u"Город, до 15 км от МКАД · 120 мин"_s);
        QCOMPARE(zones->count(), 2);
        QVERIFY(zones->itemText(1).endsWith(u" · 180 мин"_s));

        QVERIFY(searchIn(plan));
        QVERIFY2(errorText(plan).startsWith(u"Расписание не загрузилось: "_s),
            qPrintable(errorText(plan)));
        // Starts are unset here, which differs from an empty list: that would mean a search
        // succeeded and found no free time.
        QVERIFY(!plan->starts());
        // A failure leaves earlier starts as they were, and the search can run again.
        m_world->availabilityStatus = 200;
        QVERIFY(searchIn(plan));
        QCOMPARE(errorText(plan), QString());
        QCOMPARE(chips(plan).size(), 15);
        // Now the hours are read but the visits are not. The 15 chips of the earlier search have
        // to survive.
        m_world->listStatus = 500;
        QVERIFY(searchIn(plan));
        QVERIFY(errorText(plan).startsWith(u"Расписание не загрузилось: "_s));
        QCOMPARE(chips(plan).size(), 15);
    }

    void editingTheSurveyorOrTheZoneDropsTheStarts()
    {
        PlanVisitOptions options;
        // The contact is checked before the time. Without a name the submit below would be refused
        // for the name, and the message about the time would not appear.
        options.contactName = u"Анна"_s;
        options.surveyor = u"Иван Орлов"_s;
        Running<std::optional<Json>> dialog = openPlan(monday, options);
        PlanVisitForm *plan = form();
        QVERIFY(plan);
        QVERIFY(searchIn(plan));
        QTest::mouseClick(requireChild<Chip>(plan, u"plan-visit-start-10:30"_s), Qt::LeftButton);
        QCOMPARE(plan->chosenStart(), DateTime::local(2026, 1, 19, 10, 30));
        QVERIFY(chips(plan).contains(u"10:30 ✓"_s));

        // The region needs 180 minutes instead of 120, so starts found for the city may no longer
        // fit. Both the list and the chosen start have to go, or an unsuitable time could be
        // submitted.
        requireChild<QComboBox>(plan, u"plan-visit-zone"_s)->setCurrentIndex(1);
        QVERIFY(!plan->starts());
        QVERIFY(!plan->chosenStart());
        QCOMPARE(chips(plan), QStringList());
        submit(plan);
        QCOMPARE(errorText(plan), u"Выберите свободное время"_s);
        QVERIFY(!dialog.done());

        QVERIFY(searchIn(plan));
        QTest::mouseClick(requireChild<Chip>(plan, u"plan-visit-start-09:00"_s), Qt::LeftButton);
        // The only change is a blank at the end. Any edit of the text drops the starts, even if
        // the name would be normalised to the same surveyor.
        type(plan, u"plan-visit-surveyor"_s, u"Иван Орлов "_s);
        QVERIFY(!plan->starts());
        QVERIFY(!plan->chosenStart());
    }

    void aLateSearchAnswerIsDropped_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("after the surveyor was edited") << false;
        QTest::newRow("after the dialog closed") << true;
    }

    void aLateSearchAnswerIsDropped()
    {
        QFETCH(bool, close);
        // Set before the search starts, so the answer about the hours is held and the form stays
        // in its searching state.
        m_world->hoursGate = std::make_shared<FakeGate>();
        PlanVisitOptions options;
        options.surveyor = u"Иван Орлов"_s;
        Running<std::optional<Json>> dialog = openPlan(monday, options);
        PlanVisitForm *plan = form();
        QVERIFY(plan);
        auto *search = requireChild<QPushButton>(plan, u"plan-visit-search"_s);
        QTest::mouseClick(search, Qt::LeftButton);
        QVERIFY(plan->isSearching());
        QVERIFY(!search->isEnabled());
        QVERIFY(requireChild<QWidget>(plan, u"plan-visit-progress"_s)->isVisibleTo(plan));
        if (!close) {
            // The name changes while the answer for the former one is on its way. When it arrives
            // the search ends and the button works again, but the starts of Иван Орлов must not
            // appear under Пётр Ким.
            type(plan, u"plan-visit-surveyor"_s, u"Пётр Ким"_s);
            m_world->hoursGate->open();
            QVERIFY(waitUntil([plan] { return !plan->isSearching(); }));
            QVERIFY(!plan->starts());
            QVERIFY(search->isEnabled());
            return;
        }
        // Waits until the search has really sent a request. Otherwise the dialog might close
        // before anything was in flight, and the test would prove nothing.
        QVERIFY(
            waitUntil([&] { return !m_app.requests(u"GET"_s, u"/api/site-visits"_s).isEmpty(); }));
        pressButton(dialogOf(plan), u"Отмена"_s);
        QVERIFY(waitUntil([&] { return dialog.done(); }));
        QVERIFY(!dialog.result());
        // From here on the form is not touched, as it may have been deleted with its dialog. The
        // test waits for the request about the hours to be recorded, lets pending events run and
        // checks that no form is open; an answer that reached into the closed form would show up
        // here.
        m_world->hoursGate->open();
        QVERIFY(waitUntil([&] {
            for (const RecordedRequest &request : m_app.backend->requests())
                if (request.decodedPath() == u"/api/site-visits/availability/иван орлов"_s)
                    return true;
            return false;
        }));
        QTest::qWait(0);
        QVERIFY(!openPlanVisitForm(m_host.get()));
    }

    void submitChecksThenGivesTheFieldMap()
    {
        PlanVisitOptions options;
        options.surveyor = u"Иван Орлов"_s;
        options.leadId = u"L1"_s;
        Running<std::optional<Json>> dialog = openPlan(monday, options);
        PlanVisitForm *plan = form();
        QVERIFY(plan);
        // A name made of blanks counts as missing. The two submits that follow show the order of
        // the checks: first the contact, then the time.
        type(plan, u"plan-visit-name"_s, u"  "_s);
        submit(plan);
        QCOMPARE(errorText(plan), u"Укажите, к кому выезд"_s);
        type(plan, u"plan-visit-name"_s, u"Анна Петрова"_s);
        submit(plan);
        QCOMPARE(errorText(plan), u"Выберите свободное время"_s);

        type(plan, u"plan-visit-phone"_s, u"+375 29 111"_s);
        // The blanks around the name are typed on purpose: the expected burial place below has
        // none.
        type(plan, u"plan-visit-cemetery"_s, u" Северное "_s);
        type(plan, u"plan-visit-row"_s, u"3"_s);
        // The zone is set before the search, since changing it afterwards would drop the starts.
        // At 180 minutes, 13:30 ends at 16:30 and is still offered.
        requireChild<QComboBox>(plan, u"plan-visit-zone"_s)->setCurrentIndex(1);
        requireChild<QAbstractButton>(plan, u"plan-visit-client-present"_s)->setChecked(true);
        QVERIFY(searchIn(plan));
        QTest::mouseClick(requireChild<Chip>(plan, u"plan-visit-start-13:30"_s), Qt::LeftButton);
        submit(plan);
        QVERIFY(waitUntil([&] { return dialog.done(); }));
        QVERIFY(dialog.result());

        // The expected map is built by newVisitFields(), so this checks which input ends up in
        // which field, not how the map itself is written. The section and place inputs stayed
        // empty and are expected as unset, not as empty strings.
        NewSiteVisit expected;
        expected.burial = burialPlaceOf(u"Северное"_s, std::nullopt, u"3"_s, std::nullopt);
        expected.clientPresent = true;
        expected.contactName = u"Анна Петрова"_s;
        expected.leadId = u"L1"_s;
        expected.phone = u"+375 29 111"_s;
        expected.plannedAt = DateTime::local(2026, 1, 19, 13, 30);
        expected.surveyor = u"Иван Орлов"_s;
        expected.zone = VisitZone::region;
        QCOMPARE(*dialog.result(), newVisitFields(expected));
    }

    void placeInputsPrefill_data()
    {
        QTest::addColumn<std::optional<BurialPlace>>("burial");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("inputs");

        const QString address = u"Северное, участок 12, ряд 3, место 7"_s;
        const QStringList parsed { u"Северное"_s, u"12"_s, u"3"_s, u"7"_s };
        QTest::newRow("no burial place") << std::optional<BurialPlace>() << address << parsed;
        QTest::newRow("a place with nothing set")
            << std::optional<BurialPlace>(BurialPlace {}) << address << parsed;
        // A single part set in the burial place is enough to ignore the address: the cemetery,
        // section and place stay empty instead of being filled from the text.
        BurialPlace onlyRow;
        onlyRow.row = u"9"_s;
        QTest::newRow("a place with one part: the address is not read")
            << std::optional<BurialPlace>(onlyRow) << address
            << QStringList { QString(), QString(), u"9"_s, QString() };
    }

    void placeInputsPrefill()
    {
        QFETCH(std::optional<BurialPlace>, burial);
        QFETCH(QString, address);
        QFETCH(QStringList, inputs);
        PlanVisitOptions options;
        options.burial = burial;
        options.address = address;
        Running<std::optional<Json>> dialog = openPlan(monday, options);
        PlanVisitForm *plan = form();
        QVERIFY(plan);
        QStringList shown;
        // The same order as the expected lists: cemetery, section, row, place.
        for (const char *name : { "cemetery", "section", "row", "place" })
            shown.append(
                requireChild<QLineEdit>(plan, u"plan-visit-"_s + QLatin1String(name))->text());
        QCOMPARE(shown, inputs);
        QCOMPARE(dialogOf(plan)->title(), u"Запланировать выезд"_s);
    }

    // ---- The failure dialog ----

    void failDialogAsksForAReason_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("refusal");

        // The refused rows each break one rule. The comment given without a reason is valid, so
        // only the missing reason can be the cause; the blank comment for OTHER counts as none.
        QTest::newRow("no reason")
            << QString() << u"ливень"_s << u"Укажите, почему выезд сорвался."_s;
        QTest::newRow("other without a comment")
            << u"OTHER"_s << u"   "_s << u"Для причины «Другое» нужен комментарий."_s;
        QTest::newRow("weather") << u"WEATHER"_s << u" ливень "_s << QString();
        QTest::newRow("other with a comment") << u"OTHER"_s << u"ключ у сторожа"_s << QString();
    }

    void failDialogAsksForAReason()
    {
        QFETCH(QString, reason);
        QFETCH(QString, comment);
        QFETCH(QString, refusal);
        Running<std::optional<VisitFailChoice>> dialog
            = startTask(showVisitFailDialog(m_host.get()));
        InWindowDialog *shown = nullptr;
        QVERIFY(waitUntil(
            [&] { return (shown = m_host->findChild<InWindowDialog *>(u"visit-fail-dialog"_s)); }));
        QCOMPARE(shown->title(), u"Почему выезд сорвался"_s);
        QStringList labels;
        // No reason is chosen beforehand, so the user has to pick one, and the row without a
        // reason can simply leave the buttons alone.
        for (QRadioButton *radio : shown->findChildren<QRadioButton *>()) {
            labels.append(radio->text());
            QVERIFY(!radio->isChecked());
        }
        QCOMPARE(labels.size(), 5);
        QCOMPARE(labels.first(), label(VisitFailReason::placeNotFound));
        if (!reason.isEmpty())
            requireChild<QRadioButton>(shown, u"visit-fail-"_s + reason)->setChecked(true);
        requireChild<QLineEdit>(shown, u"visit-fail-comment"_s)->setText(comment);
        QTest::mouseClick(requireChild<QPushButton>(shown, u"visit-fail-save"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
        // A refusal keeps the dialog open and its task unfinished. The test may return at this
        // point, since cleanup() deletes the host with the dialog.
        if (!refusal.isEmpty()) {
            QCOMPARE(requireChild<QLabel>(shown, u"visit-fail-comment-error"_s)->text(), refusal);
            QVERIFY(!dialog.done());
            return;
        }
        QVERIFY(waitUntil([&] { return dialog.done(); }));
        QVERIFY(dialog.result());
        // The note comes back as typed: " ливень " keeps its blanks, although a comment of blanks
        // alone is not accepted for OTHER.
        QCOMPARE(dialog.result()->note, comment);
        QCOMPARE(code(dialog.result()->reason), reason);
    }

    // ---- The lead sheet's visit row ----

    void leadRowFollowsTheVisits_data()
    {
        // The column row holds the object name of the tile's row, which tells the states apart:
        // planning, moving, or a visit that can no longer be moved. An empty name means that no
        // row is shown.
        QTest::addColumn<int>("stage");
        QTest::addColumn<QList<Json>>("visits");
        QTest::addColumn<int>("listStatus");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");

        const int survey = int(LeadStage::siteSurvey);
        const DateTime tomorrow = DateTime::local(2026, 1, 16, 9, 0);
        const DateTime nextWeek = DateTime::local(2026, 1, 22, 14, 30);
        QTest::newRow("another stage")
            << int(LeadStage::design) << QList<Json> { visitDocument("V1", "Олег", nextWeek) }
            << 200 << QString() << QString() << QString();
        QTest::newRow("no visit") << survey << QList<Json>() << 200 << u"lead-plan-visit"_s
                                  << u"Запланировать выезд"_s
                                  << u"Имя и телефон перейдут в выезд"_s;
        QTest::newRow("only a done visit")
            << survey << QList<Json> { visitDocument("V1", "Олег", tomorrow, "DONE") } << 200
            << u"lead-plan-visit"_s << u"Запланировать выезд"_s
            << u"Имя и телефон перейдут в выезд"_s;
        // Three visits to choose from: V3 on 30.01 is the latest but failed, so it does not count,
        // and V1 on 22.01 wins over V2 on 16.01. The order in the list does not decide, as V1
        // comes first and V2 after it.
        QTest::newRow("the latest running one")
            << survey
            << QList<Json> { visitDocument("V1", "Олег Сидоренко", nextWeek),
                   visitDocument("V2", "Иван", tomorrow, "CONFIRMED"),
                   visitDocument("V3", "Иван", DateTime::local(2026, 1, 30, 9, 0), "FAILED") }
            << 200 << u"lead-visit-reschedule"_s << u"Выезд 22.01 в 14:30 · Олег Сидоренко"_s
            << u"Запланирован · нажмите, чтобы перенести"_s;
        QTest::newRow("on the way")
            << survey << QList<Json> { visitDocument("V1", "Олег", tomorrow, "ENROUTE") } << 200
            << u"lead-visit-current"_s << u"Выезд 16.01 в 09:00 · Олег"_s
            << u"В пути — перенос уже нельзя"_s;
        QTest::newRow("on site") << survey
                                 << QList<Json> { visitDocument("V1", "Олег", tomorrow, "ONSITE") }
                                 << 200 << u"lead-visit-current"_s
                                 << u"Выезд 16.01 в 09:00 · Олег"_s
                                 << u"На месте — перенос уже нельзя"_s;
        // If the list cannot be read, the row still offers planning, but its subtitle tells the
        // user to check for an existing visit. It must not claim that there is none.
        QTest::newRow("visits not read")
            << survey << QList<Json> { visitDocument("V1", "Олег", tomorrow) } << 500
            << u"lead-plan-visit"_s << u"Запланировать выезд"_s
            << u"Выезды обращения не прочитались — проверьте в «Выездах»"_s;
    }

    void leadRowFollowsTheVisits()
    {
        QFETCH(int, stage);
        QFETCH(QList<Json>, visits);
        QFETCH(int, listStatus);
        QFETCH(QString, row);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // The visits and the status have to be in place before the tile is created, as it is the
        // tile that asks for them.
        for (const Json &visit : visits)
            m_world->add(visit);
        m_world->listStatus = listStatus;
        auto *tile
            = new LeadPlanVisitTile(*m_app.container, surveyLead(LeadStage(stage)), m_host.get());
        // At any other stage the tile stays hidden and does not even ask the server, although a
        // matching visit is stored.
        if (row.isEmpty()) {
            QTest::qWait(0);
            QVERIFY(!tile->row());
            QVERIFY(tile->isHidden());
            QVERIFY(m_app.requests(u"GET"_s, u"/api/site-visits"_s).isEmpty());
            return;
        }
        tile->show();
        QVERIFY(tile->row());
        // row() is asked anew on each try, because the tile begins with a loading row and changes
        // it when the visits arrive.
        QVERIFY(waitUntil([&] { return tile->row()->objectName() == row; }));
        QCOMPARE(tile->row()->title(), title);
        QCOMPARE(tile->row()->subtitle(), subtitle);

        // Either signal fills the same variable, so the kind of value it holds shows which one was
        // sent, and an empty one shows that the click did nothing.
        std::optional<LeadSheetChoice> chosen;
        connect(tile, &LeadPlanVisitTile::planChosen, this,
            [&](const PlanVisitFor &value) { chosen = value; });
        connect(tile, &LeadPlanVisitTile::rescheduleChosen, this,
            [&](const RescheduleVisitFor &value) { chosen = value; });
        QTest::mouseClick(tile->row(), Qt::LeftButton);
        if (row == u"lead-plan-visit"_s) {
            QVERIFY(chosen && std::holds_alternative<PlanVisitFor>(*chosen));
        } else if (row == u"lead-visit-reschedule"_s) {
            QVERIFY(chosen && std::holds_alternative<RescheduleVisitFor>(*chosen));
            // The visit to move has to be the one named in the row, not just any visit of the
            // lead.
            QCOMPARE(std::get<RescheduleVisitFor>(*chosen).visit.id, u"V1"_s);
        } else {
            QVERIFY(!chosen);
        }
    }

    void aRowStillLookingIsNotTappable()
    {
        // With the list held back, the tile stays in its loading state, and the checks below do
        // not race with the answer.
        m_world->listGate = std::make_shared<FakeGate>();
        auto *tile = new LeadPlanVisitTile(*m_app.container, surveyLead(), m_host.get());
        tile->show();
        QVERIFY(tile->row());
        QCOMPARE(tile->row()->objectName(), u"lead-plan-visit-loading"_s);
        QCOMPARE(tile->row()->title(), u"Выезд"_s);
        QCOMPARE(tile->row()->subtitle(), u"Проверяю выезды обращения…"_s);
        bool chosen = false;
        connect(tile, &LeadPlanVisitTile::planChosen, this, [&] { chosen = true; });
        QTest::mouseClick(tile->row(), Qt::LeftButton);
        QVERIFY(!chosen);
        // Once the answer is released the same tile turns into the planning row, so the loading
        // state was due only to the held reply.
        m_world->listGate->open();
        QVERIFY(waitUntil([&] { return tile->row()->objectName() == u"lead-plan-visit"_s; }));
    }

    void theSheetCarriesTheVisitRow()
    {
        // The tile is tested on its own above. This makes sure that the sheet contains it and
        // passes its choice on through its own signal.
        auto *sheet = new LeadSheet(*m_app.container, surveyLead(), u"u-1"_s, m_host.get());
        sheet->show();
        std::optional<LeadSheetChoice> chosen;
        connect(
            sheet, &LeadSheet::chosen, this, [&](const LeadSheetChoice &value) { chosen = value; });
        ListTile *row = nullptr;
        QVERIFY(
            waitUntil([&] { return (row = sheet->findChild<ListTile *>(u"lead-plan-visit"_s)); }));
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(chosen);
        QCOMPARE(std::get<PlanVisitFor>(*chosen).lead.id, u"L1"_s);
    }

    // ---- Planning and moving from the lead ----

    void planningForALead()
    {
        // The whole flow in one task: pick a day, fill in the form, save, show a notice. It ends
        // with the id of the created visit.
        Running<std::optional<QString>> flow
            = startTask(planVisitForLead(m_host.get(), *m_app.container, surveyLead(), now));
        QCalendarWidget *picker = calendar();
        QVERIFY(picker);
        // The days on offer run from today to the same date three months later, both included: 15
        // January to 15 April.
        QCOMPARE(picker->minimumDate(), QDate(2026, 1, 15));
        QCOMPARE(picker->selectedDate(), QDate(2026, 1, 15));
        QCOMPARE(picker->maximumDate(), QDate(2026, 4, 15));
        QCOMPARE(dialogOf(picker)->title(), u"День выезда"_s);
        pickDay(picker, QDate(2026, 1, 19));

        PlanVisitForm *plan = form();
        QVERIFY(plan);
        // Contact and cemetery come from the lead. The section is empty because the lead has none,
        // and the surveyor is left for the user to enter.
        QCOMPARE(requireChild<QLineEdit>(plan, u"plan-visit-name"_s)->text(), u"Анна Петрова"_s);
        QCOMPARE(requireChild<QLineEdit>(plan, u"plan-visit-phone"_s)->text(), u"+375291112233"_s);
        QCOMPARE(requireChild<QLineEdit>(plan, u"plan-visit-cemetery"_s)->text(), u"Северное"_s);
        QCOMPARE(requireChild<QLineEdit>(plan, u"plan-visit-section"_s)->text(), QString());
        type(plan, u"plan-visit-surveyor"_s, u"Иван Орлов"_s);
        planFirstStart(plan);
        QVERIFY(waitUntil([&] { return flow.done(); }));
        QCOMPARE(flow.result(), std::optional<QString>(u"N1"_s));
        QVERIFY(snackShows(u"Выезд к «Анна Петрова» — 19.01 в 09:00"_s));
        const Json created = m_world->visit(u"N1"_s);
        QCOMPARE(asString(created["leadId"]), u"L1"_s);
        QCOMPARE(asString(created["plannedAt"]), DateTime::local(2026, 1, 19, 9, 0).toIso8601());
        // The server here stores what it receives, so this single entry in the log was written by
        // the client when it created the visit.
        QCOMPARE(created["statusLog"].size(), size_t(1));
    }

    void aPlanTheServerRefusesIsReported()
    {
        m_world->postStatus = 503;
        Lead lead = surveyLead();
        // Also covers a lead without a cemetery: the input has to be empty.
        lead.cemetery.reset();
        Running<std::optional<QString>> flow
            = startTask(planVisitForLead(m_host.get(), *m_app.container, lead, now));
        pickDay(calendar(), QDate(2026, 1, 19));
        PlanVisitForm *plan = form();
        QVERIFY(plan);
        QCOMPARE(requireChild<QLineEdit>(plan, u"plan-visit-cemetery"_s)->text(), QString());
        type(plan, u"plan-visit-surveyor"_s, u"Иван Орлов"_s);
        planFirstStart(plan);
        // The dialog stays with the form and says why; closing it leaves nothing planned.
        InWindowDialog *dialog = dialogOf(plan);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->failureText().startsWith(u"Выезд не сохранён: "_s), 10000);
        // The save runs while the dialog is still open, so a refusal does not end the flow and the
        // typed values remain for another try.
        QVERIFY(!flow.done());
        QCOMPARE(requireChild<QLineEdit>(plan, u"plan-visit-surveyor"_s)->text(), u"Иван Орлов"_s);
        dialog->reject();
        QVERIFY(waitUntil([&] { return flow.done(); }));
        QVERIFY(!flow.result());
    }

    void reschedulePickerOpensOnTheVisitsDay_data()
    {
        QTest::addColumn<DateTime>("planned");
        QTest::addColumn<QDate>("initial");
        // A visit whose day has passed would lie before the earliest day allowed, so the picker
        // opens on today instead. A day within the range is taken as it is.
        QTest::newRow("a past day") << DateTime::local(2026, 1, 10, 9, 0) << QDate(2026, 1, 15);
        QTest::newRow("in ten days") << DateTime::local(2026, 1, 25, 9, 0) << QDate(2026, 1, 25);
    }

    void reschedulePickerOpensOnTheVisitsDay()
    {
        QFETCH(DateTime, planned);
        QFETCH(QDate, initial);
        // The visit is only handed to the flow and not stored in the world, because the flow is
        // cancelled at the picker.
        const SiteVisit visit = *SiteVisit::fromMap(u"V1"_s, visitDocument("V1", "Олег", planned));
        Running<std::optional<QString>> flow = startTask(
            rescheduleLeadVisit(m_host.get(), *m_app.container, surveyLead(), visit, now));
        QCalendarWidget *picker = calendar();
        QVERIFY(picker);
        QCOMPARE(picker->selectedDate(), initial);
        QCOMPARE(picker->minimumDate(), QDate(2026, 1, 15));
        QCOMPARE(picker->maximumDate(), QDate(2026, 4, 15));
        QCOMPARE(dialogOf(picker)->title(), u"Новый день выезда"_s);
        pressButton(dialogOf(picker), u"Отмена"_s);
        QVERIFY(waitUntil([&] { return flow.done(); }));
        QVERIFY(!flow.result());
    }

    void movingTheVisitClosesTheOldOneFirst()
    {
        // Олег is busy at 10:00 on the new day with another client: moving offers the rest.
        m_world->add(visitDocument("V1", "Олег Сидоренко", DateTime::local(2026, 1, 19, 9, 0)));
        // Belongs to another lead but to the same surveyor, so it counts as busy. From 11:00 to
        // 13:00 it blocks the starts from 09:30, which would end at 11:30, to 12:30. A visit at
        // 09:00 ends exactly at 11:00 and remains possible.
        m_world->add(visitDocument(
            "V7", "Олег Сидоренко", DateTime::local(2026, 1, 19, 11, 0), "PLANNED", "L9"));
        const SiteVisit visit = *SiteVisit::fromMap(u"V1"_s, m_world->visit(u"V1"_s));
        Running<std::optional<QString>> flow = startTask(
            rescheduleLeadVisit(m_host.get(), *m_app.container, surveyLead(), visit, now));
        pickDay(calendar(), QDate(2026, 1, 19));
        PlanVisitForm *plan = form();
        QVERIFY(plan);
        QCOMPARE(dialogOf(plan)->title(), u"Перенести выезд"_s);
        QCOMPARE(
            requireChild<QLineEdit>(plan, u"plan-visit-surveyor"_s)->text(), u"Олег Сидоренко"_s);
        // The stored visit has no burial place, so the section is read from its address,
        // "Северное, участок 4".
        QCOMPARE(requireChild<QLineEdit>(plan, u"plan-visit-section"_s)->text(), u"4"_s);
        QVERIFY(searchIn(plan));
        // Its own 09:00 is free again; V7's 11:00–13:00 is not.
        QCOMPARE(chips(plan).mid(0, 2), (QStringList { u"09:00"_s, u"13:00"_s }));
        QTest::mouseClick(requireChild<Chip>(plan, u"plan-visit-start-13:00"_s), Qt::LeftButton);
        submit(plan);
        QVERIFY(waitUntil([&] { return flow.done(); }));
        QCOMPARE(flow.result(), std::optional<QString>(u"N1"_s));
        QVERIFY(snackShows(u"Выезд к «Анна Петрова» перенесён на 19.01 в 13:00"_s));
        // Moving is two writes: the old visit is kept and marked with a note that names the new
        // time, and a new visit is created under its own id.
        const Json old = m_world->visit(u"V1"_s);
        QCOMPARE(asString(old["status"]), u"RESCHEDULED"_s);
        QCOMPARE(asString(old["note"]), u"Перенесён из карточки обращения на 19.01 в 13:00"_s);
        QCOMPARE(asString(m_world->visit(u"N1"_s)["plannedAt"]),
            DateTime::local(2026, 1, 19, 13, 0).toIso8601());
    }

    void aRefusedMoveWritesNothingNew_data()
    {
        // stored is the status the server has, which may differ from the visit the flow is given.
        // created is how many visits may be added.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("postStatus");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("created");

        // The visit went on its way meanwhile: the store's own refusal, nothing created.
        QTest::newRow("status no longer allows") << u"DONE"_s << 201 << QString() << 0;
        // The old visit is marked before the new one is posted. If the POST fails, the client is
        // left without a running visit, so the notice has to tell the user to plan again.
        QTest::newRow("the new visit is refused")
            << u"PLANNED"_s << 503 << u"Старый выезд отмечен «Перенесён», новый не сохранён — запланируйте заново"_s
            << 0;
    }

    void aRefusedMoveWritesNothingNew()
    {
        QFETCH(QString, stored);
        QFETCH(int, postStatus);
        QFETCH(QString, notice);
        QFETCH(int, created);
        const DateTime planned = DateTime::local(2026, 1, 19, 9, 0);
        // The flow gets a visit that is still PLANNED, while the world holds the status from the
        // data row, as if it had changed after the lead was opened.
        const SiteVisit visit = *SiteVisit::fromMap(u"V1"_s, visitDocument("V1", "Олег", planned));
        // The bytes from toUtf8() live until the end of this statement, which is long enough
        // because the Json makes its own string from them.
        m_world->add(visitDocument("V1", "Олег", planned, stored.toUtf8().constData()));
        m_world->postStatus = postStatus;
        Running<std::optional<QString>> flow = startTask(
            rescheduleLeadVisit(m_host.get(), *m_app.container, surveyLead(), visit, now));
        pickDay(calendar(), QDate(2026, 1, 20));
        PlanVisitForm *plan = form();
        QVERIFY(plan);
        planFirstStart(plan);
        // The dialog stays open with the reason; the user gives up.
        InWindowDialog *dialog = dialogOf(plan);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->failureText().isEmpty(), 10000);
        // Read before the dialog is rejected, as the pointer must not be used after it has closed.
        const QString reason = dialog->failureText();
        dialog->reject();
        QVERIFY(waitUntil([&] { return flow.done(); }));
        QVERIFY(!flow.result());
        if (notice.isEmpty()) {
            // The refusal of the status rules, not the network text.
            QVERIFY2(!reason.contains(u"Сервер"_s), qPrintable(reason));
            QCOMPARE(snackText(), QString());
            // The status is checked before anything is written: neither the new visit nor the
            // change to the old one was sent.
            QCOMPARE(m_app.requests(u"POST"_s, u"/api/site-visits"_s).size(), 0);
            QCOMPARE(m_app.requests(u"PUT"_s, u"/api/site-visits/V1"_s).size(), 0);
        } else {
            QVERIFY(waitUntil([&] { return snackText() == notice; }));
            // Shows the order of the writes: the old visit is already marked although the new one
            // was refused.
            QCOMPARE(asString(m_world->visit(u"V1"_s)["status"]), u"RESCHEDULED"_s);
        }
        // One visit was stored at the start. Marking it replaces it in place, so a higher count
        // would mean that a new one had slipped through.
        QCOMPARE(int(m_world->visits.size()), 1 + created);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included at the end,
// after the class is complete.
LAPIDOR_TEST_MAIN(TestSiteVisitDialogs)
} // namespace tst_site_visit_dialogs
#include "tst_site_visit_dialogs.moc"
