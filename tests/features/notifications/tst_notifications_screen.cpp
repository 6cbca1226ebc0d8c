/*
 * Drives the notifications screen through a provider container against a fake HTTP backend, then
 * checks what is shown and which requests arrived. init() builds the server, a store with a token,
 * a hand-moved clock and the container; a test may replace a canned reply and then calls open() to
 * create the screen. Replies come asynchronously, so tests wait for a visible state or a request
 * count before they assert. A reply held by a gate keeps an action in flight for as long as a test
 * needs it.
 */
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/notifications/data/staff_notifications_providers.h"
#include "features/notifications/presentation/notice_row.h"
#include "features/notifications/presentation/notifications_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_notifications_screen {

namespace {

const QString minePath = u"/api/staff-notifications/mine"_s;
const QString readAllPath = u"/api/staff-notifications/read-all"_s;
const QString deleteAllPath = u"/api/staff-notifications/delete-all"_s;
// The action's text, then why (here: the server failed).
const QString failureText = u"Не удалось выполнить действие: Сервер временно не может выполнить "
                            u"запрос. Повторите попытку позже."_s;

// Builds one item of the server's list. The read state travels in readAt: a fixed time when read,
// JSON null when unread, so the key is present either way.
Json notice(const char *id, const char *title, const char *body, bool read)
{
    Json n { { "id", id }, { "title", title }, { "body", body }, { "kind", "lead" } };
    n["readAt"] = read ? Json("2026-01-10T08:00:00Z") : Json(nullptr);
    return n;
}

// One unread notice and one read one, with a matching unread count of 1, so both toolbar actions
// become enabled once this list has loaded. The tags in the first title matter to the plain-text
// check.
Json twoNotices()
{
    return Json { { "unread", 1 },
        { "items",
            Json::array({ notice("n1", "<b>Заказ готов</b>", "Заказ №12 можно забирать", false),
                notice("n2", "Старое", "Прочитано", true) }) } };
}

// Matches the exact text and returns the first hit, or null when there is none. Callers that click
// the result at once depend on the button being there.
QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class TestNotificationsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Shared with the container, so advancing it here moves time for the code under test.
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<NotificationsScreen> m_screen;

    // The first load begins with the screen, so the reply it should get has to be registered
    // before this call.
    NotificationsScreen &open()
    {
        m_screen = std::make_unique<NotificationsScreen>(*m_container);
        m_screen->resize(480, 640);
        m_screen->show();
        return *m_screen;
    }

    int count(const QString &method, const QString &path) const
    {
        return m_server->requests(method, path).size();
    }

    QToolButton *readAll() const
    {
        return requireChild<QToolButton>(m_screen.get(), u"notifications-read-all"_s);
    }
    QToolButton *deleteAll() const
    {
        return requireChild<QToolButton>(m_screen.get(), u"notifications-delete-all"_s);
    }
    QWidget *progress() const
    {
        return requireChild<QProgressBar>(m_screen.get(), u"notifications-progress"_s);
    }
    // Null when there is no row for that id, so it serves both to wait for a row and to check that
    // one has gone.
    NoticeRow *row(const QString &id) const
    {
        return m_screen->findChild<NoticeRow *>(u"notice-"_s + id);
    }
    // The notice on screen, if any.
    SnackBar *snackBar() const
    {
        SnackBar *bar = SnackBar::current(m_screen.get());
        // A bar that exists but is hidden counts as no bar.
        return bar && bar->isVisible() ? bar : nullptr;
    }
    // A missing widget and a hidden one both give false. In Qt a child is visible only while its
    // parents are, so this depends on open() having shown the screen.
    bool shown(const QString &name) const
    {
        auto *widget = m_screen->findChild<QWidget *>(name);
        return widget && widget->isVisible();
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so a reply changed by one
    // test does not reach the next.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->on(u"GET"_s, minePath, FakeReply::json(twoNotices()));
        // Answers any POST under this prefix with an empty success. A test that needs another
        // answer registers the exact path afterwards and relies on that one being used.
        m_server->on(u"POST"_s, QRegularExpression(u"/api/staff-notifications/.*"_s),
            FakeReply::json(Json::object()));
        auto store = std::make_shared<FakeSecureStore>();
        // The list cannot load without a stored token: the REST client would end in an error
        // instead.
        store->set(storagekeys::backendAccessToken, u"A1"_s);
        m_clock = std::make_shared<FakeClock>();
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(m_clock),
        });
    }

    // Reverse order of creation: the screen was built on a reference to the container, and the
    // container's requests go to the server, so each goes before what it uses.
    void cleanup()
    {
        m_screen.reset();
        m_container.reset();
        m_server.reset();
    }

    void listsNoticesAndMarksAnUnreadOneRead()
    {
        // Holds the reply to the read request, so the busy state can be examined without racing
        // the server.
        auto gate = std::make_shared<FakeGate>();
        m_server->on(u"POST"_s, u"/api/staff-notifications/n1/read"_s,
            FakeReply::json(Json::object()).heldBy(gate));
        open();
        // Checked straight after open(), before any wait lets the list reply be processed.
        QVERIFY(shown(u"notifications-loading"_s));
        QVERIFY(!readAll()->isEnabled());
        QVERIFY(!deleteAll()->isEnabled());

        QVERIFY(waitUntil([&] { return row(u"n1"_s) && row(u"n1"_s)->isVisible(); }));
        QVERIFY(!shown(u"notifications-loading"_s));
        QVERIFY(labelTexts(m_screen.get()).contains(u"Уведомления"_s));
        QCOMPARE(readAll()->toolTip(), u"Прочитать все"_s);
        QCOMPARE(deleteAll()->toolTip(), u"Удалить всё"_s);
        QVERIFY(readAll()->isEnabled());
        QVERIFY(deleteAll()->isEnabled());
        QVERIFY(!progress()->isVisible());
        // Server order; texts shown as plain text.
        const QList<NoticeRow *> rows = m_screen->findChildren<NoticeRow *>();
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0]->y() < rows[1]->y());
        auto *title = requireChild<QLabel>(row(u"n1"_s), u"notice-title"_s);
        QCOMPARE(title->text(), u"<b>Заказ готов</b>"_s);
        // text() returns the raw string whatever the format, so the format needs its own check:
        // with Qt's default automatic detection these tags would be rendered as bold.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(requireChild<QLabel>(row(u"n1"_s), u"notice-body"_s)->text(),
            u"Заказ №12 можно забирать"_s);

        // A read row does nothing.
        row(u"n2"_s)->click();
        // There is no event to wait for when nothing should happen, so a short pause gives a wrong
        // request time to start.
        QTest::qWait(100);
        QVERIFY(!m_screen->isBusy());

        // Two quick taps on an unread row: the second finds the screen busy.
        row(u"n1"_s)->click();
        row(u"n1"_s)->click();
        QVERIFY(m_screen->isBusy());
        QVERIFY(progress()->isVisible());
        QVERIFY(!readAll()->isEnabled());
        QVERIFY(!deleteAll()->isEnabled());
        // The request has to be waiting at the server before the gate is opened to release it.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        gate->open();
        QVERIFY(waitUntil([&] { return !m_screen->isBusy(); }));
        QVERIFY(!progress()->isVisible());
        QCOMPARE(count(u"POST"_s, u"/api/staff-notifications/n1/read"_s), 1);
        // Counts POSTs on every path, not just this one: a total of 1 shows that neither the tap
        // on the read row nor the second quick tap sent anything.
        const auto requests = m_server->requests();
        QCOMPARE(std::count_if(requests.begin(), requests.end(),
                     [](const RecordedRequest &r) { return r.method == u"POST"_s; }),
            1);
        // A successful action reads the list again: one GET for the first load and one after the
        // action make 2.
        QVERIFY(waitUntil([&] { return count(u"GET"_s, minePath) == 2; }));
    }

    void marksAllReadAndDeletesAllAfterConfirmation()
    {
        open();
        // Both actions are disabled until the list is there, and click() on a disabled button does
        // nothing.
        QVERIFY(waitUntil([&] { return readAll()->isEnabled(); }));
        readAll()->click();
        QVERIFY(waitUntil([&] { return count(u"GET"_s, minePath) == 2; }));
        QCOMPARE(count(u"POST"_s, readAllPath), 1);
        // The actions are disabled while one is running, so the next click has to wait for this.
        QVERIFY(waitUntil([&] { return deleteAll()->isEnabled(); }));

        // Cancelled, then dismissed: nothing is sent.
        deleteAll()->click();
        // QPointer turns null when the dialog is destroyed, so the waits below prove that it was
        // deleted and not just hidden.
        QPointer<InWindowDialog> dialog = m_screen->confirmation();
        QVERIFY(dialog);
        QVERIFY(labelTexts(dialog).contains(u"Удалить все уведомления?"_s));
        QVERIFY(labelTexts(dialog).contains(
            u"Будут удалены только ваши уведомления. Отменить удаление нельзя."_s));
        QVERIFY(buttonWithText(dialog, u"Удалить всё"_s));
        buttonWithText(dialog, u"Отмена"_s)->click();
        QVERIFY(waitUntil([&] { return !dialog; }));
        deleteAll()->click();
        dialog = m_screen->confirmation();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !dialog; }));
        // Gives a wrongly sent delete time to arrive before the count is read.
        QTest::qWait(100);
        QCOMPARE(count(u"POST"_s, deleteAllPath), 0);

        // Confirmed: deleted, and the list fetched again.
        m_server->on(u"GET"_s, minePath,
            FakeReply::json(Json { { "unread", 0 }, { "items", Json::array() } }));
        // The empty list is already registered at this point, because the reload follows the
        // delete without another step from the test.
        deleteAll()->click();
        buttonWithText(m_screen->confirmation(), u"Удалить всё"_s)->click();
        QVERIFY(waitUntil([&] { return shown(u"notifications-empty"_s); }));
        QCOMPARE(count(u"POST"_s, deleteAllPath), 1);
        QCOMPARE(requireChild<QLabel>(m_screen.get(), u"notifications-empty"_s)->text(),
            u"Уведомлений нет"_s);
        QVERIFY(!readAll()->isEnabled());
        QVERIFY(!deleteAll()->isEnabled());
        // Passes whether the old row was deleted or only hidden; the test does not settle which.
        QVERIFY(!row(u"n1"_s) || !row(u"n1"_s)->isVisible());
    }

    // A failed action ends the busy state, leaves the rows and both buttons usable and does not
    // read the list again.
    void failedActionShowsASnackBarForFourSeconds()
    {
        // The server's own "boom" is not what the user sees: for a 500 the expected text is the
        // general one in failureText.
        m_server->on(u"POST"_s, readAllPath, FakeReply::json(Json { { "message", "boom" } }, 500));
        open();
        QVERIFY(waitUntil([&] { return readAll()->isEnabled(); }));
        readAll()->click();
        QVERIFY(waitUntil([&] { return snackBar() != nullptr; }));
        QCOMPARE(snackBar()->text(), failureText);
        QVERIFY(!m_screen->isBusy());
        QVERIFY(readAll()->isEnabled());
        QVERIFY(deleteAll()->isEnabled());
        QVERIFY(row(u"n1"_s)->isVisible());
        QCOMPARE(count(u"GET"_s, minePath), 1); // not fetched again

        // The limit is tested from both sides: at 3999 ms the bar is still there, at 3999 + 1 =
        // 4000 ms it is gone. The last check has no wait, so the bar must go within advance()
        // itself.
        m_clock->advance(3999ms);
        QVERIFY(snackBar());
        m_clock->advance(1ms);
        QVERIFY(!snackBar());
    }

    void failedLoadOffersARetry()
    {
        // Unlike the 500 in the failed action test, the message of this 404 is shown word for
        // word.
        m_server->on(u"GET"_s, minePath,
            FakeReply::json(Json { { "message", "Уведомления отключены в организации" } }, 404));
        open();
        QVERIFY(waitUntil([&] { return shown(u"notifications-retry"_s); }));
        auto *retry = requireChild<QPushButton>(m_screen.get(), u"notifications-retry"_s);
        QCOMPARE(retry->text(), u"Не загрузилось · Повторить"_s);
        // A refusal says why, in the server's words as every refusal does.
        QCOMPARE(requireChild<StateView>(m_screen.get(), u"notifications-failed"_s)->text(),
            u"Уведомления отключены в организации"_s);
        QVERIFY(!readAll()->isEnabled());

        // The good reply has to be in place before the click, since the click starts the new load.
        m_server->on(u"GET"_s, minePath, FakeReply::json(twoNotices()));
        retry->click();
        QVERIFY(waitUntil([&] { return row(u"n1"_s) && row(u"n1"_s)->isVisible(); }));
        QVERIFY(readAll()->isEnabled());
    }

    void failedReloadKeepsTheNotices_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A reload that fails keeps the notices on screen, the very rows, and their actions, and
    // says why above them; the banner's retry reads again and goes once the list comes.
    void failedReloadKeepsTheNotices()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        open();
        QVERIFY(waitUntil([&] { return row(u"n1"_s) && row(u"n1"_s)->isVisible(); }));
        // Kept to compare addresses later: a new row with the same contents would fail the test.
        NoticeRow *first = row(u"n1"_s);
        // The banner exists from the start and is only hidden, so this pointer can be used for the
        // waits below.
        auto *failed
            = requireChild<ReloadFailureBanner>(m_screen.get(), u"notifications-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        if (offline)
            m_server->stopListening();
        else
            m_server->on(u"GET"_s, minePath, FakeReply::json(Json { { "message", "сбой" } }, 500));
        // Makes the provider fetch again without any action on the screen.
        m_container->invalidate(staffNotificationsProvider);
        QVERIFY(waitUntil([&] { return failed->isVisible(); }));
        QCOMPARE(failed->text(), u"Уведомления не загрузились: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(row(u"n1"_s), first);
        QVERIFY(first->isVisible());
        QVERIFY(!shown(u"notifications-retry"_s));
        QVERIFY(readAll()->isEnabled());

        // The container keeps the base URL it was built with, so the server must listen there
        // again before the retry is clicked.
        if (offline)
            m_server->startListening();
        m_server->on(u"GET"_s, minePath,
            FakeReply::json(Json { { "unread", 0 },
                { "items", Json::array({ notice("n2", "Старое", "Прочитано", true) }) } }));
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        // Waits for n1 to go, not for n2 to come: n2 was in the first list too, so its presence
        // would not prove that the new list had arrived.
        QVERIFY(waitUntil([&] { return !row(u"n1"_s); }));
        QVERIFY(!failed->isVisible());
        QVERIFY(row(u"n2"_s));
    }

    // The count and the list contradict each other in both rows. "Read all" follows the count
    // alone (0 disables it, 2 enables it), while "delete all" follows whether there are notices.
    void takesTheServersCountAsItComes_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("withNotices");
        QTest::addColumn<bool>("readAllEnabled");
        QTest::addColumn<bool>("deleteAllEnabled");
        QTest::newRow("no unread, notices") << 0 << true << false << true;
        QTest::newRow("two unread, no notices") << 2 << false << true << false;
    }

    void takesTheServersCountAsItComes()
    {
        QFETCH(int, unread);
        QFETCH(bool, withNotices);
        QFETCH(bool, readAllEnabled);
        QFETCH(bool, deleteAllEnabled);
        // The notice is unread although the first data row sends a count of 0, so a screen that
        // counted the items itself would enable "read all" and fail.
        Json items = withNotices ? Json::array({ notice("n1", "a", "b", false) }) : Json::array();
        m_server->on(
            u"GET"_s, minePath, FakeReply::json(Json { { "unread", unread }, { "items", items } }));
        open();
        // The end of loading is the one state both data rows share; after it comes either the list
        // or the empty text.
        QVERIFY(waitUntil([&] { return !shown(u"notifications-loading"_s); }));
        QCOMPARE(shown(u"notifications-empty"_s), !withNotices);
        QCOMPARE(readAll()->isEnabled(), readAllEnabled);
        QCOMPARE(deleteAll()->isEnabled(), deleteAllEnabled);
    }

    void anActionEndingAfterTheScreenClosedChangesNothing()
    {
        auto gate = std::make_shared<FakeGate>();
        m_server->on(u"POST"_s, readAllPath, FakeReply::json(Json::object()).heldBy(gate));
        open();
        QVERIFY(waitUntil([&] { return readAll()->isEnabled(); }));
        readAll()->click();
        // The screen may go only once the request has reached the server, or there would be no
        // action in flight to test.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        // Only the screen is destroyed; the container and the server live on, so the reply still
        // has somewhere to arrive.
        m_screen.reset();
        gate->open();
        QVERIFY(waitUntil([&] { return count(u"POST"_s, readAllPath) == 1; }));
        QTest::qWait(100);
        // A count of 1 is the first load alone: the reload that normally follows an action did not
        // happen.
        QCOMPARE(count(u"GET"_s, minePath), 1);
    }
};

LAPIDOR_TEST_MAIN(TestNotificationsScreen)
} // namespace tst_notifications_screen
#include "tst_notifications_screen.moc"
