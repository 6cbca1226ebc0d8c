#pragma once

#include <QPushButton>

class QVariantAnimation;

namespace lapidor {

// A small spinning ring: 20 by 20 px, stroke 2, white.
class ProgressRing : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressRing(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_spin;
    int m_angle = 0;
};

// A filled button across its column that, while busy, is disabled and shows the progress
// ring in place of its label.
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
