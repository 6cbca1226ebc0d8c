#pragma once

#include "core/utils/json.h"
#include "features/catalog/domain/catalog_manufacturer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// One part of a supplier drawing (or the overall size of the set) with its measurements as
// text ready to show.
struct SupplierComponentPreview
{
    QString name;
    std::optional<qint64> quantity; // at least 1
    QString dimensionsText; // "1200 × 600 × 80 мм", "ширина 600 мм, ..." or the fallback text
    qint64 sourcePage = 1; // page of the source document, at least 1

    // FormatException "Invalid drawing component" unless the value is an object with a text
    // "name", an integer "sourcePage" above 0 and, when present, an integer "quantity" above
    // 0. Measurements that cannot be shown become "Размеры уточняются по чертежу".
    static SupplierComponentPreview fromJson(const Json &json);

    bool operator==(const SupplierComponentPreview &) const = default;
};

// A reviewed technical drawing of the supplier.
struct SupplierDrawingPreview
{
    std::optional<QString> previewAsset; // "assets/vessan-<sha256>.webp"
    std::optional<SupplierComponentPreview> overall;
    QStringList notes;
    QList<SupplierComponentPreview> components;
    QString sourceId; // "<manufacturer id>:document:<sha256>"
    QString name; // as given, not trimmed
    QStringList sourcePaths; // never empty
    bool manufacturerConfirmed = false;

    bool operator==(const SupplierDrawingPreview &) const = default;
};

// The packaged subset of supplier drawings, and the form server documents are read in. It is
// never imported into the catalogue: its prices and stock states must all be unknown.
struct SupplierCatalogPreview
{
    CatalogManufacturer manufacturer;
    QList<SupplierDrawingPreview> drawings; // in package order

    // Strict: the first broken rule fails the whole package with a FormatException carrying
    // "Unsupported supplier preview package", "Invalid drawing", "Inconsistent supplier
    // drawing" or "Invalid drawing component". Only a bad preview picture path is dropped
    // instead.
    static SupplierCatalogPreview fromJson(const Json &json);
};

// One page of the supplier documents kept on the server.
struct SupplierDocumentsPage
{
    QList<SupplierDrawingPreview> drawings; // in server order
    std::optional<QString> nextCursor;
};

// The packaged drawings, "assets/vessan-reviewed-preview.json" in the data folder.
inline constexpr const char supplierPreviewPackageAsset[] = "assets/vessan-reviewed-preview.json";

// The package file decoded; it must hold a JSON object (FormatException "Unsupported supplier
// preview package" otherwise). Fails with the file's error when it cannot be read.
Json loadSupplierPreviewPackageJson();
// The package file read with SupplierCatalogPreview::fromJson.
SupplierCatalogPreview loadSupplierCatalogPreview();

} // namespace lapidor
