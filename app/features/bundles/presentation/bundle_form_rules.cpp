/*
 * Converts between a stored bundle, the texts the form shows and the data a save sends, with no
 * state of its own. bundleFormValues opens the path, and bundleCreation or bundleChangeMap closes
 * it. Neither of those two checks its input, so bundleDiscountError has to pass first: an
 * unreadable discount would otherwise go out as none.
 */
#include "features/bundles/presentation/bundle_form_rules.h"

#include "core/utils/numbers.h"
#include "features/bundles/presentation/bundle_screen_texts.h"

#include <algorithm>

namespace lapidor {

namespace {

std::optional<QString> optionalText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

Json optionalNumber(const std::optional<double> &value)
{
    // An explicit null keeps the key in the change map, so a cleared discount is sent and not left
    // out.
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

double bundleTotal(const QList<BundleLineItem> &lines)
{
    double total = 0.0;
    for (const BundleLineItem &line : lines)
        total += bundleLineTotal(line);
    return total;
}

std::optional<double> readBundleDiscount(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return parseFiniteDecimal(trimmed);
}

std::optional<QString> bundleDiscountError(const QString &text, const BundleFormTexts &texts)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<double> value = readBundleDiscount(text);
    // 0 and 99.99 pass, while -1, 100 and unreadable text give the range message.
    if (!value || *value < 0.0 || *value >= 100.0)
        return texts.discountRange;
    return std::nullopt;
}

AddedLine addBundleLine(QList<BundleLineItem> lines, const BundleLineItem &line)
{
    for (BundleLineItem &present : lines) {
        // Id and type must both match, so a product and a tool with the same id stay separate
        // lines.
        if (present.itemId != line.itemId || present.itemType != line.itemType)
            continue;
        // Starting from the new line keeps its price. For example, 2 pieces at 10% plus 3 without
        // a discount give 5 pieces, still at 10%.
        BundleLineItem merged = line;
        merged.quantity = present.quantity + line.quantity;
        merged.discount = line.discount ? line.discount : present.discount;
        present = merged;
        return AddedLine { std::move(lines), true };
    }
    lines.append(line);
    return AddedLine { std::move(lines), false };
}

qint64 readLineQuantity(const QString &text)
{
    bool ok = false;
    // "2.5", letters or a number beyond 64 bits fail here and give 1; "0" and "-3" parse, and the
    // clamp lifts them to 1.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 1;
    return std::clamp(value, qint64(1), maxLineQuantity);
}

std::optional<double> readLineDiscount(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<double> value = parseFiniteDecimal(trimmed);
    if (!value)
        return std::nullopt;
    // Out-of-range numbers are moved to the nearest limit, not refused: 150 becomes 99.9 and -5
    // becomes 0.
    return std::clamp(*value, 0.0, maxLineDiscount);
}

BundleFormValues bundleFormValues(const CatalogBundle &bundle)
{
    BundleFormValues values;
    values.code = bundle.code;
    values.name = bundle.name;
    values.description = bundle.description.value_or(QString());
    // No discount becomes an empty text, which readBundleDiscount turns back into none.
    values.discount = bundle.discountPercent ? formatDouble(*bundle.discountPercent) : QString();
    values.active = bundle.active;
    values.lines = bundle.items;
    values.tags = bundle.tags;
    return values;
}

CreateCatalogBundleDto bundleCreation(const BundleFormValues &values)
{
    const std::optional<double> discount = readBundleDiscount(values.discount);
    CreateCatalogBundleDto dto;
    dto.code = values.code.trimmed();
    dto.name = values.name.trimmed();
    dto.description = optionalText(values.description);
    dto.items = values.lines;
    dto.totalPrice = bundleTotal(values.lines);
    dto.discountPercent = discount;
    // Needs the total set just above.
    dto.discountedPrice = bundleDiscountedPrice(dto.totalPrice, discount);
    dto.tags = values.tags;
    dto.active = values.active;
    return dto;
}

Json bundleChangeMap(const BundleFormValues &values)
{
    // Created as an array so that a bundle without tags sends an empty list.
    Json tags = Json::array();
    for (const QString &tag : values.tags)
        tags.push_back(toJson(tag));
    Json changes = Json::object();
    changes["code"] = toJson(values.code.trimmed());
    changes["name"] = toJson(values.name.trimmed());
    changes["description"] = toJson(optionalText(values.description));
    changes["discountPercent"] = optionalNumber(readBundleDiscount(values.discount));
    changes["tags"] = std::move(tags);
    changes["active"] = values.active;
    return changes;
}

} // namespace lapidor
