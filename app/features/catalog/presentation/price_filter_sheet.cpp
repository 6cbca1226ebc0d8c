/*
 * Edits a price choice locally and writes it to the catalogue's filters only on apply. The state
 * is m_chosen, where no value means no price filter; the slider and the reset button change it and
 * then call refresh, which derives everything shown from it and the current highest price. Apply
 * turns the choice into bounds, stores them and asks to be closed.
 */
#include "features/catalog/presentation/price_filter_sheet.h"

#include "core/state/consumer.h"
#include "core/state/providers.h"
#include "core/widgets/card.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/price_range_control.h"
#include "features/catalog/presentation/sheet_parts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Returns the label inside the card rather than the card, because refresh has to set its text
// later.
ThemedLabel *priceBox(const QString &name, QHBoxLayout *row, QWidget *parent)
{
    auto *box = new Card(parent);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *inside = new QHBoxLayout(box);
    inside->setContentsMargins(12, 8, 12, 8);
    auto *label = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, box, QFont::DemiBold);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    inside->addWidget(label);
    row->addWidget(box, 1);
    return label;
}

} // namespace

BottomSheet *PriceFilterSheet::open(QWidget *anchor, ProviderContainer &container)
{
    return openCatalogSheet(anchor, new PriceFilterSheet(container), 0);
}

// A filter with one bound is completed from the highest price known at this moment. With a minimum
// of 200 and the price still loading, the choice is 200 to 100000; once 980 arrives the scale ends
// at 1000, the sheet shows 200 to 1000, and apply writes no maximum.
PriceFilterSheet::PriceFilterSheet(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
    , m_chosen(initialPriceRange(container.read(catalogFiltersProvider), sheetMaxPrice(container)))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(12);
    QHBoxLayout *header = addSheetHeader(column, QStringLiteral("Цена"), this);
    m_reset = addSheetReset(header, QStringLiteral("price"), this);
    // Clears the choice in the sheet alone; the catalogue keeps its filter until apply.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_chosen.reset();
        refresh();
    });

    auto *prices = new QHBoxLayout;
    prices->setSpacing(12);
    m_start = priceBox(QStringLiteral("price-start"), prices, this);
    prices->addWidget(new ThemedLabel(QStringLiteral("—"), &ColorScheme::onSurfaceVariant, 16, this));
    m_end = priceBox(QStringLiteral("price-end"), prices, this);
    column->addLayout(prices);

    m_slider = new PriceRangeControl(this);
    // Refresh sets the slider again from here, which does not loop because the control stays
    // silent about values set from outside.
    connect(m_slider, &PriceRangeControl::rangeMoved, this, [this](const PriceRange &range) {
        m_chosen = range;
        refresh();
    });
    column->addWidget(m_slider);
    column->addStretch();

    m_apply = addSheetApply(column, QStringLiteral("price"), this);
    connect(m_apply, &QPushButton::clicked, this, &PriceFilterSheet::apply);

    // The scale follows the highest price once it arrives; the choice stays as it is.
    observe(this, m_container, catalogMaxPriceProvider, [this](const AsyncValue<double> &) { refresh(); });
}

void PriceFilterSheet::refresh()
{
    const PriceSliderScale scale = PriceSliderScale::forMaxPrice(sheetMaxPrice(m_container));
    // Only the shown range is clamped, not m_chosen. A choice of 100 to 3000 on a scale up to 1250
    // shows 100 to 1250, and the 3000 counts again if the scale grows.
    const PriceRange shown = scale.effective(m_chosen);
    // The scale goes first, so that the range meets the bounds it was clamped to.
    m_slider->setScale(scale);
    m_slider->setRange(shown);
    m_start->setText(priceLabel(shown.start));
    m_end->setText(priceLabel(shown.end));
    m_reset->setVisible(m_chosen.has_value());
    m_apply->setText(m_chosen ? QStringLiteral("Применить") : QStringLiteral("Показать все"));
}

void PriceFilterSheet::apply()
{
    // The highest price is read again, so the bounds follow the same scale rule as the last
    // refresh.
    const PriceBounds bounds = appliedPriceBounds(m_chosen, sheetMaxPrice(m_container));
    const auto notifier = m_container.read(catalogFiltersProvider.notifier());
    // The copy starts from the filters as they are now, so changes made to the others while the
    // sheet was open are kept.
    notifier->setState(notifier->state().copyWith({
        .priceMinOrNull = [bounds] { return bounds.min; },
        .priceMaxOrNull = [bounds] { return bounds.max; },
    }));
    Q_EMIT closeRequested();
}

} // namespace lapidor
