/*
 * Shows the fetched notices and runs the three actions on them. The observed list provider drives
 * showList(), which picks a page of the stack and rebuilds the rows when the items have changed.
 * Taps and a confirmed deletion go through start() to run(), which posts through the store and
 * then invalidates the provider, so the list changes by a new fetch and is not edited here. m_busy
 * admits one action at a time; updateActions() derives the buttons from it and from m_list, so it
 * has to run after either changes.
 */
#include "features/notifications/presentation/notifications_screen.h"

#include "core/async/detached.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/notifications/data/staff_notifications_providers.h"
#include "features/notifications/presentation/notice_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QString titleText = QStringLiteral("Уведомления");
const QString readAllText = QStringLiteral("Прочитать все");
const QString deleteAllText = QStringLiteral("Удалить всё");
const QString retryText = QStringLiteral("Не загрузилось · Повторить");
const QString emptyText = QStringLiteral("Уведомлений нет");
const QString confirmTitleText = QStringLiteral("Удалить все уведомления?");
const QString confirmBodyText
    = QStringLiteral("Будут удалены только ваши уведомления. Отменить удаление нельзя.");
const QString failureText = QStringLiteral("Не удалось выполнить действие: ");

} // namespace

NotificationsScreen::NotificationsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("notifications-screen"));

    // App bar.
    auto *appBar = new QWidget(this);
    auto *barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(4, 4, 4, 4);
    barRow->setSpacing(0);
    auto *back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Назад"),
        QStringLiteral("notifications-back"), appBar);
    QObject::connect(back, &QToolButton::clicked, this, &NotificationsScreen::backRequested);
    QLabel *title = plainLabel(titleText, appBar);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    m_readAll = iconButton(
        QStringLiteral("done_all"), readAllText, QStringLiteral("notifications-read-all"), appBar);
    m_deleteAll = iconButton(QStringLiteral("delete_sweep"), deleteAllText,
        QStringLiteral("notifications-delete-all"), appBar);
    QObject::connect(
        m_readAll, &QToolButton::clicked, this, [this] { start(Action::MarkAllRead); });
    QObject::connect(m_deleteAll, &QToolButton::clicked, this, [this] { confirmDeleteAll(); });
    barRow->addWidget(back);
    barRow->addSpacing(12);
    barRow->addWidget(title, 1);
    barRow->addWidget(m_readAll);
    barRow->addWidget(m_deleteAll);

    // The thin line under the app bar while an action runs.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("notifications-progress"));
    // Minimum and maximum both at 0 make Qt show a busy animation instead of a share done.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    // The slot keeps its two pixels while the line is hidden, so the content below does not jump
    // when an action starts.
    auto *progressSlot = new QWidget(this);
    progressSlot->setFixedHeight(2);
    auto *progressRow = new QVBoxLayout(progressSlot);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(m_progress);
    m_progress->hide();

    // Body.
    m_body = new QStackedWidget(this);
    auto *spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("notifications-loading"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    m_loadingPage = centred(spinner, m_body);
    m_errorView = new StateView(m_body);
    m_errorView->setObjectName(QStringLiteral("notifications-failed"));
    m_retry = m_errorView->retryButton();
    m_retry->setObjectName(QStringLiteral("notifications-retry"));
    QObject::connect(m_errorView, &StateView::retryRequested, this,
        [this] { m_container.invalidate(staffNotificationsProvider); });
    m_errorPage = m_errorView;
    m_empty = plainLabel(emptyText, this);
    m_empty->setObjectName(QStringLiteral("notifications-empty"));
    QWidget *emptyPage = centred(m_empty, m_body);

    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsHost = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The stretch stays the last item and holds the rows at the top; showRows() counts on it.
    m_rows->addStretch();
    scroll->setWidget(m_rowsHost);
    m_listPage = scroll;

    // The order matters: showList() selects the empty page by its index, 2.
    m_body->addWidget(m_loadingPage);
    m_body->addWidget(m_errorPage);
    m_body->addWidget(emptyPage);
    m_body->addWidget(m_listPage);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar);
    column->addWidget(progressSlot);
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("notifications-reload-failed"));
    QObject::connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        [this] { m_container.invalidate(staffNotificationsProvider); });
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // The subscription comes last, because showList() uses the pages, buttons and banner made
    // above.
    observe(this, m_container, staffNotificationsProvider,
        [this](const AsyncValue<StaffNotificationsList> &value) { showList(value); });
}

NotificationsScreen::~NotificationsScreen() = default;

void NotificationsScreen::showList(const AsyncValue<StaffNotificationsList> &value)
{
    const ListLoadView view { m_body, m_loadingPage, m_errorView, m_reloadFailed,
        QStringLiteral("Уведомления не загрузились"), retryText };
    if (listValueReady(view, value, m_list)) {
        m_list = value.value();
        if (m_list->items.isEmpty()) {
            m_body->setCurrentIndex(2);
        } else {
            showRows(m_list->items);
            m_body->setCurrentWidget(m_listPage);
        }
    }
    // Also reached when the value was not ready, so the buttons follow m_list in every case.
    updateActions();
}

void NotificationsScreen::showRows(const QList<StaffNotice> &items)
{
    // A reload that brings the same notices keeps the rows (and the scroll position).
    if (m_shownItems == items)
        return;
    m_shownItems = items;
    // Items are taken from the front until only the stretch is left: with three rows, count() goes
    // from 4 to 1. Deleting a layout item does not delete its widget, so the row is deleted
    // separately.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const StaffNotice &notice : items) {
        auto *row = new NoticeRow(notice, m_rowsHost);
        // The handler keeps its own copy, because notice is a reference into a list that a later
        // fetch replaces.
        const QString id = notice.id;
        if (notice.isUnread())
            QObject::connect(
                row, &NoticeRow::clicked, this, [this, id] { start(Action::MarkRead, id); });
        // The growing index keeps the rows in the order of items and ahead of the stretch.
        m_rows->insertWidget(index++, row);
    }
}

// Mark all read follows the server's count, delete all the items themselves: with a count of 0 and
// five items only the second is enabled. Until there is a list, both stay disabled.
void NotificationsScreen::updateActions()
{
    m_readAll->setEnabled(!m_busy && m_list && m_list->unread >= 1);
    m_deleteAll->setEnabled(!m_busy && m_list && !m_list->items.isEmpty());
    m_retry->setEnabled(!m_busy);
}

void NotificationsScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_progress->setVisible(busy);
    updateActions();
}

void NotificationsScreen::confirmDeleteAll()
{
    // m_confirmation is a QPointer: it blocks a second dialog while one exists and turns null once
    // that dialog is destroyed.
    if (m_busy || m_confirmation)
        return;
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("notifications-delete-confirmation"));
    dialog->setTitle(confirmTitleText);
    dialog->setText(confirmBodyText);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(deleteAllText, InWindowDialog::ActionRole::Destructive);
    // Only yes deletes; closing the dialog any other way is no.
    QObject::connect(dialog, &InWindowDialog::finished, this, [this](bool accepted) {
        if (accepted)
            start(Action::DeleteAll);
    });
    m_confirmation = dialog;
    dialog->open();
}

void NotificationsScreen::start(Action action, const QString &id)
{
    if (m_busy)
        return;
    launchDetached(run(action, id), QStringLiteral("notifications action"));
}

// The id is taken by value, since a reference could dangle once the coroutine suspends.
QCoro::Task<void> NotificationsScreen::run(Action action, QString id)
{
    // Nothing suspends between this check and setBusy(), so two runs cannot both get past it.
    if (m_busy)
        co_return;
    // The page may be destroyed while the request runs; this pointer then turns null, whereas the
    // captured this would dangle.
    const QPointer<NotificationsScreen> self(this);
    setBusy(true);
    bool succeeded = true;
    QString reason;
    try {
        const auto store = m_container.read(staffNotificationsStoreProvider);
        switch (action) {
        case Action::MarkRead:
            co_await store->markRead(id);
            break;
        case Action::MarkAllRead:
            co_await store->markAllRead();
            break;
        case Action::DeleteAll:
            co_await store->deleteAll();
            break;
        }
    } catch (...) {
        succeeded = false;
        // Only the text is taken here; showing it has to wait until self has been checked.
        reason = userErrorText(std::current_exception());
    }
    // Everything below touches members, so the run ends here when the page is gone, whether or not
    // the action succeeded.
    if (!self)
        co_return;
    // A failure leaves the list as it is and fetches nothing.
    if (succeeded)
        m_container.invalidate(staffNotificationsProvider);
    else
        SnackBar::show(this, failureText + reason, *m_clock);
    // Busy covers the post, not the fetch that follows the invalidation.
    setBusy(false);
}

} // namespace lapidor
