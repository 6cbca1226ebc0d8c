/*
 * Draws the order counts per status as grid rows holding a label, a bar and a figure, where each
 * share is taken of the sum of all steps. The card is built once from the given list and has no
 * update method; new data needs a new card.
 */
#include "features/analytics/presentation/funnel_card.h"

#include "core/utils/numbers.h"
#include "core/widgets/card.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/widget_helpers.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace lapidor {

FunnelCard::FunnelCard(const QList<FunnelStep> &steps, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A 64-bit sum, as adding up int counts could overflow int.
    qint64 total = 0;
    for (const FunnelStep &step : steps)
        total += step.count;
    // An empty list and a list of zero counts get different notices. Returning here also keeps the
    // divisions by total below from dividing by zero.
    if (steps.isEmpty() || total == 0) {
        QLabel *empty = plainLabel(
            steps.isEmpty() ? QStringLiteral("Нет данных") : QStringLiteral("Нет заказов"), this);
        empty->setObjectName(QStringLiteral("funnel-empty"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty);
        return;
    }

    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("funnel-card"));
    card->setContentsMargins(12, 12, 12, 12);
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Only the bar column stretches, so spare width goes to the bars.
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < steps.size(); ++i) {
        const FunnelStep &step = steps.at(i);
        // At least 100 px, wider for a long status when there is room, else cut.
        auto *status = new ElidedLabel(&ColorScheme::onSurface, 13, card);
        status->setFullText(funnelStatusLabel(step.status));
        status->setToolTip(status->fullText());
        status->setMinimumWidth(100);
        auto *bar = new QProgressBar(card);
        // Thousandths give the bar a finer step than whole percents: 1 order of 3 sets the bar to
        // 333 while the text says "1 (33%)". Percents are rounded row by row, so three equal rows
        // add up to 99.
        bar->setRange(0, 1000);
        bar->setValue(int(roundHalfAwayFromZero(step.count * 1000.0 / double(total))));
        bar->setTextVisible(false);
        // The kit draws the track and the fill in the theme's colours.
        bar->setFixedHeight(10);
        const auto percent = roundHalfAwayFromZero(step.count * 100.0 / double(total));
        QLabel *figure = plainLabel(
            QStringLiteral("%1 (%2%)").arg(step.count).arg(qint64(percent)), card);
        figure->setObjectName(QStringLiteral("funnel-row-%1").arg(i));
        grid->addWidget(status, i, 0);
        grid->addWidget(bar, i, 1);
        grid->addWidget(figure, i, 2);
    }
    layout->addWidget(card);
}

} // namespace lapidor
