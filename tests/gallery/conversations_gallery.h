/*
 * Shows the inbox and a single chat with fixed conversations and messages, so that the pictures
 * come out the same on each run. Two small helpers fill in the records, and the two page functions
 * put them behind overridden providers in a GalleryHost, build the screen on the container of that
 * host and hand it over with hold. The clock stands at 16:20 on 12 March 2026 in both, and the
 * message times are chosen around it. One flag per function picks the variant: offline makes the
 * inbox request throw, and direct swaps the messenger chat for notes.
 */
#pragma once

#include "core/network/network_exception.h"
#include "core/widgets/snack_bar.h"
#include "features/leads/data/conversation_providers.h"
#include "features/leads/presentation/conversation_screen.h"
#include "features/leads/presentation/conversations_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

namespace lapidor::test {

// The creation time is set one day before the last message, so a conversation last active on 12
// March at 15:42 was created on 11 March at 15:42. Without the last two arguments it has no unread
// messages and no preview at all, which is not the same as an empty preview.
inline Conversation galleryConversation(const char *id, MessageChannel channel,
    ConversationStatus status, const QString &name, const DateTime &last, int unread = 0,
    std::optional<QString> preview = std::nullopt)
{
    Conversation c;
    c.id = QString::fromLatin1(id);
    c.channel = channel;
    c.status = status;
    c.displayName = name;
    c.createdAt = last.addDays(-1);
    c.lastMessageAt = last;
    c.unreadCount = unread;
    c.lastMessagePreview = std::move(preview);
    return c;
}

// The status is delivered unless given, which suits the incoming messages below; the outgoing ones
// each name theirs.
inline ChatMessage galleryMessage(const char *id, MessageDirection direction, const QString &text,
    const DateTime &at, MessageStatus status = MessageStatus::delivered)
{
    ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.direction = direction;
    m.text = text;
    m.createdAt = at;
    m.status = status;
    return m;
}

// The inbox, or (offline) its failure while the server cannot be reached.
inline std::unique_ptr<QWidget> galleryConversations(bool offline = false)
{
    // Fixed, so that times shown relative to now do not move: the newest conversation, at 15:42,
    // is 38 minutes old.
    const auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 16, 20));
    Conversation linked
        = galleryConversation("c2", MessageChannel::whatsapp, ConversationStatus::open,
            QStringLiteral("Ирина Ковалёва"), DateTime::local(2026, 3, 12, 11, 5), 0,
            QStringLiteral("Спасибо, эскиз получила. Можно ли сделать надпись золотом и добавить "
                           "портрет на обратной стороне стелы?"));
    // The helper has no parameters for the lead and the assignee, so they are set here, before the
    // list below takes its copy; a change made after that would not reach the screen.
    linked.leadId = QStringLiteral("L1");
    linked.assigneeId = QStringLiteral("u-1");
    Conversation snoozed = galleryConversation("c4", MessageChannel::viber,
        ConversationStatus::snoozed, QStringLiteral("+375 29 555-12-34"),
        DateTime::local(2026, 3, 9, 10, 0), 0, QStringLiteral("Перезвоню после праздников"));
    snoozed.assigneeId = QStringLiteral("u-2");
    // Ordered by the last message, newest first, from 12 March 15:42 down to 2 March 9:15. The
    // third one leaves out the preview, and only the first and third have unread messages.
    const QList<Conversation> list {
        galleryConversation("c1", MessageChannel::telegram, ConversationStatus::unassigned,
            QStringLiteral("Александр Михайлович Вишневецкий-Залесский"),
            DateTime::local(2026, 3, 12, 15, 42), 3,
            QStringLiteral("Здравствуйте! Сколько стоит памятник из карельского гранита 100×50?")),
        linked,
        galleryConversation("c3", MessageChannel::instagram, ConversationStatus::unassigned,
            QStringLiteral("olga_stone"), DateTime::local(2026, 3, 11, 19, 30), 1),
        snoozed,
        galleryConversation("c5", MessageChannel::direct, ConversationStatus::open,
            QStringLiteral("Пётр Сидоренко"), DateTime::local(2026, 3, 2, 9, 15), 0,
            QStringLiteral("Визит в салон: выбрал чёрный гранит, ждёт расчёт")),
    };
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        conversationsProvider.overrideWith(
            [list, offline](Ref &) -> QCoro::Task<QList<Conversation>> {
                // The co_return below makes this lambda a coroutine, so the exception is kept in
                // the task and comes out where the task is awaited, not at the call.
                if (offline)
                    throw NetworkException(
                        NetworkException::Kind::Socket, QStringLiteral("Connection refused"));
                // The captures live in the lambda and not in the coroutine frame. That holds here
                // because nothing is awaited before this line; with a co_await above it, the
                // lambda would have to outlive the suspended task.
                co_return list;
            }),
    });
    auto *inbox = new ConversationsScreen(*host->container);
    inbox->setFilter(ConversationFilter::active);
    host->hold(inbox);
    return host;
}

// The chat of a messenger conversation with a reply that did not go out, or the notes of a
// call or visit.
inline std::unique_ptr<QWidget> galleryChat(bool direct)
{
    const auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 16, 20));
    // The last message time matches the last entry of the history below: 9:15 for the notes and
    // 15:42 for the chat. This is why c5 has a later date here than in the inbox.
    const Conversation conversation = direct
        ? galleryConversation("c5", MessageChannel::direct, ConversationStatus::open,
            QStringLiteral("Пётр Сидоренко"), DateTime::local(2026, 3, 12, 9, 15))
        : galleryConversation("c1", MessageChannel::telegram, ConversationStatus::unassigned,
            QStringLiteral("Александр Михайлович Вишневецкий-Залесский"),
            DateTime::local(2026, 3, 12, 15, 42));
    QList<ChatMessage> history;
    if (direct) {
        history = {
            galleryMessage("m1", MessageDirection::outgoing,
                QStringLiteral("Звонил клиент: нужен двойной памятник, бюджет до 3000 BYN."),
                DateTime::local(2026, 3, 11, 10, 2), MessageStatus::sent),
            galleryMessage("m2", MessageDirection::outgoing,
                QStringLiteral("Визит в салон: выбрал чёрный гранит, ждёт расчёт к пятнице."),
                DateTime::local(2026, 3, 12, 9, 15), MessageStatus::sent),
        };
    } else {
        // A message with no text, only an attachment. The address is set before the history is put
        // together, because the list stores a copy; its time, 15:40, falls between the first
        // message and the answer.
        ChatMessage attachment = galleryMessage(
            "m2", MessageDirection::incoming, QString(), DateTime::local(2026, 3, 12, 15, 40));
        attachment.attachmentUrl = QStringLiteral("https://files.example/photo.jpg");
        history = {
            galleryMessage("m1", MessageDirection::incoming,
                QStringLiteral("Здравствуйте! Сколько стоит памятник из карельского гранита "
                               "100×50 с портретом и установкой?"),
                DateTime::local(2026, 3, 12, 15, 38)),
            attachment,
            galleryMessage("m3", MessageDirection::outgoing,
                QStringLiteral("Добрый день! Подготовим расчёт сегодня."),
                DateTime::local(2026, 3, 12, 15, 41), MessageStatus::read),
            galleryMessage("m4", MessageDirection::outgoing,
                QStringLiteral("Пришлите, пожалуйста, фото участка."),
                DateTime::local(2026, 3, 12, 15, 42), MessageStatus::failed),
        };
    }
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        conversationMessagesProvider.overrideWith([history](const QString &) {
            // The conversation id is ignored, so any id gets this history. The list is copied into
            // the outer lambda and again into the inner one, so neither depends on the local
            // variable once this function has returned.
            return FutureProvider<QList<ChatMessage>>::Builder(
                [history](Ref &) -> QCoro::Task<QList<ChatMessage>> { co_return history; });
        }),
    });
    auto *chat = new ConversationScreen(*host->container, conversation);
    host->hold(chat);
    if (!direct) {
        // Repeats the text of m4, the message with the failed status, so the page shows a reply
        // that is back in the field after sending did not work. The notice needs the chat to
        // exist, so both steps come after it is built and held.
        chat->replyField()->setPlainText(QStringLiteral("Пришлите, пожалуйста, фото участка."));
        SnackBar::show(chat->noticeHost(), QStringLiteral("Сообщение не отправлено"), *clock);
    }
    return host;
}

// The lambdas give all four entries the same signature without arguments, with the variant already
// fixed inside each.
inline QList<GalleryScreen> conversationsGalleryScreens()
{
    return {
        { QStringLiteral("conversations"), [] { return galleryConversations(); } },
        { QStringLiteral("conversations-offline"), [] { return galleryConversations(true); } },
        { QStringLiteral("conversation-failed-reply"), [] { return galleryChat(false); } },
        { QStringLiteral("conversation-direct"), [] { return galleryChat(true); } },
    };
}

} // namespace lapidor::test
