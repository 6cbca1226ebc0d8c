#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lapidor {

// A sketch of a monument arrangement published by the supplier. Not a product: its contents,
// sizes and materials still need the supplier's confirmation, and it cannot be ordered.
struct SupplierVisualConfiguration
{
    QString model;
    QString material; // the material label of the supplier's catalogue
    QString configuration; // the variant's name
    QStringList sourcePaths; // per sketch, its path among the supplier's shared files (text only)
    QStringList previewAssets; // per sketch, "assets/vessan-<sha256>.webp"
    QStringList observations;

    bool operator==(const SupplierVisualConfiguration &) const = default;

    // The shipped package, strictly: one bad entry rejects the whole package with a
    // FormatException.
    static QList<SupplierVisualConfiguration> parsePackage(const Json &json);
};

// The inquiry to the supplier about one configuration, quoting the link to its shared folder.
QString inquiryText(const SupplierVisualConfiguration &configuration, const QString &sharedFolderUrl);
// The same with the configured shared folder.
QString inquiryText(const SupplierVisualConfiguration &configuration);

// The packaged configurations, "assets/vessan-visual-configurations.json" in the data folder.
inline constexpr const char supplierVisualConfigurationsPackageAsset[] =
    "assets/vessan-visual-configurations.json";

} // namespace lapidor
