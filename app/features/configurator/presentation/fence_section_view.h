#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class QPushButton;

namespace lapidor {

class ConfiguratorModel;
class DimSlider;
class ElidedLabel;
class NetworkImageView;
class ProviderContainer;
class ThemedLabel;

// The body of the section "Ограда": the fence model from the catalogue, its perimeter and
// height, the estimate's running metres and price, and the warnings. Built once; refresh()
// updates it in place.
//
// Object names: "fence-choose", "fence-model-row", "fence-picture", "fence-name",
// "fence-subtitle", "fence-change", "fence-sizes-label", "fence-perimeter", "fence-height",
// "fence-estimate-label", "fence-over-plot", "fence-warning".
class FenceSectionView : public QWidget
{
    Q_OBJECT

public:
    FenceSectionView(ProviderContainer &container, ConfiguratorModel &model,
        QWidget *parent = nullptr);

    void refresh();

    DimSlider *perimeterSlider() const { return m_perimeter; }
    DimSlider *heightSlider() const { return m_height; }

    // Opens the fence model picker; a pick becomes the design's fence model.
    QCoro::Task<void> pickFenceModel();

private:
    ProviderContainer &m_container;
    ConfiguratorModel &m_model;
    QPushButton *m_choose;
    QWidget *m_modelRow;
    NetworkImageView *m_picture;
    ElidedLabel *m_name;
    ThemedLabel *m_subtitle;
    QWidget *m_sizes;
    ThemedLabel *m_sizesLabel;
    DimSlider *m_perimeter;
    DimSlider *m_height;
    ThemedLabel *m_description;
    ThemedLabel *m_overPlot;
    ThemedLabel *m_warning;
};

} // namespace lapidor
