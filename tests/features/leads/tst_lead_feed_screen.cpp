/*
 * Drives the lead feed screen against a fake backend and checks what the user sees and what goes
 * out as PUT requests. A test puts a lead document or a customer's list on the server, starts the
 * app, opens the screen over a host widget and waits until loading is over. Clicks then go through
 * menus and dialogs found under that host, and a write replaces the stored document, so the next
 * read shows its effect. The server state is shared by the request handlers and the tests under a
 * mutex, and each test gets a fresh one.
 */
#include "core/app/feature_entries.h"
#include "core/theme/app_theme.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_feed_screen.h"
#include "support/app_screen_fixture.h"
#include "support/qtest_json.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_lead_feed_screen {

namespace {

// The one lead that can be read and written singly; both stub handlers and puts() use this path,
// so they must stay in step.
const QString leadPath = u"/api/leads/L1"_s;

// The time carries no zone, so it is read as local time; initTestCase() fixes the zone for that
// reason.
Json activity(
    const char *kind, const char *at, const char *body, const char *by, const char *byName)
{
    return Json { { "kind", kind }, { "at", at }, { "body", body }, { "by", by },
        { "byName", byName } };
}

// A stage change with a null "from" is the creation of the lead, and its row reads "Создано: Новое
// обращение" instead of "from → to".
Json creation(const char *at)
{
    return Json { { "kind", "STAGE" }, { "at", at }, { "from", nullptr }, { "to", "INQUIRY" },
        { "by", "u-1" }, { "byName", "Анна Петрова" } };
}

// The history holds the creation entry from the start, so a feed has one row even when activities
// are left out.
Json lead(const char *id, const char *stage, const char *name, Json activities = Json::array())
{
    return Json { { "id", id }, { "contactName", name }, { "stage", stage },
        { "receivedAt", "2026-01-10T09:00:00" },
        { "history", Json::array({ creation("2026-01-10T09:00:00") }) },
        { "activities", std::move(activities) } };
}

// One note of the signed-in user (u-1) and one call of a colleague.
Json twoActivities()
{
    return Json::array(
        { activity("NOTE", "2026-01-12T11:00:00", "моя заметка", "u-1", "Анна Петрова"),
            activity("CALL_OK", "2026-01-12T11:30:00", "чужой звонок", "u-2", "Пётр Иванов") });
}

// What the server holds: the lead document, read back after every write.
struct ServerLead
{
    // Taken by the GET and PUT handlers and by the tests when they change the fields below, so a
    // request never meets a half-changed state.
    std::mutex mutex;
    // Null stands for a lead the server does not have: GET then answers "nodata" instead of
    // "data".
    Json document;
    // Any other value makes GET answer with that status, and the document is not looked at.
    int getStatus = 200;
    // Any other value makes PUT refuse and leaves the document as it was.
    int putStatus = 200;
};

} // namespace

// Fixture and tests in one. init() and cleanup() run around each test and each data row, so no
// server state or widget carries over from one row to the next.
class TestLeadFeedScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Shared with the handlers, which hold their own copy of the pointer; replacing it in init()
    // cannot pull the state from under them.
    std::shared_ptr<ServerLead> m_lead;
    // Parent for the opened page and its dialogs. Menus, dialogs and notices are searched from
    // here, not from the screen, because they may lie beside it.
    std::unique_ptr<QWidget> m_host;

    // Has to run before openFeed(), which puts the page over the host made here. The default role
    // is the one that may correct and remove everybody's entries.
    void start(const QString &role = u"ADMIN"_s)
    {
        AppScreenFixture::Options options;
        options.role = role;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 800);
        // QWidget::isVisible() is true only when all the parents are shown too, so without this
        // every visibility check below would see false.
        m_host->show();
    }

    // May be called before the start or in the middle of a test; an open screen notices the change
    // only when it reads again.
    void serveLead(Json document)
    {
        std::lock_guard lock(m_lead->mutex);
        m_lead->document = std::move(document);
    }

    // A fixed reply: it is not touched by PUT and does not depend on the query, so a test that
    // cares which customer was asked for must look at the recorded request.
    void serveCustomerLeads(Json items)
    {
        m_app.backend->on(u"GET"_s, u"/api/leads"_s, FakeReply::json(Json { { "items", items } }));
    }

    // Returns the screen once its first read has ended, well or badly, or nullptr when it is still
    // loading at the timeout; callers check for that before using it.
    LeadFeedScreen *openFeed(FeedScope scope, const QString &title = u"Лента: Анна"_s)
    {
        auto *screen = new LeadFeedScreen(*m_app.container, std::move(scope), title);
        // The screen only reports that the user wants to go back; whoever opened it has to close
        // it.
        QObject::connect(screen, &LeadFeedScreen::backRequested, screen, &QWidget::close);
        openPageOver(m_host.get(), screen);
        // A loaded feed is recognised by its visible list, an empty or failed one by the state
        // view having left Loading. Waiting for the list alone would time out on the latter two.
        const bool shown = waitUntil([screen] {
            auto *list = screen->findChild<QWidget *>(u"lead-feed-list"_s);
            return (list && list->isVisible())
                || screen->stateView()->state() != StateView::State::Loading;
        });
        return shown ? screen : nullptr;
    }

    // Tests compare the size of this list with the writes they expect, which catches a surplus
    // write as well as a missing one.
    QList<RecordedRequest> puts() const { return m_app.requests(u"PUT"_s, leadPath); }

    // The document of the last PUT.
    Json lastPut() const
    {
        // Null when nothing has been sent. The request wraps the lead in "data", the same key the
        // PUT handler unwraps.
        const QList<RecordedRequest> sent = puts();
        return sent.isEmpty() ? Json() : sent.last().json()["data"];
    }

    // The title must match in full, and a correction changes it: "Заметка" becomes "Заметка ·
    // исправлено". So nullptr under the old title is itself a result that tests wait for. A reload
    // may bring other rows, so look them up again after one.
    static LeadFeedRow *rowTitled(LeadFeedScreen *screen, const QString &title)
    {
        for (LeadFeedRow *row : screen->rows())
            if (row->title() == title)
                return row;
        return nullptr;
    }

    // The entries of a row's menu; empty when it has none.
    QStringList menuOf(LeadFeedRow *row)
    {
        // No button gives an empty list, while a button that opens nothing gives "(no menu)";
        // otherwise a broken menu would pass for a row that has none.
        if (!row || !row->menuButton())
            return {};
        QTest::mouseClick(row->menuButton(), Qt::LeftButton);
        auto *menu = m_host->findChild<PopupMenu *>(u"lead-feed-activity"_s);
        if (!menu)
            return { u"(no menu)"_s };
        // The texts are taken before the menu is closed, and the events of the closing are run
        // before the next menu is opened under the same name.
        const QStringList texts = menu->texts();
        menu->close();
        QCoreApplication::processEvents();
        return texts;
    }

    // The entry is the tail of the item's object name, such as "edit" or "remove", not its visible
    // text. The row must exist and have a menu button.
    void choose(LeadFeedRow *row, const QString &entry)
    {
        QTest::mouseClick(row->menuButton(), Qt::LeftButton);
        QTest::mouseClick(
            requireChild<QWidget>(m_host.get(), u"lead-feed-activity-"_s + entry), Qt::LeftButton);
    }

    InWindowDialog *dialogNamed(const QString &name) const
    {
        return openDialogNamed(m_host.get(), name);
    }

    // For dialogs told apart by their title, such as the removal question. It waits for one to
    // appear and gives nullptr at the timeout; the visibility check passes over one that was
    // closed earlier but still exists, which matters as the same question is asked twice in one
    // test.
    InWindowDialog *dialogTitled(const QString &title)
    {
        InWindowDialog *found = nullptr;
        waitUntil([&] {
            for (InWindowDialog *dialog : m_host->findChildren<InWindowDialog *>())
                if (dialog->title() == title && dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }

    // Takes the first button with exactly this text. A missing one ends in failTest(), so callers
    // use the result without a null check.
    static QPushButton *button(QWidget *root, const QString &text)
    {
        for (QPushButton *b : root->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        failTest(u"no button "_s + text);
    }

    // Corrects the note to text through its menu and dialog.
    void correctNote(LeadFeedScreen *screen, const QString &text)
    {
        // Finds only a note that has not been corrected yet, since the title changes afterwards.
        // The method returns right after the click on save; the caller waits for the notice or for
        // the failure text.
        choose(rowTitled(screen, u"Заметка"_s), u"edit"_s);
        InWindowDialog *dialog = dialogNamed(u"activity-edit-dialog"_s);
        QVERIFY(dialog);
        requireChild<QPlainTextEdit>(dialog, u"activity-edit-body"_s)->setPlainText(text);
        QTest::mouseClick(
            requireChild<QPushButton>(dialog, u"activity-edit-save"_s), Qt::LeftButton);
    }

    // The text of the notice shown anywhere over the host; empty when none is.
    QString snackText() const { return snackTextUnder(m_host.get()); }

    bool snackShows(const QString &text) const
    {
        // The full name is needed: this method hides the free function of the same name.
        return lapidor::test::snackShows(m_host.get(), text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Dates are written without a zone and compared as formatted text, so the result must not
        // depend on the machine's zone. tzset() makes the C library take up the new value.
        qputenv("TZ", "Europe/Minsk");
        tzset();
        AppTheme::apply(AppTheme::light());
    }

    void init()
    {
        m_app.init(DateTime::local(2026, 1, 15, 12, 0, 0));
        m_lead = std::make_shared<ServerLead>();
        // The handlers capture this copy of the pointer and not the test object, so each one keeps
        // to the state of the test it was registered in.
        const auto state = m_lead;
        // The status is checked first, then a missing document, so a set failure wins even when
        // there is no lead.
        m_app.backend->on(u"GET"_s, leadPath, [state](const RecordedRequest &) {
            std::lock_guard lock(state->mutex);
            if (state->getStatus != 200)
                return FakeReply::json(Json { { "message", "x" } }, state->getStatus);
            if (state->document.is_null())
                return FakeReply::json(Json { { "nodata", true } });
            return FakeReply::json(Json { { "data", state->document } });
        });
        // Stores the sent lead whole, which is what lets a test see its own write after the feed
        // is read again. A refused write returns before the assignment.
        m_app.backend->on(u"PUT"_s, leadPath, [state](const RecordedRequest &request) {
            std::lock_guard lock(state->mutex);
            if (state->putStatus != 200)
                return FakeReply::json(Json::object(), state->putStatus);
            state->document = request.json()["data"];
            return FakeReply::json(Json { { "ok", true } });
        });
        // No conversations by default; historyOrder() adds a messages route of its own, one that
        // fails.
        m_app.backend->on(u"GET"_s, u"/api/messaging/conversations"_s,
            FakeReply::json(Json { { "items", Json::array() } }));
    }

    void cleanup()
    {
        // The screens refer to the fixture's container, so they go before the fixture is stopped.
        m_host.reset();
        m_app.stop();
    }

    // A lead takes entries only while it is open; a customer's feed takes none, whatever the
    // stages. Rows with an "empty" text expect the empty page, the others a list.
    void writability_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<Json>("leads"); // the lead (null: none), or the customer's list
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("empty");
        const QString won
            = u"Обращение передано в заказ — лента только для чтения, новое пишите в заказе."_s;
        const QString lost = u"Обращение закрыто как проигранное — лента только для чтения."_s;
        QTest::newRow("open lead") << false << lead("L1", "CONTACTED", "Анна", twoActivities())
                                   << true << QString() << QString();
        QTest::newRow("won lead") << false << lead("L1", "WON", "Анна", twoActivities()) << false
                                  << won << QString();
        QTest::newRow("lost lead")
            << false << lead("L1", "LOST", "Анна", twoActivities()) << false << lost << QString();
        QTest::newRow("no such lead")
            << false << Json() << false << QString() << u"Обращение не найдено."_s;
        // Both leads are open, yet nothing can be written and no lock is shown: the feed is
        // read-only because of its scope, not because of a stage.
        QTest::newRow("customer with open leads")
            << true
            << Json::array({ lead("L1", "INQUIRY", "Анна", twoActivities()),
                   lead("L2", "QUALIFIED", "Анна К.", twoActivities()) })
            << false << QString() << QString();
        QTest::newRow("customer without leads") << true << Json::array() << false << QString()
                                                << u"У клиента нет обращений в воронке."_s;
    }

    void writability()
    {
        QFETCH(bool, customer);
        QFETCH(Json, leads);
        QFETCH(bool, writable);
        QFETCH(QString, lock);
        QFETCH(QString, empty);
        if (customer)
            serveCustomerLeads(leads);
        else
            serveLead(leads);
        start();
        // The second field of the scope decides how the id is read: true for a customer, false for
        // a single lead.
        LeadFeedScreen *screen = openFeed(FeedScope { customer ? u"c1"_s : u"L1"_s, customer });
        QVERIFY(screen);
        QCOMPARE(screen->isWritable(), writable);
        QCOMPARE(screen->addButton()->isVisible(), writable);
        // An empty page has no lock and no rows to look at, so the checks end here.
        if (!empty.isEmpty()) {
            QCOMPARE(screen->stateView()->state(), StateView::State::Empty);
            QCOMPARE(screen->stateView()->title(), empty);
            return;
        }
        auto *lockRow = screen->findChild<QWidget *>(u"lead-feed-lock"_s);
        // The lock row must exist exactly when a reason is expected, which also proves that it is
        // absent from open leads and customer feeds.
        QCOMPARE(bool(lockRow), !lock.isEmpty());
        if (lockRow) {
            const QStringList texts = labelTexts(lockRow);
            QCOMPARE(texts, (QStringList { u"Обращение закрыто"_s, lock }));
        }
        const QList<LeadFeedRow *> rows = screen->rows();
        QVERIFY(!rows.isEmpty());
        // A closed lead and a customer's leads take no corrections; the head corrects the rest.
        int withMenu = 0;
        for (LeadFeedRow *row : rows) {
            withMenu += row->menuButton() ? 1 : 0;
            // Two or more leads: every row names its lead; one lead: none does.
            const bool named = row->subtitle().contains(u" · Анна\n"_s)
                || row->subtitle().endsWith(u" · Анна"_s) || row->subtitle().contains(u"Анна К."_s);
            // The author "Анна Петрова" also contains the contact's name, hence the strict
            // patterns: "10.01.2026 09:00 · Анна Петрова" does not count as naming the lead, while
            // " · Анна" at the end of the text or of a line does.
            QCOMPARE(named, customer);
        }
        // An open lead shows three rows here, the creation and two activities, and only the
        // activities can be changed: two menus.
        QCOMPARE(withMenu, writable ? 2 : 0);
    }

    // The head may correct and remove any activity. A manager may only correct their own, and an
    // empty list means that the row has no menu button at all.
    void menusByRoleAndAuthor_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("ownNote");
        QTest::addColumn<QStringList>("othersCall");
        const QStringList both { u"Исправить"_s, u"Убрать"_s };
        QTest::newRow("head") << u"ADMIN"_s << both << both;
        QTest::newRow("manager") << u"MANAGER"_s << QStringList { u"Исправить"_s } << QStringList();
    }

    void menusByRoleAndAuthor()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, ownNote);
        QFETCH(QStringList, othersCall);
        serveLead(lead("L1", "INQUIRY", "Анна", twoActivities()));
        start(role);
        LeadFeedScreen *screen = openFeed(FeedScope { u"L1"_s, false });
        QVERIFY(screen);
        QCOMPARE(menuOf(rowTitled(screen, u"Заметка"_s)), ownNote);
        QCOMPARE(menuOf(rowTitled(screen, u"Звонок, поговорили"_s)), othersCall);
        // The creation comes from the history and not from the activities, so it has no menu for
        // either role.
        QCOMPARE(menuOf(rowTitled(screen, u"Создано: Новое обращение"_s)), QStringList());
    }

    // Newest first, with the body, the time and author, and the mark of a correction; a feed
    // whose conversation could not be read says so above the rows.
    void historyOrder()
    {
        // Both arrays run from old to new, activities on the 12th and 13th, stages on the 10th and
        // 11th. The expected order 13, 12, 11, 10 therefore needs a merge by time; stored order
        // would not give it.
        Json document = lead("L1", "CONTACTED", "Анна",
            Json::array({ activity("NOTE", "2026-01-12T08:30:00", "Перезвонить в пятницу", "u-2",
                              "Пётр Иванов"),
                activity("CALL_FAIL", "2026-01-13T15:00:00", "", "u-2", "Пётр Иванов") }));
        // Ties the lead to a conversation whose messages answer 500 below; the feed must still
        // show what the lead itself holds.
        document["conversationId"] = "c1";
        document["history"].push_back(
            Json { { "kind", "STAGE" }, { "at", "2026-01-11T10:00:00" }, { "from", "INQUIRY" },
                { "to", "CONTACTED" }, { "by", "u-2" }, { "byName", "Пётр Иванов" } });
        // Corrections lie beside the activities under a key made from the activity's time, here
        // 08:30. The activity keeps "Перезвонить в пятницу", and the row shows the body of the
        // correction made at 09:00.
        document["activityEdits"]
            = Json { { activityEditKey(DateTime::local(2026, 1, 12, 8, 30)).toStdString(),
                Json::array({ Json { { "at", "2026-01-12T09:00:00" },
                    { "body", "Перезвонить в понедельник" }, { "by", "u-1" },
                    { "byName", "Анна Петрова" } } }) } };
        serveLead(document);
        m_app.backend->on(u"GET"_s, u"/api/messaging/conversations/c1/messages"_s,
            FakeReply::json(Json::object(), 500));
        start();
        LeadFeedScreen *screen = openFeed(FeedScope { u"L1"_s, false });
        QVERIFY(screen);
        QVERIFY(screen->findChild<QWidget *>(u"lead-feed-incomplete"_s));
        QCOMPARE(labelTexts(requireChild<QWidget>(screen, u"lead-feed-incomplete"_s)),
            (QStringList { u"Переписка или задачи не прочитались"_s,
                u"Показано то, что есть в обращении."_s }));
        QStringList shown;
        for (LeadFeedRow *row : screen->rows())
            shown << row->iconName() + u" | "_s + row->title() + u" | "_s + row->subtitle();
        // The failed call has no body, so its subtitle starts with the date. The note has three
        // lines: the corrected body, its time and author, then the time and author of the
        // correction, who differs from the first.
        QCOMPARE(shown,
            (QStringList {
                u"phone | Звонок, не дозвонились | 13.01.2026 15:00 · Пётр Иванов"_s,
                u"sticky_note_2 | Заметка · исправлено | Перезвонить в понедельник\n"
                "12.01.2026 08:30 · Пётр Иванов\nИсправлено 12.01.2026 09:00 · Анна Петрова"_s,
                u"swap_horiz | Новое обращение → Связались, консультация | "
                "11.01.2026 10:00 · Пётр Иванов"_s,
                u"swap_horiz | Создано: Новое обращение | 10.01.2026 09:00 · Анна Петрова"_s,
            }));
    }

    // Follows one dialog from a refused blank note through the length limit to a trimmed save,
    // then records a call without text.
    void recordingValidatesAndWrites()
    {
        serveLead(lead("L1", "INQUIRY", "Анна"));
        start(u"MANAGER"_s);
        LeadFeedScreen *screen = openFeed(FeedScope { u"L1"_s, false });
        QVERIFY(screen);
        // The creation counts as an event, so the placeholder for an empty feed stays away even
        // without activities.
        QVERIFY(screen->findChild<QWidget *>(u"lead-feed-no-events"_s) == nullptr);

        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        InWindowDialog *dialog = dialogNamed(u"lead-activity-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Записать в ленту"_s);
        // A note is chosen beforehand, so the saves below write NOTE without touching the kind.
        QVERIFY(requireChild<QRadioButton>(dialog, u"lead-activity-kind-NOTE"_s)->isChecked());
        auto *field = requireChild<QPlainTextEdit>(dialog, u"lead-activity-body"_s);
        field->setFocus();
        // Three spaces are not empty as typed; the refusal shows that the text is judged after
        // trimming.
        typeText(field, u"   "_s);
        QTest::mouseClick(
            requireChild<QPushButton>(dialog, u"lead-activity-save"_s), Qt::LeftButton);
        // Gives a dialog that was closing time to do so; finding it afterwards then means that it
        // stayed open.
        QCoreApplication::processEvents();
        QVERIFY(m_host->findChild<InWindowDialog *>(u"lead-activity-dialog"_s));
        QCOMPARE(requireChild<QLabel>(dialog, u"lead-activity-body-error"_s)->text(),
            u"Напишите, что было"_s);
        QVERIFY(puts().isEmpty());

        // The field keeps at most 1000 characters and counts them.
        field->setPlainText(QString(1005, u'я'));
        // Of the 1005 letters set, the last five are dropped, and the counter shows the kept
        // length.
        QCOMPARE(field->toPlainText().size(), 1000);
        QCOMPARE(
            requireChild<QLabel>(dialog, u"lead-activity-body-counter"_s)->text(), u"1000/1000"_s);
        // The two spaces on either side must be missing from the body that is sent.
        field->setPlainText(u"  Клиент просит эскиз  "_s);
        QTest::mouseClick(
            requireChild<QPushButton>(dialog, u"lead-activity-save"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"Заметка: записано"_s));
        const Json sent = lastPut();
        QCOMPARE(sent["activities"].size(), 1u);
        QCOMPARE(sent["activities"][0]["kind"], Json("NOTE"));
        QCOMPARE(sent["activities"][0]["body"], Json("Клиент просит эскиз"));
        // The feed is read again and shows the note.
        QVERIFY(waitUntil([&] { return rowTitled(screen, u"Заметка"_s) != nullptr; }));

        // A call outcome may go without a text.
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        // The first dialog ended with its save, so the old pointer must not be used for the
        // second.
        dialog = dialogNamed(u"lead-activity-dialog"_s);
        QVERIFY(dialog);
        requireChild<QRadioButton>(dialog, u"lead-activity-kind-CALL_FAIL"_s)->click();
        QTest::mouseClick(
            requireChild<QPushButton>(dialog, u"lead-activity-save"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"Звонок, не дозвонились: записано"_s));
        QCOMPARE(puts().size(), 2);
        // The new entry comes after the note, so the second write was built on the lead read back
        // after the first. A missing text is sent as an empty string.
        QCOMPARE(lastPut()["activities"][1]["body"], Json(""));
    }

    // Each step checks the number of PUTs: none for an unchanged text, one for the correction,
    // still one after a cancelled removal, two after a confirmed one.
    void correctingAndRemoving()
    {
        serveLead(lead("L1", "INQUIRY", "Анна", twoActivities()));
        start();
        LeadFeedScreen *screen = openFeed(FeedScope { u"L1"_s, false });
        QVERIFY(screen);

        // Saved unchanged: the store's own words, nothing written.
        choose(rowTitled(screen, u"Заметка"_s), u"edit"_s);
        InWindowDialog *dialog = dialogNamed(u"activity-edit-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Исправить: Заметка"_s);
        QCOMPARE(requireChild<QLabel>(dialog, u"activity-edit-body-helper"_s)->text(),
            u"В ленте будет пометка «исправлено»"_s);
        QCOMPARE(requireChild<QPlainTextEdit>(dialog, u"activity-edit-body"_s)->toPlainText(),
            u"моя заметка"_s);
        QTest::mouseClick(
            requireChild<QPushButton>(dialog, u"activity-edit-save"_s), Qt::LeftButton);
        // An unchanged text is refused inside the dialog, which stays open with the reason.
        QVERIFY(waitUntil([&] { return dialog->failureText() == u"Текст не изменился"_s; }));
        QVERIFY(dialog->isVisible());
        QVERIFY(puts().isEmpty());
        // Closed by hand, so that correctNote() finds the dialog it opens itself and not this one.
        dialog->reject();

        correctNote(screen, u"другая"_s);
        QVERIFY(snackShows(u"Исправлено"_s));
        QCOMPARE(puts().size(), 1);
        // The new title proves the reload: it is built from the lead as the server now returns it.
        QVERIFY(waitUntil([&] { return rowTitled(screen, u"Заметка · исправлено"_s) != nullptr; }));

        // Cancelling the removal sends nothing.
        choose(rowTitled(screen, u"Звонок, поговорили"_s), u"remove"_s);
        dialog = dialogTitled(u"Убрать запись из ленты?"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->text(),
            u"Запись исчезнет из ленты, но останется в обращении — кто и когда убрал, видно в документе."_s);
        QTest::mouseClick(button(dialog, u"Отмена"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(puts().size(), 1);

        choose(rowTitled(screen, u"Звонок, поговорили"_s), u"remove"_s);
        dialog = dialogTitled(u"Убрать запись из ленты?"_s);
        QVERIFY(dialog);
        QTest::mouseClick(button(dialog, u"Убрать"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"Запись убрана"_s));
        QCOMPARE(puts().size(), 2);
        QVERIFY(waitUntil([&] { return rowTitled(screen, u"Звонок, поговорили"_s) == nullptr; }));
        // Removal writes a mark beside the activity; the activity itself stays.
        QCOMPARE(lastPut()["activities"].size(), 2u);
    }

    // Covers a refused write, then a refused read, once with a feed already on screen and once for
    // a screen opened afresh.
    void failures()
    {
        serveLead(lead("L1", "INQUIRY", "Анна", twoActivities()));
        {
            std::lock_guard lock(m_lead->mutex);
            m_lead->putStatus = 500;
        }
        start();
        LeadFeedScreen *screen = openFeed(FeedScope { u"L1"_s, false });
        QVERIFY(screen);
        correctNote(screen, u"другая"_s);
        // The correction stays in its dialog with the reason, ready to be sent again.
        InWindowDialog *dialog = dialogNamed(u"activity-edit-dialog"_s);
        QVERIFY(dialog);
        // Waits up to ten seconds, longer than the five that QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->failureText().startsWith(u"Не записалось: "_s), 10000);
        QCOMPARE(requireChild<QPlainTextEdit>(dialog, u"activity-edit-body"_s)->toPlainText(), u"другая"_s);
        dialog->reject();
        // The refused PUT left the stored lead alone, so the note still has its plain title.
        QVERIFY(rowTitled(screen, u"Заметка"_s));

        // A feed that cannot be read at all.
        {
            std::lock_guard lock(m_lead->mutex);
            m_lead->getStatus = 403;
        }
        // Makes the open feed read again, now against the 403. It has rows to keep, so a banner
        // appears instead of the failure page.
        m_app.container->invalidate(activityFeedProvider);
        QTRY_VERIFY(
            requireChild<ReloadFailureBanner>(screen, u"lead-feed-reload-failed"_s)->isVisible());
        // Opened afresh, nothing to keep: the failure page, and nothing to write into.
        LeadFeedScreen *broken = openFeed(FeedScope { u"L1"_s, false });
        QVERIFY(broken);
        QCOMPARE(broken->stateView()->state(), StateView::State::Error);
        QVERIFY(broken->stateView()->title().startsWith(u"Лента не загрузилась: "_s));
        QVERIFY(!broken->addButton()->isVisible());
    }

    // Both ways of failing must look the same apart from the reason, which follows "Лента не
    // загрузилась: " in the banner.
    void failedReloadKeepsTheFeed_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A reload that fails keeps the feed on screen, the very rows, and says why above them;
    // the banner's retry reads it again and goes once it comes.
    void failedReloadKeepsTheFeed()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        serveLead(lead("L1", "INQUIRY", "Анна", twoActivities()));
        start();
        LeadFeedScreen *screen = openFeed(FeedScope { u"L1"_s, false });
        QVERIFY(screen);
        // Kept as pointers on purpose: the comparison after the failed reload demands the same
        // widgets, not equal ones built anew.
        const QList<LeadFeedRow *> rows = screen->rows();
        QVERIFY(!rows.isEmpty());
        auto *failed = requireChild<ReloadFailureBanner>(screen, u"lead-feed-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        if (offline) {
            // With no server listening there is no status at all, so this takes a different path
            // from the 500 below.
            m_app.backend->stopListening();
        } else {
            std::lock_guard lock(m_lead->mutex);
            m_lead->getStatus = 500;
        }
        m_app.container->invalidate(activityFeedProvider);
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), u"Лента не загрузилась: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(screen->rows(), rows);
        QVERIFY(rows.first()->isVisible());
        // A failed reload does not take away the right to write, as the lead last read was open.
        QVERIFY(screen->isWritable());

        if (offline) {
            m_app.backend->startListening();
        } else {
            std::lock_guard lock(m_lead->mutex);
            m_lead->getStatus = 200;
        }
        // The server is back before the retry and holds a different lead, with one activity
        // instead of two. The rows go from three to two, which is the size - 1 awaited below, so
        // old rows cannot pass for a successful reload.
        serveLead(lead("L1", "INQUIRY", "Анна",
            Json::array(
                { activity("NOTE", "2026-01-12T12:00:00", "новая", "u-1", "Анна Петрова") })));
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->rows().size(), rows.size() - 1);
        QVERIFY(!failed->isVisible());
    }

    // The customer card's "Лента обращений" opens the feed of all the customer's leads.
    void customerCardOpensItsFeed()
    {
        m_app.backend->on(u"GET"_s, u"/api/customers/c1"_s,
            FakeReply::json(Json { { "id", "c1" }, { "fullName", "Иванова Мария" },
                { "createdAt", "2024-01-05T10:00:00Z" },
                { "updatedAt", "2024-01-06T10:00:00Z" } }));
        serveCustomerLeads(Json::array(
            { lead("L1", "INQUIRY", "Анна", twoActivities()), lead("L2", "WON", "Анна К.") }));
        AppScreenFixture::Options options;
        // Starts at the card's own route and not through start(), so there is no host here and
        // widgets are searched under the app's view or the card.
        m_app.start(u"/customers/c1"_s, options);
        CustomerDetailScreen *card = nullptr;
        // The card loads its customer first; its menu can be opened only once the button is
        // visible.
        QVERIFY(waitUntil([&] {
            card = m_app.view->findChild<CustomerDetailScreen *>();
            return card && card->menuButton()->isVisible();
        }));
        PopupMenu *menu = card->openMenu();
        QVERIFY(menu->texts().contains(u"Лента обращений"_s));
        QTest::mouseClick(
            requireChild<QWidget>(m_app.view.get(), u"customer-feed"_s), Qt::LeftButton);
        LeadFeedScreen *feed = nullptr;
        QVERIFY(waitUntil([&] {
            feed = card->findChild<LeadFeedScreen *>();
            return feed && !feed->rows().isEmpty();
        }));
        QCOMPARE(feed->scope(), (FeedScope { u"c1"_s, true }));
        QCOMPARE(feed->title(), u"Лента клиента"_s);
        QVERIFY(!feed->addButton()->isVisible());
        // The stub gives the same list to everyone, so only the recorded query shows that this
        // customer's leads were asked for.
        QCOMPARE(
            m_app.requests(u"GET"_s, u"/api/leads"_s).last().queryValue(u"customerId"_s), u"c1"_s);
        // A QPointer turns null when its object is destroyed, so the wait below demands that going
        // back deletes the page and does not merely hide it.
        const QPointer<LeadFeedScreen> open(feed);
        QTest::mouseClick(requireChild<QToolButton>(feed, u"lead-feed-back"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return open.isNull(); }));
    }
};

LAPIDOR_TEST_MAIN(TestLeadFeedScreen)
} // namespace tst_lead_feed_screen

#include "tst_lead_feed_screen.moc"
