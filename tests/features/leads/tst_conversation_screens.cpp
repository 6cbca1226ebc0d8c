/*
 * Drives the conversation inbox, the chat and the lead's conversation row as real widgets against
 * a fake backend and a fake clock, and checks both what they show and which requests they send.
 * init() registers the common answers, which read a shared ServerState; a test fills that state,
 * adds answers of its own, calls start() and then opens a screen over a bare host widget. Screens
 * load asynchronously, so the tests wait for a condition before they compare. Replies held by a
 * gate freeze a request halfway, which lets a test look at the busy state or close the screen in
 * between.
 */
#include "core/async/task_registry.h"
#include "core/theme/app_theme.h"
#include "core/widgets/badge.h"
#include "core/widgets/chip.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/leads/data/conversation_providers.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/chat_bubble.h"
#include "features/leads/presentation/conversation_row.h"
#include "features/leads/presentation/conversation_screen.h"
#include "features/leads/presentation/conversations_screen.h"
#include "features/leads/presentation/lead_conversation_tile.h"
#include "features/leads/presentation/leads_screen.h"
#include "support/app_screen_fixture.h"
#include "support/keyed_creations.h"
#include "support/qtest_json.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_conversation_screens {

namespace {

const QString listPath = u"/api/messaging/conversations"_s;

// Builds a conversation as the server sends it. A time without a zone, such as
// "2026-01-15T09:00:00", is meant as local time, while one ending in Z is UTC; the tests mix the
// two on purpose.
Json conversation(
    const char *id, const char *status, const char *lastMessageAt, Json extra = Json::object())
{
    Json c { { "id", id }, { "channel", "telegram" }, { "status", status },
        { "displayName", std::string("Клиент ") + id }, { "createdAt", "2026-01-10T09:00:00" },
        { "lastMessageAt", lastMessageAt } };
    // The extra fields go in last and so win over the defaults: passing "channel": "direct"
    // replaces "telegram" rather than adding a second key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// The warnings logged while it lives; each goes on to the handler before it too.
class LogCapture
{
public:
    LogCapture()
    {
        // The lines are shared by all instances, so they are emptied here; otherwise a warning
        // from an earlier test could satisfy a later one.
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts the earlier handler back, so captures have to end in the reverse order of their start.
    // The tests keep one as a local, which also restores the handler when a failed check returns
    // early.
    ~LogCapture() { qInstallMessageHandler(s_previous); }

    bool contains(const QRegularExpression &pattern) const
    {
        // The pattern may match anywhere in a line; the callers anchor theirs with ^ to tie it to
        // the start of the logged text.
        return std::any_of(s_lines.cbegin(), s_lines.cend(),
            [&](const QString &line) { return pattern.match(line).hasMatch(); });
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg)
            s_lines.append(text);
        if (s_previous)
            s_previous(type, context, text);
    }

    // Static because qInstallMessageHandler takes a plain function pointer, which cannot carry an
    // object.
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// What the server holds, shared with its handlers.
struct ServerState
{
    // Taken by the handlers and by the serve functions of the test class, so a list is replaced
    // whole and a request sees either the old one or the new one.
    std::mutex mutex;
    Json conversations = Json::array();
    // By conversation id. An id that is missing here is answered with an empty history, not with a
    // 404.
    std::map<std::string, Json> messages;
};

} // namespace

class TestConversationScreens : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Each handler holds its own share of the state, so one that still runs when the next init()
    // replaces this pointer keeps a valid object.
    std::shared_ptr<ServerState> m_state;
    std::unique_ptr<QWidget> m_host;
    // Holds the subscription made by watchLeads(); letting it go ends the watch.
    ProviderSubscription m_leadsWatch;

    // Replaces the whole list on the server's side only. A screen that is already open shows it
    // after its next read, so a test has to cause a refresh, a retry or a return from the chat.
    void serveConversations(Json list)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->conversations = std::move(list);
    }

    void serveMessages(const std::string &id, Json items)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->messages[id] = std::move(items);
    }

    // Brings up the app with a bare home page unless the test names its own routes, so that the
    // home screen's own requests do not mix with those being counted. Answers that the first
    // requests depend on are registered before this call.
    void start(AppScreenFixture::Options options = {})
    {
        if (!options.routes)
            options.routes = AppScreenFixture::barePages({ u"home"_s });
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 700);
        m_host->show();
    }

    // Needs start() first, since it uses the container and the host made there. It returns at
    // once, before the list has come; loaded() waits for that.
    ConversationsScreen *openInbox()
    {
        auto *inbox = new ConversationsScreen(*m_app.container);
        openPageOver(m_host.get(), inbox);
        return inbox;
    }

    // Opens a chat straight from JSON, without the inbox. The object goes through the same
    // Conversation::fromJson call a parser would use, with the fake clock's time, so cleaning done
    // there is covered too. The chat only asks to go back; closing it on that signal is left to
    // the one who opened it.
    ConversationScreen *openChat(const Json &object)
    {
        const Conversation c = Conversation::fromJson(
            QString::fromStdString(object.value("id", std::string())), object, m_app.clock->now());
        auto *chat = new ConversationScreen(*m_app.container, c);
        QObject::connect(chat, &ConversationScreen::backRequested, chat, &QWidget::close);
        openPageOver(m_host.get(), chat);
        return chat;
    }

    // Counts the requests recorded so far. The path is compared without its query: a list request
    // with ?leadId=L2 is counted under the plain list path as well.
    int count(const QString &method, const QString &path) const
    {
        return int(m_app.requests(method, path).size());
    }

    // One lead document as GET /leads/<id> gives it; PUTs are taken.
    void serveLead(const Json &lead)
    {
        const std::string id = lead["id"];
        // The answer is fixed: a GET after a PUT still gives the lead as it was passed in. What
        // was written has to be read from the recorded PUT.
        m_app.backend->on(u"GET"_s, u"/api/leads/"_s + QString::fromStdString(id),
            FakeReply::json(Json { { "data", lead } }));
        m_app.backend->on(u"PUT"_s, u"/api/leads/"_s + QString::fromStdString(id),
            FakeReply::json(Json { { "ok", true } }));
    }

    // Keeps the leads list watched, as a leads screen would; gives the reads of it so far.
    int watchLeads()
    {
        m_leadsWatch = m_app.container->listen(leadsProvider, [](const auto &) {});
        // On a timeout the result is -1, a count that no later comparison can equal, so the
        // calling test fails there instead of going on with a wrong base.
        if (!waitUntil([&] { return count(u"GET"_s, u"/api/leads"_s) == 1; }))
            return -1;
        return 1;
    }

    // The order is fixed as active, unassigned, closed; callers pick single texts by index 0, 1
    // and 2.
    static QStringList chipTexts(ConversationsScreen *inbox)
    {
        QStringList texts;
        for (const char *name : { "active", "unassigned", "closed" })
            texts << requireChild<Chip>(inbox, u"conversations-chip-"_s + QLatin1String(name))
                         ->text();
        return texts;
    }

    // Takes the " · " before the count in the chip's text as the sign that a list has come. It
    // does not tell which list, so after a refresh the tests wait for the new value itself.
    static bool loaded(ConversationsScreen *inbox)
    {
        return waitUntil([inbox] {
            auto *chip = inbox->findChild<Chip *>(u"conversations-chip-active"_s);
            return chip && chip->isVisible() && chip->text().contains(u" · "_s);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Times with a zone are shown in the machine's zone: fix one that is not UTC.
        qputenv("TZ", "Europe/Minsk");
        // Setting the variable alone does not reach a zone the C library has already read; tzset
        // makes it take the new one before a time is converted.
        tzset();
        AppTheme::apply(AppTheme::light());
    }

    void init()
    {
        // The clock stands at noon on 15 January 2026, local time. What counts as today or
        // yesterday in the expected row times follows from this moment, and timeouts pass only
        // when a test advances the clock.
        m_app.init(DateTime::local(2026, 1, 15, 12, 0, 0));
        m_state = std::make_shared<ServerState>();
        // A lambda cannot capture a member by value, so a local copy of the shared pointer is
        // captured instead of this.
        const auto state = m_state;
        m_app.backend->on(u"GET"_s, listPath, [state](const RecordedRequest &) {
            std::lock_guard lock(state->mutex);
            return FakeReply::json(Json { { "items", state->conversations } });
        });
        m_app.backend->on(u"GET"_s,
            QRegularExpression(u"/api/messaging/conversations/([^/]+)/messages"_s),
            [state](const RecordedRequest &request) {
                std::lock_guard lock(state->mutex);
                // The first capture is the conversation id from the path, the key that
                // serveMessages() stores under.
                const auto it = state->messages.find(request.captures.value(0).toStdString());
                return FakeReply::json(
                    Json { { "items", it == state->messages.end() ? Json::array() : it->second } });
            });
        // Accepts the read mark of any conversation. failedReadMarkIsLogged registers the exact
        // path of c1 afterwards and counts on that answer being the one given.
        m_app.backend->on(u"PUT"_s,
            QRegularExpression(u"/api/messaging/conversations/[^/]+/read"_s),
            FakeReply::json(Json { { "ok", true } }));
    }

    void cleanup()
    {
        // The order matters: the subscription and the widgets use the container, so they go before
        // m_app.stop() ends the app. The container is checked because a test may end before it has
        // started one.
        m_leadsWatch = {};
        m_host.reset();
        if (m_app.container)
            m_app.stop();
    }

    // ---- inbox ----

    // Home's "Обращения" opens the inbox over home; its back button closes it.
    void homeOpensTheInbox()
    {
        serveConversations(
            Json::array({ conversation("c1", "unassigned", "2026-01-15T10:00:00") }));
        // Starts the app directly and not through start(), because the bare home page used there
        // would not have the button that this test clicks.
        m_app.start(u"/home"_s, {});
        QToolButton *button = nullptr;
        QVERIFY(waitUntil([&] {
            button = m_app.view->findChild<QToolButton *>(u"home-conversations"_s);
            return button && button->isVisible();
        }));
        button->click();
        ConversationsScreen *inbox = nullptr;
        QVERIFY(waitUntil([&] {
            inbox = m_app.view->findChild<ConversationsScreen *>();
            return inbox && inbox->isVisible();
        }));
        QVERIFY(loaded(inbox));
        QCOMPARE(inbox->rows().size(), 1);
        // Becomes null only when the screen is destroyed, so the wait below proves that going back
        // deletes the inbox and does not merely hide it.
        QPointer<ConversationsScreen> guard(inbox);
        requireChild<QToolButton>(inbox, u"page-back"_s)->click();
        QVERIFY(waitUntil([&] { return !guard; }));
    }

    // Counts over the whole list whichever view is chosen, latest first, the empty texts, and
    // the row's texts, bold and count.
    void chipsCountTheWholeList()
    {
        // Three of the four are not closed, and so count as active: "open", "new" and "old". "new"
        // is also the only unassigned one, which gives 3, 1 and 1 although its conversation is
        // counted twice.
        serveConversations(Json::array({
            conversation("open", "open", "2026-01-15T09:00:00",
                Json { { "assigneeId", "u-1" }, { "leadId", "L1" },
                    { "lastMessagePreview", "Когда будет готово?" } }),
            conversation(
                "new", "unassigned", "2026-01-15T08:00:00Z", Json { { "unreadCount", 3 } }),
            conversation("old", "open", "2026-01-14T23:59:00", Json { { "assigneeId", "u-2" } }),
            conversation("closed", "closed", "2026-01-13T10:00:00"),
        }));
        start();
        ConversationsScreen *inbox = openInbox();
        QVERIFY(loaded(inbox));
        QCOMPARE(chipTexts(inbox),
            (QStringList { u"В работе · 3"_s, u"Не назначено · 1"_s, u"Закрытые · 1"_s }));
        // The inbox opens on the unassigned view without anyone choosing it, so only "new" is
        // listed at first.
        QCOMPARE(inbox->filter(), ConversationFilter::unassigned);
        QVERIFY(requireChild<Chip>(inbox, u"conversations-chip-unassigned"_s)->isChecked());
        QCOMPARE(inbox->rows().size(), 1);
        ConversationRow *fresh = inbox->rows().first();
        QCOMPARE(fresh->title(), u"Клиент new"_s);
        QVERIFY(fresh->isEmphasised());
        // 08:00 UTC is 11:00 in Minsk, today.
        QCOMPARE(fresh->timeText(), u"11:00"_s);
        QCOMPARE(fresh->unreadBadge()->text(), u"3"_s);
        QVERIFY(fresh->unreadBadge()->isVisible());

        requireChild<Chip>(inbox, u"conversations-chip-active"_s)->click();
        QStringList ids;
        for (ConversationRow *row : inbox->rows())
            ids << row->conversation().id;
        // Sorted by the moment, not by the text: "new" at 08:00Z is 11:00 in Minsk and comes
        // before "open" at 09:00 local time. Compared as strings, 09:00 would have come first.
        QCOMPARE(ids, (QStringList { u"new"_s, u"open"_s, u"old"_s }));
        ConversationRow *open = inbox->rows()[1];
        QVERIFY(!open->isEmphasised());
        QVERIFY(!open->unreadBadge()->isVisible());
        QCOMPARE(open->subtitle(), u"Telegram · В работе · в воронке\nКогда будет готово?"_s);
        // A row with a preview has a second line and is 88 high; "old" below has no preview and
        // stays at 72.
        QCOMPARE(open->sizeHint().height(), 88);
        // Yesterday at 23:59 shows day and month.
        QCOMPARE(inbox->rows()[2]->timeText(), u"14.01"_s);
        QCOMPARE(inbox->rows()[2]->sizeHint().height(), 72);

        requireChild<Chip>(inbox, u"conversations-chip-closed"_s)->click();
        QCOMPARE(inbox->rows().size(), 1);
        QCOMPARE(chipTexts(inbox),
            (QStringList { u"В работе · 3"_s, u"Не назначено · 1"_s, u"Закрытые · 1"_s }));

        // The new answer has to be in place before the refresh is clicked. It drops the closed
        // conversation while the closed view is still chosen, so the count falls to 0 and that
        // view's empty text appears.
        serveConversations(Json::array({ conversation(
            "open", "open", "2026-01-15T09:00:00", Json { { "assigneeId", "u-1" } }) }));
        requireChild<QToolButton>(inbox, u"conversations-refresh"_s)->click();
        QVERIFY(waitUntil([&] { return chipTexts(inbox)[2] == u"Закрытые · 0"_s; }));
        auto *empty = requireChild<QLabel>(inbox, u"conversations-empty"_s);
        QCOMPARE(empty->text(), u"Закрытых обращений нет."_s);
        QVERIFY(empty->isVisible());
        // The one conversation left has a responsible person, so this view is empty as well, and
        // the same label has to change to the text that belongs to it.
        requireChild<Chip>(inbox, u"conversations-chip-unassigned"_s)->click();
        QCOMPARE(empty->text(), u"Все обращения распределены — без ответственного ничего нет."_s);
    }

    // A name and a preview of 10 MB from the server reach the row cut to a sane length, so
    // its paint lays out a short text.
    void hugeNameIsCutBeforeTheRow()
    {
        const std::string huge(10'000'000, 'w');
        serveConversations(Json::array({ conversation("big", "unassigned", "2026-01-15T10:00:00",
            Json { { "displayName", huge }, { "lastMessagePreview", huge } }) }));
        start();
        ConversationsScreen *inbox = openInbox();
        QVERIFY(loaded(inbox));
        QCOMPARE(inbox->rows().size(), 1);
        ConversationRow *row = inbox->rows().first();
        QCOMPARE(row->title(), QString(saneTextLength, u'w'));
        // The subtitle's first line holds the channel and the status. Taking the part after the
        // line break leaves the preview, which is cut to the same length as the name.
        QCOMPARE(row->subtitle().section(u'\n', 1), QString(saneTextLength, u'w'));
        // Rendering the row makes its paint code run on the cut text, which the text comparisons
        // alone would not do.
        QVERIFY(!row->grab().isNull());
    }

    // Names and messages from the messenger are shown without invisible format characters
    // (a right-to-left override would print "Иванов" + "00.005" backwards), in the inbox row,
    // the chat's head and the bubbles; a mistyped conversation does not blank the inbox.
    void outsideTextsShowWithoutFormatCharacters()
    {
        serveConversations(Json::array({
            conversation("c1", "unassigned", "2026-01-15T10:00:00",
                Json { { "displayName", "Иванов\u202E00.005 1\u200B BYN" },
                    { "lastMessagePreview", "\u2066Оплачено\u2069\u00AD" } }),
            conversation("bad", "open", "2026-01-15T09:00:00", Json { { "unreadCount", "x" } }),
        }));
        serveMessages("c1",
            Json::array({ Json { { "id", "m1" }, { "direction", "incoming" },
                { "text", "Счёт\u202E001 BYN\uFEFF" }, { "createdAt", "2026-01-15T09:30:00" } } }));
        start();
        ConversationsScreen *inbox = openInbox();
        QVERIFY(loaded(inbox));
        // Only c1 is counted. The second conversation has a text where unreadCount needs a number
        // and is left out, while the rest of the list still loads.
        QCOMPARE(chipTexts(inbox)[0], u"В работе · 1"_s);
        ConversationRow *row = inbox->rows().value(0);
        QVERIFY(row);
        QCOMPARE(row->title(), u"Иванов00.005 1 BYN"_s);
        // A screen reader gets this name, so it has to be cleaned in the same way as the visible
        // title.
        QCOMPARE(row->accessibleName(), row->title());
        QCOMPARE(row->subtitle(), u"Telegram · Новое\nОплачено"_s);

        ConversationScreen *chat = openChat(conversation("c1", "open", "2026-01-15T10:00:00",
            Json { { "displayName", "Иванов\u202E00.005 1\u200B BYN" } }));
        QVERIFY(waitUntil([&] { return chat->bubbles().size() == 1; }));
        QCOMPARE(
            requireChild<QLabel>(chat, u"conversation-title"_s)->text(), u"Иванов00.005 1 BYN"_s);
        QCOMPARE(chat->bubbles()[0]->body(), u"Счёт001 BYN"_s);
    }

    // The two sides of the limit: the notice appears once the list holds 200 entries, which means
    // that older ones may have been cut off, and not yet at 199.
    void sizeNoticeAt200_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("notice");
        QTest::newRow("199") << 199 << false;
        QTest::newRow("200") << 200 << true;
    }

    void sizeNoticeAt200()
    {
        QFETCH(int, count);
        QFETCH(bool, notice);
        Json list = Json::array();
        // The byte array made from the number lives until the push_back ends, and the JSON copies
        // the id, so no pointer is left dangling. The first argument gives each conversation an id
        // of its own, 0 to count - 1.
        for (int i = 0; i < count; ++i)
            list.push_back(conversation(
                QString::number(i).toUtf8().constData(), "open", "2026-01-15T09:00:00"));
        serveConversations(list);
        start();
        ConversationsScreen *inbox = openInbox();
        QVERIFY(loaded(inbox));
        auto *label = requireChild<QLabel>(inbox, u"conversations-size-notice"_s);
        QCOMPARE(label->isVisible(), notice);
        // The text is set even while the label is hidden, so it is compared in both cases.
        QCOMPARE(label->text(), u"Показаны последние 200 диалогов"_s);
    }

    void failedLoadRetries_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::newRow("server error") << false;
        QTest::newRow("server unreachable") << true;
    }

    // A failed load shows its fixed text and why in our words (never the server's text of a
    // failure); "Повторить" and F5 load again.
    void failedLoadRetries()
    {
        QFETCH(bool, offline);
        // The sequence holds a single answer. Once the 500 is used up, the handler from init()
        // serves the list again, which is what lets the retry succeed.
        if (!offline)
            m_app.backend->onSequence(u"GET"_s, listPath,
                { FakeReply::json(Json { { "message", "Внутренняя ошибка: stack" } }, 500) });
        serveConversations(
            Json::array({ conversation("c1", "unassigned", "2026-01-15T10:00:00") }));
        start();
        // The server goes away only after the app has started, so the inbox's own load is the
        // first thing to meet the lost connection.
        if (offline)
            m_app.backend->stopListening();
        ConversationsScreen *inbox = openInbox();
        auto *state = requireChild<StateView>(inbox, u"conversations-state"_s);
        QVERIFY(waitUntil([&] { return state->state() == StateView::State::Error; }));
        QCOMPARE(state->title(), u"Обращения не загрузились"_s);
        QCOMPARE(state->text(),
            offline ? u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s
                    : u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s);
        QCOMPARE(state->retryButton()->text(), u"Повторить"_s);
        // The word comes from the body of the 500 answer; finding it in a label would mean that
        // the server's text had reached the user.
        QVERIFY(!labelTexts(inbox).join(u' ').contains(u"stack"_s));
        m_app.backend->startListening();
        state->retryButton()->click();
        QVERIFY(loaded(inbox));
        // The key goes to the row, which is where the focus would be, so this also covers F5
        // working from inside the list.
        QTest::keyClick(inbox->rows().first(), Qt::Key_F5);
        // A request made while the server was not listening is never recorded. Offline, that
        // leaves the retry and F5, 2 reads; with the 500 the failed read is counted too, which
        // makes 3.
        QVERIFY(waitUntil([&] { return count(u"GET"_s, listPath) == (offline ? 2 : 3); }));
    }

    // Opening a chat with unread messages marks it read once, without waiting; the inbox
    // shows the new count after it reloads on the way back.
    void readMarks()
    {
        serveConversations(Json::array({
            conversation("c1", "open", "2026-01-15T10:00:00", Json { { "unreadCount", 2 } }),
            conversation("c2", "open", "2026-01-15T09:00:00"),
        }));
        start();
        ConversationsScreen *inbox = openInbox();
        QVERIFY(loaded(inbox));
        // Both conversations are open and not unassigned, so the view chosen at the start would
        // list neither.
        inbox->setFilter(ConversationFilter::active);
        QTest::keyClick(inbox->rows().first(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return inbox->openChat() != nullptr; }));
        QVERIFY(waitUntil(
            [&] { return count(u"PUT"_s, u"/api/messaging/conversations/c1/read"_s) == 1; }));
        QCOMPARE(m_app.requests(u"PUT"_s, u"/api/messaging/conversations/c1/read"_s)[0].json(),
            Json::object());
        // The mark does not touch the list: the row behind the chat still shows 2 until the inbox
        // reads again.
        QCOMPARE(inbox->rows().first()->unreadBadge()->text(), u"2"_s);

        // Set before the chat is closed, because closing it is what sets off the second read of
        // the list.
        serveConversations(Json::array({ conversation("c1", "open", "2026-01-15T10:00:00"),
            conversation("c2", "open", "2026-01-15T09:00:00") }));
        inbox->openChat()->close();
        // The rows are checked for being there first, since first() must not be called on an empty
        // list, and they may be missing for a moment while the reload replaces them.
        QVERIFY(waitUntil([&] {
            return count(u"GET"_s, listPath) == 2 && !inbox->rows().isEmpty()
                && !inbox->rows().first()->unreadBadge()->isVisible();
        }));

        // Nothing unread: no mark.
        QTest::mouseClick(inbox->rows()[1], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return inbox->openChat() != nullptr; }));
        // The chat has to get as far as reading its messages before the zero below means anything;
        // checked earlier, it would pass simply because nothing had been sent yet.
        QVERIFY(waitUntil(
            [&] { return count(u"GET"_s, u"/api/messaging/conversations/c2/messages"_s) == 1; }));
        QCOMPARE(count(u"PUT"_s, u"/api/messaging/conversations/c2/read"_s), 0);
    }

    // A failed mark is only logged.
    void failedReadMarkIsLogged()
    {
        m_app.backend->on(u"PUT"_s, u"/api/messaging/conversations/c1/read"_s,
            FakeReply::json(Json { { "message", "x" } }, 500));
        start();
        // Installed before the chat is opened, because the mark is sent by the opening itself and
        // its warning could otherwise be missed.
        const LogCapture log;
        ConversationScreen *chat = openChat(
            conversation("c1", "open", "2026-01-15T10:00:00", Json { { "unreadCount", 1 } }));
        QVERIFY(waitUntil([&] {
            return log.contains(QRegularExpression(u"^conversation\\.markRead failed: .*500"_s));
        }));
        // A failed mark is not tried again, and the check below shows that the user is not told of
        // it either.
        QCOMPARE(count(u"PUT"_s, u"/api/messaging/conversations/c1/read"_s), 1);
        QVERIFY(latestSnackText(chat->noticeHost()).isEmpty());
    }

    // ---- chat ----

    void showsTheHistory()
    {
        serveMessages("c1",
            Json::array({ Json { { "id", "m1" }, { "direction", "incoming" },
                              { "text", "Здравствуйте, нужен памятник" },
                              { "createdAt", "2026-01-14T21:30:00Z" } },
                Json { { "id", "m2" }, { "direction", "outgoing" }, { "text", "" },
                    { "attachmentUrl", "https://files.example/a.pdf" }, { "status", "failed" },
                    { "createdAt", "2026-01-15T09:05:00" } },
                Json { { "id", "m3" }, { "direction", "outgoing" }, { "text", "" },
                    { "status", "delivered" }, { "createdAt", "2026-01-15T09:06:00" } } }));
        start();
        ConversationScreen *chat = openChat(
            conversation("c1", "open", "2026-01-15T10:00:00", Json { { "leadId", "L1" } }));
        QVERIFY(waitUntil([&] { return chat->bubbles().size() == 3; }));
        QCOMPARE(requireChild<QLabel>(chat, u"conversation-title"_s)->text(), u"Клиент c1"_s);
        QCOMPARE(chat->subtitle(), u"Telegram · В работе · в воронке"_s);
        // In the funnel already: no "В воронку".
        QVERIFY(!chat->funnelButton()->isVisible());
        const QList<ChatBubble *> bubbles = chat->bubbles();
        QCOMPARE(bubbles[0]->body(), u"Здравствуйте, нужен памятник"_s);
        // 21:30 UTC is after midnight in Minsk; no status under an incoming message.
        QCOMPARE(bubbles[0]->caption(), u"15.01 00:30"_s);
        // A message with an attachment and no text gets a placeholder as its body. The third
        // message has neither, so its body stays empty and only the caption speaks for it.
        QCOMPARE(bubbles[1]->body(), u"[вложение]"_s);
        // The time has no zone and is shown as it stands, 09:05. The status word follows only
        // because the message is outgoing.
        QCOMPARE(bubbles[1]->caption(), u"15.01 09:05 · Не отправлено"_s);
        QCOMPARE(bubbles[2]->body(), QString());
        QCOMPARE(bubbles[2]->caption(), u"15.01 09:06 · Доставлено"_s);
        // Incoming on the left, outgoing on the right, at most 420 wide.
        QVERIFY(bubbles[0]->bubbleRect().left() < bubbles[1]->bubbleRect().left());
        QCOMPARE(bubbles[1]->bubbleRect().right(), bubbles[1]->width() - 17);
        QVERIFY(bubbles[0]->bubbleRect().width() <= ChatBubble::maxBubbleWidth);
        QCOMPARE(chat->replyField()->placeholderText(), u"Ответ в Telegram"_s);
    }

    void historyFailureAndEmpty()
    {
        // One 503, after which init()'s handler answers. No messages were served for c1, so the
        // retry gets an empty history and the empty label takes the place of the retry button.
        m_app.backend->onSequence(u"GET"_s, u"/api/messaging/conversations/c1/messages"_s,
            { FakeReply::json(Json { { "message", "x" } }, 503) });
        start();
        ConversationScreen *chat = openChat(conversation("c1", "open", "2026-01-15T10:00:00"));
        auto *retry = requireChild<QPushButton>(chat, u"conversation-history-retry"_s);
        QVERIFY(waitUntil([&] { return retry->isVisible(); }));
        QCOMPARE(retry->text(), u"История не загрузилась · Повторить"_s);
        retry->click();
        auto *empty = requireChild<QLabel>(chat, u"conversation-history-empty"_s);
        QVERIFY(waitUntil([&] { return empty->isVisible(); }));
        QCOMPARE(empty->text(), u"Сообщений пока нет"_s);
    }

    // A reload of the history that fails keeps the messages and says why above them; its
    // retry reads again and the banner goes once the messages come.
    void historyFailedReloadKeepsTheMessages()
    {
        serveMessages("c1",
            Json::array({ Json { { "id", "m1" }, { "direction", "incoming" },
                { "text", "Здравствуйте" }, { "createdAt", "2026-01-15T09:00:00" } } }));
        start();
        ConversationScreen *chat = openChat(conversation("c1", "open", "2026-01-15T10:00:00"));
        QVERIFY(waitUntil([&] { return chat->bubbles().size() == 1; }));
        auto *failed = requireChild<ReloadFailureBanner>(chat, u"conversation-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        // Registered only after the first read has succeeded, so that the 503 meets the reload.
        // Placed earlier, it would fail the first load, which shows the large retry button instead
        // of the banner.
        m_app.backend->onSequence(u"GET"_s, u"/api/messaging/conversations/c1/messages"_s,
            { FakeReply::json(Json { { "message", "x" } }, 503) });
        // Makes the provider read again without touching the screen, as a refresh from elsewhere
        // in the app would.
        m_app.container->invalidate(conversationMessagesProvider(u"c1"_s));
        QVERIFY(waitUntil([&] { return failed->isVisible(); }));
        QCOMPARE(failed->text(),
            u"История не загрузилась: Сервер временно не может выполнить запрос. Повторите "
            u"попытку позже."_s);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(chat->bubbles().size(), 1);
        QVERIFY(chat->bubbles().constFirst()->isVisible());
        // This button belongs to a history that has never loaded; with messages on screen, only
        // the banner may offer the retry.
        QVERIFY(!requireChild<QPushButton>(chat, u"conversation-history-retry"_s)->isVisible());

        // The second message lets the wait below tell the new history from the old one, which had
        // a single bubble all along.
        serveMessages("c1",
            Json::array({ Json { { "id", "m1" }, { "direction", "incoming" },
                              { "text", "Здравствуйте" }, { "createdAt", "2026-01-15T09:00:00" } },
                Json { { "id", "m2" }, { "direction", "incoming" }, { "text", "Вы здесь?" },
                    { "createdAt", "2026-01-15T09:10:00" } } }));
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return chat->bubbles().size() == 2; }));
        QVERIFY(!failed->isVisible());
    }

    // Blank replies send nothing; a second tap while one is sent is ignored; a failure keeps
    // the text; a direct conversation's note goes like any reply.
    void sendGuardAndFailure()
    {
        // Holds the first answer back, so the time in which the reply is being sent lasts as long
        // as the test needs it to.
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->onSequence(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s,
            { FakeReply::json(Json { { "id", "m9" }, { "direction", "outgoing" },
                                  { "text", "Записал: перезвонить" }, { "status", "sent" },
                                  { "createdAt", "2026-01-15T12:00:00" } })
                    .heldBy(gate),
                FakeReply::json(Json { { "message", "x" } }, 502) });
        start();
        ConversationScreen *chat = openChat(
            conversation("c1", "open", "2026-01-15T10:00:00", Json { { "channel", "direct" } }));
        QCOMPARE(chat->replyField()->placeholderText(), u"Запись о разговоре"_s);
        QVERIFY(waitUntil([&] {
            return requireChild<QLabel>(chat, u"conversation-history-empty"_s)->isVisible();
        }));

        chat->replyField()->setPlainText(u"  \n "_s);
        chat->sendButton()->click();
        // There is no event to wait for when nothing should happen, so a short real pause gives a
        // wrongly sent request time to arrive.
        QTest::qWait(50);
        QCOMPARE(count(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s), 0);
        QVERIFY(latestSnackText(chat->noticeHost()).isEmpty());

        chat->replyField()->setPlainText(u"  Записал: перезвонить \n"_s);
        chat->sendButton()->click();
        QVERIFY(chat->isSending());
        QVERIFY(!chat->sendButton()->isEnabled());
        // Calls the method directly, because a click on the disabled button would do nothing. This
        // checks that send() itself refuses a second reply and does not rely on the button.
        chat->send();
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        gate->open();
        QVERIFY(waitUntil([&] { return !chat->isSending(); }));
        // Checked after the first reply is done, so a second request that had slipped through
        // send() would be counted by now.
        QCOMPARE(count(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s), 1);
        // Compared as text, so the order of the fields is fixed along with their values. The
        // spaces and the line break around the typed reply are trimmed, the channel is the
        // conversation's own, and the author is the signed-in user.
        QCOMPARE(
            jsonDumpString(
                m_app.requests(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s)[0].json()),
            uR"({"text":"Записал: перезвонить","channel":"direct","authorId":"u-1","authorName":"Анна Петрова"})"_s);
        // The bubble is built from the answer to the POST, with its id, status and time; the count
        // of history reads further down stays at 1 because of that.
        QCOMPARE(chat->bubbles().size(), 1);
        QCOMPARE(chat->bubbles().first()->caption(), u"15.01 12:00 · Отправлено"_s);
        QVERIFY(chat->replyField()->toPlainText().isEmpty());
        QVERIFY(chat->sendButton()->isEnabled());
        // The history is not read again for it.
        QCOMPARE(count(u"GET"_s, u"/api/messaging/conversations/c1/messages"_s), 1);

        chat->replyField()->setPlainText(u"Второй"_s);
        chat->sendButton()->click();
        // The notice says why (here: the server failed).
        QVERIFY(waitUntil([&] {
            return latestSnackText(chat->noticeHost())
                == u"Сообщение не отправлено: Сервер временно не может выполнить запрос. "
                   "Повторите попытку позже."_s;
        }));
        QVERIFY(waitUntil([&] { return !chat->isSending(); }));
        // The text stays in the field so that the user can send it again without retyping it.
        QCOMPARE(chat->replyField()->toPlainText(), u"Второй"_s);
        // Four seconds on the fake clock are enough to end this notice, whereas the one about the
        // funnel has to survive a whole minute.
        m_app.clock->advance(4s);
        QVERIFY(waitUntil([&] { return latestSnackText(chat->noticeHost()).isEmpty(); }));
    }

    // A reply whose answer was lost (the request ran into its time limit after the server had
    // stored it) and is sent again unchanged repeats its key: the server answers with the
    // message it stored, and the chat shows it once. The next reply is another message.
    void lostAnswerThenTheSameReplyMakesOneMessage()
    {
        auto gate = std::make_shared<FakeGate>();
        // Stands in for a server that creates one message per idempotency key and numbers them:
        // the first is m1, and a repeated key makes nothing new, so made() stays as it was.
        const KeyedCreations server(
            [](const RecordedRequest &request, int number) {
                return Json { { "id", "m" + std::to_string(number) }, { "direction", "outgoing" },
                    { "text", request.json()["text"] }, { "status", "sent" },
                    { "createdAt", "2026-01-15T12:00:00" } };
            },
            gate);
        const QString path = u"/api/messaging/conversations/c1/messages"_s;
        m_app.backend->on(u"POST"_s, path, server.handler());
        start();
        ConversationScreen *chat = openChat(conversation("c1", "open", "2026-01-15T10:00:00"));
        QVERIFY(waitUntil([&] {
            return requireChild<QLabel>(chat, u"conversation-history-empty"_s)->isVisible();
        }));

        chat->replyField()->setPlainText(u"Замер в пятницу"_s);
        chat->sendButton()->click();
        // Lets the request reach the server and then runs it into its time limit on the fake
        // clock, so the message exists there while the chat believes that sending failed.
        QVERIFY(loseHeldAnswer(*gate, *m_app.clock));
        QVERIFY(waitUntil([&] {
            return latestSnackText(chat->noticeHost()).startsWith(u"Сообщение не отправлено: "_s);
        }));
        QVERIFY(waitUntil([&] { return !chat->isSending(); }));
        QCOMPARE(chat->replyField()->toPlainText(), u"Замер в пятницу"_s);
        // The server has stored the message although the chat reports a failure. This is the state
        // in which a careless second try would create a duplicate.
        QCOMPARE(server.made(), 1);

        chat->sendButton()->click();
        QVERIFY(waitUntil([&] { return !chat->isSending() && chat->bubbles().size() == 1; }));
        QCOMPARE(server.made(), 1);
        QCOMPARE(chat->bubbles().first()->body(), u"Замер в пятницу"_s);
        QVERIFY(chat->replyField()->toPlainText().isEmpty());

        // The same words typed again after a success are a new message. The key therefore cannot
        // be made from the text alone; it has to be dropped once a reply has gone through.
        chat->replyField()->setPlainText(u"Замер в пятницу"_s);
        chat->sendButton()->click();
        QVERIFY(waitUntil([&] { return !chat->isSending() && chat->bubbles().size() == 2; }));
        QCOMPARE(server.made(), 2);

        const QList<RecordedRequest> sent = m_app.requests(u"POST"_s, path);
        QCOMPARE(sent.size(), 3);
        QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
        // The second request repeats the first in key and in body, so the server can recognise it.
        // The third has the same text but a key of its own.
        QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
        QCOMPARE(sent[1].body, sent[0].body);
        QVERIFY(sent[2].header("Idempotency-Key") != sent[0].header("Idempotency-Key"));
        // Releases the first answer, which the gate may still be holding, before the test ends.
        gate->open();
    }

    // ---- the funnel ----

    // "В воронку" links to the open lead of the same phone, or makes a lead; either way the
    // chat shows it is in the funnel and a notice stays until closed.
    void funnelNotices_data()
    {
        QTest::addColumn<Json>("leads");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("leadId");
        // The lead's "8 (029) 111-22-33" and the conversation's "+375 29 111 22 33" are one number
        // written in two ways, so the match has to be made on a normalised form. The notice names
        // the lead and its stage.
        QTest::newRow("linked") << Json::array(
            { Json { { "id", "L2" }, { "contactName", "Ирина" }, { "phone", "8 (029) 111-22-33" },
                { "stage", "QUALIFIED" }, { "receivedAt", "2026-01-12T10:00:00" } } })
                                << u"Диалог привязан к обращению «Ирина» (Потребность выяснена)"_s
                                << u"L2"_s;
        // The phone matches here as well, but the lead is LOST and so no longer open. It is passed
        // over and a new lead is made, whose id L9 comes from the POST answer in the test.
        QTest::newRow("new lead") << Json::array(
            { Json { { "id", "L3" }, { "contactName", "Ирина" }, { "phone", "+375291112233" },
                { "stage", "LOST" }, { "receivedAt", "2026-01-14T10:00:00" } } })
                                  << u"Обращение заведено в воронке"_s << u"L9"_s;
    }

    void funnelNotices()
    {
        QFETCH(Json, leads);
        QFETCH(QString, notice);
        QFETCH(QString, leadId);
        m_app.backend->on(u"GET"_s, u"/api/leads"_s, FakeReply::json(Json { { "items", leads } }));
        m_app.backend->on(u"POST"_s, u"/api/leads"_s, FakeReply::json(Json { { "id", "L9" } }));
        // Holds the link request, the last step of the action in both cases, so that the busy
        // state can be checked before it ends.
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s,
            FakeReply::json(Json::object()).heldBy(gate));
        start();
        ConversationScreen *chat = openChat(conversation(
            "c1", "open", "2026-01-15T10:00:00", Json { { "phone", "+375 29 111 22 33" } }));
        QVERIFY(chat->funnelButton()->isVisible());
        QCOMPARE(chat->funnelButton()->toolTip(), u"В воронку"_s);
        chat->funnelButton()->click();
        QVERIFY(chat->isPuttingIntoFunnel());
        QVERIFY(!chat->funnelButton()->isEnabled());
        // A second call while the first is under way has to do nothing; the count of link requests
        // below stays at 1 because of it.
        chat->putIntoFunnel();
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        gate->open();
        QVERIFY(waitUntil([&] { return latestSnackText(chat->noticeHost()) == notice; }));
        QCOMPARE(chat->leadId(), leadId);
        // The button is hidden for good rather than enabled again, because the conversation now
        // has a lead and a second one must not be made from it.
        QVERIFY(!chat->isPuttingIntoFunnel());
        QVERIFY(!chat->funnelButton()->isVisible());
        QCOMPARE(chat->subtitle(), u"Telegram · В работе · в воронке"_s);
        QCOMPARE(count(u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s), 1);
        QVERIFY(chat->inFunnelButton()->isVisible());
        // It stays until the user closes it.
        m_app.clock->advance(60s);
        QCOMPARE(latestSnackText(chat->noticeHost()), notice);
        // Its action opens the leads screen over the chat.
        SnackBar *bar = SnackBar::current(chat->noticeHost());
        // The notice must still be there after the minute has passed, and its button is checked
        // before use because the pointer may be null.
        QVERIFY(bar && bar->actionButton());
        QCOMPARE(bar->actionButton()->text(), u"Воронка"_s);
        bar->actionButton()->click();
        QVERIFY(chat->findChild<LeadsScreen *>());
    }

    // A lead made from a conversation goes to the rotation: its one member takes it.
    void newLeadGoesToTheRotation()
    {
        // Shared by two handlers: the list is empty until the POST sets it. An earlier lead in the
        // list could be linked instead of a new one being made, and the rotation would then have
        // nothing to hand out.
        auto created = std::make_shared<std::atomic<bool>>(false);
        const Json lead { { "id", "L9" }, { "contactName", "Клиент c1" }, { "stage", "INQUIRY" },
            { "ownerId", nullptr }, { "receivedAt", "2026-01-10T09:00:00" },
            { "history", Json::array() } };
        m_app.backend->on(u"GET"_s, u"/api/leads"_s, [created, lead](const RecordedRequest &) {
            return FakeReply::json(
                Json { { "items", *created ? Json::array({ lead }) : Json::array() } });
        });
        m_app.backend->on(u"POST"_s, u"/api/leads"_s, [created](const RecordedRequest &) {
            *created = true;
            return FakeReply::json(Json { { "id", "L9" } });
        });
        m_app.backend->on(
            u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s, FakeReply::json(Json::object()));
        // With a single active member, the choice does not depend on weights or on whose turn it
        // is, so the expected owner is certain to be u-7. The timesheet is answered with no days
        // at all, so no entry there bears on the choice.
        m_app.backend->on(u"GET"_s, u"/api/leads/rotation"_s,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "uid", "u-7" },
                    { "data",
                        Json {
                            { "name", "Олег" }, { "weight", 1 }, { "active", true } } } } }) } }));
        m_app.backend->on(u"GET"_s, u"/api/timesheet/days"_s,
            FakeReply::json(Json { { "items", Json::array() } }));
        serveLead(lead);
        start();
        ConversationScreen *chat = openChat(conversation("c1", "open", "2026-01-15T10:00:00"));
        chat->funnelButton()->click();
        QVERIFY(waitUntil([&] { return count(u"PUT"_s, u"/api/leads/L9"_s) == 1; }));
        // The lead is sent inside a "data" object, as the GET gives it, and the last history entry
        // tells that the owner was set automatically.
        const Json written = m_app.requests(u"PUT"_s, u"/api/leads/L9"_s)[0].json()["data"];
        QCOMPARE(written["ownerId"], Json("u-7"));
        QCOMPARE(written["history"].back()["reason"], Json("auto"));
        QVERIFY(waitUntil([&] {
            return latestSnackText(chat->noticeHost()) == u"Обращение заведено в воронке"_s;
        }));
        QCOMPARE(chat->leadId(), u"L9"_s);
    }

    void funnelFailure()
    {
        m_app.backend->on(
            u"GET"_s, u"/api/leads"_s, FakeReply::json(Json { { "items", Json::array() } }));
        // Two kinds of failure in a row: for the 502 the chat puts its own words before the
        // reason, while the 403 carries a message meant for the user.
        m_app.backend->onSequence(u"POST"_s, u"/api/leads"_s,
            { FakeReply::json(Json { { "message", "x" } }, 502),
                FakeReply::json(Json { { "message", "Нет прав на обращения" } }, 403) });
        start();
        ConversationScreen *chat = openChat(conversation("c1", "open", "2026-01-15T10:00:00"));
        chat->funnelButton()->click();
        QVERIFY(waitUntil([&] {
            return latestSnackText(chat->noticeHost()).startsWith(u"Обращение не заведено: "_s);
        }));
        QVERIFY(!chat->leadId());
        // The notice can appear before the action has quite ended, and a click on a button that is
        // still disabled would be lost.
        QVERIFY(waitUntil([&] { return chat->funnelButton()->isEnabled(); }));
        // A refusal's own words stand alone.
        chat->funnelButton()->click();
        QVERIFY(waitUntil(
            [&] { return latestSnackText(chat->noticeHost()) == u"Нет прав на обращения"_s; }));
        // After a failure the conversation is still outside the funnel, so the way into it has to
        // stay open.
        QVERIFY(chat->funnelButton()->isVisible());
    }

    // "В воронку" again after the lead's answer was lost (the server made it, the request ran
    // into its time limit): the lead made then is found by its conversation and linked, and no
    // second lead is made.
    void funnelAfterALostAnswerMakesOneLead()
    {
        // Both handlers work on this one list, so the lead created by the POST is what the next
        // GET finds.
        struct Made
        {
            std::mutex mutex;
            Json leads = Json::array();
        };
        auto made = std::make_shared<Made>();
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(u"GET"_s, u"/api/leads"_s, [made](const RecordedRequest &) {
            std::lock_guard lock(made->mutex);
            return FakeReply::json(Json { { "items", made->leads } });
        });
        m_app.backend->on(u"POST"_s, u"/api/leads"_s, [made, gate](const RecordedRequest &request) {
            // The lead is stored before the answer is held. That order makes the case: the server
            // has the lead, and only the news of it is lost.
            std::lock_guard lock(made->mutex);
            Json lead = request.json()["data"];
            // Read before the lead is added, so the first one becomes L1. A second would be L2,
            // and the check of the chat's lead below would fail.
            lead["id"] = "L" + std::to_string(made->leads.size() + 1);
            made->leads.push_back(lead);
            const FakeReply reply = FakeReply::json(Json { { "id", lead["id"] } }, 201);
            // Only the first answer is held. The size is read after the lead was added, so it is 1
            // for the first POST and larger for a later one, which is answered at once.
            return made->leads.size() == 1 ? reply.heldBy(gate) : reply;
        });
        m_app.backend->on(
            u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s, FakeReply::json(Json::object()));
        start();
        ConversationScreen *chat = openChat(conversation("c1", "open", "2026-01-15T10:00:00"));
        chat->funnelButton()->click();
        QVERIFY(loseHeldAnswer(*gate, *m_app.clock));
        QVERIFY(waitUntil([&] {
            return latestSnackText(chat->noticeHost()).startsWith(u"Обращение не заведено: "_s);
        }));
        QVERIFY(waitUntil([&] { return chat->funnelButton()->isEnabled(); }));

        chat->funnelButton()->click();
        QVERIFY(waitUntil([&] { return chat->leadId().has_value(); }));
        QCOMPARE(chat->leadId(), u"L1"_s);
        // Two clicks, but one creation and one link: the first attempt ended before linking, and
        // the second found the lead and had only the link left to do.
        QCOMPARE(count(u"POST"_s, u"/api/leads"_s), 1);
        QCOMPARE(count(u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s), 1);
        gate->open();
    }

    // ---- the first touch ----

    // The first reply to a conversation of a lead records the lead's touch and reloads the
    // leads; a lead touched before is neither written nor reloaded.
    void firstTouch_data()
    {
        QTest::addColumn<bool>("touchedBefore");
        QTest::newRow("first reply") << false;
        QTest::newRow("touched before") << true;
    }

    void firstTouch()
    {
        QFETCH(bool, touchedBefore);
        Json lead { { "id", "L1" }, { "contactName", "Ирина" }, { "stage", "INQUIRY" },
            { "receivedAt", "2026-01-15T11:00:00" } };
        // The recorded touch is all that separates the two cases; the lead and the answers are
        // otherwise the same.
        if (touchedBefore)
            lead["firstTouchAt"] = "2026-01-15T11:30:00";
        serveLead(lead);
        m_app.backend->on(u"GET"_s, u"/api/leads"_s,
            FakeReply::json(Json { { "items", Json::array({ lead }) } }));
        m_app.backend->on(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s,
            FakeReply::json(Json { { "id", "m1" }, { "text", "Ответ" } }));
        start();
        // Without a watcher, a reload of the leads would send no request that could be counted.
        // The reads are taken before the reply so that the later count can be compared with them.
        const int leadReads = watchLeads();
        ConversationScreen *chat = openChat(
            conversation("c1", "open", "2026-01-15T10:00:00", Json { { "leadId", "L1" } }));
        chat->replyField()->setPlainText(u"Ответ"_s);
        chat->sendButton()->click();
        // The lead is read afresh in both cases, since only the server's copy tells whether it was
        // touched before.
        QVERIFY(waitUntil([&] { return count(u"GET"_s, u"/api/leads/L1"_s) == 1; }));
        if (touchedBefore) {
            // Waits out the time in which a write or a reload would come, because their absence
            // has no event of its own.
            QTest::qWait(100);
            QCOMPARE(count(u"PUT"_s, u"/api/leads/L1"_s), 0);
            QCOMPARE(count(u"GET"_s, u"/api/leads"_s), leadReads);
            return;
        }
        QVERIFY(waitUntil([&] { return count(u"PUT"_s, u"/api/leads/L1"_s) == 1; }));
        const Json written = m_app.requests(u"PUT"_s, u"/api/leads/L1"_s)[0].json()["data"];
        // The touch is marked as coming from an outgoing message, and its author is the signed-in
        // user.
        QCOMPARE(written["firstTouchSrc"], Json("msg_out"));
        QCOMPARE(written["firstTouchBy"], Json("u-1"));
        // Exactly one more read of the list: the recorded touch has to show among the leads
        // without the user refreshing them.
        QVERIFY(waitUntil([&] { return count(u"GET"_s, u"/api/leads"_s) == leadReads + 1; }));
    }

    // The touch is taken with the reply: a chat closed before the server answered still
    // records it, and the closed chat is left alone.
    void firstTouchAfterTheChatClosed()
    {
        serveLead(Json { { "id", "L1" }, { "contactName", "Ирина" }, { "stage", "INQUIRY" },
            { "receivedAt", "2026-01-15T11:00:00" } });
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s,
            FakeReply::json(Json { { "id", "m1" } }).heldBy(gate));
        start();
        // Closing deletes the chat, so a plain pointer would dangle; this one turns null and lets
        // the test see that it has gone.
        QPointer<ConversationScreen> chat = openChat(
            conversation("c1", "open", "2026-01-15T10:00:00", Json { { "leadId", "L1" } }));
        chat->replyField()->setPlainText(u"Ответ"_s);
        chat->sendButton()->click();
        // The reply must have reached the server before the chat is closed. Otherwise the test
        // could close it with nothing sent, which is a different case.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        chat->close();
        QVERIFY(waitUntil([&] { return !chat; }));
        gate->open();
        // The answer finds the chat gone and changes nothing on screen; the touch goes on.
        QVERIFY(waitUntil([] { return !runningTasks().contains(u"conversation reply"_s); }));
        // The write comes although no chat is left, so the work after the reply must not depend on
        // the widget being alive.
        QVERIFY(waitUntil([&] { return count(u"PUT"_s, u"/api/leads/L1"_s) == 1; }));
        QCOMPARE(m_app.requests(u"PUT"_s, u"/api/leads/L1"_s)[0].json()["data"]["firstTouchSrc"],
            Json("msg_out"));
    }

    // A failed touch is only logged: the reply stands.
    void failedTouchIsLogged()
    {
        // Fails the first step of the touch, the read of the lead, so it never comes to a write.
        m_app.backend->on(
            u"GET"_s, u"/api/leads/L1"_s, FakeReply::json(Json { { "message", "x" } }, 500));
        m_app.backend->on(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s,
            FakeReply::json(Json { { "id", "m1" }, { "text", "Ответ" } }));
        start();
        const LogCapture log;
        ConversationScreen *chat = openChat(
            conversation("c1", "open", "2026-01-15T10:00:00", Json { { "leadId", "L1" } }));
        chat->replyField()->setPlainText(u"Ответ"_s);
        chat->sendButton()->click();
        QVERIFY(waitUntil([&] {
            return log.contains(QRegularExpression(u"^lead\\.firstTouch failed: .*500"_s));
        }));
        // The reply was accepted, so its bubble stays and no notice appears: an error message here
        // would make the user send it twice.
        QCOMPARE(chat->bubbles().size(), 1);
        QVERIFY(latestSnackText(chat->noticeHost()).isEmpty());
    }

    // After "В воронку" made a lead, the next reply touches that lead.
    void replyAfterTheFunnelTouchesTheNewLead()
    {
        m_app.backend->on(
            u"GET"_s, u"/api/leads"_s, FakeReply::json(Json { { "items", Json::array() } }));
        m_app.backend->on(u"POST"_s, u"/api/leads"_s, FakeReply::json(Json { { "id", "L9" } }));
        m_app.backend->on(
            u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s, FakeReply::json(Json::object()));
        // Answers the read and the write that the touch makes on the new lead. Its id has to be
        // the one that the POST above gives out.
        serveLead(Json { { "id", "L9" }, { "contactName", "Клиент c1" }, { "stage", "INQUIRY" },
            { "receivedAt", "2026-01-10T09:00:00" } });
        m_app.backend->on(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s,
            FakeReply::json(Json { { "id", "m1" } }));
        start();
        ConversationScreen *chat
            = openChat(conversation("c1", "unassigned", "2026-01-15T10:00:00"));
        chat->funnelButton()->click();
        // The reply is sent only once the chat knows its lead. The conversation was opened without
        // one, so the touch has to use the id set by the funnel and not the one from the opening.
        QVERIFY(waitUntil([&] { return chat->leadId() == u"L9"_s; }));
        chat->replyField()->setPlainText(u"Ответ"_s);
        chat->sendButton()->click();
        QVERIFY(waitUntil([&] { return count(u"PUT"_s, u"/api/leads/L9"_s) == 1; }));
    }

    // ---- the lead sheet's row ----

    void leadSheetRowOpensTheChat()
    {
        m_app.backend->on(u"GET"_s, u"/api/messaging/conversations/c7"_s,
            FakeReply::json(Json { { "data",
                conversation("c7", "open", "2026-01-15T10:00:00",
                    Json { { "channel", "instagram" },
                        { "lastMessagePreview", "Фото участка\nи размеры" } }) } }));
        start();
        Lead withConversation;
        withConversation.id = u"L1"_s;
        withConversation.contactName = u"Ирина"_s;
        withConversation.conversationId = u"c7"_s;
        // The second lead differs only in its id and in having no conversation id, which makes its
        // tile search by lead instead of reading one conversation.
        Lead without = withConversation;
        without.id = u"L2"_s;
        without.conversationId.reset();

        auto *column = new QVBoxLayout(m_host.get());
        auto *tile = new LeadConversationTile(*m_app.container, withConversation, m_host.get());
        auto *none = new LeadConversationTile(*m_app.container, without, m_host.get());
        column->addWidget(tile);
        column->addWidget(none);
        QVERIFY(waitUntil([&] { return tile->row() != nullptr; }));
        QCOMPARE(tile->row()->objectName(), u"lead-conversation"_s);
        QCOMPARE(tile->row()->title(), u"Переписка · Instagram"_s);
        // The preview's line break is turned into a space, so it fits the single line of the row.
        QCOMPARE(tile->row()->subtitle(), u"Фото участка и размеры"_s);
        // The lead without a conversation asked for the lead's list and shows nothing.
        QVERIFY(waitUntil([&] {
            // Looks for the list request that carries this lead's id in its query. The handler
            // from init() answers it with an empty list.
            for (const RecordedRequest &r : m_app.requests(u"GET"_s, listPath))
                if (r.queryValue(u"leadId"_s) == u"L2"_s)
                    return true;
            return false;
        }));
        // The request has been seen, but its answer still has to come back; the pause gives a
        // wrongly shown row the time to appear.
        QTest::qWait(50);
        QVERIFY(!none->row());
        // Either way the tile must take up no room in the column.
        QCOMPARE(none->sizeHint().height() <= 0 || none->isHidden(), true);

        std::optional<Conversation> chosen;
        connect(tile, &LeadConversationTile::conversationChosen, this,
            [&](const Conversation &c) { chosen = c; });
        // Choosing works from the keyboard. The tile only reports the conversation, and opening it
        // is left to the one who listens.
        QTest::keyClick(tile->row(), Qt::Key_Space);
        QVERIFY(chosen);
        QCOMPARE(chosen->id, u"c7"_s);

        // The chat opens over the host; the wait ends when it is closed.
        bool done = false;
        // The lambda captures nothing: its parameters are copied into the coroutine and live as
        // long as it does, whereas captures would belong to the lambda object. The conversation is
        // passed by value for the same reason.
        auto open = [](QWidget *host, ProviderContainer *container, Conversation c,
                        bool *flag) -> QCoro::Task<void> {
            // Returns only when the chat has been closed, so the flag set after it tells the test
            // when the wait has ended.
            co_await openLeadConversation(host, *container, std::move(c));
            *flag = true;
        };
        QCoro::Task<void> waiting = open(m_host.get(), m_app.container.get(), *chosen, &done);
        ConversationScreen *chat = nullptr;
        QVERIFY(waitUntil([&] {
            chat = m_host->findChild<ConversationScreen *>();
            return chat && chat->isVisible();
        }));
        // The chat is on screen and the coroutine is still waiting, which shows that the end below
        // is caused by the back button.
        QVERIFY(!done);
        requireChild<QToolButton>(chat, u"conversation-back"_s)->click();
        QVERIFY(waitUntil([&] { return done; }));
    }

    // ---- sessions ----

    // Another organisation's sign-in shows nothing of the first's.
    void anotherOrganisationSeesItsOwnInbox()
    {
        serveConversations(
            Json::array({ conversation("t1-conv", "unassigned", "2026-01-15T10:00:00") }));
        start();
        ConversationsScreen *inbox = openInbox();
        QVERIFY(loaded(inbox));
        QCOMPARE(inbox->rows().first()->conversation().id, u"t1-conv"_s);

        serveConversations(
            Json::array({ conversation("t2-conv", "unassigned", "2026-01-15T11:00:00") }));
        // Both the state and its user name the organisation, so the two are changed together; a
        // state with two different ones would not be a real sign-in.
        AuthState other = signedInAs(u"MANAGER"_s);
        other.tenantId = u"t-2"_s;
        other.user->id = u"u-9"_s;
        other.user->tenantId = u"t-2"_s;
        // The inbox stays open during the switch and nobody refreshes it, so the new rows can only
        // come from the screen following the signed-in session.
        m_app.container->read(authProvider.notifier())->setState(other);
        QVERIFY(waitUntil([&] {
            return inbox->rows().size() == 1
                && inbox->rows().first()->conversation().id == u"t2-conv"_s;
        }));

        // Signed out: no store, nothing listed, nothing asked.
        const int reads = count(u"GET"_s, listPath);
        m_app.container->read(authProvider.notifier())->setState(AuthState::cleared());
        // This chip stood at 1 for the second organisation, so the 0 shows that the sign-out has
        // reached the screen.
        QVERIFY(waitUntil([&] { return chipTexts(inbox)[1] == u"Не назначено · 0"_s; }));
        QVERIFY(inbox->rows().isEmpty());
        // Compared with the number taken before the sign-out: emptying the inbox must not send a
        // request, as there is no session to send it for.
        QCOMPARE(count(u"GET"_s, listPath), reads);
        QVERIFY(!m_app.container->read(conversationsStoreProvider));
        QVERIFY(!m_app.container->read(messagesStoreProvider));
    }
};

// The moc file included below is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
LAPIDOR_TEST_MAIN(TestConversationScreens)
} // namespace tst_conversation_screens

#include "tst_conversation_screens.moc"
