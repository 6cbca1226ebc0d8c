/*
 * Shows the unresolved rows of earlier mornings and reports the keys of today's rows to the store.
 * setInputs is the entry: a new day goes to follow, which subscribes to that day's debt and
 * renders on each value, while a mere change of leads only renders again, since the leads supply
 * the titles. Each call ends in snapshot, which sends the keys not yet in m_sent through a
 * detached coroutine; a failure takes them out of the set again. The card hides itself whenever
 * there is nothing to tell.
 */
#include "features/leads/presentation/morning_review_debt_card.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/state/container.h"
#include "core/widgets/card.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/morning_review_providers.h"
#include "features/leads/presentation/morning_row.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcDebt, "lapidor.morning.debt", QtWarningMsg)

constexpr int debtShownRows = 7;

// The stages case leaves the switch for the last return, so a value outside the listed kinds would
// get that text too. Without a default, a compiler can warn when a new kind is not handled.
QString debtKindText(ReviewKind kind)
{
    switch (kind) {
    case ReviewKind::unanswered:
        return QStringLiteral("без ответа после срока");
    case ReviewKind::deferred:
        return QStringLiteral("пора вернуться к отложенному");
    case ReviewKind::stages:
        break;
    }
    return QStringLiteral("просроченные этапы заказов");
}

// DD.MM of a day text.
QString debtDayMonth(const QString &day)
{
    // Cuts by position, so the text has to be laid out as YYYY-MM-DD: "2024-03-07" gives "07" from
    // position 8 and "03" from position 5, hence "07.03".
    return day.mid(8, 2) + QLatin1Char('.') + day.mid(5, 2);
}

// The pointer goes into the given list and holds only while that list is unchanged; null when no
// lead has the id.
const Lead *debtLead(const QList<Lead> &leads, const QString &id)
{
    for (const Lead &lead : leads)
        if (lead.id == id)
            return &lead;
    return nullptr;
}

// Sends the keys; on a failure, before or during the request, gives them back to the card.
QCoro::Task<void> sendReviewSnapshot(std::shared_ptr<MorningReviewDebtStore> store, QString day,
    QStringList keys, std::function<void(QStringList)> failed)
{
    // The keys are passed to the store without a move because the failure path still needs them.
    // The exception ends here: it is logged, not thrown on to the launcher.
    std::exception_ptr failure;
    try {
        co_await store->snapshot(std::move(day), keys);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcDebt).noquote()
            << QStringLiteral("review snapshot failed: ") + describeError(failure);
        failed(std::move(keys));
    }
}

} // namespace

MorningReviewDebtCard::MorningReviewDebtCard(
    ProviderContainer &container, ReviewResolver onResolve, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_onResolve(std::move(onResolve))
{
    setObjectName(QStringLiteral("morning-review-debt-card"));
    auto *card = new Card(this);
    m_layout = new QVBoxLayout(card);
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    hide();
}

// With no rows the bracket with the days is left out, so 0 rows and 4 stale ones give "Долг
// разбора за 14 дней: 0 · протухло: 4".
QString MorningReviewDebtCard::countLine(const ReviewDebt &debt)
{
    QString line = QStringLiteral("Долг разбора за ") + QString::number(14)
        + QStringLiteral(" дней: ") + QString::number(debt.rows.size());
    if (!debt.rows.isEmpty())
        line += QStringLiteral(" (дней: ") + QString::number(debt.days()) + QLatin1Char(')');
    if (debt.stale > 0)
        line += QStringLiteral(" · протухло: ") + QString::number(debt.stale);
    return line;
}

void MorningReviewDebtCard::setInputs(QString day, QStringList keys, QList<Lead> leads)
{
    // Has to be compared before the moves below, which overwrite m_leads.
    const bool leadsChanged = leads != m_leads;
    m_keys = std::move(keys);
    m_leads = std::move(leads);
    if (day != m_day)
        follow(day);
    else if (leadsChanged)
        render();
    // Comes after follow, because the request carries m_day and must go out under the new day.
    snapshot();
}

void MorningReviewDebtCard::snapshot()
{
    // Keeps the order of m_keys and drops repeats: with "a" already sent, the keys a, b, b, c
    // leave b, c.
    QStringList fresh;
    for (const QString &key : std::as_const(m_keys))
        if (!m_sent.contains(key) && !fresh.contains(key))
            fresh.append(key);
    if (fresh.isEmpty())
        return;
    // In the set before the request starts: a rebuild meanwhile does not send them twice.
    for (const QString &key : std::as_const(fresh))
        m_sent.insert(key);
    const std::shared_ptr<MorningReviewDebtStore> store
        = m_container.read(morningReviewDebtStoreProvider);
    if (!store)
        return;
    // The request can outlive the card, so the failure callback holds a guarded pointer and does
    // nothing once the card is gone.
    QPointer<MorningReviewDebtCard> self(this);
    auto failed = [self](const QStringList &keys) {
        if (!self)
            return;
        for (const QString &key : keys)
            self->m_sent.remove(key);
    };
    const TaskOwnerScope owner(&m_container);
    launchDetached(sendReviewSnapshot(store, m_day, std::move(fresh), std::move(failed)),
        QStringLiteral("morning review snapshot"));
}

void MorningReviewDebtCard::follow(const QString &day)
{
    m_day = day;
    // Drops the debt of the former day, so that its rows are not shown under the new one.
    m_debt.reset();
    QPointer<MorningReviewDebtCard> guard(this);
    // A value without an error replaces the debt. A finished load with an error, or a load with no
    // earlier value, clears it, and the card then hides.
    m_debtSubscription = m_container.listen(
        morningReviewDebtProvider(day),
        [guard](const AsyncValue<std::optional<ReviewDebt>> &value) {
            if (!guard)
                return;
            // A reload keeps what was shown until the new value comes.
            if (value.hasValue() && !value.hasError())
                guard->m_debt = value.value();
            else if (!value.isLoading() || !value.hasValue())
                guard->m_debt.reset();
            guard->render();
        },
        true);
    render();
}

void MorningReviewDebtCard::render()
{
    // Every call builds the content anew, so the old widgets go first, even on the paths that end
    // in hiding the card.
    discardLaidOutWidgets(m_layout);
    if (!m_debt) {
        hide();
        return;
    }
    // The outer optional is filled here but the inner one is empty: an answer came and the debt is
    // unknown, which is told to the user instead of hiding the card.
    if (!*m_debt) {
        auto *unknown = new ThemedLabel(QStringLiteral("Долг разбора не прочитался."),
            &ColorScheme::onSurfaceVariant, 14, this);
        unknown->setObjectName(QStringLiteral("morning-review-debt-unknown"));
        unknown->setWordWrap(true);
        unknown->setContentsMargins(16, 4, 16, 4);
        m_layout->addWidget(unknown);
        show();
        return;
    }
    const ReviewDebt &debt = **m_debt;
    // Stale rows alone still show the card, with the count line and no rows under it.
    if (debt.rows.isEmpty() && debt.stale == 0) {
        hide();
        return;
    }
    auto *count
        = new ThemedLabel(countLine(debt), &ColorScheme::onSurface, 14, this, QFont::Medium);
    count->setObjectName(QStringLiteral("morning-review-debt"));
    count->setWordWrap(true);
    count->setContentsMargins(16, 4, 16, 4);
    m_layout->addWidget(count);
    for (qsizetype i = 0; i < qMin<qsizetype>(debt.rows.size(), debtShownRows); ++i) {
        // A copy, since the click handler below captures it and m_debt may have been replaced by
        // the time of the click.
        const ReviewDayRow row = debt.rows[i];
        QString title;
        QString dialogTitle;
        if (row.kind == ReviewKind::stages) {
            title = stagesName(row.ref);
            dialogTitle = title;
        } else if (const Lead *lead = debtLead(m_leads, row.ref)) {
            title = lead->contactName;
            dialogTitle = title;
        } else {
            // A lead missing from the current inputs still gets its row, and the button works as
            // usual because it passes row.ref and not the lead.
            title = QStringLiteral("Обращение не найдено");
            dialogTitle = QStringLiteral("обращение");
        }
        auto *line = new MorningRow(
            title, debtDayMonth(row.day) + QStringLiteral(" · ") + debtKindText(row.kind), this);
        line->setObjectName(QStringLiteral("morning-debt-") + row.day + QLatin1Char('-') + row.ref);
        QPushButton *resolve
            = textButton(QStringLiteral("Разобрать"), QStringLiteral("morning-debt-resolve"), line);
        connect(resolve, &QPushButton::clicked, this, [this, row, dialogTitle] {
            if (m_onResolve)
                m_onResolve(row.day, row.kind, row.ref, dialogTitle);
        });
        line->setTrailing(resolve);
        m_layout->addWidget(line);
    }
    // With 10 rows, 7 are shown and this line says "…и ещё 3".
    if (debt.rows.size() > debtShownRows) {
        auto *more = new ThemedLabel(
            QStringLiteral("…и ещё ") + QString::number(debt.rows.size() - debtShownRows),
            &ColorScheme::onSurfaceVariant, 14, this);
        more->setObjectName(QStringLiteral("morning-review-debt-more"));
        more->setContentsMargins(16, 4, 16, 4);
        m_layout->addWidget(more);
    }
    show();
}

} // namespace lapidor
