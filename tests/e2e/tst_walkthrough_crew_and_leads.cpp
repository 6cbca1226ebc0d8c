// The walk of the crew and the sales funnel: the crew member checks in at a stop of the
// day's route and adds a photo, a conversation goes into the funnel, and the owner
// resolves a row of the morning summary and turns a call into an order.

#include "walkthrough.h"

#include "core/auth/auth_providers.h"
#include "core/router/app_router.h"
#include "core/state/providers.h"
#include "core/widgets/badge.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/snack_bar.h"
#include "features/leads/presentation/chat_bubble.h"
#include "features/leads/presentation/conversation_row.h"
#include "features/leads/presentation/conversation_screen.h"
#include "features/leads/presentation/conversations_screen.h"
#include "features/leads/presentation/lead_row.h"
#include "features/leads/presentation/lead_sheet.h"
#include "features/leads/presentation/leads_screen.h"
#include "features/leads/presentation/morning_row.h"
#include "features/leads/presentation/morning_summary_screen.h"
#include "features/tasks/presentation/route_stop_card.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_walkthrough_crew_and_leads {

class TestWalkthroughCrewAndLeads : public Walkthrough
{
    Q_OBJECT

public:
    TestWalkthroughCrewAndLeads()
        : Walkthrough(u"crew-and-leads"_s)
    { }

private:
    // The route's stop shown for that task, once it shows the status.
    RouteStopCard *routeStop(const QString &taskId, const QString &status) const
    {
        for (auto *card : m_window->findChildren<RouteStopCard *>()) {
            if (card->isVisible() && card->point().taskId == taskId)
                return card->point().status == status ? card : nullptr;
        }
        return nullptr;
    }

    // The worker's stop of nine o'clock at the Northern cemetery; the day may hold others there.
    RouteStopCard *workersMorningStop(const QString &workerId) const
    {
        for (auto *card : m_window->findChildren<RouteStopCard *>()) {
            const RoutePoint &point = card->point();
            if (card->isVisible() && point.cemetery == u"Северное кладбище"_s
                && point.assigneeId == workerId && point.plannedDate
                && point.plannedDate->toLocal().hour() == 9
                && point.plannedDate->toLocal().minute() == 0)
                return card;
        }
        return nullptr;
    }

    // How many uploads the backend took in.
    int uploadsStored() const { return int(m_serverOutput.count("POST /api/media/upload 201")); }

    // The summary's row of the lead, null while there is none.
    static MorningRow *firstRowOf(MorningSummaryScreen *summary, const QString &leadId)
    {
        for (MorningRow *row : summary->findChildren<MorningRow *>())
            if (row->isVisible() && row->objectName() == u"morning-row-"_s + leadId)
                return row;
        return nullptr;
    }

private Q_SLOTS:
    // The crew member signs in, opens today's route from the hub, checks in at the first stop
    // with the device's position and adds a photo from the camera; the backend holds both.
    void checkInAndAddAPhotoAsAWorker()
    {
        QVERIFY(m_window);
        signOut();
        if (QTest::currentTestFailed())
            return;
        signIn(u"worker@demo.lapidor"_s, u"worker-demo-1"_s);
        if (QTest::currentTestFailed())
            return;
        const std::optional<User> worker = m_container->read(authProvider).user;
        QVERIFY(worker);

        // The device stands at the cemetery; the route asks for the position as it opens.
        m_location->position = GeoPosition { 53.9747, 27.6118 };
        router().go(u"/tasks"_s);
        QTRY_VERIFY(shown<QPushButton>(u"tasks-routes"_s));
        tap(shown<QPushButton>(u"tasks-routes"_s));
        QTRY_COMPARE(router().location(), u"/tasks/routes"_s);

        // The nine o'clock stop waits for the worker.
        QTRY_VERIFY(workersMorningStop(worker->id));
        RouteStopCard *stop = workersMorningStop(worker->id);
        const RoutePoint point = stop->point();
        QCOMPARE(point.status, u"PENDING"_s);
        QVERIFY(stop->checkInButton() && stop->checkInButton()->isEnabled());
        shot(u"day-route"_s);

        // Check-in where the device stands.
        tap(stop->checkInButton());
        QTRY_COMPARE(noticeText(), u"Check-in выполнен"_s);
        const Json task = backendJson(u"/production/tasks/"_s + point.taskId);
        QVERIFY2(task.is_object() && task["geoCheckin"].is_object(), task.dump().c_str());
        QCOMPARE(QString::fromStdString(task.value("status", std::string())), u"IN_PROGRESS"_s);
        QCOMPARE(task["geoCheckin"].value("latitude", 0.0), 53.9747);
        QCOMPARE(task["geoCheckin"].value("longitude", 0.0), 27.6118);
        QTRY_VERIFY(routeStop(point.taskId, u"IN_PROGRESS"_s)
            && routeStop(point.taskId, u"IN_PROGRESS"_s)->photoButton()->isEnabled());
        shot(u"checked-in"_s);

        // A photo from the camera: a copy, since the program may remove the files it is given.
        const QString photo = m_dir.filePath(u"stop-photo.png"_s);
        QVERIFY(QFile::copy(
            repositoryDir().filePath(u"devserver/photos/monument-straight-grey.png"_s), photo));
        m_camera->queueAnswer(PickedFile::onDisk(photo, u"image/png"_s));
        const int uploadsBefore = uploadsStored();
        tap(routeStop(point.taskId, u"IN_PROGRESS"_s)->photoButton());
        QTRY_COMPARE(noticeText(), u"Фото добавлено"_s);
        QCOMPARE(int(m_camera->calls().size()), 1);
        QCOMPARE(m_camera->calls().first().source, ImageSource::Camera);
        // The backend logs the request once it has answered it.
        QTRY_COMPARE(uploadsStored(), uploadsBefore + 1);
        shot(u"photo-added"_s);
    }

    // The inbox from home: a new Telegram conversation goes into the funnel as a lead, and the
    // reply after it is sent through the conversation and counts as the lead's first touch; a
    // WhatsApp conversation from the number of an open lead is linked to that lead.
    void answerAConversationAndPutItIntoTheFunnel()
    {
        QVERIFY(m_window);
        // Conversations and leads are sales work: a manager answers, whoever came before.
        signInAs(u"manager@demo.lapidor"_s, u"manager-demo-1"_s);
        if (QTest::currentTestFailed())
            return;
        // The "data" of a backend answer; an empty object when there is none.
        const auto dataOf = [this](const QString &path) {
            Json answer = backendJson(path);
            return answer.is_object() && answer["data"].is_object() ? Json(answer["data"])
                                                                    : Json::object();
        };
        const auto row = [this](const QString &title) -> ConversationRow * {
            for (ConversationRow *candidate : m_window->findChildren<ConversationRow *>()) {
                if (candidate->isVisible() && candidate->title() == title)
                    return candidate;
            }
            return nullptr;
        };
        router().go(u"/home"_s);
        QTRY_VERIFY(shown<QToolButton>(u"home-conversations"_s));
        tap(shown<QToolButton>(u"home-conversations"_s));
        QTRY_VERIFY(row(u"Марина"_s));
        QVERIFY(row(u"Марина"_s)->isEmphasised());
        QCOMPARE(row(u"Марина"_s)->unreadBadge()->text(), u"2"_s);
        const QString conversationId = row(u"Марина"_s)->conversation().id;
        const QString path = u"/messaging/conversations/"_s + conversationId;
        shot(u"conversations"_s);

        // Opening the chat reads it.
        tap(row(u"Марина"_s));
        QTRY_VERIFY(shown<ConversationScreen>());
        ConversationScreen *chat = shown<ConversationScreen>();
        QTRY_COMPARE(chat->bubbles().size(), 2);
        QTRY_COMPARE(dataOf(path).value("unreadCount", -1), 0);

        // Into the funnel: a new lead of the conversation.
        tap(chat->funnelButton());
        QTRY_COMPARE(latestSnackText(chat->noticeHost()), u"Обращение заведено в воронке"_s);
        QVERIFY(chat->leadId());
        const QString leadId = *chat->leadId();
        QCOMPARE(QString::fromStdString(dataOf(path).value("leadId", std::string())), leadId);
        const Json lead = dataOf(u"/leads/"_s + leadId);
        QCOMPARE(QString::fromStdString(lead.value("contactName", std::string())), u"Марина"_s);
        QCOMPARE(QString::fromStdString(lead.value("stage", std::string())), u"INQUIRY"_s);
        QCOMPARE(QString::fromStdString(lead.value("source", std::string())), u"MESSENGER"_s);
        QCOMPARE(
            QString::fromStdString(lead.value("conversationId", std::string())), conversationId);
        // The rotation gave it an owner.
        QVERIFY2(lead.contains("ownerId") && lead.at("ownerId").is_string(), lead.dump().c_str());
        QVERIFY(lead.contains("history") && lead.at("history").is_array()
            && !lead.at("history").empty());
        QCOMPARE(QString::fromStdString(lead.at("history").back().value("reason", std::string())),
            u"auto"_s);
        shot(u"conversation-in-funnel"_s);

        // The reply goes out and touches the lead.
        chat->replyField()->setFocus();
        typeText(chat->replyField(), u"Добрый день! Пришлём расчёт сегодня."_s);
        tap(chat->sendButton());
        QTRY_COMPARE(chat->bubbles().size(), 3);
        QCOMPARE(chat->bubbles().last()->body(), u"Добрый день! Пришлём расчёт сегодня."_s);
        QVERIFY(chat->replyField()->toPlainText().isEmpty());
        QTRY_VERIFY(
            dataOf(u"/leads/"_s + leadId).value("firstTouchSrc", std::string()) == "msg_out");
        shot(u"conversation-answered"_s);

        // Back in the inbox the conversation shows it is in the funnel.
        tap(requireChild<QToolButton>(chat, u"conversation-back"_s));
        QTRY_VERIFY(!shown<ConversationScreen>());
        QTRY_VERIFY(row(u"Марина"_s)
            && row(u"Марина"_s)->subtitle()
                == u"Telegram · Новое · в воронке\nДобрый день! Пришлём расчёт сегодня."_s
            && !row(u"Марина"_s)->unreadBadge()->isVisible());

        // The same number as an open lead: linked to it.
        QTRY_VERIFY(row(u"Игорь"_s));
        tap(row(u"Игорь"_s));
        QTRY_VERIFY(shown<ConversationScreen>());
        chat = shown<ConversationScreen>();
        tap(chat->funnelButton());
        QTRY_VERIFY(latestSnackText(chat->noticeHost())
                        .startsWith(u"Диалог привязан к обращению «Игорь Зайцев» ("_s));
        shot(u"conversation-linked"_s);
        tap(requireChild<QToolButton>(chat, u"conversation-back"_s));
        QTRY_VERIFY(!shown<ConversationScreen>());
        tap(requireChild<QToolButton>(shown<ConversationsScreen>(), u"page-back"_s));
        QTRY_VERIFY(!shown<ConversationsScreen>());
    }

    void resolveAMorningRowAndTurnACallIntoAnOrder()
    {
        QVERIFY(m_window);
        // The summary is the head's: whoever came before signs out.
        signInAs(u"owner@demo.lapidor"_s, u"owner-demo-1"_s);
        if (QTest::currentTestFailed())
            return;

        router().go(u"/home"_s);
        QTRY_VERIFY(shown<QToolButton>(u"morning-summary"_s));
        tap(shown<QToolButton>(u"morning-summary"_s));
        QTRY_VERIFY(shown<MorningSummaryScreen>());
        MorningSummaryScreen *summary = shown<MorningSummaryScreen>();
        // The demo's leads waiting past their first answer come first, each to be resolved.
        const auto firstOpenRow = [summary]() -> MorningRow * {
            for (MorningRow *row : summary->findChildren<MorningRow *>()) {
                if (row->isVisible() && row->objectName().startsWith(u"morning-row-"_s)
                    && row->findChild<QToolButton *>(u"morning-resolve"_s))
                    return row;
            }
            return nullptr;
        };
        QTRY_VERIFY(firstOpenRow());
        QTRY_VERIFY(shown<QLabel>(u"morning-review-debt"_s));
        MorningRow *row = firstOpenRow();
        const QString leadId = row->objectName().mid(QStringLiteral("morning-row-").size());
        shot(u"morning-summary"_s);

        tap(requireChild<QToolButton>(row, u"morning-resolve"_s));
        QTRY_VERIFY(shown<InWindowDialog>(u"morning-review-dialog"_s));
        auto *dialog = shown<InWindowDialog>(u"morning-review-dialog"_s);
        QCOMPARE(dialog->title(), u"Разобрать: "_s + row->title());
        auto *note = requireChild<QLineEdit>(dialog, u"morning-review-note"_s);
        note->setFocus();
        typeText(note, u"Перезвонил, ждёт расчёт"_s);
        tap(requireChild<QPushButton>(dialog, u"morning-review-save"_s));
        QTRY_COMPARE(latestSnackText(summary), u"Разобрано: Поговорил с человеком"_s);

        // The server keeps today's mark of the row, signed by the owner.
        const Json marks = backendJson(u"/morning-review?day="_s + summary->day());
        Json kept;
        if (marks.is_object() && marks.contains("marks") && marks.at("marks").is_array()) {
            for (const Json &mark : marks.at("marks"))
                if (mark.is_object() && mark.value("ref", std::string()) == leadId.toStdString())
                    kept = mark;
        }
        QVERIFY2(kept.is_object(), marks.dump().c_str());
        QCOMPARE(QString::fromStdString(kept.value("action", std::string())), u"talked"_s);
        QCOMPARE(QString::fromStdString(kept.value("note", std::string())),
            u"Перезвонил, ждёт расчёт"_s);
        QCOMPARE(QString::fromStdString(kept.value("byId", std::string())),
            m_container->read(authProvider).user->id);
        // Read again, the row shows it resolved.
        QTRY_VERIFY(firstRowOf(summary, leadId)
            && firstRowOf(summary, leadId)->findChild<QWidget *>(u"morning-marked"_s));
        shot(u"morning-resolved"_s);

        // From the row to the funnel, where a call comes in and becomes an order.
        tap(firstRowOf(summary, leadId));
        QTRY_VERIFY(shown<LeadsScreen>());
        LeadsScreen *funnel = shown<LeadsScreen>();
        QTRY_VERIFY(funnel->newLeadButton()->isEnabled());
        tap(funnel->newLeadButton());
        QTRY_VERIFY(shown<InWindowDialog>(u"new-lead-dialog"_s));
        auto *create = shown<InWindowDialog>(u"new-lead-dialog"_s);
        const QString caller = u"Лидия Морозова"_s;
        auto *name = requireChild<QLineEdit>(create, u"new-lead-name"_s);
        name->setFocus();
        typeText(name, caller);
        auto *phone = requireChild<QLineEdit>(create, u"new-lead-phone"_s);
        phone->setFocus();
        typeText(phone, u"+375 44 987-65-43"_s);
        tap(requireChild<QPushButton>(create, u"new-lead-create"_s));
        QTRY_VERIFY(latestSnackText(funnel).startsWith(u"Обращение создано"_s));
        const auto callerRow = [funnel, caller]() -> LeadRow * {
            for (LeadRow *row : funnel->rows())
                if (row->isVisible() && row->lead().contactName == caller)
                    return row;
            return nullptr;
        };
        QTRY_VERIFY(callerRow());
        const QString newId = callerRow()->lead().id;
        const auto openSheet = [this, &callerRow]() -> LeadSheet * {
            tap(callerRow());
            LeadSheet *sheet = nullptr;
            waitUntil([&] {
                sheet = shown<LeadSheet>();
                return sheet != nullptr;
            });
            return sheet;
        };

        LeadSheet *sheet = openSheet();
        QVERIFY(sheet);
        tap(requireChild<ListTile>(sheet, u"lead-sheet-move-QUALIFIED"_s));
        QTRY_COMPARE(latestSnackText(funnel), u"«Лидия Морозова»: Потребность выяснена"_s);
        QTRY_VERIFY(callerRow() && callerRow()->lead().stage == LeadStage::qualified);

        sheet = openSheet();
        QVERIFY(sheet);
        tap(requireChild<ListTile>(sheet, u"lead-sheet-to-order"_s));
        InWindowDialog *confirm = nullptr;
        QTRY_VERIFY([&] {
            for (InWindowDialog *dialog : m_window->findChildren<InWindowDialog *>())
                if (dialog->isVisible() && dialog->title() == u"Оформить заказ на смете?"_s)
                    confirm = dialog;
            return confirm != nullptr;
        }());
        QPushButton *place = nullptr;
        for (QPushButton *button : confirm->findChildren<QPushButton *>())
            if (button->text() == u"Оформить"_s)
                place = button;
        QVERIFY(place);
        tap(place);
        QTRY_VERIFY(latestSnackText(funnel).startsWith(u"Заказ "_s));
        shot(u"lead-to-order"_s);
        const Json won = backendJson(u"/leads/"_s + newId);
        const Json wonLead = won.is_object() && won.contains("data") ? won.at("data") : won;
        QCOMPARE(QString::fromStdString(wonLead.value("stage", std::string())), u"WON"_s);
        const QString orderId = QString::fromStdString(wonLead.value("orderId", std::string()));
        QVERIFY2(!orderId.isEmpty(), wonLead.dump().c_str());

        // The notice opens the order, once an earlier one has had its time.
        QTRY_VERIFY_WITH_TIMEOUT(shownSnackText(funnel).startsWith(u"Заказ "_s), hangLimitMs);
        SnackBar *notice = SnackBar::current(funnel);
        QVERIFY(notice && notice->actionButton());
        tap(notice->actionButton());
        QTRY_COMPARE(router().location(), u"/orders/"_s + orderId);
        QTRY_VERIFY(shown<QScrollArea>(u"order-detail-scroll"_s));
        shot(u"lead-order"_s);
    }
};

LAPIDOR_TEST_MAIN(TestWalkthroughCrewAndLeads)
} // namespace tst_walkthrough_crew_and_leads

#include "tst_walkthrough_crew_and_leads.moc"
