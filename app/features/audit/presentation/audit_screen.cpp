/*
 * Shows the audit log with its filter row, pager and refresh button. User actions do not touch the
 * list directly: they write the filters or the page into the providers or invalidate the list
 * provider, and the answer comes back through two observers, syncFilterRow() for the fields and
 * showList() for the body. Typing in the entity field is delayed, and dates come from a calendar
 * dialog. The flags m_refreshing and m_pageShown carry over from one notification to the next and
 * decide whether the old page stays visible during a reload.
 */
#include "features/audit/presentation/audit_screen.h"

#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/audit/data/audit_providers.h"
#include "features/audit/domain/audit_page.h"
#include "features/audit/presentation/audit_date_range.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// refresh() ignores a call that comes sooner than refreshGap after the last accepted one;
// entityDelay is how long typing waits before it becomes a filter.
constexpr auto refreshGap = std::chrono::milliseconds(500);
constexpr auto entityDelay = std::chrono::milliseconds(300);

// Converted to local time first, so the field shows the same day that was picked in the calendar.
// No value gives an empty text, which clears the field.
QString dayText(const std::optional<DateTime> &value)
{
    if (!value)
        return QString();
    const DateTime local = value->toLocal();
    return QDate(local.year(), local.month(), local.day()).toString(QStringLiteral("yyyy-MM-dd"));
}

QColor actionColor(const std::optional<QString> &action)
{
    if (action == QLatin1String("CREATE"))
        return QColor(0x2E, 0x7D, 0x32);
    if (action == QLatin1String("UPDATE"))
        return QColor(0x15, 0x65, 0xC0);
    if (action == QLatin1String("DELETE"))
        return QColor(0xC6, 0x28, 0x28);
    return QColor(0x75, 0x75, 0x75);
}

// The history icon in the action's colour on a round 20 % tint of it.
class ActionBadge final : public QWidget
{
public:
    ActionBadge(const QColor &colour, QWidget *parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A copy is made translucent, as the icon below still needs the opaque colour.
        QColor tint = m_colour;
        tint.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect());
        // The 22-pixel icon is centred in the 40-pixel badge: (40 - 22) / 2 leaves 9 pixels on
        // each side.
        const QRect icon((width() - 22) / 2, (height() - 22) / 2, 22, 22);
        painter.drawPixmap(icon, materialIcon(QStringLiteral("history"), 22, m_colour).pixmap(22, 22));
    }

private:
    QColor m_colour;
};

// The card is the parent of the widgets made here, so deleting it, as showList() does before it
// fills in new rows, removes them too.
QWidget *eventCard(const AuditEvent &event, QWidget *parent)
{
    auto *card = new Card(parent);
    card->setObjectName(QStringLiteral("audit-event"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    const QColor colour = actionColor(event.action);
    auto *badge = new ActionBadge(colour, card);
    row->addWidget(badge, 0, Qt::AlignTop);

    // One line each, cut with an ellipsis: the summary on its own line, then who and when.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(&ColorScheme::onSurface, 14, card, QFont::DemiBold);
    title->setObjectName(QStringLiteral("audit-event-title"));
    title->setFullText(event.title());
    texts->addWidget(title);
    // An event without a summary gets no line for it, so its card is one line shorter.
    if (event.summary) {
        auto *summary = new ElidedLabel(&ColorScheme::onSurfaceVariant, 13, card);
        summary->setObjectName(QStringLiteral("audit-event-summary"));
        summary->setFullText(*event.summary);
        // The label may be cut, so the tooltip carries the whole text.
        summary->setToolTip(*event.summary);
        texts->addWidget(summary);
    }
    auto *subtitle = new ElidedLabel(&ColorScheme::onSurfaceVariant, 13, card);
    subtitle->setObjectName(QStringLiteral("audit-event-subtitle"));
    // A missing name is shown as a dash, which keeps the line's form: "— • 05.03.2024 09:07".
    subtitle->setFullText(
        event.who.value_or(QStringLiteral("—")) + QStringLiteral(" • ") + event.when());
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    return card;
}

// Opens a picker when the field is clicked, instead of taking typing.
class TapFilter final : public QObject
{
public:
    TapFilter(QObject *parent, std::function<void()> onTap)
        : QObject(parent)
        , m_onTap(std::move(onTap))
    { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_onTap();
        // Returning false lets the press go on to the field, so it still takes focus as usual.
        return false;
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

AuditScreen::AuditScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_s(container.read(sProvider))
{
    setObjectName(QStringLiteral("audit-screen"));
    const S &s = *m_s;

    auto *appBar = new PageHeader(s.pick(QStringLiteral("Аудит-лог"), QStringLiteral("Auditlogboek"),
                                      QStringLiteral("Audit log")),
        false, this);
    m_refresh
        = iconButton(QStringLiteral("refresh"), QString(), QStringLiteral("audit-refresh"), appBar);
    const QString refreshTip = s.pick(
        QStringLiteral("Обновить"), QStringLiteral("Vernieuwen"), QStringLiteral("Refresh"));
    m_refresh->setToolTip(refreshTip);
    m_refresh->setAccessibleName(refreshTip);
    QObject::connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    appBar->addAction(m_refresh);

    // Filter row: wraps under itself on a narrow window.
    auto *filterCard = new Card(this);
    auto *filterRow = new QHBoxLayout(filterCard);
    filterRow->setContentsMargins(12, 8, 12, 0);
    filterRow->setSpacing(12);
    // Adds one labelled field to the row and returns its line edit. The fields share the row's
    // width equally until each reaches its own maximum.
    auto addField = [&](const QString &key, const QString &icon, const QString &label,
                        int width) {
        auto *field = new FormTextField(key, icon, filterCard);
        field->setLabel(label);
        field->setMaximumWidth(width);
        filterRow->addWidget(field, 1);
        return field->edit();
    };
    m_entity = addField(QStringLiteral("audit-entity"), QStringLiteral("filter_list"),
        s.pick(QStringLiteral("Сущность"), QStringLiteral("Entiteit"), QStringLiteral("Entity")),
        240);
    m_entity->setPlaceholderText(QStringLiteral("order, customer..."));
    m_from = addField(QStringLiteral("audit-from"), QStringLiteral("event"),
        s.pick(QStringLiteral("С"), QStringLiteral("Van"), QStringLiteral("From")), 200);
    // Read-only, so the text can change only through setText() and a date never has to be parsed
    // from typing.
    m_from->setReadOnly(true);
    // The filter is a child of the field it watches and goes away with it.
    m_from->installEventFilter(new TapFilter(m_from, [this] { openPicker(true); }));
    m_to = addField(QStringLiteral("audit-to"), QStringLiteral("event"),
        s.pick(QStringLiteral("По"), QStringLiteral("Tot"), QStringLiteral("To")), 200);
    m_to->setReadOnly(true);
    m_to->installEventFilter(new TapFilter(m_to, [this] { openPicker(false); }));
    filterRow->addStretch();
    // textEdited fires for the user's typing but not for setText(), so the text syncFilterRow()
    // writes does not come back as a new filter.
    QObject::connect(m_entity, &QLineEdit::textEdited, this, [this] { entityEdited(); });

    // Body.
    m_body = new QStackedWidget(this);
    m_state = new StateView(m_body);
    m_state->setObjectName(QStringLiteral("audit-state"));
    // Retrying takes the same path as the refresh button, including the minimum gap between
    // refreshes.
    QObject::connect(m_state, &StateView::retryRequested, this, [this] { refresh(); });

    m_listPage = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(m_listPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsHost = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(12, 0, 12, 0);
    m_rows->setSpacing(6);
    // The stretch holds short lists at the top. It must stay the last item: showList() removes
    // rows until one item is left and inserts new ones before it.
    m_rows->addStretch();
    scroll->setWidget(contentColumn(m_rowsHost, ContentWidth::Text));
    m_pager = new QWidget(m_listPage);
    auto *pagerRow = new QHBoxLayout(m_pager);
    m_prev = iconButton(
        QStringLiteral("chevron_left"), QString(), QStringLiteral("audit-prev"), m_pager);
    m_next = iconButton(
        QStringLiteral("chevron_right"), QString(), QStringLiteral("audit-next"), m_pager);
    m_pagerText = plainLabel(QString(), m_pager);
    m_pagerText->setObjectName(QStringLiteral("audit-pager-text"));
    pagerRow->addStretch();
    pagerRow->addWidget(m_prev);
    pagerRow->addWidget(m_pagerText);
    pagerRow->addWidget(m_next);
    pagerRow->addStretch();
    listColumn->addWidget(scroll, 1);
    listColumn->addWidget(m_pager);

    m_body->addWidget(m_state);
    m_body->addWidget(m_listPage);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(appBar);
    auto *filterHost = new QWidget(this);
    auto *filterMargins = new QHBoxLayout(filterHost);
    filterMargins->setContentsMargins(12, 0, 12, 0);
    filterMargins->addWidget(filterCard);
    column->addWidget(contentColumn(filterHost, ContentWidth::Text, this));
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("audit-reload-failed"));
    QObject::connect(
        m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { refresh(); });
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // Both callbacks use the widgets built above, so they are attached only once those exist.
    observe(this, m_container, auditFiltersProvider,
        [this](const AuditFilters &filters) { syncFilterRow(filters); });
    observe(this, m_container, auditListProvider,
        [this](const AsyncValue<Json> &value) { showList(value); });
}

AuditScreen::~AuditScreen() = default;

// Handles each notification of the list provider: loading, failure or an answer. The first two end
// at listLoadReady(); an answer goes on to either the empty notice or a rebuilt list of cards with
// its pager.
void AuditScreen::showList(const AsyncValue<Json> &value)
{
    m_refresh->setEnabled(!value.isLoading());
    // An error seen while a new load is under way does not count as a failure yet.
    const bool failed = !value.isLoading() && value.hasError();
    const bool tenantMissing = failed && m_container.read(auditTenantIdMissingProvider);
    // A refresh keeps the page on screen, and so does its failure; other filters or another
    // page are another list. Without an organisation there is no log to keep.
    const bool keep = m_refreshing && m_pageShown && !tenantMissing;
    const QString title = m_s->pick(QStringLiteral("Не удалось загрузить журнал"),
        QStringLiteral("Kan het logboek niet laden"), QStringLiteral("Could not load the log"));
    const ListLoadView view { m_body, m_state, m_state, m_reloadFailed, title, QString(),
        [this, title, tenantMissing](const std::exception_ptr &error) {
            if (tenantMissing)
                m_state->showEmpty(QString(), m_s->tenantMissingNotice(), QStringLiteral("lock"));
            else
                m_state->showError(title, userErrorText(error));
        } };
    // Cleared only after `keep` was computed, and not while loading: the loading notification and
    // the answer that follows must both see that this was a refresh, otherwise a failed refresh
    // would lose the page.
    if (!value.isLoading())
        m_refreshing = false;
    if (!listLoadReady(
            view, value.isLoading(), failed ? value.error() : std::exception_ptr(), keep)) {
        // Once nothing new can be drawn, a page counts as shown only if the old one was kept; a
        // later refresh then knows whether there is something to preserve.
        m_pageShown = keep;
        return;
    }
    // Set before the check for events, so an empty answer also counts as a shown page and a
    // refresh keeps its notice.
    m_pageShown = true;
    const AuditPage page = AuditPage::fromJson(value.value());
    if (page.events.isEmpty()) {
        // Only an unfiltered first page can tell that the log holds nothing. With a filter set, or
        // on page 3 of a log that has since become shorter, the text says that no events were
        // found.
        const bool filtered = !m_container.read(auditFiltersProvider).isEmpty() || page.page > 1;
        m_state->showEmpty(filtered ? m_s->pick(QStringLiteral("Событий не найдено"),
                                   QStringLiteral("Geen gebeurtenissen gevonden"),
                                   QStringLiteral("No events found"))
                             : m_s->pick(QStringLiteral("Журнал пока не ведётся: события мутаций "
                                                        "не записываются"),
                                   QStringLiteral("Het auditlogboek wordt nog niet bijgehouden: "
                                                  "mutatiegebeurtenissen worden niet vastgelegd"),
                                   QStringLiteral("The audit log is not being recorded yet: "
                                                  "mutation events are not written")));
        m_body->setCurrentWidget(m_state);
        return;
    }
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted. The loop stops at the trailing stretch.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    int index = 0;
    // The growing index places each card after the one before and ahead of the stretch, in the
    // order of the answer.
    for (const AuditEvent &event : page.events)
        m_rows->insertWidget(index++, eventCard(event, m_rowsHost));
    m_pager->setVisible(page.pages > 1);
    // The ends are closed off by the server's numbers: on page 1 of 3 only the next button works,
    // on page 3 of 3 only the previous one.
    m_prev->setEnabled(page.page >= 2);
    m_next->setEnabled(page.page < page.pages);
    // Page, number of pages and total: 230 events at 50 a page read "2 / 5 (230)" on the second
    // page.
    m_pagerText->setText(QStringLiteral("%1 / %2 (%3)").arg(page.page).arg(page.pages).arg(page.total));
    // The buttons outlive each answer, so the connections of the previous page must go first;
    // otherwise one click would call goToPage() once for every page shown so far.
    m_prev->disconnect(this);
    m_next->disconnect(this);
    // The neighbours are counted from the page the server says it sent, not from the number stored
    // in auditPageProvider.
    const qint64 current = page.page;
    QObject::connect(m_prev, &QToolButton::clicked, this, [this, current] { goToPage(current - 1); });
    QObject::connect(m_next, &QToolButton::clicked, this, [this, current] { goToPage(current + 1); });
    m_body->setCurrentWidget(m_listPage);
}

// Copies the filters into the fields, whoever changed them. Each text is written only when it
// differs, which leaves the field alone when it is already right.
void AuditScreen::syncFilterRow(const AuditFilters &filters)
{
    if (m_from->text() != dayText(filters.from))
        m_from->setText(dayText(filters.from));
    if (m_to->text() != dayText(filters.to))
        m_to->setText(dayText(filters.to));
    // Compared with the last entity filter seen, not with the field: if a date changes while the
    // user is still typing, the entity is the same as before and the unsent text is left in place.
    if (filters.entity != m_lastEntity) {
        const QString text = filters.entity.value_or(QString());
        // When the filter came from this very field the texts agree, and skipping the write keeps
        // the cursor where the user has it.
        if (m_entity->text() != text) {
            // A pending timer would otherwise read the field later and start a fetch of its own
            // for a text that is already the filter.
            m_entityTimer.cancel();
            m_entity->setText(text);
            m_entity->setCursorPosition(int(text.size()));
        }
    }
    m_lastEntity = filters.entity;
}

// Fetches the current page again. A call that is dropped does not move m_lastRefresh: after one at
// 0 ms, a call at 300 ms is ignored and one at 600 ms goes through.
void AuditScreen::refresh()
{
    const DateTime now = m_clock->now();
    if (m_lastRefresh && now.differenceMilliseconds(*m_lastRefresh) < refreshGap.count())
        return;
    m_lastRefresh = now;
    // Must be raised before the provider is invalidated, since showList() reads it when the reload
    // is reported.
    m_refreshing = true;
    m_container.invalidate(auditListProvider);
}

// Stores the page before invalidating, so the fetch picks up the new number. Unlike refresh() it
// does not raise m_refreshing, because another page is not a reload of the one on screen.
void AuditScreen::goToPage(qint64 page)
{
    m_container.read(auditPageProvider.notifier())->setState(int(std::max<qint64>(1, page)));
    m_container.invalidate(auditListProvider);
}

void AuditScreen::applyFilters(const AuditFilters &filters)
{
    // The page first: the list reads it when the new filters make it fetch again.
    m_container.read(auditPageProvider.notifier())->setState(1);
    auto notifier = m_container.read(auditFiltersProvider.notifier());
    // Equal filters still need a fetch: the page may just have gone from 4 back to 1, and the list
    // does not watch the page.
    if (notifier->state() == filters)
        m_container.invalidate(auditListProvider);
    else
        notifier->setState(filters);
}

void AuditScreen::entityEdited()
{
    // The guarded pointer covers a screen that is destroyed before the delay ends; the callback
    // then does nothing.
    m_entityTimer = m_clock->singleShot(entityDelay, [self = QPointer<AuditScreen>(this)] {
        if (!self)
            return;
        const QString text = self->m_entity->text().trimmed();
        // Text and filters are both read when the timer fires, so a date picked during the delay
        // is kept instead of being overwritten by older filters.
        const AuditFilters filters = self->m_container.read(auditFiltersProvider);
        // Either branch fills the outer optional, so the entity is always replaced: an emptied
        // field passes an inner none and clears the filter.
        self->applyFilters(filters.copyWith(
            { .entity = text.isEmpty() ? std::optional<QString>() : std::optional<QString>(text) }));
    });
}

void AuditScreen::openPicker(bool start)
{
    // While a picker is open, further presses on either date field do nothing.
    if (m_picker)
        return;
    const AuditFilters filters = m_container.read(auditFiltersProvider);
    const AuditDateRange range = start ? auditStartPickerRange(filters, m_clock->now())
                                       : auditEndPickerRange(filters, m_clock->now());
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("audit-date-picker"));
    auto *calendar = new QCalendarWidget;
    calendar->setMinimumDate(range.first);
    calendar->setMaximumDate(range.last);
    // The initial day was already clamped to the range, so it lies within the two limits set
    // above.
    calendar->setSelectedDate(range.initial);
    dialog->setContent(calendar);
    dialog->addAction(m_s->cancel(), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("OK"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("audit-date-ok"));
    QObject::connect(dialog, &InWindowDialog::finished, this, [this, calendar, start](bool accepted) {
        if (!accepted)
            return;
        const QDate day = calendar->selectedDate();
        // Local midnight of the chosen day, the form in which the filters hold their days.
        const DateTime picked = DateTime::local(day.year(), day.month(), day.day());
        // Read again on acceptance, because a delayed entity filter may have been applied while
        // the dialog was open.
        const AuditFilters current = m_container.read(auditFiltersProvider);
        applyFilters(start ? auditFiltersWithStart(current, picked)
                           : auditFiltersWithEnd(current, picked));
    });
    m_picker = dialog;
    dialog->open();
}

} // namespace lapidor
