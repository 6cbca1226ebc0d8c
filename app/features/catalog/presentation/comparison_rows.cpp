/*
 * Turns catalogue items into the texts of the comparison table, without any widgets. buildRows
 * applies one value function per label to the items in turn, so a row has one value per item, in
 * the same order. Missing values become one shared dash, and differ() compares the finished texts,
 * not the data behind them.
 */
#include "features/catalog/presentation/comparison_rows.h"

#include "core/utils/numbers.h"
#include "features/catalog/domain/catalog_value_text.h"

#include <optional>

namespace lapidor::comparison {

namespace {

// An ordinary value to differ(): two items that both lack a property count as equal, one that has
// it and one that lacks it as different.
const QString dash = QStringLiteral("—");

// A JSON real keeps its decimals (600.0 stays "600.0"), unlike the card texts, which drop them.
std::optional<QString> dimensionValue(const Json &dimensions, const QString &key)
{
    // An absent key and a JSON null both count as missing.
    const auto found = dimensions.find(key.toStdString());
    if (found == dimensions.end() || found->is_null())
        return std::nullopt;
    if (found->is_number_float())
        return formatDouble(found->get<double>());
    return catalogValueText(*found);
}

template<typename T, typename Format>
QString orDash(const std::optional<T> &value, Format format)
{
    return value ? format(*value) : dash;
}

} // namespace

bool ComparisonRow::differ() const
{
    // Comparing with the first is enough, since values that all equal it equal each other. A
    // single value never differs.
    for (const QString &value : values) {
        if (value != values.first())
            return true;
    }
    return false;
}

QString formatDimensions(const CatalogItem &item, const QString &prefix)
{
    if (!item.dimensions || !item.dimensions->is_object())
        return dash;
    QStringList parts;
    bool any = false;
    // The key is the prefix plus the axis letter, such as "stelaW".
    for (const QChar axis : { u'W', u'H', u'D' }) {
        const std::optional<QString> value = dimensionValue(*item.dimensions, prefix + axis);
        // One known axis is enough to show all three: width 600 and height 1200 without a depth
        // give "600 x 1200 x — мм".
        any = any || value.has_value();
        parts << value.value_or(dash);
    }
    return any ? parts.join(QStringLiteral(" x ")) + QStringLiteral(" мм") : dash;
}

QList<ComparisonRow> buildRows(const QList<CatalogItem> &items)
{
    const auto text = [](const QString &value) { return value; };
    const auto row = [&items](const QString &label, auto valueOf) {
        ComparisonRow result { label, {} };
        for (const CatalogItem &item : items)
            result.values << valueOf(item);
        return result;
    };
    // The table shows the rows in this order and finds them by their label text, so each label
    // must stay unique.
    return {
        row(QStringLiteral("Материал"), [&](const CatalogItem &i) { return orDash(i.material, text); }),
        row(QStringLiteral("Камень"), [&](const CatalogItem &i) { return orDash(i.stoneName, text); }),
        row(QStringLiteral("Цвет"), [&](const CatalogItem &i) { return orDash(i.stoneColor, text); }),
        row(QStringLiteral("Размеры стелы"),
            [](const CatalogItem &i) { return formatDimensions(i, QStringLiteral("stela")); }),
        row(QStringLiteral("Размеры тумбы"),
            [](const CatalogItem &i) { return formatDimensions(i, QStringLiteral("tumba")); }),
        row(QStringLiteral("Размеры цветника"),
            [](const CatalogItem &i) { return formatDimensions(i, QStringLiteral("tsvetnik")); }),
        row(QStringLiteral("Вес"), [](const CatalogItem &i) {
            // The real-number form the row keeps (12.0), with the decimal comma of the screens.
            return orDash(i.weight,
                [](double w) { return formatDouble(w).replace(u'.', u',') + QStringLiteral(" кг"); });
        }),
        row(QStringLiteral("Срок изготовления"), [](const CatalogItem &i) {
            // Only an absent value gives the dash; a stored 0 shows as "0 дн.".
            return orDash(i.productionDays,
                [](qint64 days) { return QString::number(days) + QStringLiteral(" дн."); });
        }),
        row(QStringLiteral("Гарантия"), [](const CatalogItem &i) {
            return orDash(i.warrantyYears,
                [](qint64 years) { return QString::number(years) + QStringLiteral(" лет"); });
        }),
        row(QStringLiteral("Наличие"), [](const CatalogItem &i) {
            // Asked first, because inStock alone would show a plain yes or no for an item whose
            // availability is unknown.
            if (i.availabilityUnknown())
                return QStringLiteral("Наличие уточняется");
            return i.inStock ? QStringLiteral("Да") : QStringLiteral("Нет");
        }),
        row(QStringLiteral("Комплектация"), [](const CatalogItem &i) {
            // The order of the components is kept, so the same parts listed in another order make
            // the row differ.
            return i.components.isEmpty() ? dash : i.components.join(QStringLiteral(", "));
        }),
    };
}

} // namespace lapidor::comparison
