/*
 * Builds the gallery's task pages and lists them as names with builders. The hub and the reason
 * dialog sit on a plain GalleryHost, while the form lives in a widget that carries its own
 * signed-in session and scripted server replies. That widget sets the replies first, signs in next
 * and builds the form last. The list holds builders, so no session starts until one is called.
 */
#pragma once

#include "core/async/detached.h"
#include "features/tasks/presentation/reschedule_reason_dialog.h"
#include "features/tasks/presentation/task_form_screen.h"
#include "features/tasks/presentation/tasks_screen.h"
#include "gallery/gallery_screens.h"
#include "support/sign_in_session.h"
#include "support/widget_helpers.h"

#include <QVBoxLayout>

namespace lapidor::test {

// The production hub.
inline std::unique_ptr<QWidget> galleryTasksHub()
{
    auto host = std::make_unique<GalleryHost>();
    host->hold(new TasksScreen(*host->container, *host->router));
    return host;
}

// The task form of a signed-in owner: a new task without an order, the edit of a task planned
// and moved before, and an edit whose task did not load (saving blocked). The screen goes
// before the session.
class TaskFormGalleryHost : public QWidget
{
public:
    enum class Page { Create, Edit, LoadFailed };

    explicit TaskFormGalleryHost(Page page)
    {
        const Json task { { "id", "t1" }, { "orderId", "o1" }, { "type", "INSTALLATION" },
            { "stage", "Монтаж" }, { "status", "IN_PROGRESS" }, { "progress", 40 },
            { "assigneeId", nullptr }, { "assigneeName", "Бригада № 1 (Ковальчук)" },
            { "notes", "Установка стелы и цветника, подвоз щебня за день до монтажа." },
            { "plannedDate", "2026-01-20T09:00:00.000" },
            { "order", Json { { "orderNumber", "ORD-1042" }, { "customerId", "c1" } } },
            { "createdAt", "2026-01-05T09:00:00Z" }, { "updatedAt", "2026-01-12T10:00:00Z" } };
        // Edit and LoadFailed both open t1, so this reply alone tells them apart: the task, or a
        // 503. Create sets it too but gives the form no id.
        m_session.backend.on("GET", "/api/production/tasks/t1",
            page == Page::LoadFailed ? FakeReply::json(Json { { "message", "down" } }, 503)
                                     : FakeReply::json(task));
        // Id, number and customer agree with the task above, so the form meets one and the same
        // order in both replies.
        m_session.backend.on("GET", "/api/orders/o1",
            FakeReply::json(Json { { "id", "o1" }, { "orderNumber", "ORD-1042" },
                { "customerId", "c1" }, { "status", "IN_PROGRESS" }, { "currency", "BYN" },
                { "totalAmount", "0.00" }, { "createdAt", "2026-01-10T10:00:00Z" },
                { "updatedAt", "2026-01-10T10:00:00Z" },
                { "customer",
                    Json { { "id", "c1" }, { "fullName", "Иванова Мария Петровна" },
                        { "createdAt", "2024-01-05T10:00:00Z" },
                        { "updatedAt", "2024-01-06T10:00:00Z" } } } }));
        m_session.start(QStringLiteral("/tasks"));
        m_session.settle();
        m_session.signIn();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new TaskFormScreen(*m_session.container, *m_session.router,
            page == Page::Create ? std::nullopt : std::optional<QString>(QStringLiteral("t1")));
        layout->addWidget(m_page);
        // The condition never holds, so the wait runs to its limit of 400 and leaves the form time
        // to take in the replies.
        waitUntil([] { return false; }, 400);
    }
    ~TaskFormGalleryHost() override
    {
        // The layout made the page a child of this widget, and ~QWidget deletes children only
        // after members such as m_session are gone. Deleting it here keeps its container and
        // router alive as long as it is.
        delete m_page;
        m_session.stop();
    }

private:
    SignInSession m_session;
    QWidget *m_page;
};

// The reason for a moved date, in its late form, over a bare page.
inline std::unique_ptr<QWidget> galleryRescheduleReason()
{
    auto host = std::make_unique<GalleryHost>();
    auto *page = new QWidget;
    // Queued, so the question opens once the event loop runs, after hold() has the page. With page
    // as context, the call is dropped if the page dies first.
    QMetaObject::invokeMethod(
        page,
        [page] { launchDetached(askRescheduleReason(page, true), u"gallery reason dialog"_qs); },
        Qt::QueuedConnection);
    host->hold(page);
    return host;
}

inline QList<GalleryScreen> productionGalleryScreens()
{
    using Page = TaskFormGalleryHost::Page;
    const auto form
        = [](Page page) { return [page] { return std::make_unique<TaskFormGalleryHost>(page); }; };
    return {
        { QStringLiteral("tasks-hub"), galleryTasksHub },
        { QStringLiteral("task-form-create"), form(Page::Create) },
        { QStringLiteral("task-form-edit"), form(Page::Edit) },
        { QStringLiteral("task-form-load-failed"), form(Page::LoadFailed) },
        { QStringLiteral("task-reschedule-reason"), galleryRescheduleReason },
    };
}

} // namespace lapidor::test
