/*
 * Lists leads that need a new owner and lets each be given to a colleague from its row. Every new
 * set of leads discards the rows and builds them again, together with the count in the heading and
 * the card's visibility. A row's button starts a detached coroutine that asks for the colleague,
 * assigns the lead in the store, invalidates the leads provider and tells the outcome. The
 * coroutine does not take the row away itself; rows change only through setLeads().
 */
#include "features/leads/presentation/lead_stuck_card.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/state/container.h"
#include "core/theme/kit_colors.h"
#include "core/utils/display_time.h"
#include "core/widgets/card.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_dialogs.h"
#include "features/leads/presentation/lead_failure_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

LeadStuckCard::LeadStuckCard(ProviderContainer &container, QList<Lead> leads, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("rotation-stuck"));
    // The colour is handed over as a function, so it is looked up when asked for and not fixed at
    // construction.
    card->setTint([] { return kit::colors().errorContainer; }, 1.0);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    headingRow->addWidget(new ToneIcon(
        QStringLiteral("report"), 24, [] { return kit::colors().onErrorContainer; }, card));
    m_heading = new ThemedLabel(QString(), &ColorScheme::onErrorContainer, 16, card, QFont::Medium);
    m_heading->setObjectName(QStringLiteral("rotation-stuck-heading"));
    m_heading->setWordWrap(true);
    headingRow->addWidget(m_heading, 1);
    column->addLayout(headingRow);
    auto *explain = new ThemedLabel(
        QStringLiteral("Передано по сроку 2 раза, ответа так и нет. Раздача дальше не передаёт "
                       "— выберите, кому отдать."),
        &ColorScheme::onErrorContainer, 14, card);
    explain->setWordWrap(true);
    column->addWidget(explain);

    m_rows = new QWidget(card);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 4, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(m_rows);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // Comes last because it fills the heading and the rows' layout made above.
    setLeads(std::move(leads));
}

void LeadStuckCard::setLeads(QList<Lead> leads)
{
    m_leads = std::move(leads);
    rebuild();
}

QString LeadStuckCard::ownerLine(const Lead &lead)
{
    // The general word is used only when the name is missing; a name that is present but empty is
    // shown as it is.
    return QStringLiteral("у ") + lead.ownerName.value_or(QStringLiteral("ответственного"))
        + QStringLiteral(" · пришло ") + displayClockTime(lead.receivedAt) + QLatin1Char(' ')
        + displayDayMonth(lead.receivedAt);
}

void LeadStuckCard::rebuild()
{
    discardLaidOutWidgets(m_rowsLayout);
    // With no leads the whole widget is hidden, not just its rows, so the owner need not check for
    // an empty list.
    setVisible(!m_leads.isEmpty());
    m_heading->setText(QStringLiteral("Нужно вмешаться: ") + QString::number(m_leads.size()));
    for (const Lead &lead : std::as_const(m_leads)) {
        auto *row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("rotation-stuck-") + lead.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new ThemedLabel(
            lead.contactName, &ColorScheme::onErrorContainer, 14, row, QFont::Medium);
        name->setObjectName(QStringLiteral("rotation-stuck-name"));
        name->setWordWrap(true);
        texts->addWidget(name);
        auto *owner = new ThemedLabel(ownerLine(lead), &ColorScheme::onErrorContainer, 12, row);
        owner->setObjectName(QStringLiteral("rotation-stuck-owner"));
        owner->setWordWrap(true);
        texts->addWidget(owner);
        line->addLayout(texts, 1);
        QPushButton *give = textButton(
            QStringLiteral("Передать"), QStringLiteral("rotation-stuck-transfer"), row);
        // The lead is captured by value, since setLeads() may replace m_leads while the coroutine
        // still works with it.
        connect(give, &QPushButton::clicked, this, [this, lead] {
            // Declared before the launch and alive to the end of the lambda, so it encloses the
            // start of the task.
            const TaskOwnerScope owner(&m_container);
            launchDetached(transfer(lead), QStringLiteral("stuck lead transfer"));
        });
        line->addWidget(give, 0, Qt::AlignVCenter);
        m_rowsLayout->addWidget(row);
    }
}

// Takes the lead by value: the coroutine goes on after its caller has returned, and a reference
// could dangle after the first wait.
QCoro::Task<void> LeadStuckCard::transfer(Lead lead)
{
    // What is needed after the waits is kept in locals, because the card may be deleted meanwhile
    // and its members must not be touched then.
    ProviderContainer *container = &m_container;
    const std::shared_ptr<LeadsStore> store = container->read(leadsStoreProvider);
    const QPointer<LeadStuckCard> self(this);
    const std::optional<LeadColleague> colleague
        = co_await pickLeadColleague(this, *container, lead);
    // Nothing has been changed at this point, so there is neither a notice nor a reload.
    if (!colleague || !store)
        co_return;
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    QString report;
    try {
        co_await store->assignOwner(lead.id, colleague->id, colleague->name);
        report = QStringLiteral("«") + lead.contactName + QStringLiteral("»: ответственный — ")
            + colleague->name;
    } catch (...) {
        // Worded inside the handler, where the current exception is at hand; success and failure
        // then go on to the same reload and notice.
        report = leadFailureText(
            QStringLiteral("Ответственный не изменён: "), std::current_exception());
    }
    container->invalidate(leadsProvider);
    // The notice needs a living widget to show on; if the card is gone the outcome is not told.
    if (self)
        SnackBar::show(self, report, *clock);
}

} // namespace lapidor
