#pragma once

#include <QPushButton>

class QVariantAnimation;

namespace lapidor {

// A spinning ring (20 by 20 px, stroke 2 by default). Inside a button it takes the button's
// content colour, elsewhere the primary colour; both read from the theme when it paints.
class ProgressRing : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressRing(QWidget *parent = nullptr);
    ProgressRing(int diameter, qreal strokeWidth, QWidget *parent);

    // A share of the circle (0..1) drawn still; a negative value spins (the default).
    void setValue(qreal value);
    qreal value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor color() const;

    QVariantAnimation *m_spin;
    int m_angle = 0;
    qreal m_stroke = 2;
    qreal m_value = -1;
};

// The circular progress indicator of a page or card: 48 px, stroke 4.
class CircularProgress : public ProgressRing
{
    Q_OBJECT

public:
    explicit CircularProgress(QWidget *parent = nullptr)
        : ProgressRing(48, 4, parent)
    {
    }
};

// A filled button that, while busy, is disabled and shows the progress ring in place of its
// label. Another "variant" can be set on it like on any button.
class BusyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit BusyButton(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    // Enabled only when neither busy nor disabled.
    void setState(bool busy, bool enabled);
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_label;
    ProgressRing *m_ring;
    bool m_busy = false;
};

} // namespace lapidor
