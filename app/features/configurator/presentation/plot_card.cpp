/*
 * Builds the plot section of the configurator and keeps it in step with the design held by the
 * model. The user's choices go into the design through m_model.update(), and refresh() carries the
 * design back into the widgets without writing to it. The constructor builds the widgets once and
 * ends with refresh(), so later changes alter values and visibility but create nothing. The size
 * can also come from a done site visit: plotFromVisit() waits for the picker, turns the visit's
 * checklist into limits and hands them to the design.
 */
#include "features/configurator/presentation/plot_card.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_time.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/plot_scene.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/dim_slider.h"
#include "features/site_visits/domain/plot_limits.h"
#include "features/site_visits/domain/visit_checklist.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// The picker's label, its refusal text and the final take in plotFromVisit() all go through this
// one conversion, so they agree on which visits have sizes.
std::optional<site_visits::PlotLimits> plotCardLimitsOf(const DoneSiteVisit &visit)
{
    return site_visits::plotLimitsFromChecklist(
        site_visits::VisitChecklist::fromMap(visit.checklist));
}

// An orange line at 12 px that shows only while it has a text.
ThemedLabel *plotCardWarning(const QString &name, QWidget *parent)
{
    auto *label = new ThemedLabel(QString(), &ColorScheme::onSurface, 12, parent);
    label->setObjectName(name);
    label->setTone(&kit::pendingColor);
    label->setWordWrap(true);
    label->setVisible(false);
    return label;
}

} // namespace

PlotCard::PlotCard(ProviderContainer &container, ConfiguratorModel &model, QWidget *parent)
    : Card(parent)
    , m_container(container)
    , m_model(model)
{
    setObjectName(QStringLiteral("plot-card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(new ThemedLabel(
        QStringLiteral("Участок (нормы РБ)"), &ColorScheme::onSurface, 14, this, QFont::Bold));

    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("plot-type"));
    m_type->setAccessibleName(QStringLiteral("Тип участка"));
    for (const PlotTypeInfo &info : plotTypes())
        m_type->addItem(plotTypeEntryText(info.type), int(info.type));
    // activated comes from a choice made by the user, not from setCurrentIndex(), so refresh()
    // selecting an entry does not choose the type again.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return; // no entry chosen: the type stays
        // The item data holds the enum value as an int, so the order of the entries in the box has
        // no bearing on which type is chosen.
        const auto type = PlotType(m_type->itemData(index).toInt());
        m_model.update([type](ConfiguratorState &s) { choosePlotType(s, type); });
    });
    column->addWidget(m_type);

    const ConfiguratorState &s = model.state();
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const PlotSliderRange width = plotWidthRange(s);
    m_width = new DimSlider(
        QStringLiteral("Ширина участка"), width.min, width.max, s.plot.plotWidthCm, clock, this);
    connect(m_width, &DimSlider::valueCommitted, this, [this](double value) {
        m_model.update([value](ConfiguratorState &st) { setPlotWidth(st, value); });
    });
    column->addWidget(m_width);
    const PlotSliderRange length = plotLengthRange(s);
    m_length = new DimSlider(
        QStringLiteral("Длина участка"), length.min, length.max, s.plot.plotLengthCm, clock, this);
    connect(m_length, &DimSlider::valueCommitted, this, [this](double value) {
        m_model.update([value](ConfiguratorState &st) { setPlotLength(st, value); });
    });
    column->addWidget(m_length);
    // Both sliders get the wider of their captions, with 84 as the least, so their tracks start at
    // the same x. Captions that need 90 and 70 give both sliders 90.
    const int caption = std::max({84, m_width->captionFitWidth(), m_length->captionFitWidth()});
    m_width->setCaptionWidth(caption);
    m_length->setCaptionWidth(caption);

    // Offered only when the site visits feature provides its picker.
    const std::shared_ptr<const FeatureEntries> entries = container.read(featureEntriesProvider);
    if (entries && entries->pickDoneVisit) {
        m_fromVisit = iconTextButton(QStringLiteral("Участок из выезда"), QStringLiteral("place"),
            QStringLiteral("plot-from-visit"), QStringLiteral("outlined"), this);
        connect(m_fromVisit, &QPushButton::clicked, this,
            [this] { launchDetached(plotFromVisit(), QStringLiteral("plot from a site visit")); });
        column->addWidget(m_fromVisit, 0, Qt::AlignLeft);
    }

    m_visitText = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, this);
    m_visitText->setObjectName(QStringLiteral("plot-visit-text"));
    m_visitText->setWordWrap(true);
    column->addWidget(m_visitText);
    m_heightWarning = plotCardWarning(QStringLiteral("plot-height-warning"), this);
    column->addWidget(m_heightWarning);

    m_exceeded = new QWidget(this);
    m_exceeded->setObjectName(QStringLiteral("plot-exceeded"));
    auto *row = new QHBoxLayout(m_exceeded);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *icon = new QLabel(m_exceeded);
    icon->setPixmap(materialIcon(QStringLiteral("warning_amber"), 18, kit::pendingColor()).pixmap(18, 18));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_exceededText = plotCardWarning(QStringLiteral("plot-exceeded-text"), m_exceeded);
    // plotCardWarning() returns a hidden label. Here the row around it is what refresh() shows and
    // hides, so the label itself has to stay visible or the row would show its icon alone.
    m_exceededText->setVisible(true);
    row->addWidget(m_exceededText, 1);
    column->addWidget(m_exceeded);

    refresh();
}

// Copies the design into the widgets, and can be called any number of times. Both sliders are
// updated even while they are hidden, so they already hold the right numbers when the type becomes
// custom. Each warning is hidden when its text is empty.
void PlotCard::refresh()
{
    const ConfiguratorState &s = m_model.state();
    {
        const QSignalBlocker blocker(m_type);
        m_type->setCurrentIndex(m_type->findData(int(s.plot.plotType)));
    }
    const bool custom = s.plot.plotType == PlotType::custom;
    m_width->setVisible(custom);
    m_length->setVisible(custom);
    const PlotSliderRange width = plotWidthRange(s);
    // The range goes in before the value, so the value meets the limits that belong to the same
    // state and not those of the previous plot.
    m_width->setRange(width.min, width.max);
    m_width->setValue(s.plot.plotWidthCm);
    const PlotSliderRange length = plotLengthRange(s);
    m_length->setRange(length.min, length.max);
    m_length->setValue(s.plot.plotLengthCm);

    const QString visit = plotVisitText(s);
    m_visitText->setText(visit);
    m_visitText->setVisible(!visit.isEmpty());
    const QString height = plotHeightWarningText(s);
    m_heightWarning->setText(height);
    m_heightWarning->setVisible(!height.isEmpty());
    const QString exceeded = plotExceededText(s);
    m_exceededText->setText(exceeded);
    m_exceeded->setVisible(!exceeded.isEmpty());
}

// Runs as a coroutine: it gives control back while the picker is open and goes on with the user's
// choice. Without a picker, a choice or recorded sizes it ends and leaves the design as it was.
QCoro::Task<void> PlotCard::plotFromVisit()
{
    // The card may be destroyed while the picker is open. This pointer turns null then, and it is
    // checked after the wait before m_model is touched.
    QPointer<PlotCard> self(this);
    const std::shared_ptr<const FeatureEntries> entries = m_container.read(featureEntriesProvider);
    if (!entries || !entries->pickDoneVisit)
        co_return;
    const std::optional<DoneSiteVisit> visit = co_await entries->pickDoneVisit(window(),
        m_container,
        [](const DoneSiteVisit &v) {
            const std::optional<site_visits::PlotLimits> limits = plotCardLimitsOf(v);
            return limits ? limits->label() : QString();
        },
        [](const DoneSiteVisit &v) -> std::optional<QString> {
            // No value means the visit has sizes to take; otherwise the text says what is missing
            // from it.
            if (plotCardLimitsOf(v))
                return std::nullopt;
            return QStringLiteral("Размеры участка в выезде не записаны");
        });
    if (!self || !visit)
        co_return;
    const std::optional<site_visits::PlotLimits> limits = plotCardLimitsOf(*visit);
    if (!limits)
        co_return; // the picker let a visit without sizes through
    const QString date = displayDate(visit->plannedAt);
    // The lambda borrows limits and date from this coroutine, so it has to run before update()
    // returns.
    m_model.update([&limits, &date](ConfiguratorState &s) { takePlotFromVisit(s, *limits, date); });
}

} // namespace lapidor
