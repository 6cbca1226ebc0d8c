#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QCheckBox;

namespace lapidor {

class ProgressRing;
class ProviderContainer;
class CardHeader;
class ThemedLabel;
struct Order;

// Production runs from 0.6 to 0.8 of an order's progress, one step of 0.05 per stage.
inline constexpr int productionStageCount = 4;
// The stages done at a progress: the nearest step (halves up), limited to 0..4.
int productionStagesDone(double progress);
// The progress written for that many stages done: 0.6, 0.65, 0.7, 0.75, 0.8.
double productionProgressFor(int stagesDone);
// The stage text written with it: "Не начато", the last stage done, "Готово к выдаче".
QString productionStageText(int stagesDone);

// The four production stages of an order in production, ticked off into its progress.
class OrderStagesCard : public QWidget
{
    Q_OBJECT

public:
    explicit OrderStagesCard(ProviderContainer &container, QWidget *parent = nullptr);
    ~OrderStagesCard() override;

    // The order shown; the card redraws from it.
    void setOrder(const Order &order);

private:
    void redraw();
    void setDone(int stagesDone);
    QCoro::Task<void> writeStages(int stagesDone);

    ProviderContainer &m_container;
    std::unique_ptr<Order> m_order;
    bool m_busy = false;
    CardHeader *m_title;
    ProgressRing *m_ring;
    QList<QCheckBox *> m_boxes;
};

} // namespace lapidor
