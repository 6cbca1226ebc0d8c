/*
 * Converts material norms to and from the JSON of an item's attribute map. Reading accepts several
 * ways of writing a number but ends in one gate: each list element goes through fromJson, which
 * collects texts and numbers through the local readers and drops the norm unless isValid accepts
 * it. withMaterialNorms applies the same test before storing, so reading and writing agree on what
 * counts as a norm. sameMaterialNorms passes both sides through the reader and the writer, so it
 * compares normalised values.
 */
#include "features/production/domain/material_norm.h"

#include "core/utils/shown_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace lapidor {

namespace {

const char *const normsKey = "materialNorms";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Plain decimal notation only: an optional sign, digits with an optional fraction, an optional
// exponent. Words like "inf" or "nan" and hex forms are refused here rather than by the
// parser, which would take them.
bool isDecimalText(const std::string &text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Counted on both sides of the point together, so "5." and ".5" pass while "." and "-" do not.
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const size_t exponentStart = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == exponentStart)
            return false;
    }
    // Leftover characters refuse the text: "1 000" stops at the space and "12kg" at the "k".
    return i == text.size();
}

// A finite JSON number, or a decimal text with "," or "." as the separator; else 0. A text
// whose value overflows a double (1e400) does not read either.
double readNumber(const Json &value)
{
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? number : 0.0;
    }
    if (!value.is_string())
        return 0.0;
    QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    // A text with both marks is refused, not misread: "1,234.5" becomes "1.234.5", and
    // isDecimalText stops at the second point.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    std::string ascii = text.toStdString();
    if (!isDecimalText(ascii))
        return 0.0;
    if (ascii.front() == '+') // from_chars takes no plus sign
        ascii.erase(0, 1);
    double number = 0.0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), number);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(number))
        return 0.0;
    return number;
}

std::optional<QString> readText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(it->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return shownMember(key, text);
}

Json normsJson(const QList<MaterialNorm> &norms)
{
    Json list = Json::array();
    for (const MaterialNorm &norm : norms)
        list.push_back(norm.toJson());
    return list;
}

} // namespace

// NaN fails too, because each comparison with it is false.
bool MaterialNorm::isValid() const
{
    // Infinities are refused too: JSON would write them as null and the norm would be lost.
    return !materialId.trimmed().isEmpty() && qtyPerUnit > 0 && std::isfinite(qtyPerUnit)
        && wastePercent >= 0 && std::isfinite(wastePercent);
}

Json MaterialNorm::toJson() const
{
    Json json = Json::object();
    json["materialId"] = materialId;
    json["qtyPerUnit"] = qtyPerUnit;
    if (materialName)
        json["materialName"] = *materialName;
    if (uom)
        json["uom"] = *uom;
    // Leaving out a zero loses nothing: fromJson reads a missing waste as 0.
    if (wastePercent > 0)
        json["wastePercent"] = wastePercent;
    return json;
}

std::optional<MaterialNorm> MaterialNorm::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> materialId = readText(json, "materialId");
    if (!materialId)
        return std::nullopt;
    // A missing key counts as 0, which later sinks a norm without a quantity but is fine for the
    // waste.
    const auto number = [&json](const char *key) {
        const auto it = json.find(key);
        return it == json.end() ? 0.0 : readNumber(*it);
    };
    MaterialNorm norm;
    norm.materialId = *materialId;
    norm.qtyPerUnit = number("qtyPerUnit");
    norm.wastePercent = number("wastePercent");
    norm.materialName = readText(json, "materialName");
    norm.uom = readText(json, "uom");
    // With "qtyPerUnit" of "1,5", a waste of "abc" reads as 0 and the norm is kept, while a waste
    // of -3 reads as -3 and the whole norm is dropped.
    if (!norm.isValid())
        return std::nullopt;
    return norm;
}

QList<MaterialNorm> MaterialNorm::listFromJson(const Json &json)
{
    QList<MaterialNorm> norms;
    if (!json.is_array())
        return norms;
    for (const Json &element : json) {
        if (std::optional<MaterialNorm> norm = fromJson(element))
            norms.append(*norm);
    }
    return norms;
}

QList<MaterialNorm> materialNormsFrom(const std::optional<Json> &attributes)
{
    if (!attributes || !attributes->is_object())
        return {};
    const auto it = attributes->find(normsKey);
    return it == attributes->end() ? QList<MaterialNorm>() : MaterialNorm::listFromJson(*it);
}

Json withMaterialNorms(const Json &attributes, const QList<MaterialNorm> &norms)
{
    Json result = attributes.is_object() ? attributes : Json::object();
    QList<MaterialNorm> valid;
    for (const MaterialNorm &norm : norms) {
        if (norm.isValid())
            valid.append(norm);
    }
    // The key goes away instead of holding an empty list; erasing a key that is not there changes
    // nothing. The other attributes stay as they were copied.
    if (valid.isEmpty())
        result.erase(normsKey);
    else
        result[normsKey] = normsJson(valid); // an existing key keeps its place
    return result;
}

bool sameMaterialNorms(const std::optional<Json> &a, const std::optional<Json> &b)
{
    // Differences that do not change a norm are ignored: a quantity of "1,5" equals 1.5, an
    // invalid entry equals none, and a missing list equals an empty one.
    return normsJson(materialNormsFrom(a)) == normsJson(materialNormsFrom(b));
}

} // namespace lapidor
