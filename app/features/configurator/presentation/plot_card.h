#pragma once

#include "core/widgets/card.h"

#include <qcoro/qcorotask.h>

class QComboBox;
class QPushButton;

namespace lapidor {

class ConfiguratorModel;
class DimSlider;
class ProviderContainer;
class ThemedLabel;

// "Участок (нормы РБ)": the plot's type, a custom size, the size of a done site visit, and the
// warnings when the monument or the fence does not fit or is higher than the cemetery allows.
// Built once; refresh() updates it in place.
//
// Object names: "plot-type", "plot-from-visit", "plot-visit-text",
// "plot-height-warning", "plot-exceeded" (the row) and "plot-exceeded-text".
class PlotCard : public Card
{
    Q_OBJECT

public:
    PlotCard(ProviderContainer &container, ConfiguratorModel &model, QWidget *parent = nullptr);

    void refresh();

    QComboBox *typeBox() const { return m_type; }
    DimSlider *widthSlider() const { return m_width; }
    DimSlider *lengthSlider() const { return m_length; }
    // Null unless the site visits feature offers its picker.
    QPushButton *fromVisitButton() const { return m_fromVisit; }

    // Lets the user pick a done visit and takes its plot size and limits.
    QCoro::Task<void> plotFromVisit();

private:
    ProviderContainer &m_container;
    ConfiguratorModel &m_model;
    QComboBox *m_type;
    DimSlider *m_width;
    DimSlider *m_length;
    QPushButton *m_fromVisit = nullptr;
    ThemedLabel *m_visitText;
    ThemedLabel *m_heightWarning;
    QWidget *m_exceeded;
    ThemedLabel *m_exceededText;
};

} // namespace lapidor
