/*
 * Shows the activity feed of one lead, or of a customer with several, from JSON lead documents
 * written here. The documents are parsed into leads, joined with chat messages by
 * buildActivityFeed(), and the finished value is served through an override of
 * activityFeedProvider. The page goes into the host before the record dialog is opened, since the
 * dialog's save button is looked up through the window. That step is queued and runs in the event
 * processing at the end.
 */
#pragma once

#include "core/widgets/in_window_dialog.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_feed_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"

#include <QPushButton>

namespace lapidor::test {

// A page that takes the dialogs it opened over its window with it.
class LeadFeedGalleryPage : public QWidget
{
public:
    // The dialogs are found under the window, not under the page, so deleting the page alone would
    // leave them behind. This body runs before the base destructor, while window() can still be
    // reached through the parent. It deletes every InWindowDialog below that window, whoever
    // opened it.
    ~LeadFeedGalleryPage() override { qDeleteAll(window()->findChildren<InWindowDialog *>()); }
};

inline Json galleryFeedLead(const char *id, const char *stage, const char *name)
{
    // The entries run from oldest to newest: the lead arrives, gets an owner a minute later, and
    // is contacted the next day by that owner.
    Json history = Json::array({
        Json { { "kind", "STAGE" }, { "at", "2026-03-09T10:12:00" }, { "from", nullptr },
            { "to", "INQUIRY" }, { "by", "u-1" }, { "byName", "Анна Петрова" } },
        Json { { "kind", "OWNER" }, { "at", "2026-03-09T10:13:00" }, { "from", nullptr },
            { "to", "u-2" }, { "toName", "Пётр Иванов" }, { "by", "u-1" },
            { "byName", "Анна Петрова" }, { "reason", "auto" } },
        Json { { "kind", "STAGE" }, { "at", "2026-03-10T15:40:00" }, { "from", "INQUIRY" },
            { "to", "CONTACTED" }, { "by", "u-2" }, { "byName", "Пётр Иванов" } },
    });
    // The stage argument sets this one field; the history still ends at CONTACTED for a WON or
    // LOST lead. The key under activityEdits is made from 09:05 on 11 March, the time of the NOTE
    // activity, so the two times must be changed together. The edit's text differs from the note's
    // in the budget, 3500 against 3000.
    return Json { { "id", id }, { "contactName", name }, { "stage", stage },
        { "receivedAt", "2026-03-09T10:12:00" }, { "history", history },
        { "activities",
            Json::array(
                { Json { { "kind", "NOTE" }, { "at", "2026-03-11T09:05:00" },
                      { "body",
                          "Хочет двойной памятник из карельского гранита, бюджет до 3000 BYN. "
                          "Просит эскиз с портретом и надписью золотом." },
                      { "by", "u-2" }, { "byName", "Пётр Иванов" } },
                    Json { { "kind", "CALL_OK" }, { "at", "2026-03-12T11:20:00" },
                        { "body", "Договорились о выезде на участок в пятницу." }, { "by", "u-1" },
                        { "byName", "Анна Петрова" } },
                    Json { { "kind", "CALL_FAIL" }, { "at", "2026-03-12T16:02:00" }, { "body", "" },
                        { "by", "u-2" }, { "byName", "Пётр Иванов" } } }) },
        { "activityEdits",
            Json { { activityEditKey(DateTime::local(2026, 3, 11, 9, 5)).toStdString(),
                Json::array({ Json { { "at", "2026-03-11T09:30:00" },
                    { "body",
                        "Хочет двойной памятник из карельского гранита, бюджет до 3500 BYN. "
                        "Просит эскиз с портретом и надписью золотом." },
                    { "by", "u-1" }, { "byName", "Анна Петрова" } } }) } } } };
}

// The feed of the leads (a lead scope for one, a customer's for more), as the head sees it;
// incomplete: its messages could not be read; dialog: the record dialog is open and refused
// an empty note.
inline std::unique_ptr<QWidget> galleryLeadFeed(
    QList<Json> documents, bool customer, bool incomplete = false, bool dialog = false)
{
    ActivityFeedValue value;
    // Each document has to be one that Lead::fromMap accepts, because its result is dereferenced
    // at once.
    for (const Json &document : documents)
        value.leads.append(*Lead::fromMap(QString::fromStdString(document["id"]), document));
    QHash<QString, QList<LeadFeedMessage>> messages;
    QHash<QString, QStringList> conversations;
    // Only the first lead gets a conversation, even in a customer's feed. The link has two steps,
    // lead id to conversation c1 and c1 to its messages, so both maps need the same key. For an
    // incomplete feed both stay empty, and the flag set below tells that apart from a lead without
    // messages.
    if (!incomplete && !value.leads.isEmpty()) {
        conversations.insert(value.leads.first().id, { QStringLiteral("c1") });
        messages.insert(QStringLiteral("c1"),
            { LeadFeedMessage { true,
                  QStringLiteral("Здравствуйте! Сколько стоит памятник из карельского гранита "
                                 "100×50 с портретом?"),
                  DateTime::local(2026, 3, 9, 10, 10), std::nullopt },
                LeadFeedMessage { false, QStringLiteral("Добрый день! Подготовим расчёт сегодня."),
                    DateTime::local(2026, 3, 9, 10, 40), QStringLiteral("Пётр Иванов") } });
    }
    value.feed.items = buildActivityFeed(value.leads, conversations, messages, {});
    value.feed.incomplete = incomplete;
    const auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 16, 20));
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("ADMIN"))); }),
        activityFeedProvider.overrideWith([value](const FeedScope &) {
            return FutureProvider<ActivityFeedValue>::Builder(
                [value](Ref &) -> QCoro::Task<ActivityFeedValue> { co_return value; });
        }),
    });
    auto *page = new LeadFeedGalleryPage;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // value(0) returns a default lead for an empty list, where first() would not be allowed, so
    // the title is then built from an empty lead.
    const QString title = customer ? QStringLiteral("Лента клиента")
                                   : QStringLiteral("Лента: ") + value.leads.value(0).contactName;
    // The id in the scope is fixed: L1 for a lead, matching the documents passed in, and c1 for a
    // customer. That c1 is a separate use of the text from the conversation key above.
    auto *screen = new LeadFeedScreen(*host->container,
        FeedScope { customer ? QStringLiteral("c1") : QStringLiteral("L1"), customer }, title,
        page);
    layout->addWidget(screen);
    host->hold(page);
    if (dialog) {
        // Queued so that the clicks happen in the event processing below, after the page has been
        // handed to the host. click() runs its handlers directly, so the save button is searched
        // for right after the add button is pressed; saving with nothing typed brings up the
        // refusal.
        QMetaObject::invokeMethod(
            screen,
            [screen] {
                screen->addButton()->click();
                if (auto *save = screen->window()->findChild<QPushButton *>(
                        QStringLiteral("lead-activity-save")))
                    save->click();
            },
            Qt::QueuedConnection);
    }
    QCoreApplication::processEvents();
    return host;
}

// The flags after the documents are customer, incomplete and dialog, in that order. A single lead
// should keep the id L1, which the lead scope uses.
inline QList<GalleryScreen> leadFeedGalleryScreens()
{
    return {
        { QStringLiteral("lead-feed"),
            [] {
                return galleryLeadFeed(
                    { galleryFeedLead("L1", "CONTACTED", "Ирина Ковалёва") }, false);
            } },
        { QStringLiteral("lead-feed-won-incomplete"),
            [] {
                return galleryLeadFeed(
                    { galleryFeedLead("L1", "WON", "Ирина Ковалёва") }, false, true);
            } },
        { QStringLiteral("lead-feed-customer"),
            [] {
                return galleryLeadFeed({ galleryFeedLead("L1", "CONTACTED", "Ирина Ковалёва"),
                                           galleryFeedLead("L2", "LOST",
                                               "Ирина Ковалёва (мать, Вишневецкая-Залесская)") },
                    true);
            } },
        { QStringLiteral("lead-feed-record-dialog"),
            [] {
                return galleryLeadFeed(
                    { galleryFeedLead("L1", "CONTACTED", "Ирина Ковалёва") }, false, false, true);
            } },
    };
}

} // namespace lapidor::test
