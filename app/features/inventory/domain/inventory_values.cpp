/*
 * Reads single members of stock documents and falls back to a default where a value is missing or
 * of the wrong kind. Absence travels as a null pointer from stockMember into the readers.
 */
#include "features/inventory/domain/inventory_values.h"

#include "core/utils/shown_text.h"

namespace lapidor {

const Json *stockMember(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    // The pointer leads into object, so it holds only while object lives unchanged.
    return it == object.end() ? nullptr : &*it;
}

double stockNumber(const Json *value, DecimalComma comma)
{
    if (!value)
        return 0.0;
    if (value->is_number())
        return value->get<double>();
    if (!value->is_string())
        return 0.0;
    QString text = asString(*value).trimmed();
    // "12,5" becomes 12.5, but "1.234,5" becomes "1.234.5", which is no number and gives 0.
    if (comma == DecimalComma::Accepted)
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    return parseFiniteDecimal(text).value_or(0.0);
}

double stockNumber(const Json &object, std::string_view key, DecimalComma comma)
{
    return stockNumber(stockMember(object, key), comma);
}

QString stockText(const Json *value)
{
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return asString(*value);
    return jsonDumpString(*value);
}

QString stockText(const Json &object, std::string_view key)
{
    return shownMember(key, stockText(stockMember(object, key)));
}

} // namespace lapidor
