#pragma once

#include "core/utils/json.h"
#include "core/widgets/card.h"

#include <QList>
#include <QString>

namespace lapidor {

class ProviderContainer;
struct CatalogItem;

// The Material icon of a set's component, from its name: a stela, a pedestal, a flower bed,
// a fence, a slab, else a puzzle piece.
QString componentIcon(const QString &componentName);

// One row of the dimensions card: "Стела" and "600 × 1200 × 80 мм", a missing value as "—".
struct DimensionRow
{
    QString label;
    QString text;
    bool operator==(const DimensionRow &) const = default;
};
// The stela, pedestal and flower-bed rows that have at least one value.
QList<DimensionRow> dimensionRows(const Json &dimensions);

// A fact of the item: icon, small grey label and the value on one line.
class InfoTile : public Card
{
    Q_OBJECT

public:
    InfoTile(const QString &icon, const QString &label, const QString &value,
        QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QString value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_label;
    QString m_value;
};

// What the item's page says about the shown item once it is known: price, the owner's cost
// and margin, availability, facts, components, dimensions, description, manufacturer and
// characteristics. The owner flag decides whether the cost price and margin show; the
// characteristics hold only the attributes written for people (no cost price, stock or price
// flags, material norms, nested values or "_" keys).
//
// Object names: "detail-price", "detail-margin-box" with "detail-cost" and "detail-margin",
// "detail-stock", "detail-info-grid", "detail-components", "detail-dimensions",
// "detail-description", "manufacturer-card", "detail-attributes".
class CatalogDetailSections : public QWidget
{
    Q_OBJECT

public:
    CatalogDetailSections(ProviderContainer &container, const CatalogItem &item, bool owner,
        QWidget *parent = nullptr);
};

} // namespace lapidor
