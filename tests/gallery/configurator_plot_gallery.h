/*
 * Pictures the fence section and the plot card together, both working on one ConfiguratorModel.
 * The design is written in a single update through the domain functions, and only then are the two
 * widgets built on the model. They sit in a scrolling column held by the host, whose container
 * serves a fixed clock and a feature entry that picks no visit.
 */
#pragma once

#include "core/app/feature_entries.h"
#include "core/widgets/content_width.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/plot_scene.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/fence_section_view.h"
#include "features/configurator/presentation/plot_card.h"
#include "features/configurator/presentation/widgets/big_section.h"
#include "features/site_visits/domain/plot_limits.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor::test {

// The fence section and the plot card of a design whose plot came from a visit to a lawn
// cemetery: a forged fence too large for the plot and too high, the monument above the limit.
inline std::unique_ptr<QWidget> galleryConfiguratorPlotAndFence()
{
    // Made as a non-const object so that its entry can be set, then handed to the provider as a
    // pointer to const.
    auto entries = std::make_shared<FeatureEntries>();
    // Answers at once with no visit, as if the choice had been cancelled; the plot shown comes
    // from takePlotFromVisit below.
    entries->pickDoneVisit = [](QWidget *, ProviderContainer &, auto, auto)
        -> QCoro::Task<std::optional<DoneSiteVisit>> { co_return std::nullopt; };
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(entries)),
    });
    // The host is passed as the model's parent, which ties the model's life to the widget that is
    // returned.
    auto *model = new ConfiguratorModel(*host->container, host.get());
    CatalogItem fence;
    fence.id = u"f-7"_qs;
    fence.code = u"ОГ-207"_qs;
    fence.group = u"fences-forged"_qs;
    fence.name = u"Ограда кованая «Виноградная лоза» с пиками и калиткой"_qs;
    fence.uom = u"м.п."_qs;
    fence.basePrice = 145;
    model->update([&fence](ConfiguratorState &s) {
        s.sections.fenceOn = true;
        chooseFenceModel(s, fence);
        // Perimeter and height are set after the fence model is chosen, so nothing that the choice
        // brings along can replace them.
        setFencePerimeter(s, 1400);
        setFenceHeight(s, 60);
        takePlotFromVisit(s, site_visits::PlotLimits { 180, 220, true, 100, true }, u"05.03.2026"_qs);
    });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *section = new BigSection(u"Ограда"_qs, content);
    auto *body = new FenceSectionView(*host->container, *model, section);
    section->setBody(body);
    section->setOn(true);
    // Worked out once from the state as it stands now; this function sets up nothing to refresh
    // the text on a later change.
    section->setTotalText(money(fenceTotal(model->state())));
    column->addWidget(section);
    column->addWidget(new PlotCard(*host->container, *model, content));
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport. With the horizontal bar off, anything wider
    // would be cut off instead of scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(contentColumn(content, ContentWidth::Text));
    host->hold(scroll);
    return host;
}

inline QList<GalleryScreen> configuratorPlotGalleryScreens()
{
    return { { QStringLiteral("configurator-plot-and-fence"), galleryConfiguratorPlotAndFence } };
}

} // namespace lapidor::test
