/*
 * Checks with Qt Test how conversations from messengers are read from JSON, filtered, answered and
 * turned into leads. The record tests call the parsing functions directly with a fixed moment of
 * reading. The store and lead tests run coroutines to their end against a fake HTTP backend, then
 * compare the results and the requests that the backend recorded. Each test that talks to the
 * backend builds its own server object, so requests and queued replies do not carry over. Within
 * such a test the order of calls matters, because sequenced replies are used up in turn and
 * request counts add up.
 */
#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/errors.h"
#include "features/leads/data/conversation_leads_store.h"
#include "features/leads/data/conversation_stores.h"
#include "features/leads/data/conversation_to_lead.h"
#include "features/leads/data/lead_conversation_lookup.h"
#include "features/leads/domain/conversation_records.h"
#include "features/leads/domain/lead_sla.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/qtest_json.h"
#include "support/run_task.h"
#include "support/time_zone_scope.h"

#include <QtTest>

// QFETCH and addColumn store their values in a QVariant, so the list type of the matching table
// has to be known to the meta-type system. The macro specializes a Qt template and therefore
// stands outside the namespaces.
Q_DECLARE_METATYPE(QList<lapidor::Lead>)

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_conversations {

namespace {

// Both the moment handed to the parsers and the start of the fake clock. A record without dates
// falls back to it, so expected values can be computed from it instead of from the real time.
const DateTime readAt = DateTime::local(2026, 1, 15, 12, 0, 0);

// What a failure says, by kind.
QString failureOf(const std::exception_ptr &error)
{
    // Handlers are tried from the top, so the one for std::exception has to stay last; placed
    // higher it would take every kind derived from it and the prefixes would be lost. Something
    // thrown that matches none of them leaves this function.
    try {
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        return u"StateError: "_s + e.message();
    } catch (const TypeError &) {
        // Type and argument errors are told apart by kind alone, so the tests do not depend on
        // their wording. The message of a StateError is kept because the tests compare it.
        return u"TypeError"_s;
    } catch (const ArgumentError &) {
        return u"ArgumentError"_s;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// Runs a task to its end and turns the outcome into text, so that a test can compare the failure
// in one line. A task that succeeds gives "no failure", which makes a missing error show up as a
// plain mismatch.
template <typename T> QString failureOfTask(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return failureOf(std::current_exception());
    }
    return u"no failure"_s;
}

// The id is passed beside the object, as the parser takes it separately. The default "c1" is also
// the id in the routes and lead links of the tests below, so changing it breaks them.
Conversation conversationFrom(const Json &object, const QString &id = u"c1"_s)
{
    return Conversation::fromJson(id, object, readAt);
}

// Builds a lead with just the fields that matching looks at. Without a phone or conversation id
// these stay unset, which is different from being empty.
Lead lead(const char *id, LeadStage stage, DateTime receivedAt,
    std::optional<QString> phone = std::nullopt,
    std::optional<QString> conversationId = std::nullopt)
{
    Lead l;
    l.id = QString::fromLatin1(id);
    l.contactName = u"Клиент "_s + l.id;
    l.stage = stage;
    l.receivedAt = receivedAt;
    l.phone = std::move(phone);
    l.conversationId = std::move(conversationId);
    return l;
}

// Joins the ids in list order, so one comparison checks both which conversations are present and
// how they are sorted.
QString idsOf(const QList<Conversation> &list)
{
    QStringList ids;
    for (const Conversation &c : list)
        ids << c.id;
    return ids.join(u',');
}

// One fake backend with a client signed in to it. The clock is shared with the client and, in the
// tests, with the stores, so their time is readAt as well.
struct Server
{
    FakeBackend backend;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(readAt);
    std::shared_ptr<BackendApiClient> client;

    Server()
    {
        auto store = std::make_shared<FakeSecureStore>();
        // The token goes into the store before the client is built on it, so requests have an
        // access token from the start.
        store->set(storagekeys::backendAccessToken, u"A1"_s);
        client = std::make_shared<BackendApiClient>(backend.baseUrl(), store, clock);
    }

    // Counts requests by method over every path, which lets a test show that nothing was created
    // or linked anywhere, not just on one route.
    int count(const QString &method) const
    {
        int n = 0;
        for (const RecordedRequest &r : backend.requests())
            n += r.method == method ? 1 : 0;
        return n;
    }
};

// The leads store's recent list, as a fixed answer; counts its reads.
ConversationToLead::RecentLeads recentOf(QList<Lead> leads, std::shared_ptr<int> reads)
{
    // The captures live in the closure and not in the coroutine frame, so the closure has to
    // outlive the task it returns. The counter is a shared pointer so that the test and the copies
    // of the closure see the same number.
    return [leads, reads]() -> QCoro::Task<QList<Lead>> {
        ++*reads;
        co_return leads;
    };
}

} // namespace

// Each private slot is one test; a slot with the same name plus "_data" fills its table, and the
// test then runs once per row.
class TestConversations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- records ----

    void readsAConversation()
    {
        // Mixes good and bad fields in one object: a bad optional field is dropped by itself and
        // does not fail the record. The "id" inside the object loses to the one passed in, the
        // empty name and the numeric phone read as absent, and 2.9 unread is cut to 2.
        const Conversation c = conversationFrom(Json { { "id", "ignored" }, { "channel", "viber" },
            { "status", "snoozed" }, { "displayName", "" }, { "phone", 375291234567 },
            { "username", "  ivan  " }, { "leadId", "L1" }, { "createdAt", "2026-01-10T09:30:00Z" },
            { "lastMessageAt", "2026-01-14T18:05:00" }, { "lastMessagePreview", "Добрый день" },
            { "unreadCount", 2.9 }, { "snoozedUntil", "not a date" }, { "unknown", true } });
        QCOMPARE(c.id, u"c1"_s);
        QCOMPARE(c.channel, MessageChannel::viber);
        QCOMPARE(c.status, ConversationStatus::snoozed);
        QVERIFY(!c.displayName);
        QVERIFY(!c.phone);
        // The user name is stored with its spaces; trimming happens when the title is made, so "
        // ivan  " is shown as "ivan".
        QCOMPARE(c.username, u"  ivan  "_s);
        QCOMPARE(c.titleFallback(), u"ivan"_s);
        QCOMPARE(c.leadId, u"L1"_s);
        // A time with a zone stays in it; one without stays local.
        QCOMPARE(c.createdAt, DateTime::utc(2026, 1, 10, 9, 30));
        QVERIFY(c.createdAt.isUtc());
        QCOMPARE(c.lastMessageAt, DateTime::local(2026, 1, 14, 18, 5));
        QCOMPARE(c.unreadCount, 2);
        QVERIFY(!c.snoozedUntil);

        // A channel text that is not known falls back to direct, and a missing status to
        // unassigned. Both dates take the moment of reading, so the record still has a place when
        // sorted by time.
        const Conversation bare = conversationFrom(Json { { "channel", "signal" } });
        QCOMPARE(bare.channel, MessageChannel::direct);
        QCOMPARE(bare.status, ConversationStatus::unassigned);
        QCOMPARE(bare.unreadCount, 0);
        QCOMPARE(bare.createdAt, readAt);
        QCOMPARE(bare.lastMessageAt, readAt);
        QCOMPARE(bare.titleFallback(), u"Без имени"_s);
        // Without optional fields toJson holds exactly these.
        QCOMPARE(bare.toJson(),
            (Json { { "channel", "direct" }, { "status", "unassigned" },
                { "createdAt", readAt.toIso8601() }, { "lastMessageAt", readAt.toIso8601() },
                { "unreadCount", 0 }, { "deleted", false } }));
    }

    void unreadCountsThatAreNoIntegersFailTheRecord_data()
    {
        QTest::addColumn<Json>("value");
        QTest::newRow("text") << Json("3");
        QTest::newRow("truth value") << Json(true);
        // 1e12 is far past 2147483647, the largest 32-bit integer. Converting such a double to int
        // is undefined in C++, so the range has to be checked before the conversion. Compare 2.9
        // above, which is in range and is merely cut.
        QTest::newRow("above the integers") << Json(1e12);
        QTest::newRow("below the integers") << Json(-1e12);
    }

    void unreadCountsThatAreNoIntegersFailTheRecord()
    {
        QFETCH(Json, value);
        // The single record throws, while the list reader catches the failure per element. Here
        // "b" carries the bad count and "a" survives.
        QVERIFY_THROWS_EXCEPTION(TypeError, conversationFrom(Json { { "unreadCount", value } }));
        // ... and a list leaves that conversation out, keeping the others.
        const QList<Conversation> listed = conversationsFromItems(
            Json { { "items",
                Json::array({ Json { { "id", "a" } },
                    Json { { "id", "b" }, { "unreadCount", value } } }) } },
            readAt);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].id, u"a"_s);
    }

    void titles_data()
    {
        // The two expected texts differ for phones alone: the title keeps the number as it was
        // written, the text for the screen is formatted.
        QTest::addColumn<Json>("object");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown"); // on screen
        QTest::newRow("display name")
            << Json { { "displayName", " Анна " }, { "username", "a" } } << u"Анна"_s << u"Анна"_s;
        // A name of spaces counts as no name, so the choice moves on to the user name. The phone
        // is present too and loses, which fixes the order: display name, user name, phone.
        QTest::newRow("blank name, user name")
            << Json { { "displayName", "   " }, { "username", " anna_k " }, { "phone", "+375" } }
            << u"anna_k"_s << u"anna_k"_s;
        // The title has just its outer spaces removed. On screen the same digits are regrouped,
        // from "+375 29 111-22-33" to "+375 (29) 111-22-33".
        QTest::newRow("phone only") << Json { { "phone", " +375 29 111-22-33 " } }
                                    << u"+375 29 111-22-33"_s << u"+375 (29) 111-22-33"_s;
        QTest::newRow("all blank") << Json { { "displayName", " " }, { "username", "\t" } }
                                   << u"Без имени"_s << u"Без имени"_s;
    }

    void titles()
    {
        QFETCH(Json, object);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QCOMPARE(conversationFrom(object).titleFallback(), title);
        QCOMPARE(conversationFrom(object).shownTitle(), shown);
    }

    void attention_data()
    {
        QTest::addColumn<Json>("object");
        QTest::addColumn<bool>("needs");
        // Written from readAt itself, so the end of the snooze equals the moment of asking to the
        // millisecond.
        const std::string now = readAt.toIso8601().toStdString();
        // The boundary is inclusive: a snooze that ends exactly now has run out. The conversation
        // needs attention even though it has no unread messages.
        QTest::newRow("snooze ran out now")
            << Json { { "status", "snoozed" }, { "snoozedUntil", now } } << true;
        // One second after readAt the snooze still holds, and it hides the unread message.
        QTest::newRow("snoozed for later") << Json { { "status", "snoozed" },
            { "snoozedUntil", "2026-01-15T12:00:01" }, { "unreadCount", 1 } }
                                           << false;
        // Without an end the snooze does not run out, whatever the unread count says.
        QTest::newRow("snoozed without end, unread")
            << Json { { "status", "snoozed" }, { "unreadCount", 3 } } << false;
        QTest::newRow("open, nothing unread") << Json { { "status", "open" } } << false;
        QTest::newRow("open, unread")
            << Json { { "status", "open" }, { "unreadCount", 1 } } << true;
        // Nobody has taken this conversation, so it needs attention with zero unread; an open one
        // needs at least one unread message.
        QTest::newRow("unassigned") << Json { { "status", "unassigned" } } << true;
        // Closed wins over the count: five unread messages do not bring it back.
        QTest::newRow("closed, unread")
            << Json { { "status", "closed" }, { "unreadCount", 5 } } << false;
        // A count is never negative: -3 reads as none unread.
        QTest::newRow("open, a negative count")
            << Json { { "status", "open" }, { "unreadCount", -3 } } << false;
    }

    void attention()
    {
        QFETCH(Json, object);
        QFETCH(bool, needs);
        QCOMPARE(conversationFrom(object).needsAttention(readAt), needs);
    }

    void readsMessages()
    {
        // Six elements, of which the text and the number 7 are no objects and are skipped, so four
        // messages remain. The order of the array is kept.
        const Json answer { { "items",
            Json::array(
                { Json { { "id", "m1" }, { "direction", "incoming" }, { "status", "failed" },
                      { "text", "Здравствуйте" }, { "createdAt", "2026-01-15T08:00:00Z" } },
                    Json { { "id", "m2" }, { "text", 42 }, { "attachmentUrl", "   " },
                        { "channel", nullptr } },
                    Json { { "id", nullptr }, { "text", "без id" } }, "not an object", 7,
                    Json { { "id", "m3" }, { "direction", "outgoing" }, { "status", "read" },
                        { "channel", "whatsapp" }, { "text", "" },
                        { "attachmentUrl", "https://files.example/1.jpg" },
                        { "failureReason", "" } } }) } };
        QList<ChatMessage> messages = messagesFromItems(answer, readAt);
        // A message without an id is still shown, with an empty id.
        QCOMPARE(messages.size(), 4);
        QCOMPARE(messages[2].id, QString());
        QCOMPARE(messages[2].text, u"без id"_s);
        // Taking out the message without an id moves "m3" from index 3 to 2; the checks below rely
        // on that.
        messages.removeAt(2);
        QCOMPARE(messages[0].direction, MessageDirection::incoming);
        // The status of an incoming message is not read from the answer: "failed" becomes
        // delivered, because for this side it has arrived.
        QCOMPARE(messages[0].status, MessageStatus::delivered);
        QCOMPARE(messages[1].id, u"m2"_s);
        // Without a direction the message counts as outgoing, and without a status as queued. The
        // number 42 is no text and gives an empty body rather than a failure.
        QCOMPARE(messages[1].direction, MessageDirection::outgoing);
        QCOMPARE(messages[1].status, MessageStatus::queued);
        QCOMPARE(messages[1].text, QString());
        // An address of spaces is treated as no attachment, so no empty attachment would be
        // offered.
        QVERIFY(!messages[1].hasAttachment());
        QVERIFY(!messages[1].channel);
        QCOMPARE(messages[1].createdAt, readAt);
        QCOMPARE(messages[2].channel, MessageChannel::whatsapp);
        QCOMPARE(messages[2].status, MessageStatus::read);
        QVERIFY(messages[2].hasAttachment());
        QVERIFY(!messages[2].failureReason);
        // The id is not written, as it travels outside the object, and the empty failure reason is
        // left out. The body is written even when empty, and the date is the fallback, since "m3"
        // had none.
        QCOMPARE(messages[2].toJson(),
            (Json { { "direction", "outgoing" }, { "text", "" },
                { "createdAt", readAt.toIso8601() }, { "status", "read" },
                { "channel", "whatsapp" }, { "attachmentUrl", "https://files.example/1.jpg" },
                { "deleted", false } }));

        // An unknown channel text reads as direct; a channel or an outgoing status of another
        // type fails the element, which the list leaves out.
        QCOMPARE(ChatMessage::fromJson(u"x"_s, Json { { "channel", "sms" } }, readAt).channel,
            MessageChannel::direct);
        QVERIFY_THROWS_EXCEPTION(
            TypeError, ChatMessage::fromJson(u"x"_s, Json { { "channel", 1 } }, readAt));
        QVERIFY(messagesFromItems(
            Json { { "items", Json::array({ Json { { "id", "s" }, { "status", 2 } } }) } }, readAt)
                    .isEmpty());
        // The same wrong type does no harm on an incoming message, because its status is fixed as
        // delivered and the field is not looked at.
        QCOMPARE(ChatMessage::fromJson(
                     u"x"_s, Json { { "direction", "incoming" }, { "status", 2 } }, readAt)
                     .status,
            MessageStatus::delivered);
    }

    // Texts from the messengers are cut when read: a name of 10 MB would be laid out on every
    // paint of its row. Addresses and ids are not shown and stay whole.
    void cutsHugeTextsWhenRead()
    {
        // Ten million characters, well over both limits, so the cut is visible in every field that
        // has one.
        const std::string huge(10'000'000, 'x');
        const std::string longUrl = "https://files.example/" + std::string(1500, 'k');
        const Conversation c = conversationFrom(Json { { "displayName", huge },
            { "username", huge }, { "phone", huge }, { "lastMessagePreview", huge } });
        // Each shown field has to be checked for itself, since each is cut on its own. An absent
        // field would compare as an empty string and fail here, so the test also proves that a
        // huge text is shortened and not dropped.
        for (const std::optional<QString> &text :
            { c.displayName, c.username, c.phone, c.lastMessagePreview })
            QCOMPARE(text.value_or(QString()), QString(saneTextLength, u'x'));
        // The title is taken from the name that is already cut, so it cannot be longer than the
        // limit.
        QCOMPARE(c.titleFallback().size(), saneTextLength);

        const ChatMessage m = ChatMessage::fromJson(u"m1"_s,
            Json { { "text", huge }, { "authorName", huge }, { "failureReason", huge },
                { "attachmentUrl", longUrl } },
            readAt);
        // A body keeps more than a name: more than any messenger sends in one message.
        QCOMPARE(m.text.size(), 10000);
        QCOMPARE(m.authorName->size(), saneTextLength);
        QCOMPARE(m.failureReason->size(), saneTextLength);
        // The address comes back with its full 1522 characters, 22 of host and 1500 of path. A
        // shortened address would point to something else.
        QCOMPARE(m.attachmentUrl, QString::fromStdString(longUrl));
    }

    void listsWithoutItems_data()
    {
        // Every row has to give an empty list from both readers, without an exception.
        QTest::addColumn<Json>("answer");
        QTest::newRow("items null") << Json { { "items", nullptr } };
        QTest::newRow("no items") << Json { { "total", 3 } };
        // A single object under "items" is not taken as a list of one, although it looks like a
        // conversation.
        QTest::newRow("items an object") << Json { { "items", Json { { "id", "c1" } } } };
        QTest::newRow("only non-objects")
            << Json { { "items", Json::array({ "c1", 2, nullptr }) } };
    }

    void listsWithoutItems()
    {
        QFETCH(Json, answer);
        QVERIFY(conversationsFromItems(answer, readAt).isEmpty());
        QVERIFY(messagesFromItems(answer, readAt).isEmpty());
    }

    void filtersAndSortsTheInbox()
    {
        // The input is in neither of the expected orders, so a filter that forgets to sort fails.
        // Times without a zone are local and the snoozed one is in UTC: even at UTC−12, 08:00
        // local is 20:00 UTC and stays before 23:00.
        const QList<Conversation> all {
            conversationFrom(Json { { "status", "open" }, { "assigneeId", "u1" },
                                 { "lastMessageAt", "2026-01-14T10:00:00" } },
                u"open-old"_s),
            conversationFrom(
                Json { { "status", "closed" }, { "lastMessageAt", "2026-01-15T09:00:00" } },
                u"closed"_s),
            conversationFrom(Json { { "status", "snoozed" }, { "assigneeId", "   " },
                                 // The latest in every zone from UTC−12 to UTC+14.
                                 { "lastMessageAt", "2026-01-15T23:00:00Z" } },
                u"snoozed-blank"_s),
            conversationFrom(Json { { "lastMessageAt", "2026-01-15T08:00:00" } }, u"new"_s),
        };
        // A QList copy shares its data until one side changes, so this keeps the original order at
        // no cost and can show later that filtering left its argument alone.
        const QList<Conversation> input = all;
        // Active means everything that is not closed, snoozed conversations included, with the
        // latest message first.
        QCOMPARE(idsOf(applyConversationFilter(all, ConversationFilter::active)),
            u"snoozed-blank,new,open-old"_s);
        // Being unassigned depends on the assignee and not on the status: an id of three spaces
        // counts as none, so the snoozed conversation is listed here too.
        QCOMPARE(idsOf(applyConversationFilter(all, ConversationFilter::unassigned)),
            u"snoozed-blank,new"_s);
        QCOMPARE(idsOf(applyConversationFilter(all, ConversationFilter::closed)), u"closed"_s);
        QCOMPARE(idsOf(all), idsOf(input));
        QCOMPARE(ConversationFilterX::label(ConversationFilter::active), u"В работе"_s);
        QCOMPARE(ConversationFilterX::label(ConversationFilter::unassigned), u"Не назначено"_s);
        QCOMPARE(ConversationFilterX::label(ConversationFilter::closed), u"Закрытые"_s);
    }

    void normalizesReplies()
    {
        // Spaces and line breaks are removed at the ends; those inside the text stay.
        QCOMPARE(normalizeReply(u"  Добрый день!\n "_s), u"Добрый день!"_s);
        // Nothing left after trimming gives no value instead of an empty string, so the caller can
        // tell that there is nothing to send.
        QVERIFY(!normalizeReply(u" \n\t "_s));
        QVERIFY(!normalizeReply(QString()));
    }

    // ---- stores ----

    void storesSpeakTheMessagingRoutes()
    {
        // The list answer holds a normal conversation, a text that is skipped and an object
        // without an id that is kept, hence the size of 2 below.
        Server s;
        s.backend.on(u"GET"_s, u"/api/messaging/conversations"_s,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "id", "c1" }, { "channel", "telegram" } }, "junk",
                    Json { { "displayName", "Без id" } } }) } }));
        // The pattern matches "a%2Fb" as one segment, since an encoded slash is not a slash in the
        // raw path.
        s.backend.on(u"PUT"_s, QRegularExpression(u"/api/messaging/conversations/[^/]+/read"_s),
            FakeReply::json(Json { { "ok", true } }));
        s.backend.on(u"GET"_s, u"/api/messaging/conversations/a%2Fb/messages"_s,
            FakeReply::json(Json { { "items", Json::array({ Json { { "id", "m1" } } }) } }));
        BackendConversationsStore conversations(s.client, s.clock);
        BackendMessagesStore messages(s.client, s.clock);

        const QList<Conversation> recent = runTask(conversations.recent());
        // The one without an id is listed with an empty id; a path of it is refused.
        QCOMPARE(recent.size(), 2);
        QCOMPARE(recent[0].channel, MessageChannel::telegram);
        QCOMPARE(recent[1].id, QString());
        QCOMPARE(recent[1].titleFallback(), u"Без id"_s);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(conversations.markRead(recent[1].id)));
        QVERIFY(
            s.backend.requests(u"GET"_s, u"/api/messaging/conversations"_s)[0].rawQuery.isEmpty());

        // An id may contain a slash. It has to be encoded in the path, or "a/b" would become two
        // segments and name another route.
        runTask(conversations.markRead(u"a/b"_s));
        const auto reads
            = s.backend.requests(u"PUT"_s, u"/api/messaging/conversations/a%2Fb/read"_s);
        QCOMPARE(reads.size(), 1);
        // The PUT carries an empty object as its body.
        QCOMPARE(reads[0].json(), Json::object());

        QCOMPARE(runTask(messages.history(u"a/b"_s)).first().id, u"m1"_s);

        // No request names an empty conversation.
        const int before = int(s.backend.requests().size());
        // Both stores refuse an empty id before anything is sent, which the unchanged number of
        // requests proves. Otherwise the path would have an empty segment.
        QCOMPARE(failureOfTask(conversations.markRead(QString())), u"ArgumentError"_s);
        QCOMPARE(failureOfTask(messages.history(QString())), u"ArgumentError"_s);
        QCOMPARE(int(s.backend.requests().size()), before);
    }

    void sendsAReply()
    {
        Server s;
        // The four replies are used in this order, one per send below: a full message, one without
        // an id, a 400 and a 500. A send added or moved shifts every later check.
        s.backend.onSequence(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s,
            { FakeReply::json(Json { { "id", "m9" }, { "direction", "outgoing" }, { "text", "Ок" },
                  { "status", "sent" }, { "createdAt", "2026-01-15T12:00:05" } }),
                FakeReply::json(Json { { "text", "Ок" } }),
                FakeReply::json(Json { { "message", "Канал отключён" } }, 400),
                FakeReply::json(Json { { "message", "boom" } }, 500) });
        BackendMessagesStore messages(s.client, s.clock);
        Conversation c = conversationFrom(Json { { "channel", "direct" } });

        // The last argument identifies this reply and goes out as the Idempotency-Key header, not
        // in the body.
        const ChatMessage sent
            = runTask(messages.send(c, u"u-1"_s, u"Анна"_s, u"Ок"_s, u"reply-1"_s));
        QCOMPARE(sent.id, u"m9"_s);
        QCOMPARE(sent.status, MessageStatus::sent);
        const auto posts
            = s.backend.requests(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s);
        // Comparing the dumped text fixes the order of the keys as well as their values, which a
        // comparison of Json values might not do.
        QCOMPARE(jsonDumpString(posts[0].json()),
            uR"({"text":"Ок","channel":"direct","authorId":"u-1","authorName":"Анна"})"_s);
        QCOMPARE(posts[0].header("Idempotency-Key"), "reply-1"_ba);

        // Nobody signed in: the authors go as null; an answer without id gives an empty one.
        const ChatMessage anonymous
            = runTask(messages.send(c, std::nullopt, std::nullopt, u"Ок"_s, QString()));
        QCOMPARE(anonymous.id, QString());
        QCOMPARE(jsonDumpString(
                     s.backend.requests(u"POST"_s, u"/api/messaging/conversations/c1/messages"_s)[1]
                         .json()),
            uR"({"text":"Ок","channel":"direct","authorId":null,"authorName":null})"_s);

        // For a 400 the text from the server reaches the caller as a StateError, ready to be
        // shown.
        QCOMPARE(failureOfTask(messages.send(c, std::nullopt, std::nullopt, u"Ок"_s, QString())),
            u"StateError: Канал отключён"_s);
        // A 500 stays a backend exception with its status code, and "boom" is not passed off as a
        // message for the user.
        QVERIFY(failureOfTask(messages.send(c, std::nullopt, std::nullopt, u"Ок"_s, QString()))
                    .startsWith(u"BackendApiException(500)"_s));
    }

    // ---- leads from conversations ----

    void createsALeadFromAConversationAndLinksIt()
    {
        Server s;
        s.backend.on(u"POST"_s, u"/api/leads"_s, FakeReply::json(Json { { "id", "L7" } }));
        s.backend.on(u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s,
            FakeReply::json(Json { { "ok", true } }));
        auto store = std::make_shared<BackendConversationLeadsStore>(
            s.client, LeadActor { u"u-1"_s, u"Анна Петрова"_s }, s.clock);
        // The conversation has no names, so the phone serves as the contact name. The time has no
        // zone and is local, so the lead gets the same digits.
        const Conversation c = conversationFrom(Json { { "channel", "direct" },
            { "phone", " +375 29 111-22-33 " }, { "createdAt", "2026-01-14T09:00:00" } });
        auto reads = std::make_shared<int>(0);
        QStringList distributed;
        // The distributor holds a reference to the list, so the list is declared first and
        // outlives it.
        ConversationToLead toLead(
            recentOf({}, reads), store, [&distributed](QString id) -> QCoro::Task<void> {
                distributed << id;
                co_return;
            });

        const ConversationToLeadResult result = runTask(toLead.run(c));
        // An empty attachedTo says that the lead is new; it is set when an existing lead was
        // found.
        QVERIFY(!result.attachedTo);
        QCOMPARE(result.leadId, u"L7"_s);
        QCOMPARE(distributed, QStringList { u"L7"_s });
        const auto posts = s.backend.requests(u"POST"_s, u"/api/leads"_s);
        QCOMPARE(posts.size(), 1);
        const QString now = readAt.toIso8601();
        // Two different times meet here: the lead is received when the conversation began, on the
        // 14th at 09:00, while the history entry carries the clock's time of creation. The
        // expected text is split around that entry for this reason. A direct channel gives the
        // source PHONE, and the phone is trimmed in both places.
        QCOMPARE(jsonDumpString(posts[0].json()),
            uR"({"data":{"contactName":"+375 29 111-22-33","phone":"+375 29 111-22-33",)"
            uR"("stage":"INQUIRY","source":"PHONE","interest":null,"cemetery":null,)"
            uR"("budgetKopecks":null,"ownerId":null,"conversationId":"c1",)"
            uR"("receivedAt":"2026-01-14T09:00:00.000","stageChangedAt":"2026-01-14T09:00:00.000",)"
            uR"("deleted":false,"history":[{"kind":"STAGE","at":")"_s
                + now
                + uR"(","from":null,"to":"INQUIRY","by":"u-1","byName":"Анна Петрова"}]}})"_s);
        const auto links = s.backend.requests(u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s);
        QCOMPARE(links.size(), 1);
        // The link is written with the id from the answer to the creation, so creating has to come
        // first.
        QCOMPARE(links[0].json(), (Json { { "leadId", "L7" } }));
    }

    void newLeadFields_data()
    {
        QTest::addColumn<Json>("object");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        // The messengers in this table give the source MESSENGER, and a direct channel gives
        // PHONE.
        QTest::newRow("viber") << Json { { "channel", "viber" }, { "displayName", " Пётр " } }
                               << u"Пётр"_s << u"MESSENGER"_s;
        QTest::newRow("direct") << Json { { "channel", "direct" }, { "username", "petr" } }
                                << u"petr"_s << u"PHONE"_s;
        QTest::newRow("nameless telegram")
            << Json { { "channel", "telegram" } } << u"Без имени"_s << u"MESSENGER"_s;
    }

    void newLeadFields()
    {
        QFETCH(Json, object);
        QFETCH(QString, name);
        QFETCH(QString, source);
        // The id is given with spaces around it and reaches the fields as "c9".
        const Json fields = leadFieldsFromConversation(conversationFrom(object, u" c9 "_s));
        QCOMPARE(fields["contactName"], Json(name));
        QCOMPARE(fields["source"], Json(source));
        // A missing phone is written as an explicit null, so the key is still there.
        QCOMPARE(fields["phone"], Json(nullptr));
        QCOMPARE(fields["conversationId"], Json("c9"));
    }

    // A message's UTC stamp becomes the lead's local time of receipt, and its first-answer
    // deadline follows the working hours on the office clock (9–18, 15 minutes).
    void firstAnswerDeadlineOfAConversationLead_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("received"); // local
        QTest::addColumn<QString>("due"); // local
        // Returns the row so that the values can be streamed after the call. The zone is both the
        // first column and part of the row's name, which keeps "07:30" and "19:30" apart for the
        // two cities.
        const auto row = [](const char *zone, const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", zone, name) << QByteArray(zone);
        };
        // Received after 18:00, so the 15 minutes do not run from the time of receipt. The
        // deadline is 10:00 on the next morning.
        row("Europe/Minsk", "19:30")
            << u"2026-03-02T16:30:00Z"_s << u"2026-03-02T19:30"_s << u"2026-03-03T10:00"_s;
        // Before opening the deadline is 10:00 on the same day, not on the next one.
        row("Europe/Minsk", "07:30")
            << u"2026-03-02T04:30:00Z"_s << u"2026-03-02T07:30"_s << u"2026-03-02T10:00"_s;
        // What counts is the time of receipt: 17:50 is within working hours, so 15 minutes later
        // is 18:05 even though that is past closing.
        row("Europe/Minsk", "17:50, due after hours")
            << u"2026-03-02T14:50:00Z"_s << u"2026-03-02T17:50"_s << u"2026-03-02T18:05"_s;
        // 21:10 UTC on 1 March is 00:10 on 2 March at UTC+3. Reckoned by the UTC date, the
        // deadline would fall on the wrong day.
        row("Europe/Minsk", "00:10, the day before in UTC")
            << u"2026-03-01T21:10:00Z"_s << u"2026-03-02T00:10"_s << u"2026-03-02T10:00"_s;
        // The reverse case at UTC−5: 00:30 UTC on 3 March is still 19:30 on the 2nd, so the
        // deadline is the morning of the 3rd.
        row("America/New_York", "19:30, the next day in UTC")
            << u"2026-03-03T00:30:00Z"_s << u"2026-03-02T19:30"_s << u"2026-03-03T10:00"_s;
        row("America/New_York", "07:30")
            << u"2026-03-02T12:30:00Z"_s << u"2026-03-02T07:30"_s << u"2026-03-02T10:00"_s;
        row("America/New_York", "12:00")
            << u"2026-03-02T17:00:00Z"_s << u"2026-03-02T12:00"_s << u"2026-03-02T12:15"_s;
        row("America/New_York", "23:59")
            << u"2026-03-03T04:59:00Z"_s << u"2026-03-02T23:59"_s << u"2026-03-03T10:00"_s;
    }

    void firstAnswerDeadlineOfAConversationLead()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, createdAt);
        QFETCH(QString, received);
        QFETCH(QString, due);
        // The zone is set before the conversation is read, because the conversion to local time
        // and the parsing of the expected deadline both depend on it. The object has to live until
        // the end of the test.
        const TimeZoneScope scope(zone.constData());
        const Json fields = leadFieldsFromConversation(
            conversationFrom(Json { { "channel", "viber" }, { "createdAt", createdAt } }));
        const QString receivedText = asString(fields["receivedAt"]);
        QCOMPARE(receivedText, received + u":00.000"_s);
        QCOMPARE(fields["stageChangedAt"], fields["receivedAt"]);
        // Reading the fields back as a lead shows that what is sent at creation can also be
        // parsed, and gives the deadline check its input.
        const std::optional<Lead> lead = Lead::fromMap(u"L1"_s, fields);
        QVERIFY(lead);
        const LeadSlaSettings settings;
        const DateTime expected = DateTime::parse(due);
        QCOMPARE(leadSlaStatus(*lead, lead->receivedAt, settings)->dueAt, expected);
        // A lead the server keeps with the UTC stamp has the same deadline.
        Lead stamped = *lead;
        // The same instant, now held in UTC. The hours must still be taken from the local clock:
        // 16:30 UTC would look like working time, although it is 19:30 in Minsk.
        stamped.receivedAt = DateTime::parse(createdAt);
        QCOMPARE(leadSlaStatus(stamped, stamped.receivedAt, settings)->dueAt.toLocal(), expected);
    }

    void matchesAnOpenLead_data()
    {
        // An empty expected id stands for no match.
        QTest::addColumn<QList<Lead>>("leads");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("matched");
        const DateTime early = DateTime::local(2026, 1, 10);
        const DateTime later = DateTime::local(2026, 1, 12);
        const DateTime latest = DateTime::local(2026, 1, 14);
        // The number is sought as 291112233. It ends both 80291112233 and 375291112233, so both
        // leads fit, and the one received on 12 January wins over that of the 10th.
        QTest::newRow("the later of two with one phone in two forms")
            << QList<Lead> { lead("old", LeadStage::contacted, early, u"80291112233"_s),
                   lead("new", LeadStage::inquiry, later, u"+375 (29) 111-22-33"_s) }
            << u"291112233"_s << u"new"_s;
        // Finished leads are left out even when the link is the conversation's own "c1" and the
        // lead is the newest.
        QTest::newRow("won and lost never")
            << QList<Lead> { lead("won", LeadStage::won, latest, u"+375291112233"_s, u"c1"_s),
                   lead("lost", LeadStage::lost, later, u"+375291112233"_s) }
            << u"+375291112233"_s << QString();
        // The link by conversation is decided before the phone: "own" is four days older, has no
        // phone and still wins.
        QTest::newRow("own conversation over a newer phone match")
            << QList<Lead> { lead("phone", LeadStage::inquiry, latest, u"+375291112233"_s),
                   lead("own", LeadStage::design, early, std::nullopt, u"c1"_s) }
            << u"+375291112233"_s << u"own"_s;
        // Six digits are the same on both sides and still do not count, because so short a number
        // could belong to several people.
        QTest::newRow("short phone: by conversation only")
            << QList<Lead> { lead("same", LeadStage::inquiry, latest, u"112233"_s) } << u"112233"_s
            << QString();
        // Two absent phones are not equal phones; otherwise a conversation without a number would
        // attach to some stranger's lead.
        QTest::newRow("no phone, no link")
            << QList<Lead> { lead("nophone", LeadStage::inquiry, latest) } << QString()
            << QString();
    }

    void matchesAnOpenLead()
    {
        QFETCH(QList<Lead>, leads);
        QFETCH(QString, phone);
        QFETCH(QString, matched);
        // The key is added just when the row has a phone, so the last row tests a missing field
        // and not an empty one. The id is the default "c1", which the linked leads in the table
        // refer to.
        Json object { { "channel", "viber" } };
        if (!phone.isEmpty())
            object["phone"] = phone;
        const std::optional<Lead> match = matchOpenLead(conversationFrom(object), leads);
        QCOMPARE(match ? match->id : QString(), matched);
    }

    void linksToTheMatchedLeadOrStopsEarly()
    {
        Server s;
        s.backend.on(u"PUT"_s, QRegularExpression(u"/api/messaging/conversations/[^/]+/lead"_s),
            FakeReply::json(Json::object()));
        auto store = std::make_shared<BackendConversationLeadsStore>(
            s.client, LeadActor { u"u-1"_s, u"Анна"_s }, s.clock);
        auto reads = std::make_shared<int>(0);
        // An open lead with the same number as the conversation below, written in another form.
        const Lead open
            = lead("L2", LeadStage::qualified, DateTime::local(2026, 1, 3), u"+375 29 111 22 33"_s);
        bool distributed = false;
        ConversationToLead toLead(
            recentOf({ open }, reads), store, [&](QString) -> QCoro::Task<void> {
                distributed = true;
                co_return;
            });

        // Already in the funnel: nothing is asked.
        const ConversationToLeadResult known
            = runTask(toLead.run(conversationFrom(Json { { "leadId", "L1" } })));
        // The stored lead id is returned as it is. The counter at zero shows that the recent leads
        // were not read, and no request was made.
        QCOMPARE(known.leadId, u"L1"_s);
        QVERIFY(!known.attachedTo);
        QCOMPARE(*reads, 0);
        QVERIFY(s.backend.requests().isEmpty());

        // "8 029 111 22 33" has the digits 80291112233 and the lead has 375291112233. Their last
        // nine agree, so the conversation attaches to L2.
        const ConversationToLeadResult attached
            = runTask(toLead.run(conversationFrom(Json { { "phone", "8 029 111 22 33" } })));
        QCOMPARE(attached.leadId, u"L2"_s);
        QVERIFY(attached.attachedTo);
        QCOMPARE(attached.attachedTo->stage, LeadStage::qualified);
        QCOMPARE(s.backend.requests(u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s)[0].json(),
            (Json { { "leadId", "L2" } }));
        // Attaching neither creates a lead nor calls the distributor, so a lead already being
        // worked on is not handed to someone else.
        QCOMPARE(s.count(u"POST"_s), 0);
        QVERIFY(!distributed);
    }

    void neverLinksToAnEmptyId()
    {
        Server s;
        // A successful answer without an id. The status alone would pass for a created lead, so
        // the id has to be checked separately.
        s.backend.on(u"POST"_s, u"/api/leads"_s, FakeReply::json(Json { { "ok", true } }));
        s.backend.on(
            u"PUT"_s, QRegularExpression(u"/api/messaging/.*"_s), FakeReply::json(Json::object()));
        auto store = std::make_shared<BackendConversationLeadsStore>(
            s.client, LeadActor { u"u-1"_s, u"Анна"_s }, s.clock);
        auto reads = std::make_shared<int>(0);
        int distributions = 0;
        // Given to both objects below; the copies share the counter by reference, so the zero at
        // the end covers the two of them.
        const auto distribute = [&distributions](QString) -> QCoro::Task<void> {
            ++distributions;
            co_return;
        };

        // The creation's answer names no lead: no link, no distribution, and run fails.
        ConversationToLead creating(recentOf({}, reads), store, distribute);
        QCOMPARE(failureOfTask(creating.run(conversationFrom(Json::object()))),
            u"StateError: "_s + emptyLeadIdText());
        // The creation did go out; the run fails on its answer.
        QCOMPARE(s.count(u"POST"_s), 1);

        // An open lead read without an id is not linked to either.
        Lead nameless
            = lead("", LeadStage::inquiry, DateTime::local(2026, 1, 3), std::nullopt, u"c1"_s);
        ConversationToLead matching(recentOf({ nameless }, reads), store, distribute);
        QCOMPARE(failureOfTask(matching.run(conversationFrom(Json::object()))),
            u"StateError: "_s + emptyLeadIdText());
        // The lead matches by its link to "c1" and then fails on its empty id. An empty id would
        // otherwise be written as the conversation's lead.
        QCOMPARE(s.count(u"PUT"_s), 0);
        QCOMPARE(distributions, 0);

        // A conversation read without an id makes no lead and links nothing.
        const Conversation idless = conversationFrom(Json::object(), QString());
        QCOMPARE(
            failureOfTask(creating.run(idless)), u"StateError: "_s + emptyConversationIdText());
        // The store checks the conversation id itself too, so a direct call is refused as well as
        // one through run.
        QCOMPARE(failureOfTask(store->attach(idless, u"L1"_s)),
            u"StateError: "_s + emptyConversationIdText());
        // Still the single creation from the first run: a conversation without an id is refused
        // before anything is sent.
        QCOMPARE(s.count(u"POST"_s), 1);
        QCOMPARE(s.count(u"PUT"_s), 0);
    }

    void failuresOfTheSteps()
    {
        Server s;
        // Three runs share these replies. The first takes L8 and the good link, the second L9 and
        // the 502, the third the 403, after which no link is tried. Adding a run in between shifts
        // the later ones.
        s.backend.onSequence(u"POST"_s, u"/api/leads"_s,
            { FakeReply::json(Json { { "id", "L8" } }), FakeReply::json(Json { { "id", "L9" } }),
                FakeReply::json(Json { { "message", "Нет прав" } }, 403) });
        s.backend.onSequence(u"PUT"_s, u"/api/messaging/conversations/c1/lead"_s,
            { FakeReply::json(Json::object()), FakeReply::json(Json { { "message", "x" } }, 502) });
        auto store = std::make_shared<BackendConversationLeadsStore>(
            s.client, LeadActor { u"u-1"_s, u"Анна"_s }, s.clock);
        auto reads = std::make_shared<int>(0);

        // A failing distribution leaves the lead without owner; run still succeeds.
        ConversationToLead failingDistributor(
            recentOf({}, reads), store, [](QString) -> QCoro::Task<void> {
                // The co_return after the throw is never reached, but it makes the lambda a
                // coroutine. The error is then kept in the task and appears when it is awaited, as
                // with a real failure, and not at the call itself.
                throw StateError(u"Ротация пуста"_s);
                co_return;
            });
        QCOMPARE(runTask(failingDistributor.run(conversationFrom(Json::object()))).leadId, u"L8"_s);

        // No distributor: the same without it. A failed link fails the run (the lead stays).
        ConversationToLead without(recentOf({}, reads), store);
        QVERIFY(!without.distributes());
        QVERIFY(failureOfTask(without.run(conversationFrom(Json::object())))
                    .startsWith(u"BackendApiException(502)"_s));
        // The creation itself is refused here, and the server's text for the 403 arrives as a
        // StateError.
        QCOMPARE(failureOfTask(without.run(conversationFrom(Json::object()))),
            u"StateError: Нет прав"_s);

        // A failed read of the leads ends the run before any write.
        const int before = int(s.backend.requests().size());
        ConversationToLead unreadable(
            []() -> QCoro::Task<QList<Lead>> {
                // As above, the unreachable co_return turns the lambda into a coroutine whose task
                // fails.
                throw StateError(u"Нет связи"_s);
                co_return QList<Lead> {};
            },
            store);
        QCOMPARE(failureOfTask(unreadable.run(conversationFrom(Json::object()))),
            u"StateError: Нет связи"_s);
        // Without the list of leads the run cannot tell whether an open one exists, so going on
        // could create a duplicate. The unchanged count shows that it stops first.
        QCOMPARE(int(s.backend.requests().size()), before);
    }

    // ---- the conversation of a lead ----

    void findsTheConversationOfALead()
    {
        Server s;
        // The single conversation comes wrapped in "data" and without an id, so the id checked
        // below has to come from the one asked for.
        s.backend.on(u"GET"_s, u"/api/messaging/conversations/c1"_s,
            FakeReply::json(Json { { "data", Json { { "channel", "instagram" } } } }));
        // A null under "data" in a successful answer means that the conversation does not exist,
        // which is different from a failed read.
        s.backend.on(u"GET"_s, u"/api/messaging/conversations/gone"_s,
            FakeReply::json(Json { { "data", nullptr } }));
        s.backend.on(u"GET"_s, u"/api/messaging/conversations/broken"_s,
            FakeReply::json(Json { { "message", "x" } }, 500));
        // Answers by the leadId in the query, so the test also proves that the lead's id is sent.
        // L1 has two conversations, every other lead has none.
        s.backend.on(u"GET"_s, u"/api/messaging/conversations"_s, [](const RecordedRequest &r) {
            if (r.queryValue(u"leadId"_s) == u"L1"_s)
                return FakeReply::json(Json { { "items",
                    Json::array({ Json { { "id", "first" } }, Json { { "id", "second" } } }) } });
            return FakeReply::json(Json { { "items", Json::array() } });
        });
        const auto lookup = backendLeadConversationLookup(s.client, s.clock);

        // The pair is the conversation id and the lead id, in that order. The first is tried when
        // present, the second serves as the fallback.
        const auto byId = runTask(lookup->find({ u"c1"_s, u"L1"_s }));
        QVERIFY(byId);
        QCOMPARE(byId->id, u"c1"_s);
        QCOMPARE(byId->channel, MessageChannel::instagram);
        // Found by id, so the list route was not asked. The path is compared whole, which is why
        // the read of "c1" is not counted here.
        QCOMPARE(s.backend.requests(u"GET"_s, u"/api/messaging/conversations"_s).size(), 0);

        // Unknown to the server: the lead's first conversation.
        QCOMPARE(runTask(lookup->find({ u"gone"_s, u"L1"_s }))->id, u"first"_s);
        QCOMPARE(runTask(lookup->find({ std::nullopt, u"L1"_s }))->id, u"first"_s);
        // No id to read and an empty list: the result is empty and not an error.
        QVERIFY(!runTask(lookup->find({ std::nullopt, u"L2"_s })));
        // A failed read by id does not fall back.
        const int lists
            = int(s.backend.requests(u"GET"_s, u"/api/messaging/conversations"_s).size());
        // A server error says nothing about whether the conversation exists. Falling back here
        // could open another conversation of the same lead, so the failure is passed on and the
        // number of list reads stays the same.
        QVERIFY(failureOfTask(lookup->find({ u"broken"_s, u"L1"_s }))
                    .startsWith(u"BackendApiException(500)"_s));
        QCOMPARE(
            int(s.backend.requests(u"GET"_s, u"/api/messaging/conversations"_s).size()), lists);
        // A lead without id asks for nothing.
        const int all = int(s.backend.requests().size());
        // An empty lead id must not reach the query, where it could ask for conversations
        // regardless of the lead.
        QVERIFY(!runTask(lookup->find({ std::nullopt, QString() })));
        QCOMPARE(int(s.backend.requests().size()), all);
    }
};

// The class has Q_OBJECT inside a source file, so the generated .moc file is included at the end,
// where the class is already defined.
LAPIDOR_TEST_GUILESS_MAIN(TestConversations)
} // namespace tst_conversations

#include "tst_conversations.moc"
