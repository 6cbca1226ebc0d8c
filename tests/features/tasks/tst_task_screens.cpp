/*
 * Drives the task hub and the task form through a real widget tree, with a fake HTTP backend and a
 * fake clock behind them. Before each test a fresh set of replies is registered; a test may change
 * the stored task or a reply, then starts the app at `/tasks`, pushes the form's route and works
 * it with clicks and typed text. Results are read from the widgets, the snack bar, the router
 * location and the requests the backend recorded. Replies are served on other threads, so the task
 * they read sits behind a mutex, and outcomes that depend on a reply are polled for. Expected
 * dates rest on the Minsk time zone and on a clock set to noon on 15 January 2026.
 */
#include "core/widgets/busy_button.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/snack_bar.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_picker_sheet.h"
#include "features/tasks/presentation/reschedule_reason_dialog.h"
#include "features/tasks/presentation/schedule_providers.h"
#include "features/tasks/presentation/task_form_screen.h"
#include "features/tasks/presentation/tasks_screen.h"
#include "l10n/s.h"
#include "support/app_screen_fixture.h"
#include "support/qtest_json.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_task_screens {

namespace {

// A task as the production service sends it: display fields nested.
Json taskJson(const QString &id = u"t1"_s)
{
    // The planned date has no zone and lies five days after the test clock's day, so moving it is
    // not late unless a row replaces it. `assigneeId` is null while the name is set, the plain
    // case that the legacy rows depart from. The single entry in `reschedules` lets a test see
    // that earlier moves survive a new one.
    return Json { { "id", id }, { "orderId", "o-1" }, { "type", "ENGRAVING" },
        { "stage", "Гравировка" }, { "status", "IN_PROGRESS" }, { "progress", 40 },
        { "assigneeId", nullptr }, { "assigneeName", "Бригада № 1" },
        { "notes", "Портрет по фото" }, { "plannedDate", "2026-01-20T09:00:00.000" },
        { "reschedules",
            Json::array({ Json { { "from", "2026-01-18T09:00:00.000" },
                { "to", "2026-01-20T09:00:00.000" }, { "at", "2026-01-12T10:00:00.000Z" },
                { "byName", "Олег" }, { "reason", "нет камня" } } }) },
        { "order", Json { { "orderNumber", "ORD-1001" }, { "customerId", "c1" } } },
        { "createdAt", "2026-01-05T09:00:00Z" }, { "updatedAt", "2026-01-12T10:00:00Z" } };
}

// The customer's id is built from the order's id, so `p2` belongs to `c-p2` in both places where
// it appears and the nested customer agrees with `customerId`.
Json orderJson(const QString &id, const QString &number, const QString &customer)
{
    return Json { { "id", id }, { "orderNumber", number }, { "customerId", u"c-"_s + id },
        { "status", "NEW" }, { "currency", "BYN" }, { "totalAmount", "0.00" },
        { "createdAt", "2026-01-10T10:00:00Z" }, { "updatedAt", "2026-01-10T10:00:00Z" },
        { "customer",
            Json { { "id", u"c-"_s + id }, { "fullName", customer },
                { "createdAt", "2026-01-05T10:00:00Z" },
                { "updatedAt", "2026-01-06T10:00:00Z" } } } };
}

// Gives the picker one full page of three orders: `p1` to `p3`, numbered `ORD-101` to `ORD-103`,
// with customers numbered alike. Tests rely on these pairs, for instance `p2` showing as
// `ORD-102`.
Json ordersPage()
{
    Json orders = Json::array();
    for (int n = 1; n <= 3; ++n)
        orders.push_back(orderJson(u"p"_s + QString::number(n), u"ORD-10"_s + QString::number(n),
            u"Клиент "_s + QString::number(n)));
    return Json { { "orders", orders }, { "page", 1 }, { "pageSize", 20 }, { "total", 3 },
        { "pages", 1 } };
}

} // namespace

// Qt Test runs the private slots below as tests and, for a slot with a `_data` partner, once for
// each row of that table. The private helpers above the slots share the fixture, so they work
// between `start()` and `cleanup()`.
class TestTaskScreens : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Guards both `m_task` and `m_taskStatus`; hold it for any access, since the test thread
    // writes them while a server thread may be answering.
    std::mutex m_lock;
    Json m_task; // what GET of the task answers; the server's threads read it
    // Any value but 200 makes the GET handler send a small error body in place of the task.
    int m_taskStatus = 200;

    // Sets the body and the status under one lock, so a request can't pair a new task with an old
    // status. The handler reads them on each request, so a call in the middle of a test takes
    // effect from the next GET without registering the reply again.
    void serveTask(Json task, int status = 200)
    {
        const std::lock_guard lock(m_lock);
        m_task = std::move(task);
        m_taskStatus = status;
    }

    // Expects `init()` to have registered the replies. A test that needs another task or failure
    // status sets it before opening the form, because the form loads the task when it opens.
    void start(const QString &role = u"ADMIN"_s, const QLocale &locale = QLocale(QLocale::Russian))
    {
        AppScreenFixture::Options options;
        options.role = role;
        options.locale = locale;
        // The board and the routes are other screens: bare pages stand in.
        options.routes = AppScreenFixture::barePages({ u"kanban"_s, u"installation-routes"_s });
        m_app.start(u"/tasks"_s, options);
        settle();
    }

    // Pushes the route on top of `/tasks`, so closing the form leads back there, which
    // `closedWith()` checks. Ready does not mean loaded: the form also gets ready after a failed
    // load, so tests that care check `isLoaded()`. It stops with `qFatal` because the bare
    // `return` inside `QVERIFY` doesn't fit a function that returns a pointer.
    TaskFormScreen *open(const QString &location)
    {
        m_app.router->push(location);
        settle();
        TaskFormScreen *screen = form();
        if (!screen)
            qFatal("the task form did not open");
        if (!waitUntil([screen] { return screen->isReady(); }))
            qFatal("the task form did not get ready");
        settle();
        return screen;
    }

    // Runs the queued work against the fixture's clock, so that widgets show the effect of the
    // last step. Results that hang on a server reply are awaited with `waitUntil` first and
    // settled afterwards.
    void settle()
    {
        runQueuedWork(m_app.clock.get());
    }

    // Returns null once the form has closed, which is how tests detect leaving. The accessors
    // below look the form up again on each call, so they follow a reopened form but need one to be
    // open.
    TaskFormScreen *form() const { return m_app.view->findChild<TaskFormScreen *>(); }
    QWidget *host() const { return m_app.view.get(); }
    QLineEdit *line(const QString &name) const { return requireChild<QLineEdit>(form(), name); }
    QPlainTextEdit *notes() const { return requireChild<QPlainTextEdit>(form(), u"task-notes"_s); }
    QComboBox *typeBox() const { return requireChild<QComboBox>(form(), u"task-type"_s); }
    QPushButton *saveButton() const { return requireChild<QPushButton>(form(), u"task-save"_s); }
    QString dateText() const { return requireChild<QLabel>(form(), u"task-date"_s)->text(); }
    // Returns null when no such dialog is open, so the same call serves to check presence and
    // absence.
    InWindowDialog *dialog(const QString &name) const
    {
        return m_app.view->findChild<InWindowDialog *>(name);
    }

    void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }

    // `setCurrentIndex` doesn't emit `activated`, which Qt reserves for a choice made by the user,
    // so the signal is sent by hand to act as one. A failed `QVERIFY` here leaves just this
    // helper; the calling test goes on with its next line.
    void chooseType(const QString &label)
    {
        QComboBox *box = typeBox();
        const int index = box->findText(label);
        QVERIFY(index >= 0);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        settle();
    }

    // Goes through the real picker: open it, select the day, confirm with Return, then wait until
    // the calendar is gone so that the next click doesn't land on a closing dialog. The day has to
    // lie inside the calendar's range, because `QCalendarWidget` doesn't select a day outside it.
    void pickDay(const QDate &day)
    {
        click(requireChild<QToolButton>(form(), u"task-date-pick"_s));
        QCalendarWidget *calendar = openDatePickerCalendar(m_app.view.get());
        QVERIFY(calendar);
        calendar->setSelectedDate(day);
        QTest::keyClick(calendar, Qt::Key_Return);
        settle();
        QVERIFY(waitUntil([this] { return !openDatePickerCalendar(m_app.view.get()); }));
        settle();
    }

    // Gives the body of the latest matching request, or a null value when none was sent, which
    // can't equal an expected object. It says nothing about how many were sent; `count()` covers
    // that.
    Json lastBody(const QString &method, const QString &path) const
    {
        const QList<RecordedRequest> sent = m_app.requests(method, path);
        return sent.isEmpty() ? Json() : sent.constLast().json();
    }

    // Narrowed to `int` so that `QCOMPARE`, which wants both sides of one type, takes plain
    // literals.
    int count(const QString &method, const QString &path) const
    {
        return int(m_app.requests(method, path).size());
    }

    // Waits for the form to disappear first, because a save closes it after the reply has arrived.
    // On a timeout it returns false instead of failing by itself, so the `QVERIFY` in the calling
    // test reports the place.
    bool closedWith(const QString &snack)
    {
        if (!waitUntil([this] { return !form(); }))
            return false;
        settle();
        return latestSnackText(host()) == snack && m_app.router->location() == u"/tasks"_s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Dates with a zone are shown on the local day: a zone east of UTC.
        qputenv("TZ", "Europe/Minsk");
        // The C library may have read the zone already; this makes it take up the new `TZ`. Minsk
        // is three hours ahead of UTC, so 21:30Z on the 14th becomes 00:30 on the 15th, which
        // several rows depend on.
        tzset();
    }

    // Runs before each test and each data row, so replies or a task changed by one row don't reach
    // the next.
    void init()
    {
        // This moment is "today" for the form. The late warning, the limits of the date picker and
        // the `at` stamp of a new move are derived from it, so changing it means changing those
        // expectations.
        m_app.init(DateTime::local(2026, 1, 15, 12, 0, 0));
        serveTask(taskJson());
        // A function rather than a fixed reply, so each GET sees what `serveTask()` stored last.
        // It runs on a server thread and therefore takes the lock.
        m_app.backend->on(u"GET"_s, u"/api/production/tasks/t1"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            return FakeReply::json(
                m_taskStatus == 200 ? m_task : Json { { "message", "no" } }, m_taskStatus);
        });
        // Answers with the default task whatever was sent. Tests of a save therefore look at the
        // recorded request and not at the returned task.
        m_app.backend->on(u"PUT"_s, u"/api/production/tasks/t1"_s, FakeReply::json(taskJson()));
        m_app.backend->on(
            u"POST"_s, u"/api/production/tasks"_s, FakeReply::json(taskJson(u"t-new"_s), 201));
        m_app.backend->on(u"GET"_s, u"/api/production/kanban"_s,
            FakeReply::json(Json { { "PENDING", Json::array() }, { "IN_PROGRESS", Json::array() },
                { "PAUSED", Json::array() }, { "COMPLETED", Json::array() } }));
        m_app.backend->on(u"GET"_s, u"/api/orders"_s, FakeReply::json(ordersPage()));
        // The spaces around the customer's name are deliberate: the edit form is expected to show
        // `ORD-1001 · Иванова Анна`, so it has to trim them.
        m_app.backend->on(u"GET"_s, u"/api/orders/o-1"_s,
            FakeReply::json(orderJson(u"o-1"_s, u"ORD-1001"_s, u"  Иванова Анна  "_s)));
    }

    // Qt Test calls this after each row, a failed one included, so the app and backend are stopped
    // even when a check returned early.
    void cleanup() { m_app.stop(); }

    // Every role, a signed-out one's empty role included, is led to the board and the routes;
    // administrators and managers also to the deadline violations.
    void hubButtons_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("buttons");
        QTest::newRow("ADMIN") << u"ADMIN"_s << 3;
        QTest::newRow("MANAGER") << u"MANAGER"_s << 3;
        QTest::newRow("WORKER") << u"WORKER"_s << 2;
        QTest::newRow("no role") << QString() << 2;
    }

    // Checks the entries a role sees, then follows both links that each role has. The kanban page
    // is popped before the second link is tried, so that both start from the hub.
    void hubButtons()
    {
        QFETCH(QString, role);
        QFETCH(int, buttons);
        start(role);
        auto *hub = requireChild<TasksScreen>(m_app.view.get(), u"tasks-screen"_s);
        QVERIFY(labelTexts(hub).contains(u"Задачи"_s));
        QVERIFY(labelTexts(hub).contains(u"Список задач и чек-листы"_s));
        // A hidden button is still a child that `findChildren` returns, so the count takes visible
        // ones; otherwise a button hidden by role would go unnoticed.
        QList<QPushButton *> shown;
        for (QPushButton *button : hub->findChildren<QPushButton *>())
            if (button->isVisible())
                shown.append(button);
        QCOMPARE(shown.size(), buttons);
        auto *kanban = requireChild<QPushButton>(hub, u"tasks-kanban"_s);
        auto *routes = requireChild<QPushButton>(hub, u"tasks-routes"_s);
        QCOMPARE(kanban->text(), u"Kanban"_s);
        QCOMPARE(routes->text(), u"Маршруты установки"_s);
        QVERIFY(!kanban->icon().isNull() && !routes->icon().isNull());
        click(kanban);
        QCOMPARE(m_app.router->location(), u"/tasks/kanban"_s);
        m_app.router->pop();
        settle();
        // The button is searched for again from the view, so this step doesn't lean on the pointer
        // taken before the hub was covered by another page.
        click(requireChild<QPushButton>(m_app.view.get(), u"tasks-routes"_s));
        QCOMPARE(m_app.router->location(), u"/tasks/routes"_s);
        QVERIFY(m_app.view->findChild<QWidget *>(u"installation-routes-page"_s));
    }

    // A preset order hides the order field; empty texts go as a PENDING stage and absent
    // values; the type and the planned day chosen are sent.
    void createForPresetOrder()
    {
        // Follows a creation from the opened form to the recorded POST, checking first the state
        // before any input and then the change to it.
        start();
        TaskFormScreen *screen = open(u"/tasks/create?orderId=o-1"_s);
        QVERIFY(labelTexts(screen).contains(u"Новая задача"_s));
        // The field exists but is hidden, so it can still be looked up by name.
        QVERIFY(!line(u"task-order"_s)->isVisible());
        QCOMPARE(typeBox()->currentText(), u"Производство"_s);
        QStringList types;
        for (int i = 0; i < typeBox()->count(); ++i)
            types.append(typeBox()->itemText(i));
        QCOMPARE(types,
            (QStringList { u"Производство"_s, u"Установка"_s, u"Гравировка"_s, u"Доставка"_s }));
        QCOMPARE(dateText(), u"Плановая дата: не выбрана"_s);
        QVERIFY(!requireChild<QToolButton>(screen, u"task-date-clear"_s)->isVisible());
        QCOMPARE(saveButton()->text(), u"Создать"_s);
        // The preset order and the preselected type are starting values, so they don't count as
        // changes that leaving would lose.
        QVERIFY(!screen->isDirty());

        chooseType(u"Установка"_s);
        pickDay(QDate(2026, 2, 3));
        QCOMPARE(dateText(), u"Плановая дата: 03.02.2026"_s);
        QVERIFY(requireChild<QToolButton>(screen, u"task-date-clear"_s)->isVisible());
        QVERIFY(screen->isDirty());
        click(saveButton());
        QVERIFY(closedWith(u"Задача создана"_s));
        QCOMPARE(count(u"POST"_s, u"/api/production/tasks"_s), 1);
        // The whole body is compared, so an extra key fails the test as much as a missing one: the
        // blank assignee and notes must be left out, not sent as null. The picked day goes as
        // local midnight without a zone, so 3 February gives `2026-02-03T00:00:00.000`.
        QCOMPARE(lastBody(u"POST"_s, u"/api/production/tasks"_s),
            (Json { { "orderId", "o-1" }, { "stage", "PENDING" }, { "type", "INSTALLATION" },
                { "plannedDate", "2026-02-03T00:00:00.000" } }));
    }

    // Without a preset the order is required; a picked order names itself; typed texts go as
    // typed.
    void createChoosingOrder()
    {
        start();
        TaskFormScreen *screen = open(u"/tasks/create"_s);
        QLineEdit *order = line(u"task-order"_s);
        QVERIFY(order->isVisible());
        QCOMPARE(order->placeholderText(), u"Выберите заказ"_s);
        // Saving without an order must stop at the form: the label shows the error and no POST is
        // recorded.
        click(saveButton());
        QCOMPARE(requireChild<QLabel>(screen, u"task-order-error"_s)->text(), u"Выберите заказ"_s);
        QCOMPARE(count(u"POST"_s, u"/api/production/tasks"_s), 0);

        click(order);
        OrderPickerSheet *picker = nullptr;
        // The sheet's rows come from the server, so the wait covers both the sheet and the wanted
        // row. The condition also stores the sheet it found in `picker`, which is valid once the
        // wait succeeds.
        QVERIFY(waitUntil([&] {
            return (picker = m_app.view->window()->findChild<OrderPickerSheet *>()) != nullptr
                && picker->findChild<ListTile *>(u"order-picker-row-p2"_s);
        }));
        click(requireChild<ListTile>(picker, u"order-picker-row-p2"_s));
        // The chosen id is awaited before the field is read, because the choice reaches the form
        // through the closing sheet.
        QVERIFY(waitUntil([screen] { return screen->orderId() == u"p2"_s; }));
        settle();
        QCOMPARE(order->text(), u"ORD-102 · Клиент 2"_s);
        // Choosing an order also clears the error left by the refused save.
        QVERIFY(requireChild<QLabel>(screen, u"task-order-error"_s)->text().isEmpty());

        // The spaces around the stage must arrive in the POST unchanged, unlike those around a
        // reschedule reason, which are trimmed.
        typeText(line(u"task-stage"_s), u" Полировка "_s);
        typeText(line(u"task-assignee"_s), u"Бригада № 2"_s);
        notes()->setPlainText(u"Срочно"_s);
        click(saveButton());
        QVERIFY(closedWith(u"Задача создана"_s));
        // No day was picked, so `plannedDate` is absent from the body.
        QCOMPARE(lastBody(u"POST"_s, u"/api/production/tasks"_s),
            (Json { { "orderId", "p2" }, { "stage", " Полировка " }, { "type", "PRODUCTION" },
                { "assigneeName", "Бригада № 2" }, { "notes", "Срочно" } }));
    }

    // What an edit sends, by what the stored task held and what the user changed.
    void editChangeMaps_data()
    {
        QTest::addColumn<Json>("stored"); // keys laid over the task
        QTest::addColumn<QString>("edit"); // "", "texts", "clear assignee", "order", "same day"
        QTest::addColumn<QString>("assigneeShown");
        QTest::addColumn<QString>("typeShown");
        QTest::addColumn<bool>("dirtyAtOnce");
        QTest::addColumn<Json>("sent"); // null: nothing sent

        // Saving an untouched form sends no PUT, yet closes with the same success message as a
        // real save.
        QTest::newRow("untouched") << Json::object() << QString() << u"Бригада № 1"_s
                                   << u"Гравировка"_s << false << Json();
        // An empty stage is repaired when saving, though the user changed nothing and the form
        // doesn't count as dirty.
        QTest::newRow("empty stored stage")
            << Json { { "stage", "" } } << QString() << u"Бригада № 1"_s << u"Гравировка"_s << false
            << Json { { "stage", "PENDING" } };
        // An unknown type falls back to the first choice in the box. As the shown value then
        // differs from the stored one, the form is dirty from the start and the fallback is sent.
        QTest::newRow("type none of the four")
            << Json { { "type", "MEASURING" } } << QString() << u"Бригада № 1"_s
            << u"Производство"_s << true << Json { { "type", "PRODUCTION" } };
        // Here the id field holds a person's name. The form shows it as the assignee, and saving
        // moves it over to the name and sets the id to null.
        QTest::newRow("legacy assignee")
            << Json { { "assigneeName", nullptr }, { "assigneeId", "Иван Петров" } } << QString()
            << u"Иван Петров"_s << u"Гравировка"_s << false
            << Json { { "assigneeId", nullptr }, { "assigneeName", "Иван Петров" } };
        // A name made of spaces counts as missing, so the value in the id field is taken here too.
        QTest::newRow("blank name over a legacy id")
            << Json { { "assigneeName", "  " }, { "assigneeId", "Ivan" } } << QString() << u"Ivan"_s
            << u"Гравировка"_s << false
            << Json { { "assigneeId", nullptr }, { "assigneeName", "Ivan" } };
        // An id that doesn't pass for a name is shown but not moved, so there is nothing to send.
        QTest::newRow("opaque assignee id")
            << Json { { "assigneeName", nullptr }, { "assigneeId", "a1b2c3d4e5f6g7h8" } }
            << QString() << u"a1b2c3d4e5f6g7h8"_s << u"Гравировка"_s << false << Json();
        // Changed keys alone are sent. The emptied notes go as null, because leaving the key out
        // would mean no change.
        QTest::newRow("texts") << Json::object() << u"texts"_s << u"Бригада № 1"_s
                               << u"Гравировка"_s << false
                               << Json { { "stage", "Шлифовка" }, { "notes", nullptr },
                                      { "type", "DELIVERY" }, { "assigneeName", "Жук" } };
        QTest::newRow("assignee cleared")
            << Json::object() << u"clear assignee"_s << u"Бригада № 1"_s << u"Гравировка"_s << false
            << Json { { "assigneeName", nullptr } };
        QTest::newRow("another order") << Json::object() << u"order"_s << u"Бригада № 1"_s
                                       << u"Гравировка"_s << false << Json { { "orderId", "p3" } };
        // The stored time is 09:00 and the picker yields midnight, so the date is sent even though
        // the day is the same. That is no move, so no reason is asked and no `reschedules` key
        // goes along.
        QTest::newRow("another time of the same day")
            << Json::object() << u"same day"_s << u"Бригада № 1"_s << u"Гравировка"_s << false
            << Json { { "plannedDate", "2026-01-20T00:00:00.000" } };
    }

    // Each row passes the same path: lay its keys over the default task, open the form, check what
    // is shown, make the edit, save, and compare the recorded PUT with the expected difference.
    void editChangeMaps()
    {
        QFETCH(Json, stored);
        QFETCH(QString, edit);
        QFETCH(QString, assigneeShown);
        QFETCH(QString, typeShown);
        QFETCH(bool, dirtyAtOnce);
        QFETCH(Json, sent);
        // A key from the row replaces the default one even when its value is null, which is how a
        // row takes the assignee's name away.
        Json task = taskJson();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            task[it.key()] = it.value();
        serveTask(task);
        start();
        // Declared outside the branch that fills it, so the subscriptions last past the save and
        // the reload checks at the end.
        std::vector<ProviderSubscription> watchers;
        TaskFormScreen *screen = open(u"/tasks/t1/edit"_s);
        QVERIFY(screen->isLoaded());
        QVERIFY(labelTexts(screen).contains(u"Редактировать задачу"_s));
        QCOMPARE(saveButton()->text(), u"Сохранить"_s);
        QVERIFY(line(u"task-order"_s)->isVisible());
        // The order's label needs a request of its own, so it can appear later than the task's
        // fields.
        QVERIFY(waitUntil(
            [this] { return line(u"task-order"_s)->text() == u"ORD-1001 · Иванова Анна"_s; }));
        QCOMPARE(line(u"task-assignee"_s)->text(), assigneeShown);
        QCOMPARE(typeBox()->currentText(), typeShown);
        QCOMPARE(dateText(), u"Плановая дата: 20.01.2026"_s);
        QCOMPARE(screen->isDirty(), dirtyAtOnce);

        if (edit == u"texts"_s) {
            retypeText(line(u"task-stage"_s), u"Шлифовка"_s);
            retypeText(line(u"task-assignee"_s), u"Жук"_s);
            notes()->clear();
            chooseType(u"Доставка"_s);
        } else if (edit == u"clear assignee"_s) {
            retypeText(line(u"task-assignee"_s), QString());
        } else if (edit == u"order"_s) {
            // `init()` registers the single order `o-1`, so the order picked here needs its own
            // reply before anything asks for it.
            m_app.backend->on(u"GET"_s, u"/api/orders/p3"_s,
                FakeReply::json(orderJson(u"p3"_s, u"ORD-103"_s, u"Клиент 3"_s)));
            // Open order screens watch both orders: the save makes them load again.
            for (const char *id : { "o-1", "p3" })
                watchers.push_back(m_app.container->listen(
                    orderProvider(QString::fromLatin1(id)), [](const AsyncValue<Order> &) {},
                    true));
            // The first load has to be finished before saving; a second GET can then be put down
            // to the save.
            QVERIFY(waitUntil([this] { return count(u"GET"_s, u"/api/orders/p3"_s) == 1; }));
            click(line(u"task-order"_s));
            OrderPickerSheet *picker = nullptr;
            QVERIFY(waitUntil([&] {
                return (picker = m_app.view->window()->findChild<OrderPickerSheet *>()) != nullptr
                    && picker->findChild<ListTile *>(u"order-picker-row-p3"_s);
            }));
            click(requireChild<ListTile>(picker, u"order-picker-row-p3"_s));
            QVERIFY(waitUntil([screen] { return screen->orderId() == u"p3"_s; }));
        } else if (edit == u"same day"_s) {
            pickDay(QDate(2026, 1, 20));
        }
        settle();
        // Dirty means a change the user would lose, not a body to send. The row with the empty
        // stage sends `PENDING` without any edit, so with `dirtyAtOnce` false and `edit` empty the
        // expectation is false. The untouched row is false because `sent` is null.
        QCOMPARE(screen->isDirty(), !sent.is_null() && (dirtyAtOnce || !edit.isEmpty()));

        click(saveButton());
        // In these rows the planned day stays the same, so a reason must not be asked.
        QVERIFY(!dialog(u"reschedule-reason-dialog"_s));
        QVERIFY(closedWith(u"Задача обновлена"_s));
        QCOMPARE(count(u"PUT"_s, u"/api/production/tasks/t1"_s), sent.is_null() ? 0 : 1);
        if (!sent.is_null())
            QCOMPARE(lastBody(u"PUT"_s, u"/api/production/tasks/t1"_s), sent);
        if (edit == u"order"_s) {
            // One load came from the watcher and the second from the save. For `o-1` the check is
            // looser, since the form asks for that order as well and the number of requests may be
            // higher.
            QVERIFY(waitUntil([this] { return count(u"GET"_s, u"/api/orders/p3"_s) == 2; }));
            QVERIFY(waitUntil([this] { return count(u"GET"_s, u"/api/orders/o-1"_s) >= 2; }));
        }
    }

    // A move to another day asks why (late when the old day has passed); cancelling saves
    // nothing; the reason goes with the earlier moves.
    void reasonForMovedDate_data()
    {
        QTest::addColumn<QString>("planned"); // the stored planned date
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("action"); // "move" or "clear"
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("late");

        // The old day, 20 January, is still ahead of the test's 15 January, so a reason is asked
        // without the late warning.
        QTest::newRow("moved to another day")
            << u"2026-01-20T09:00:00.000"_s << u"IN_PROGRESS"_s << u"move"_s << true << false;
        QTest::newRow("cleared") << u"2026-01-20T09:00:00.000"_s << u"IN_PROGRESS"_s << u"clear"_s
                                 << true << false;
        // The old day, 10 January, lies before today, so the dialog also shows the warning. What
        // counts is the day being left, not the new one, which is 25 January in each row that
        // moves.
        QTest::newRow("the old day has passed")
            << u"2026-01-10T09:00:00.000"_s << u"PAUSED"_s << u"move"_s << true << true;
        // 21:30 UTC on the 14th is the 15th in Minsk: today, not past.
        QTest::newRow("UTC evening is today")
            << u"2026-01-14T21:30:00.000Z"_s << u"PAUSED"_s << u"move"_s << true << false;
        // The old day has passed here as well, but a completed task is saved without asking.
        QTest::newRow("completed task")
            << u"2026-01-10T09:00:00.000"_s << u"COMPLETED"_s << u"move"_s << false << false;
    }

    // For rows that ask, the save is tried twice: the first dialog is cancelled to show that
    // nothing is lost or sent, the second is confirmed to check the recorded move.
    void reasonForMovedDate()
    {
        QFETCH(QString, planned);
        QFETCH(QString, status);
        QFETCH(QString, action);
        QFETCH(bool, asks);
        QFETCH(bool, late);
        Json task = taskJson();
        task["plannedDate"] = planned.toStdString();
        task["status"] = status.toStdString();
        serveTask(task);
        start();
        TaskFormScreen *screen = open(u"/tasks/t1/edit"_s);
        if (action == u"clear"_s)
            click(requireChild<QToolButton>(screen, u"task-date-clear"_s));
        else
            pickDay(QDate(2026, 1, 25));
        // Clearing the date sends an explicit null, and the same value serves as `to` in the
        // recorded move.
        const Json date = action == u"clear"_s ? Json(nullptr) : Json("2026-01-25T00:00:00.000");
        click(saveButton());
        if (!asks) {
            QVERIFY(closedWith(u"Задача обновлена"_s));
            // The body holds the date alone: without a reason no move is added to `reschedules`.
            QCOMPARE(lastBody(u"PUT"_s, u"/api/production/tasks/t1"_s),
                (Json { { "plannedDate", date } }));
            return;
        }
        InWindowDialog *reason = dialog(u"reschedule-reason-dialog"_s);
        QVERIFY(reason);
        QCOMPARE(reason->title(), u"Причина переноса"_s);
        // The warning label is not created at all unless the move is late, so its presence is
        // tested rather than its visibility.
        QCOMPARE(reason->findChild<QLabel *>(u"reschedule-reason-warning"_s) != nullptr, late);
        if (late)
            QCOMPARE(requireChild<QLabel>(reason, u"reschedule-reason-warning"_s)->text(),
                u"Срок этапа уже прошёл — перенос попадёт в «Нарушения сроков»."_s);
        auto *field = requireChild<QPlainTextEdit>(reason, u"reschedule-reason"_s);
        QCOMPARE(field->placeholderText(), u"Например: клиент попросил перенести, нет камня"_s);
        QVERIFY(field->hasFocus());
        auto *confirm = requireChild<QPushButton>(reason, u"reschedule-reason-confirm"_s);
        QVERIFY(!confirm->isEnabled());
        // Spaces don't count towards the length: ` ок ` leaves two characters, which is too short
        // to confirm, while the five of `дождь` further down are enough.
        typeText(field, u" ок "_s);
        QVERIFY(!confirm->isEnabled());

        // Cancelled: nothing is sent, the form keeps its values.
        click(requireChild<QPushButton>(reason, u"reschedule-reason-cancel"_s));
        QVERIFY(!dialog(u"reschedule-reason-dialog"_s));
        // The same form object is still there, so the input was kept and not loaded anew.
        QCOMPARE(form(), screen);
        QVERIFY(screen->isDirty() && !screen->isSaving());
        QCOMPARE(count(u"PUT"_s, u"/api/production/tasks/t1"_s), 0);

        // Saving again opens a new dialog, so the dialog, its field and its button are looked up
        // again; the earlier pointers belong to the cancelled one.
        click(saveButton());
        reason = dialog(u"reschedule-reason-dialog"_s);
        QVERIFY(reason);
        field = requireChild<QPlainTextEdit>(reason, u"reschedule-reason"_s);
        typeText(field, u"  дождь  "_s);
        confirm = requireChild<QPushButton>(reason, u"reschedule-reason-confirm"_s);
        QVERIFY(confirm->isEnabled());
        click(confirm);
        QVERIFY(closedWith(u"Задача обновлена"_s));
        const Json body = lastBody(u"PUT"_s, u"/api/production/tasks/t1"_s);
        QCOMPARE(body["plannedDate"], date);
        const Json moves = body["reschedules"];
        // The list is sent whole, with the earlier move first and unchanged and the new one after
        // it. Sending the new move alone would drop the history.
        QCOMPARE(moves.size(), size_t(2));
        QCOMPARE(moves[0], taskJson()["reschedules"][0]);
        // `from` is worked out by the same parsing and formatting as the stored date, so the row
        // with a UTC time fits too. `at` is the fake clock's noon, and the reason arrives trimmed.
        QCOMPARE(moves[1],
            (Json { { "from", DateTime::parse(planned).toIso8601().toStdString() }, { "to", date },
                { "at", "2026-01-15T12:00:00.000" }, { "byName", "Анна Петрова" },
                { "reason", "дождь" } }));
    }

    // A load that fails blocks saving until a retry loads the task.
    void failedLoadBlocksSave_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("429") << 429 << u"сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("500") << 500 << u"сервис временно недоступен, попробуйте позже"_s;
        // 501 doesn't share the "temporarily unavailable" text of 500 and 429, so the choice can't
        // be reduced to testing for 5xx.
        QTest::newRow("501") << 501 << u"не удалось загрузить задачу, повторите"_s;
        QTest::newRow("403") << 403 << u"нет доступа"_s;
    }

    // Opens the form twice: once to see the blocked state and leave it, once to recover through
    // the retry button.
    void failedLoadBlocksSave()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        serveTask(taskJson(), status);
        start();
        TaskFormScreen *screen = open(u"/tasks/t1/edit"_s);
        // `open()` returns here although the load failed, because the form is ready without being
        // loaded. Saving stays blocked, since the empty fields would otherwise overwrite the
        // stored task.
        QVERIFY(!screen->isLoaded() && screen->isSaveBlocked());
        QCOMPARE(latestSnackText(host()), u"Ошибка загрузки: "_s + reason);
        auto *blocked = requireChild<QLabel>(screen, u"task-blocked"_s);
        QVERIFY(blocked->isVisible());
        QCOMPARE(blocked->text(),
            u"Данные задачи не загружены — обновите экран, иначе сохранение затрёт задачу."_s);
        QVERIFY(!saveButton()->isEnabled());
        QVERIFY(line(u"task-stage"_s)->text().isEmpty());
        QVERIFY(!screen->isDirty());
        // Leaving an empty form asks nothing.
        click(requireChild<QToolButton>(screen, u"task-form-back"_s));
        QVERIFY(!form());
        QCOMPARE(m_app.router->location(), u"/tasks"_s);

        // The failing status is still set while the form opens, so this form starts blocked too.
        // The good task is put in place afterwards, for the retry to find.
        screen = open(u"/tasks/t1/edit"_s);
        serveTask(taskJson());
        // Counted after the failed load, so that exactly one more GET belongs to the retry.
        const int reads = count(u"GET"_s, u"/api/production/tasks/t1"_s);
        click(requireChild<QPushButton>(screen, u"task-retry"_s));
        QVERIFY(waitUntil([screen] { return screen->isLoaded(); }));
        settle();
        QCOMPARE(count(u"GET"_s, u"/api/production/tasks/t1"_s), reads + 1);
        QVERIFY(!requireChild<QLabel>(screen, u"task-blocked"_s)->isVisible());
        QVERIFY(!requireChild<QPushButton>(screen, u"task-retry"_s)->isVisible());
        QVERIFY(saveButton()->isEnabled());
        // The retry also fills the fields; lifting the block alone would allow an empty form to be
        // saved.
        QCOMPARE(line(u"task-stage"_s)->text(), u"Гравировка"_s);
    }

    // A save that fails keeps the form with its input and says why.
    void saveFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("snack");
        QTest::newRow("429") << 429 << u"Ошибка: сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("503") << 503 << u"Ошибка: сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("501") << 501 << u"Ошибка: не удалось сохранить, попробуйте позже"_s;
        QTest::newRow("403") << 403 << u"Ошибка: нет доступа"_s;
        // A conflict gets the general text, the same as 501, and no special handling.
        QTest::newRow("409") << 409 << u"Ошибка: не удалось сохранить, попробуйте позже"_s;
    }

    void saveFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, snack);
        // Takes the place of the successful PUT reply that `init()` registered for this path.
        m_app.backend->on(u"PUT"_s, u"/api/production/tasks/t1"_s,
            FakeReply::json(Json { { "message", "x" } }, status));
        start();
        TaskFormScreen *screen = open(u"/tasks/t1/edit"_s);
        retypeText(line(u"task-stage"_s), u"Сборка"_s);
        click(saveButton());
        // Two waits, because the backend records the request before the form has handled its
        // reply; the message appears after the second.
        QVERIFY(waitUntil([this] { return count(u"PUT"_s, u"/api/production/tasks/t1"_s) == 1; }));
        QVERIFY(waitUntil([screen] { return !screen->isSaving(); }));
        settle();
        QCOMPARE(latestSnackText(host()), snack);
        // A failed save must leave this very form open, still dirty and with saving enabled, so
        // the user can try again without typing anew.
        QCOMPARE(form(), screen);
        QCOMPARE(line(u"task-stage"_s)->text(), u"Сборка"_s);
        QVERIFY(screen->isDirty() && saveButton()->isEnabled());
    }

    // A write that takes longer than 15 seconds is reported; the form stays and may save again.
    void saveTimesOut()
    {
        // Shared between the test and the reply that waits on it. The backend holds the answer
        // back until the gate opens, so the fake clock alone decides when the save gives up.
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(
            u"PUT"_s, u"/api/production/tasks/t1"_s, FakeReply::json(taskJson()).heldBy(gate));
        start();
        TaskFormScreen *screen = open(u"/tasks/t1/edit"_s);
        retypeText(line(u"task-stage"_s), u"Сборка"_s);
        click(saveButton());
        // Time is moved after the request has reached the gate, so the timeout hits a write that
        // is truly under way.
        QVERIFY(waitUntil([gate] { return gate->waiting() == 1; }));
        QVERIFY(screen->isSaving());
        QVERIFY(!saveButton()->isEnabled());
        // Checks the limit from both sides: one millisecond short of it the form is still saving,
        // and the next millisecond ends the wait.
        m_app.clock->advance(TaskFormScreen::writeLimit - 1ms);
        settle();
        QVERIFY(screen->isSaving());
        m_app.clock->advance(1ms);
        settle();
        QVERIFY(!screen->isSaving());
        QCOMPARE(
            latestSnackText(host()), u"Нет связи с сервером — задача не сохранена, повторите"_s);
        QCOMPARE(form(), screen);
        QVERIFY(saveButton()->isEnabled());
        // Releases the held reply, so that no request is left waiting when `cleanup()` stops the
        // app.
        gate->open();
        QVERIFY(waitUntil([this] { return count(u"PUT"_s, u"/api/production/tasks/t1"_s) == 1; }));
    }

    // Back on a changed form asks; "Остаться" keeps it, "Выйти без сохранения" leaves.
    void leaveDialog()
    {
        start();
        TaskFormScreen *screen = open(u"/tasks/t1/edit"_s);
        click(requireChild<QToolButton>(screen, u"task-form-back"_s));
        QVERIFY(!form()); // unchanged: leaves at once

        screen = open(u"/tasks/t1/edit"_s);
        // `typeText` adds to what is there, so `Бригада № 1` becomes `Бригада № 1 2`;
        // `retypeText`, used in other tests, replaces the text.
        typeText(line(u"task-assignee"_s), u" 2"_s);
        QVERIFY(screen->isDirty());
        click(requireChild<QToolButton>(screen, u"task-form-back"_s));
        InWindowDialog *leave = dialog(u"task-form-leave-dialog"_s);
        QVERIFY(leave);
        QCOMPARE(leave->title(), u"Отменить изменения?"_s);
        QCOMPARE(leave->text(), u"Изменения в задаче не сохранены и будут потеряны. Продолжить?"_s);
        QCOMPARE(
            requireChild<QPushButton>(leave, u"task-form-leave-stay"_s)->text(), u"Остаться"_s);
        QCOMPARE(requireChild<QPushButton>(leave, u"task-form-leave-confirm"_s)->text(),
            u"Выйти без сохранения"_s);
        click(requireChild<QPushButton>(leave, u"task-form-leave-stay"_s));
        QCOMPARE(form(), screen);
        QCOMPARE(line(u"task-assignee"_s)->text(), u"Бригада № 1 2"_s);

        // Staying doesn't switch the question off: the form is still dirty, so going back asks
        // once more.
        click(requireChild<QToolButton>(screen, u"task-form-back"_s));
        click(requireChild<QPushButton>(
            dialog(u"task-form-leave-dialog"_s), u"task-form-leave-confirm"_s));
        QVERIFY(waitUntil([this] { return !form(); }));
        // Leaving without saving must not send the changes on the way out.
        QCOMPARE(count(u"PUT"_s, u"/api/production/tasks/t1"_s), 0);
    }

    // The date picker offers one year back to the day before two years ahead and opens on the
    // stored day, moved into that range.
    void datePickerRange_data()
    {
        // The column is a JSON value so that a row can stand for a task without a planned date by
        // holding null.
        QTest::addColumn<Json>("planned");
        QTest::addColumn<QDate>("opensOn");
        QTest::newRow("no date: today") << Json() << QDate(2026, 1, 15);
        QTest::newRow("the stored day") << Json("2026-03-05T10:00:00.000") << QDate(2026, 3, 5);
        // 22:30Z on 4 March is 01:30 on 5 March in Minsk, and the calendar must open on that local
        // day.
        QTest::newRow("UTC evening: the local day")
            << Json("2026-03-04T22:30:00.000Z") << QDate(2026, 3, 5);
        // With today at 15 January 2026 the range runs from 15 January 2025 to 14 January 2028. A
        // stored day outside it opens on the nearest end.
        QTest::newRow("long ago: the first day")
            << Json("2020-06-01T10:00:00.000") << QDate(2025, 1, 15);
        QTest::newRow("far ahead: the last day")
            << Json("2031-06-01T10:00:00.000") << QDate(2028, 1, 14);
    }

    void datePickerRange()
    {
        QFETCH(Json, planned);
        QFETCH(QDate, opensOn);
        Json task = taskJson();
        task["plannedDate"] = planned;
        serveTask(task);
        start();
        TaskFormScreen *screen = open(u"/tasks/t1/edit"_s);
        // The label shows the stored day even when it lies outside the picker's range; just the
        // calendar's opening day is moved. The row without a date skips this, because `localDay()`
        // needs a string.
        if (!planned.is_null())
            QCOMPARE(dateText(),
                u"Плановая дата: "_s + QLocale::c().toString(localDay(planned), u"dd.MM.yyyy"_s));
        click(requireChild<QToolButton>(screen, u"task-date-pick"_s));
        QCalendarWidget *calendar = openDatePickerCalendar(m_app.view.get());
        QVERIFY(calendar);
        QCOMPARE(calendar->selectedDate(), opensOn);
        QCOMPARE(calendar->minimumDate(), QDate(2025, 1, 15));
        QCOMPARE(calendar->maximumDate(), QDate(2028, 1, 14));
        QTest::keyClick(calendar, Qt::Key_Escape);
        QVERIFY(waitUntil([this] { return !openDatePickerCalendar(m_app.view.get()); }));
        settle();
        // Closing with Escape changes nothing, even in the rows where the calendar opened on a day
        // other than the stored one.
        QVERIFY(!screen->isDirty());
    }

    // Texts follow the language: English for English, Dutch where the form has Dutch.
    void languages_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("type");
        QTest::newRow("English") << QLocale(QLocale::English) << u"New task"_s << u"Create"_s
                                 << u"Production"_s;
        // The title and the button are Dutch here, while the type keeps its Russian label; the
        // mixed expectation is intended.
        QTest::newRow("Dutch") << QLocale(QLocale::Dutch) << u"Nieuwe taak"_s << u"Aanmaken"_s
                               << u"Производство"_s;
    }

    // Uses the creation form, where the expected texts come from the language alone and not from a
    // loaded task.
    void languages()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, type);
        start(u"ADMIN"_s, locale);
        TaskFormScreen *screen = open(u"/tasks/create"_s);
        QVERIFY(labelTexts(screen).contains(title));
        QCOMPARE(saveButton()->text(), button);
        QCOMPARE(typeBox()->currentText(), type);
    }

    // The mover is the signed-in user by full name, else by e-mail; nobody without a session.
    // The scheduling clock reads the application's clock.
    void actorNameAndClock_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<std::optional<QString>>("name");
        // The name is stored with spaces around it and expected without them, as it goes into the
        // record of a move.
        QTest::newRow("full name")
            << true << u"  Анна Петрова "_s << std::optional<QString>(u"Анна Петрова"_s);
        QTest::newRow("blank name: the e-mail")
            << true << u"  "_s << std::optional<QString>(u"anna@example.com"_s);
        // Expects no value at all, which is different from an empty name.
        QTest::newRow("signed out") << false << QString() << std::optional<QString>();
    }

    // Reads the providers from a container of its own, with a fixed session and clock, so neither
    // the app nor a form is started.
    void actorNameAndClock()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, fullName);
        QFETCH(std::optional<QString>, name);
        AuthState state = signedIn ? signedInAs(u"MANAGER"_s) : AuthState::cleared();
        // A cleared session carries no user, so there is no name to set.
        if (state.user)
            state.user->fullName = fullName;
        auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 2, 28, 8, 30));
        ProviderContainer container({
            authProvider.overrideWith([state] { return std::make_shared<FixedAuth>(state); }),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        });
        QCOMPARE(container.read(rescheduleActorNameProvider), name);
        // The provider hands out a function, not a moment. It is read once and called twice: after
        // the clock moves 90 minutes, the same function must give 10:00 instead of 08:30.
        const std::function<DateTime()> now = container.read(schedulerClockProvider);
        QCOMPARE(now(), DateTime::local(2026, 2, 28, 8, 30));
        clock->advance(90min);
        QCOMPARE(now(), DateTime::local(2026, 2, 28, 10, 0));
    }

private:
    // Turns a stored date into the local calendar day: a time with a zone is converted before its
    // hours are dropped, so `2026-03-04T22:30:00.000Z` gives 5 March. The value must be a string;
    // `get<std::string>()` throws on null.
    static QDate localDay(const Json &value)
    {
        const DateTime day
            = DateTime::parse(QString::fromStdString(value.get<std::string>())).toLocal();
        return QDate(day.year(), day.month(), day.day());
    }
};

LAPIDOR_TEST_MAIN(TestTaskScreens)
} // namespace tst_task_screens
#include "tst_task_screens.moc"
