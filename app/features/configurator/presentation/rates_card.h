#pragma once

#include "core/widgets/card.h"

#include <QList>

namespace lapidor {

class ConfiguratorModel;
class PriceField;

// "Ставки и услуги": the granite and flower-bed rates, installation and delivery by hand.
class RatesCard : public Card
{
    Q_OBJECT

public:
    RatesCard(ConfiguratorModel &model, QWidget *parent = nullptr);

    void refresh();
    const QList<PriceField *> &fields() const { return m_fields; }

private:
    ConfiguratorModel &m_model;
    QList<PriceField *> m_fields;
};

} // namespace lapidor
