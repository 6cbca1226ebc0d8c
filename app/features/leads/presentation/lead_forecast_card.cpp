/*
 * Shows the head a forecast over the open leads, weighted by stage, and opens the leads and
 * statistics pages from it. The head flag starts and ends the subscription to the open leads; each
 * new value, each filter choice and the loss of the flag lead to rebuild(), which discards the
 * content and makes it anew from m_value and m_filter. A filter choice needs no new read, as the
 * forecast is computed from the leads already held. A page opened from here invalidates the open
 * leads when it is destroyed, and the new figures arrive through the same subscription.
 */
#include "features/leads/presentation/lead_forecast_card.h"

#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/utils/display_text.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/section_header.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/presentation/lead_stats_screen.h"
#include "features/leads/presentation/leads_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

QComboBox *dropDown(const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    // Unlike the default of a combo box, this policy does not let the mouse wheel give it focus,
    // so scrolling past the box leaves the focus where it was.
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumContentsLength(12);
    return combo;
}

// The page closes itself when it asks to go back; coming back reads the open leads again, as
// the page may have changed them.
template <typename Page>
void openClosablePage(QWidget *host, Page *page, ProviderContainer &container)
{
    QObject::connect(page, &Page::backRequested, page, &QWidget::close);
    ProviderContainer *shared = &container;
    // Bound to the page's destruction and not to its back signal, so a page that goes away in
    // another manner also causes the read. The host is the context object, so nothing is called
    // once it is gone.
    QObject::connect(
        page, &QObject::destroyed, host, [shared] { shared->invalidate(openLeadsProvider); });
    openPageOver(host, page);
}

} // namespace

ThemedLabel *leadCardLine(const QString &text, const QString &name, QWidget *parent,
    ThemedLabel::Role role, int pixelSize, QFont::Weight weight)
{
    auto *label = new ThemedLabel(text, role, pixelSize, parent, weight);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QWidget *leadCardProgressStrip(const QString &name, QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setObjectName(name);
    strip->setFixedHeight(48);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(new ProgressRing(24, 3, strip));
    layout->addStretch(1);
    return strip;
}

// The page argument is the widget that the lead pages open over and need not be the card's parent.
// While it is null, openLeads() and openStats() do nothing.
LeadForecastCard::LeadForecastCard(ProviderContainer &container, QWidget *page, QWidget *parent)
    : PressableCard(parent)
    , m_container(container)
    , m_page(page)
{
    setObjectName(QStringLiteral("lead-forecast-card"));
    setAccessibleName(QStringLiteral("Прогноз по обращениям"));
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(8);
    connect(this, &PressableCard::activated, this, &LeadForecastCard::openLeads);

    // Only the head reads the leads: the card follows them while it is shown to him.
    observe(this, m_container, isOwnerProvider, [this](bool owner) {
        // Has to be set before the next call: show() ends in the overridden setVisible(), which
        // reads m_owner and would otherwise keep the card hidden from the head.
        m_owner = owner;
        showToHeadOnly(this, owner);
        if (!owner) {
            // The subscription goes first, so that no later value can refill m_value. With the
            // value cleared, rebuild() leaves the card empty and no lead figures remain for a user
            // who is not the head.
            m_subscription = {};
            m_value.reset();
            rebuild();
            return;
        }
        QPointer<LeadForecastCard> self(this);
        m_subscription = m_container.listen(
            openLeadsProvider,
            [self](const AsyncValue<OpenLeads> &value) {
                if (self)
                    self->showValue(value);
            },
            true);
    });
}

void LeadForecastCard::setVisible(bool visible)
{
    // A page that shows the card explicitly cannot override the head rule: setVisible(true) while
    // m_owner is false is passed on as false.
    PressableCard::setVisible(visible && m_owner);
}

void LeadForecastCard::setFilter(const LeadForecastFilter &filter)
{
    // Kept apart from the value, so the choice survives each new read of the leads.
    m_filter = filter;
    rebuild();
}

void LeadForecastCard::showValue(const AsyncValue<OpenLeads> &value)
{
    m_value = value;
    rebuild();
}

void LeadForecastCard::rebuild()
{
    // This can run inside the activated signal of a combo box that is being discarded here, by way
    // of setFilter(). The handlers therefore make that call their last step and do not touch the
    // box afterwards.
    discardLaidOutWidgets(m_content);
    if (!m_value)
        return;
    m_value->when(
        [this](const OpenLeads &open) {
            // The choices come from all open leads, while the forecast below takes the filtered
            // ones. A filter that matches nothing thus still leaves the boxes in place to undo it;
            // they are left out only when there is no open lead at all.
            if (!open.leads.isEmpty())
                m_content->addWidget(filters(open.leads));
            m_content->addWidget(body(buildLeadForecast(open.leads, m_filter), open.truncated));
            auto *stats = iconTextButton(QStringLiteral("Статистика менеджеров"),
                QStringLiteral("leaderboard"), QStringLiteral("lead-stats"), QStringLiteral("text"),
                this);
            connect(stats, &QPushButton::clicked, this, &LeadForecastCard::openStats);
            m_content->addWidget(stats, 0, Qt::AlignRight);
        },
        [this](const std::exception_ptr &error) {
            m_content->addWidget(leadCardLine(
                QStringLiteral("Прогноз по обращениям недоступен: ") + userErrorText(error),
                QStringLiteral("lead-forecast-error"), this, &ColorScheme::error));
        },
        [this] {
            m_content->addWidget(
                leadCardProgressStrip(QStringLiteral("lead-forecast-loading"), this));
        });
}

QWidget *LeadForecastCard::filters(const QList<Lead> &leads)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *owner = dropDown(QStringLiteral("forecast-owner"), row);
    owner->setAccessibleName(QStringLiteral("Менеджер"));
    // This entry has no data attached, and the handler reads the missing data as no restriction.
    owner->addItem(QStringLiteral("Все менеджеры"));
    for (const ForecastOwnerOption &option : forecastOwners(leads)) {
        owner->addItem(displayText(option.name), option.id);
        // A chosen owner with no open lead left shows as all, though the filter keeps him.
        if (m_filter.owner == option.id)
            owner->setCurrentIndex(owner->count() - 1);
    }
    // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
    // restoring the selection during a rebuild does not call setFilter() and start another one.
    // Index 0 gives an invalid variant and clears the owner; another index gives that owner's id.
    connect(owner, &QComboBox::activated, this, [this, owner](int index) {
        const QVariant id = owner->itemData(index);
        setFilter(m_filter.withOwner(id.isValid() ? std::optional(id.toString()) : std::nullopt));
    });

    auto *source = dropDown(QStringLiteral("forecast-source"), row);
    source->setAccessibleName(QStringLiteral("Источник"));
    source->addItem(QStringLiteral("Все источники"));
    for (LeadSource option : forecastSources(leads)) {
        // The enum value is stored as a number and cast back in the handler below.
        source->addItem(leadSourceLabel(option), int(option));
        if (m_filter.source == option)
            source->setCurrentIndex(source->count() - 1);
    }
    connect(source, &QComboBox::activated, this, [this, source](int index) {
        const QVariant code = source->itemData(index);
        // Validity is tested before the conversion, because toInt() on the empty variant of the
        // first entry returns 0, which would then be taken for a source.
        setFilter(m_filter.withSource(
            code.isValid() ? std::optional(LeadSource(code.toInt())) : std::nullopt));
    });

    layout->addWidget(owner, 1);
    layout->addWidget(source, 1);
    return row;
}

QWidget *LeadForecastCard::body(const LeadForecast &forecast, bool truncated)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (forecast.isEmpty()) {
        // The same empty forecast has two meanings: with a filter set, only the selection is
        // empty; without one, there are no open leads.
        layout->addWidget(leadCardLine(m_filter.isSet()
                ? QStringLiteral("Прогноз по обращениям: по выбранному отбору открытых нет")
                : QStringLiteral("Прогноз по обращениям: открытых обращений нет"),
            QStringLiteral("lead-forecast-empty"), box));
        return box;
    }
    layout->addWidget(leadCardLine(QStringLiteral("Прогноз по обращениям"),
        QStringLiteral("lead-forecast-title"), box, &ColorScheme::onSurface, 16, QFont::Medium));
    layout->addWidget(leadCardLine(leadBynText(forecast.weightedKopecks()),
        QStringLiteral("lead-forecast-weighted"), box, &ColorScheme::onSurface, 28));
    // This line gives the plain sum of the budgets, the large figure above the weighted one. A
    // budget of 1000 at a stage with 40 % counts as 1000 here and as 400 there.
    layout->addWidget(
        leadCardLine(QStringLiteral("Открыто ") + QString::number(forecast.openCount())
                + QStringLiteral(" на ") + leadBynText(forecast.budgetKopecks())
                + QStringLiteral(" — сумма бюджетов × вероятность этапа"),
            QStringLiteral("lead-forecast-open"), box, &ColorScheme::onSurfaceVariant));
    if (forecast.withoutBudget() > 0)
        layout->addWidget(
            leadCardLine(QStringLiteral("Без бюджета: ") + QString::number(forecast.withoutBudget())
                    + QStringLiteral(" — в прогноз не вошли"),
                QStringLiteral("lead-forecast-no-budget"), box, &ColorScheme::error));
    if (truncated)
        layout->addWidget(
            leadCardLine(QStringLiteral("Прочитаны не все открытые обращения — прогноз неполный"),
                QStringLiteral("lead-forecast-truncated"), box, &ColorScheme::onSurfaceVariant));
    layout->addWidget(new Divider(Qt::Horizontal, box));
    for (const LeadForecastRow &row : forecast.rows) {
        // The object names use the stage code, so they do not change with the label shown to the
        // user.
        const QString name = QStringLiteral("lead-forecast-row-") + leadStageCode(row.stage);
        auto *rowWidget = new QWidget(box);
        rowWidget->setObjectName(name);
        auto *rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(
            leadCardLine(leadStageLabel(row.stage) + QStringLiteral(" · ")
                    + QString::number(row.count) + QStringLiteral(" · ")
                    + QString::number(leadStageWinPercent(row.stage)) + QStringLiteral(" %"),
                name + QStringLiteral("-label"), rowWidget),
            1);
        auto *sum = leadCardLine(
            leadBynText(row.weightedKopecks), name + QStringLiteral("-sum"), rowWidget);
        // Undoes the wrapping that leadCardLine() turns on, so an amount stays on one line. The
        // label beside it takes the remaining width and wraps instead.
        sum->setWordWrap(false);
        rowLayout->addWidget(sum);
        layout->addWidget(rowWidget);
    }
    return box;
}

void LeadForecastCard::openLeads()
{
    if (m_page)
        openClosablePage(m_page, new LeadsScreen(m_container), m_container);
}

void LeadForecastCard::openStats()
{
    if (m_page)
        openClosablePage(m_page, new LeadStatsScreen(m_container), m_container);
}

// Hiding is remembered by Qt: a child hidden explicitly does not appear along with its parent. A
// user who becomes the head later therefore needs the explicit show() here.
void showToHeadOnly(QWidget *card, bool owner)
{
    // A card not placed yet is shown with its parent, never as a window of its own.
    if (!owner)
        card->hide();
    else if (card->parentWidget())
        card->show();
}

} // namespace lapidor
