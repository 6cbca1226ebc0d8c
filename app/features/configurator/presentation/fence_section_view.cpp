/*
 * Shows the fence of the current design and lets the user choose its model and set its two sizes.
 * The constructor builds the widgets once; refresh() then copies the model's state into them and
 * decides which are visible. Input goes the other way: a committed slider value or a catalogue
 * pick is handed to ConfiguratorModel::update as a function that changes the state. Those handlers
 * do not touch the widgets, so the view follows the state through refresh(), which is public for
 * that purpose.
 */
#include "features/configurator/presentation/fence_section_view.h"

#include "core/async/detached.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/plot_scene.h"
#include "features/configurator/presentation/catalog_picker_sheet.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/dim_slider.h"
#include "features/configurator/presentation/widgets/section_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A small line under the estimate that shows only while it has a text.
ThemedLabel *fenceNoteLine(const QString &name, ThemedLabel::Role role, QWidget *parent)
{
    auto *label = new ThemedLabel(QString(), role, 12, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setVisible(false);
    return label;
}

// Sets text and visibility together, so a line without a message also gives up its place and
// spacing in the layout. Passing an empty string is how callers clear a note.
void showFenceNote(ThemedLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

FenceSectionView::FenceSectionView(
    ProviderContainer &container, ConfiguratorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_model(model)
{
    setObjectName(QStringLiteral("fence-section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // This button and the model row below stand for the two states of the design, without and with
    // a fence model. refresh() shows one and hides the other, and both lead to pickFenceModel().
    m_choose = iconTextButton(QStringLiteral("Выбрать модель ограды"), QStringLiteral("add"),
        QStringLiteral("fence-choose"), QStringLiteral("outlined"), this);
    connect(m_choose, &QPushButton::clicked, this,
        [this] { launchDetached(pickFenceModel(), QStringLiteral("pick a fence model")); });
    column->addWidget(m_choose, 0, Qt::AlignLeft);

    m_modelRow = new QWidget(this);
    m_modelRow->setObjectName(QStringLiteral("fence-model-row"));
    auto *row = new QHBoxLayout(m_modelRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_picture = new NetworkImageView(container, m_modelRow);
    m_picture->setObjectName(QStringLiteral("fence-picture"));
    m_picture->setFixedSize(44, 44);
    m_picture->setFit(NetworkImageView::Fit::Cover);
    m_picture->setPlaceholders(QStringLiteral("fence"), QStringLiteral("fence"),
        QStringLiteral("fence"), QString(), 24);
    m_picture->setCornerRadius(6);
    row->addWidget(m_picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new ElidedLabel(&ColorScheme::onSurface, 14, m_modelRow, QFont::Medium);
    m_name->setObjectName(QStringLiteral("fence-name"));
    texts->addWidget(m_name);
    m_subtitle = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, m_modelRow);
    m_subtitle->setObjectName(QStringLiteral("fence-subtitle"));
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    QPushButton *change = textButton(QStringLiteral("Изменить"), QStringLiteral("fence-change"), m_modelRow);
    connect(change, &QPushButton::clicked, this,
        [this] { launchDetached(pickFenceModel(), QStringLiteral("pick a fence model")); });
    row->addWidget(change);
    column->addWidget(m_modelRow);

    m_sizes = new QWidget(this);
    auto *sizes = new QVBoxLayout(m_sizes);
    sizes->setContentsMargins(0, 0, 0, 0);
    sizes->setSpacing(4);
    m_sizesLabel = new SectionLabel(QString(), m_sizes);
    m_sizesLabel->setObjectName(QStringLiteral("fence-sizes-label"));
    sizes->addWidget(m_sizesLabel);
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const FenceState &fence = model.state().fence;
    // The fields are in centimetres: the perimeter runs from 2 to 16 m here, the height below from
    // 20 to 80 cm. The state's present values are the starting positions.
    m_perimeter = new DimSlider(
        QStringLiteral("Периметр"), 200, 1600, fence.fencePerimeterCm, clock, m_sizes);
    m_perimeter->setObjectName(QStringLiteral("fence-perimeter"));
    connect(m_perimeter, &DimSlider::valueCommitted, this, [this](double value) {
        m_model.update([value](ConfiguratorState &s) { setFencePerimeter(s, value); });
    });
    sizes->addWidget(m_perimeter);
    m_height = new DimSlider(QStringLiteral("Высота"), 20, 80, fence.fenceHeightCm, clock, m_sizes);
    m_height->setObjectName(QStringLiteral("fence-height"));
    connect(m_height, &DimSlider::valueCommitted, this, [this](double value) {
        m_model.update([value](ConfiguratorState &s) { setFenceHeight(s, value); });
    });
    sizes->addWidget(m_height);
    m_description = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, m_sizes);
    m_description->setObjectName(QStringLiteral("fence-estimate-label"));
    m_description->setWordWrap(true);
    sizes->addWidget(m_description);
    m_overPlot = fenceNoteLine(QStringLiteral("fence-over-plot"), &ColorScheme::error, m_sizes);
    sizes->addWidget(m_overPlot);
    column->addWidget(m_sizes);

    // With or without a model: the plot's rules hold for any fence.
    m_warning = fenceNoteLine(QStringLiteral("fence-warning"), &ColorScheme::onSurface, this);
    m_warning->setTone(&kit::pendingColor);
    column->addWidget(m_warning);

    // Must stay last: refresh() uses the widgets created above, whose pointers have no default in
    // the header, and it makes the first choice of what is visible.
    refresh();
}

void FenceSectionView::refresh()
{
    const ConfiguratorState &s = m_model.state();
    const std::optional<CatalogItem> &model = s.fence.fenceModel;
    m_choose->setVisible(!model);
    m_modelRow->setVisible(bool(model));
    m_sizes->setVisible(bool(model));
    // Without a model the rows filled in here are hidden and keep their former values, so no price
    // or description is asked for.
    if (model) {
        // value(0) gives a default entry when the model has no images, where plain indexing would
        // run past the end.
        m_picture->setSource(model->images.value(0));
        m_name->setFullText(model->name);
        m_subtitle->setText(fenceModelSubtitle(*model));
        m_sizesLabel->setText(QStringLiteral("Размеры — ") + money(fenceTotal(s)));
        m_perimeter->setValue(s.fence.fencePerimeterCm);
        m_height->setValue(s.fence.fenceHeightCm);
        m_description->setText(fenceEstimate(s).description);
        // No error becomes an empty string, which showFenceNote() takes as the sign to hide the
        // line.
        showFenceNote(m_overPlot, fenceSpec(s).overPlotError(plotSize(s)).value_or(QString()));
    }
    showFenceNote(m_warning, fenceWarningText(s));
}

QCoro::Task<void> FenceSectionView::pickFenceModel()
{
    // The view may be destroyed while the picker is open. The coroutine would then resume with a
    // dangling this, so self is tested before m_model is touched.
    QPointer<FenceSectionView> self(this);
    // A fence never changes the persons, so the question is never asked.
    const std::optional<CatalogItem> item = co_await pickModel(this, m_container, PickerKind::fence,
        m_model.state().persons.personCount, [](int) -> QCoro::Task<bool> { co_return true; });
    // Closing the picker without a pick leaves the design as it was. The function borrows item by
    // reference, so it counts on update() calling it before returning.
    if (self && item)
        m_model.update([&item](ConfiguratorState &s) { chooseFenceModel(s, *item); });
}

} // namespace lapidor
