/*
 * Converts an order line to and from its stored JSON form, prints it as text and hashes it.
 * Reading is strict about types but lenient about absent optional keys, and writing puts an
 * explicit null for each absent value, so that a written line reads back as the same line. The
 * small helpers above the members handle what needs extra care: whole numbers, lists of texts and
 * the printing of absent values.
 */
#include "features/orders/domain/add_order_item_dto.h"

#include <QHash>

#include <cmath>

namespace lapidor {

namespace {

// The fraction is cut off towards zero: 2.9 gives 2 and -2.9 gives -2. An absent value stays
// absent and does not become 0.
std::optional<qint64> optionalWholeNumber(const Json &object, std::string_view key)
{
    const std::optional<double> value = jsonOptNum(object, key);
    if (!value)
        return std::nullopt;
    // Converting a double outside the range of qint64 is undefined behaviour, so the limit of
    // 9.2e18 lies just inside the true one of about 9.22e18. NaN needs its own test, since it
    // would pass both comparisons.
    if (!std::isfinite(*value) || std::trunc(*value) < -9.2e18 || std::trunc(*value) > 9.2e18)
        throw TypeError(QStringLiteral("%1: not a whole number in range")
                            .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return static_cast<qint64>(std::trunc(*value));
}

// An absent list and an empty one stay distinct: an empty JSON array gives a set but empty
// QStringList, which toJson writes back as an empty array.
std::optional<QStringList> optionalTexts(const Json &object, std::string_view key)
{
    const Json *list = jsonOptList(object, key);
    if (!list)
        return std::nullopt;
    QStringList texts;
    for (const Json &element : *list)
        texts.append(asString(element));
    return texts;
}

QString text(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QString text(double value)
{
    return formatDouble(value);
}

QString text(const std::optional<double> &value)
{
    return value ? formatDouble(*value) : QStringLiteral("null");
}

QString text(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

// An empty list prints as "[]" and an absent one as "null"; "a" and "b" print as "[a, b]".
QString text(const std::optional<QStringList> &value)
{
    return value ? QLatin1Char('[') + value->join(QLatin1String(", ")) + QLatin1Char(']')
                 : QStringLiteral("null");
}

} // namespace

AddOrderItemDto AddOrderItemDto::fromJson(const Json &json)
{
    // Called only for its check, so that anything but an object is refused before the keys are
    // read.
    asObject(json);
    AddOrderItemDto line;
    line.catalogItemId = jsonString(json, "catalogItemId");
    line.quantity = jsonNum(json, "quantity");
    line.customPrice = jsonOptNum(json, "customPrice");
    line.notes = jsonOptString(json, "notes");
    line.code = jsonOptString(json, "code");
    line.name = jsonOptString(json, "name");
    line.uom = jsonOptString(json, "uom").value_or(QStringLiteral("pcs"));
    line.unitPrice = jsonOptNum(json, "unitPrice").value_or(0.0);
    line.costPrice = jsonOptNum(json, "costPrice");
    line.engravingPortraits = optionalTexts(json, "engravingPortraits");
    line.engravingLetters = optionalWholeNumber(json, "engravingLetters");
    line.engravingElements = optionalWholeNumber(json, "engravingElements");
    return line;
}

// The key names are the stored format: renaming one would leave lines already in the offline queue
// unreadable or incomplete. costPrice is written as well, though the server is not to receive it.
Json AddOrderItemDto::toJson() const
{
    Json json = Json::object();
    json["catalogItemId"] = catalogItemId;
    json["quantity"] = quantity;
    json["customPrice"] = customPrice;
    json["notes"] = notes;
    json["code"] = code;
    json["name"] = name;
    json["uom"] = uom;
    json["unitPrice"] = unitPrice;
    json["costPrice"] = costPrice;
    if (engravingPortraits) {
        Json list = Json::array();
        for (const QString &portrait : *engravingPortraits)
            list.push_back(portrait);
        json["engravingPortraits"] = std::move(list);
    } else {
        // Writes the key even without a list, to keep all twelve present.
        json["engravingPortraits"] = nullptr;
    }
    json["engravingLetters"] = engravingLetters;
    json["engravingElements"] = engravingElements;
    return json;
}

QString AddOrderItemDto::toString() const
{
    // Built by concatenation: a field's own text may hold "%1".
    const QStringList fields {
        QStringLiteral("catalogItemId: ") + catalogItemId,
        QStringLiteral("quantity: ") + text(quantity),
        QStringLiteral("customPrice: ") + text(customPrice),
        QStringLiteral("notes: ") + text(notes),
        QStringLiteral("code: ") + text(code),
        QStringLiteral("name: ") + text(name),
        QStringLiteral("uom: ") + uom,
        QStringLiteral("unitPrice: ") + text(unitPrice),
        QStringLiteral("costPrice: ") + text(costPrice),
        QStringLiteral("engravingPortraits: ") + text(engravingPortraits),
        QStringLiteral("engravingLetters: ") + text(engravingLetters),
        QStringLiteral("engravingElements: ") + text(engravingElements),
    };
    return QStringLiteral("AddOrderItemDto(") + fields.join(QLatin1String(", ")) + QLatin1Char(')');
}

// Combines the same fields that operator== compares, so equal lines hash alike; a new field
// belongs here too. An absent value is hashed as a substitute such as -0.5 or an empty text.
// Absent and empty notes may therefore collide, which costs only a comparison.
size_t qHash(const AddOrderItemDto &line, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, line.catalogItemId);
    seed = combine(seed, line.quantity);
    seed = combine(seed, line.customPrice.value_or(-0.5));
    seed = combine(seed, line.notes.value_or(QString()));
    seed = combine(seed, line.code.value_or(QString()));
    seed = combine(seed, line.name.value_or(QString()));
    seed = combine(seed, line.uom);
    seed = combine(seed, line.unitPrice);
    seed = combine(seed, line.costPrice.value_or(-0.5));
    // The separator keeps the borders between portraits: without it "ab", "c" and "a", "bc" would
    // give the same text.
    seed = combine(seed, line.engravingPortraits.value_or(QStringList()).join(QChar(0x1f)));
    seed = combine(seed, line.engravingLetters.value_or(-1));
    seed = combine(seed, line.engravingElements.value_or(-1));
    return seed;
}

} // namespace lapidor
