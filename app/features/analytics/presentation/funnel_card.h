#pragma once

#include "features/analytics/domain/analytics_records.h"

#include <QWidget>

namespace lapidor {

// The orders per status as bars filled to their share of all orders; a notice instead when
// there are none. Object names: "funnel-row-<i>" for the rows' texts, "funnel-empty".
class FunnelCard : public QWidget
{
    Q_OBJECT

public:
    explicit FunnelCard(const QList<FunnelStep> &steps, QWidget *parent = nullptr);
};

} // namespace lapidor
