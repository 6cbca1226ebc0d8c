/*
 * Shows an order's proposal history as a summary card and a row for each event, and records new
 * events by hand. The constructor observes the order's events, and showEvents() rebuilds the body
 * for each state: data, failure or loading. The two buttons start record(), which asks through the
 * dialog, adds an event to the store and invalidates the provider, so the new list comes back
 * through the same observer. The order is a fixed copy, used both for the summary and for the
 * amounts written into new events.
 */
#include "features/orders/presentation/kp_history_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_time.h"
#include "core/utils/errors.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/order_history_providers.h"
#include "features/orders/domain/history_texts.h"
#include "features/orders/domain/kp_event.h"
#include "features/orders/domain/order_version.h"
#include "features/orders/presentation/order_history_page.h"
#include "features/orders/presentation/kp_history_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// There is no default branch, so compilers can warn when an enumerator is added without an icon.
// The return after the switch covers values outside the enumerators.
QString kpEventIconName(KpEventType type)
{
    switch (type) {
    case KpEventType::sent:
        return QStringLiteral("send");
    case KpEventType::approved:
        return QStringLiteral("thumb_up");
    case KpEventType::revise:
        return QStringLiteral("edit_note");
    case KpEventType::visit:
        return QStringLiteral("add_location");
    case KpEventType::seen:
        return QStringLiteral("visibility");
    }
    return QStringLiteral("send");
}

// Builds up to three sentences: the sendings, the answer, and a warning about a changed quote.
// With two sendings, no answer and a changed order, it gives the count 2 with the last time, then
// the "no answer" sentence, then the warning.
QString kpSummaryText(const KpSummary &summary)
{
    // Also covers a count without a last sending, because lastSent is dereferenced below.
    if (summary.sentCount == 0 || !summary.lastSent)
        return QStringLiteral("КП клиенту ещё не отправлялось.");
    QStringList sentences;
    sentences << QStringLiteral("Отправлено: ") + QString::number(summary.sentCount)
            + QStringLiteral(", последний раз ") + displayStamp(summary.lastSent->at)
            + QStringLiteral(".");
    sentences << (summary.lastAnswer
            ? QStringLiteral("Ответ: ") + kpEventTypeLabel(summary.lastAnswer->type) + QStringLiteral(".")
            : QStringLiteral("Ответа клиента после неё нет."));
    if (summary.changedSinceSent)
        sentences << QStringLiteral("Смета изменилась после отправки — клиент видел другую.");
    return sentences.join(u' ');
}

} // namespace

KpHistoryScreen::KpHistoryScreen(ProviderContainer &container, Order order, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_order(std::move(order))
    , m_body(new QWidget(this))
    , m_buttons(new QWidget(this))
{
    setObjectName(QStringLiteral("kp-history-screen"));
    // The parameter was moved into m_order in the initialiser list, so everything from here on
    // reads the member.
    layOutHistoryPage(this, QStringLiteral("История КП · ") + m_order.orderNumber, m_body);

    auto *buttonColumn = new QVBoxLayout(m_buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(12);
    auto *answer = new QPushButton(
        materialIcon(QStringLiteral("reply"), 18), QStringLiteral("Ответ клиента"), m_buttons);
    answer->setObjectName(QStringLiteral("kp-answer"));
    answer->setProperty("variant", QStringLiteral("tonal"));
    auto *sent = new QPushButton(
        materialIcon(QStringLiteral("send"), 18), QStringLiteral("Отметить отправку"), m_buttons);
    sent->setObjectName(QStringLiteral("kp-sent"));
    sent->setProperty("variant", QStringLiteral("tonal"));
    buttonColumn->addWidget(answer, 0, Qt::AlignRight);
    buttonColumn->addWidget(sent, 0, Qt::AlignRight);
    connect(answer, &QPushButton::clicked, this,
        [this] { launchDetached(record(KpDialogMode::answer), QStringLiteral("kp answer")); });
    connect(sent, &QPushButton::clicked, this,
        [this] { launchDetached(record(KpDialogMode::sending), QStringLiteral("kp sending")); });
    // The buttons sit in no layout of the page: they float over the body, so they must be stacked
    // above it, and placeButtons() positions them.
    m_buttons->raise();

    // Comes last because showEvents() works on m_body and m_buttons, which must be ready when the
    // first state arrives.
    observe(this, container, kpEventsProvider(m_order.id),
        [this](const AsyncValue<QList<KpEvent>> &events) { showEvents(events); });
}

// Nothing is carried over between states: the body is reset and filled again, so a new list also
// gets a new scroll area.
void KpHistoryScreen::showEvents(const AsyncValue<QList<KpEvent>> &events)
{
    QVBoxLayout *layout = resetHistoryBody(m_body);
    events.when(
        [&](const QList<KpEvent> &list) {
            auto *scroll = new QScrollArea(m_body);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto *content = new QWidget;
            auto *rows = new QVBoxLayout(content);
            rows->setContentsMargins(16, 16, 16, 16);
            rows->setSpacing(4);

            // The current line count and total are passed in for comparison with what was sent;
            // record() stores the same two figures in the events it makes.
            const KpSummary summary
                = summarizeKp(list, m_order.items.size(), orderTotalKopecks(m_order));
            auto *card = new Card(content);
            card->setObjectName(QStringLiteral("kp-summary"));
            // The tint goes with the warning sentence in the summary text, as both depend on the
            // same flag.
            if (summary.changedSinceSent)
                card->setTint(&kit::pendingColor);
            auto *cardColumn = new QVBoxLayout(card);
            auto *text = new ThemedLabel(kpSummaryText(summary), &ColorScheme::onSurface, 14, card);
            text->setObjectName(QStringLiteral("kp-summary-text"));
            text->setWordWrap(true);
            cardColumn->addWidget(text);
            rows->addWidget(card);
            rows->addSpacing(8);
            // The card stays above this hint: an empty history still shows its summary, and the
            // loop below then adds no rows.
            if (list.isEmpty()) {
                auto *note = new ThemedLabel(QStringLiteral(
                    "Отправок не было. Смета, напечатанная или отправленная с экрана документа, "
                    "запишется сама; отправку из мессенджера отметьте кнопкой."),
                    &ColorScheme::onSurfaceVariant, 14, content);
                note->setObjectName(QStringLiteral("kp-empty"));
                note->setWordWrap(true);
                note->setAlignment(Qt::AlignCenter);
                rows->addSpacing(24);
                rows->addWidget(note);
            }
            // Rows keep the order of the list, and the index goes into the row's object name.
            for (int i = 0; i < list.size(); ++i)
                rows->addWidget(eventRow(list[i], i));
            // Room under the last row for the two buttons.
            rows->addSpacing(136);
            // Takes up the spare height, so a short history stays at the top instead of spreading
            // over the page.
            rows->addStretch(1);
            scroll->setWidget(contentColumn(content, ContentWidth::Text));
            layout->addWidget(scroll);
        },
        [&](const std::exception_ptr &error) {
            auto *failed = new StateView(m_body);
            failed->retryButton()->setObjectName(QStringLiteral("kp-retry"));
            failed->showLoadFailure(
                QString(), error, QStringLiteral("История не загрузилась — повторить"));
            // Retrying only invalidates the provider. The next state arrives through the observer,
            // and showEvents() then replaces this view.
            connect(failed, &StateView::retryRequested, this,
                [this] { m_container.invalidate(kpEventsProvider(m_order.id)); });
            layout->addWidget(failed);
        },
        [&] {
            auto *state = new StateView(m_body);
            state->showLoading();
            layout->addWidget(state);
        });
    m_buttons->raise();
}

// Builds one row without a parent; adding it to the list's layout gives it one. The labels have
// the same object names in each row, so a lookup has to start from the row.
QWidget *KpHistoryScreen::eventRow(const KpEvent &event, int index)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("kp-event-%1").arg(index));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(16);
    auto *icon = new QLabel(row);
    icon->setPixmap(materialIcon(kpEventIconName(event.type), 24).pixmap(24, 24));
    icon->setFixedSize(24, 24);
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A sending names its channel when it has one. Other events, and a sending without a channel,
    // show the plain label of their type.
    const QString title = event.type == KpEventType::sent && event.channel
        ? QStringLiteral("КП отправлено: ") + kpChannelLabel(*event.channel)
        : kpEventTypeLabel(event.type);
    auto *titleLabel = new ThemedLabel(title, &ColorScheme::onSurface, 16, row);
    titleLabel->setObjectName(QStringLiteral("kp-event-title"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    // The time is always there and the rest is optional, so joining a list avoids stray
    // separators: an event with only a comment reads as time · comment.
    QStringList parts { displayStamp(event.at) };
    if (event.byName)
        parts << *event.byName;
    // An amount stored without a currency is shown in the order's currency.
    if (event.totalKopecks)
        parts << kopecksMoneyText(*event.totalKopecks, event.currency.value_or(m_order.currency));
    if (event.comment)
        parts << *event.comment;
    auto *subtitle = new ThemedLabel(parts.join(QStringLiteral(" · ")), &ColorScheme::onSurfaceVariant, 14, row);
    subtitle->setObjectName(QStringLiteral("kp-event-subtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    return row;
}

void KpHistoryScreen::keyPressEvent(QKeyEvent *event)
{
    // Returning here keeps Escape from travelling on to the parent widgets. Other keys go to
    // QWidget, which ignores them so that a parent can handle them.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KpHistoryScreen::resizeEvent(QResizeEvent *event)
{
    // No layout moves the floating buttons, so they are placed again after each change of size.
    QWidget::resizeEvent(event);
    placeButtons();
}

void KpHistoryScreen::placeButtons()
{
    placeFloatingButton(m_buttons, 16);
}

// Runs detached and may outlive the page. After the dialog closes it uses only the locals taken at
// the start, so a page closed during the store's write does not stop the reload or the notice.
QCoro::Task<void> KpHistoryScreen::record(KpDialogMode mode)
{
    const std::shared_ptr<KpEventsStore> store = m_container.read(kpEventsStoreProvider);
    // Without a store nothing could be recorded, so the dialog is not opened at all.
    if (!store)
        co_return;
    // What is needed after the awaits is taken now: the page may close meanwhile.
    QPointer<KpHistoryScreen> self(this);
    ProviderContainer &container = m_container;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    QPointer<QWidget> host = window();
    const Order order = m_order;

    const std::optional<KpDialogResult> result
        = co_await showKpHistoryDialog(this, mode, [store] { return store->now(); });
    // If the page went away while the dialog was open, the choice is dropped and nothing is
    // recorded.
    if (!result || !self)
        co_return;
    QString notice;
    try {
        KpEventDetails details;
        details.comment = result->comment;
        // The amounts come from the copy of the order, so they describe the quote as this page
        // shows it.
        details.totalKopecks = orderTotalKopecks(order);
        details.currency = order.currency;
        details.lines = order.items.size();
        details.by = store->userId();
        details.byName = store->userFullName();
        // Checks the entry again with a fresh time, since the dialog's trial event was thrown
        // away. A refusal is thrown before anything reaches the store.
        const KpEvent event = newKpEvent(result->type, store->now(), result->channel, details);
        co_await store->add(order.id, event);
        notice = kpEventTypeLabel(event.type);
    } catch (const ArgumentError &refusal) {
        // A refusal's own message is shown as it is; the catch-all below adds that nothing was
        // recorded.
        notice = refusal.message();
    } catch (...) {
        notice = QStringLiteral("Не записано: ") + userErrorText(std::current_exception());
    }
    // Done after a failure too, so the list is loaded again whatever became of the write.
    container.invalidate(kpEventsProvider(order.id));
    // The host is the window, not the page, so the notice can still appear after the page has
    // closed.
    if (host)
        SnackBar::show(host, notice, *clock);
}

void openKpHistoryScreen(QWidget *host, ProviderContainer &container, const Order &order)
{
    // The page is made without a parent and handed to openPageOver; with no host it is not
    // created.
    if (host)
        openPageOver(host, new KpHistoryScreen(container, order));
}

} // namespace lapidor
