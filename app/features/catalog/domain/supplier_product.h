#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace lapidor {

// One single stone of the supplier's official catalogue (not a monument kit). Reference only:
// never priced, its availability unknown, not in the organisation's catalogue.
struct SupplierProduct
{
    QString article; // digits only
    QString model;
    QString shape;
    QString thicknessLabel; // millimetres, as the supplier's catalogue writes it
    QStringList materials; // at least one
    double length = 0; // mm, above 0
    double width = 0; // mm, above 0
    double weight = 0; // kg, above 0
    QUrl sourceUrl; // https, on the supplier's web host

    bool operator==(const SupplierProduct &) const = default;

    // The shipped products package, strictly: one bad product rejects the whole package with a
    // FormatException. Product addresses must be on webHost.
    static QList<SupplierProduct> parsePackage(const Json &json, const QString &webHost);
    static QList<SupplierProduct> parsePackage(const Json &json); // the configured web host
};

// The packaged products, "assets/vessan-products.json" in the data folder.
inline constexpr const char supplierProductsPackageAsset[] = "assets/vessan-products.json";

} // namespace lapidor
