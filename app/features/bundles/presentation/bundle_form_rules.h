#pragma once

// What the bundle form computes and checks, apart from its widgets: amounts, the discount
// field, lines added twice, the line dialog's numbers and what a save sends.

#include "core/utils/json.h"
#include "features/bundles/domain/bundle_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct BundleFormTexts;

// The sum of the line amounts, unrounded.
double bundleTotal(const QList<BundleLineItem> &lines);

// The discount field as a number: trimmed and read as a finite decimal; none when empty or
// unreadable ("inf", "nan", hex, a comma).
std::optional<double> readBundleDiscount(const QString &text);
// The field's rule: empty is valid, else a number v with 0 ≤ v < 100.
std::optional<QString> bundleDiscountError(const QString &text, const BundleFormTexts &texts);

// The lines after the sheet chose `line`: a line of the same item and type takes the
// quantities of both, the new price and the new discount (else its own) in its place;
// another item is appended.
struct AddedLine
{
    QList<BundleLineItem> lines;
    bool merged = false;
};
AddedLine addBundleLine(QList<BundleLineItem> lines, const BundleLineItem &line);

inline constexpr qint64 maxLineQuantity = qint64(1) << 30;
inline constexpr double maxLineDiscount = 99.9;

// The line dialog's quantity: a whole number limited to 1…2^30; anything else gives 1.
qint64 readLineQuantity(const QString &text);
// The line dialog's discount: a finite decimal limited to 0…99.9; empty or unreadable: none.
std::optional<double> readLineDiscount(const QString &text);

// What the form holds, for its unsaved-changes check.
struct BundleFormValues
{
    QString code;
    QString name;
    QString description;
    QString discount;
    bool active = true;
    QList<BundleLineItem> lines;
    QStringList tags;

    friend bool operator==(const BundleFormValues &, const BundleFormValues &) = default;
};

// The values of a stored bundle as the form shows them.
BundleFormValues bundleFormValues(const CatalogBundle &bundle);

// A new bundle from valid values: texts trimmed, an empty description none, the amounts
// computed, no pictures.
CreateCatalogBundleDto bundleCreation(const BundleFormValues &values);

// The change map of an edit: code, name, description (null when empty), discountPercent (null
// when empty), tags and active. A saved bundle's lines cannot change on the server, so neither
// they nor the amounts they make are sent.
Json bundleChangeMap(const BundleFormValues &values);

} // namespace lapidor
