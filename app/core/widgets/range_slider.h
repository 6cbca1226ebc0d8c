#pragma once

#include <QWidget>

namespace lapidor {

// A slider with two thumbs, a low and a high one, over integer values in steps: a number of
// equal divisions between the ends, or a step size (the last step may be shorter). The thumbs
// never cross. Each thumb takes the focus (Tab goes to the low one, then to the high one) with
// the kit's focus ring; arrows move the focused thumb one step, Page Up and Page Down a tenth
// of the way, Home and End as far as they go. A press on the track takes the nearer thumb there
// and drags it.
class RangeSlider : public QWidget
{
    Q_OBJECT

public:
    explicit RangeSlider(QWidget *parent = nullptr);
    ~RangeSlider() override;

    // The values keep their place as far as the new range allows.
    void setRange(int minimum, int maximum);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    // Equal divisions between the ends (at least one).
    void setSteps(int divisions);
    // Steps of this size from the minimum; 0 or less: one per unit.
    void setStepSize(int step);
    int stepCount() const;
    int valueAtStep(int step) const;

    // Each value goes to the nearest step; high below low is taken as low.
    void setValues(int low, int high);
    int low() const { return valueAtStep(m_lowStep); }
    int high() const { return valueAtStep(m_highStep); }

    void setAccessibleNames(const QString &lowName, const QString &highName);
    QWidget *lowThumb() const { return m_lowThumb; }
    QWidget *highThumb() const { return m_highThumb; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valuesChanged(int low, int high);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class RangeSliderThumb;
    int stepOf(int value) const;
    int stepAtX(qreal x) const;
    qreal xOfStep(int step) const;
    void moveThumb(bool high, int step);
    void keyOnThumb(bool high, QKeyEvent *event);
    void placeThumbs();

    int m_min = 0;
    int m_max = 100;
    int m_divisions = 100;
    int m_stepSize = 1; // 0: equal divisions
    int m_lowStep = 0;
    int m_highStep = 100;
    QWidget *m_lowThumb;
    QWidget *m_highThumb;
    int m_dragging = -1; // 0 low, 1 high
};

} // namespace lapidor
