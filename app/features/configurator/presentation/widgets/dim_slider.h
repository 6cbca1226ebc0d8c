#pragma once

#include "core/async/clock.h"

#include <QWidget>

#include <memory>
#include <optional>

class QSlider;

namespace lapidor {

class ThemedLabel;

// A dimension of the design on a slider: the label, the slider and the value without decimals.
// The screen holds the value; the slider hands a new one on through valueCommitted 250 ms after
// the last change, or at once when a drag ends, so the prices and the preview follow a drag
// without being rebuilt on every pixel.
class DimSlider : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds debounceWait { 250 };

    // step: the slider moves in (max - min) / step divisions, rounded to a whole number.
    DimSlider(const QString &label, double minimum, double maximum, double value,
        std::shared_ptr<Clock> clock, QWidget *parent = nullptr,
        const QString &unit = QStringLiteral("см"), double step = 1);

    // The screen's value after a rebuild. A new value drops the one being dragged; the same
    // value keeps it while it still waits to go out.
    void setValue(double value);
    double value() const { return m_value; }
    // The value shown: the dragged one while there is one, else the screen's, within the range.
    double shownValue() const;
    // A new range starts afresh: the dragged value and its wait are dropped.
    void setRange(double minimum, double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    QString unit() const { return m_unit; }

    // The label, "|" and the bounds with at least one decimal ("Ширина|40.0|200.0"); also the
    // object name, so that two sliders of one label in different groups stay apart.
    QString key() const;

    QSlider *slider() const { return m_slider; }

    // The caption takes 84 px, so that the sliders of a group line up; a group with longer
    // captions gives all of its sliders the width the longest one needs.
    void setCaptionWidth(int width);
    int captionFitWidth() const;

Q_SIGNALS:
    void valueCommitted(double value);

private:
    void onSliderValue(int position);
    void flush();
    void showNumber(double value);
    int positionOf(double value) const;
    double valueAt(int position) const;
    int divisions() const;

    std::shared_ptr<Clock> m_clock;
    QString m_label;
    QString m_unit;
    double m_min;
    double m_max;
    double m_step;
    double m_value;
    std::optional<double> m_dragValue;
    TimerHandle m_debounce;
    QSlider *m_slider;
    ThemedLabel *m_valueText;
    ThemedLabel *m_caption;
};

} // namespace lapidor
