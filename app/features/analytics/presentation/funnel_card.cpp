#include "features/analytics/presentation/funnel_card.h"

#include "core/utils/numbers.h"
#include "core/widgets/widget_helpers.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace lapidor {

namespace {

} // namespace

FunnelCard::FunnelCard(const QList<FunnelStep> &steps, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    qint64 total = 0;
    for (const FunnelStep &step : steps)
        total += step.count;
    if (steps.isEmpty() || total == 0) {
        QLabel *empty = plainLabel(
            steps.isEmpty() ? QStringLiteral("Нет данных") : QStringLiteral("Нет заказов"), this);
        empty->setObjectName(QStringLiteral("funnel-empty"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty);
        return;
    }

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("funnel-card"));
    card->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < steps.size(); ++i) {
        const FunnelStep &step = steps.at(i);
        QLabel *status = plainLabel(funnelStatusLabel(step.status), card);
        status->setFixedWidth(100);
        auto *bar = new QProgressBar(card);
        bar->setRange(0, 1000);
        bar->setValue(int(roundHalfAwayFromZero(step.count * 1000.0 / double(total))));
        bar->setTextVisible(false);
        bar->setFixedHeight(10);
        bar->setStyleSheet(QStringLiteral(
            "QProgressBar { background: #E0E0E0; border: none; border-radius: 5px; }"
            "QProgressBar::chunk { background: #2196F3; border-radius: 5px; }"));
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
