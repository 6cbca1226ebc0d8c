/*
 * Turns a catalogue item into form values and back, and decides whether the form has changed.
 * Loading formats numbers as texts in catalogFormValuesFrom, and saving parses those texts again
 * in catalogSavePayload, which catalogChangeMap reuses for updates. The cost price, the material
 * norms, the unknown price and the unknown availability live as keys in attributes, so the
 * functions for them edit that map and leave its other keys alone. All state is passed in as
 * arguments.
 */
#include "features/catalog/presentation/catalog_form_state.h"

#include "core/utils/numbers.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_record_fields.h"
#include "features/catalog/domain/create_catalog_item_dto.h"
#include "features/catalog/presentation/catalog_form_validators.h"
#include "features/production/domain/material_norm.h"

#include <cmath>

namespace lapidor {

// The order has to match StelaW to TsvetnikD in CatalogFormText, because loading and saving both
// pair key i with text StelaW + i: i = 4 is tumbaH here and TumbaH there. A key moved alone would
// store one measure under the name of another.
const char *const catalogDimensionKeys[9] = { "stelaW", "stelaH", "stelaD", "tumbaW", "tumbaH",
    "tumbaD", "tsvetnikW", "tsvetnikH", "tsvetnikD" };

namespace {

const char *const costPriceKey = "costPrice";
const char *const materialNormsKey = "materialNorms";
const char *const priceStatusKey = "priceStatus";
const char *const availabilityKey = "availability";

// A number as its field shows it: integers bare, reals with ".0" when whole.
QString fieldNumberText(const Json &value)
{
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_float())
        return formatDouble(value.get<double>());
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString();
}

QString optionalReal(const std::optional<double> &value)
{
    return value ? formatDouble(*value) : QString();
}

std::optional<QString> trimmedOrNone(const QString &text)
{
    // Blank text counts as absent, so a field holding just spaces is saved as no value.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

CatalogFormValues defaultCatalogFormValues()
{
    CatalogFormValues values;
    // setText writes by index into the list, so the 24 entries have to exist before the first
    // call.
    for (int i = 0; i < catalogFormTextCount; ++i)
        values.texts.append(QString());
    values.setText(CatalogFormText::MinStep, QStringLiteral("1.0"));
    values.setText(CatalogFormText::VatRate, QStringLiteral("21.0"));
    return values;
}

CatalogFormValues catalogFormValuesFrom(const CatalogItem &item, const CatalogFormValues &current)
{
    // The copied values have to bring all 24 texts, as the assignments below write by index.
    CatalogFormValues values = current;
    using T = CatalogFormText;
    values.setText(T::Code, item.code);
    values.setText(T::Name, item.name);
    values.setText(T::Description, item.description.value_or(QString()));
    values.setText(T::BasePrice, formatDouble(item.basePrice));
    values.setText(T::MinStep, formatDouble(item.minStep));
    values.setText(T::VatRate, formatDouble(item.vatRate));
    QString costPrice;
    if (item.attributes && item.attributes->is_object()) {
        // The cost price is shown only when stored as a number, for instance 12 as "12"; other
        // types leave the field empty.
        const auto it = item.attributes->find(costPriceKey);
        if (it != item.attributes->end() && it->is_number())
            costPrice = fieldNumberText(*it);
    }
    values.setText(T::CostPrice, costPrice);
    values.setText(T::StoneName, item.stoneName.value_or(QString()));
    values.setText(T::StoneColor, item.stoneColor.value_or(QString()));
    values.setText(T::ProductFamily, item.productFamily.value_or(QString()));
    values.setText(T::Weight, optionalReal(item.weight));
    values.setText(T::PriceFrom, optionalReal(item.priceFrom));
    values.setText(T::PriceTo, optionalReal(item.priceTo));
    values.setText(T::ProductionDays,
        item.productionDays ? QString::number(*item.productionDays) : QString());
    values.setText(T::WarrantyYears,
        item.warrantyYears ? QString::number(*item.warrantyYears) : QString());
    values.group = item.group;
    values.uom = item.uom;
    values.material = item.material;
    values.active = item.active;
    values.inStock = item.inStock;
    values.images = item.images;
    values.tags = item.tags;
    values.components = item.components;
    // Anything but an object becomes an empty object, since the later find, erase and key
    // assignments on attributes expect one.
    values.attributes = item.attributes && item.attributes->is_object() ? *item.attributes
                                                                         : Json::object();
    if (item.dimensions && item.dimensions->is_object()) {
        for (int i = 0; i < 9; ++i) {
            // A key missing from a present map empties its text, so a size from the previous
            // values does not linger.
            const auto it = item.dimensions->find(catalogDimensionKeys[i]);
            values.texts[int(T::StelaW) + i]
                = it != item.dimensions->end() ? fieldNumberText(*it) : QString();
        }
    }
    return values;
}

bool isCatalogFormDirty(const CatalogFormValues &snapshot, const CatalogFormValues &now)
{
    // Texts compare as typed, not as numbers: going from "1.0" to "1" counts as a change.
    if (snapshot.texts != now.texts)
        return true;
    if (snapshot.group != now.group || snapshot.uom != now.uom || snapshot.material != now.material)
        return true;
    if (snapshot.active != now.active || snapshot.inStock != now.inStock)
        return true;
    if (snapshot.images != now.images || snapshot.tags != now.tags
        || snapshot.components != now.components)
        return true;
    // Equal sizes make the one-way loop below enough: if each key of now is also in the snapshot,
    // neither side can have an extra one. With {a, b} against {a, c} the sizes match and c is the
    // key not found.
    if (snapshot.attributes.size() != now.attributes.size())
        return true;
    if (!sameMaterialNorms(snapshot.attributes, now.attributes))
        return true;
    for (const auto &[key, value] : now.attributes.items()) {
        const auto it = snapshot.attributes.find(key);
        if (it == snapshot.attributes.end())
            return true;
        // The norms were compared by sameMaterialNorms already; a plain comparison here could
        // report a difference that it does not count.
        if (key != materialNormsKey && !catalog::detail::sameJson(value, *it))
            return true;
    }
    return false;
}

CatalogAvailabilityChoice availabilityChoiceOf(const CatalogFormValues &values)
{
    const auto it = values.attributes.find(availabilityKey);
    // The marker in attributes outranks the flag: with availability "unknown" the choice is
    // Unknown even when inStock is true.
    if (it != values.attributes.end() && *it == "unknown")
        return CatalogAvailabilityChoice::Unknown;
    return values.inStock ? CatalogAvailabilityChoice::InStock : CatalogAvailabilityChoice::OnOrder;
}

void applyAvailabilityChoice(CatalogFormValues &values, CatalogAvailabilityChoice choice)
{
    // Unknown also sets inStock to false. The other two choices have to erase the marker, because
    // availabilityChoiceOf would otherwise go on answering Unknown.
    values.inStock = choice == CatalogAvailabilityChoice::InStock;
    if (choice == CatalogAvailabilityChoice::Unknown)
        values.attributes[availabilityKey] = "unknown";
    else
        values.attributes.erase(availabilityKey);
}

bool priceUnknownOf(const CatalogFormValues &values)
{
    const auto it = values.attributes.find(priceStatusKey);
    return it != values.attributes.end() && *it == "unknown";
}

void applyPriceUnknown(CatalogFormValues &values, bool unknown)
{
    // Touches just the marker; the base price text is left as typed and is still saved.
    if (unknown)
        values.attributes[priceStatusKey] = "unknown";
    else
        values.attributes.erase(priceStatusKey);
}

Json attributesForEditor(const Json &attributes)
{
    Json shown = attributes.is_object() ? attributes : Json::object();
    shown.erase(costPriceKey);
    shown.erase(materialNormsKey);
    return shown;
}

void applyEditorAttributes(CatalogFormValues &values, const Json &editorAttributes)
{
    Json next = editorAttributes.is_object() ? editorAttributes : Json::object();
    for (const char *kept : { costPriceKey, materialNormsKey }) {
        // Whatever the editor reports under these two keys is thrown away and the held value put
        // back. With costPrice 5 held and the editor sending costPrice 9 and size 1, the result is
        // size 1 and costPrice 5.
        next.erase(kept);
        if (const auto it = values.attributes.find(kept); it != values.attributes.end())
            next[kept] = *it;
    }
    values.attributes = std::move(next);
}

std::optional<Json> buildDimensions(const CatalogFormValues &values)
{
    Json dimensions = Json::object();
    for (int i = 0; i < 9; ++i) {
        // Blank and unreadable texts are skipped: "60,5" in StelaW and "abc" in StelaH give just
        // stelaW 60.5.
        if (const std::optional<double> value
            = parseOptionalDouble(values.texts.value(int(CatalogFormText::StelaW) + i)))
            dimensions[catalogDimensionKeys[i]] = *value;
    }
    return dimensions.empty() ? std::nullopt : std::optional<Json>(dimensions);
}

CreateCatalogItemDto catalogSavePayload(const CatalogFormValues &values)
{
    using T = CatalogFormText;
    Json attributes = values.attributes;
    // The text decides, not the value already in attributes: a blank, unreadable or negative cost
    // removes the key.
    const std::optional<double> cost = parseOptionalDouble(values.text(T::CostPrice));
    if (cost && std::isfinite(*cost) && *cost >= 0)
        attributes[costPriceKey] = *cost;
    else
        attributes.erase(costPriceKey);

    CreateCatalogItemDto payload;
    payload.code = values.text(T::Code).trimmed();
    payload.group = values.group.value_or(QString());
    payload.name = values.text(T::Name).trimmed();
    payload.description = trimmedOrNone(values.text(T::Description));
    payload.uom = values.uom;
    // A cleared field gets these fallbacks, which need not be the defaults of a new form: an
    // emptied VAT text is saved as 0.0, although a new form starts with 21.0.
    payload.basePrice = parseOptionalDouble(values.text(T::BasePrice)).value_or(0.0);
    payload.minStep = parseOptionalDouble(values.text(T::MinStep)).value_or(1.0);
    payload.vatRate = parseOptionalDouble(values.text(T::VatRate)).value_or(0.0);
    payload.active = values.active;
    payload.images = values.images;
    payload.tags = values.tags;
    payload.attributes = attributes.empty() ? std::nullopt : std::optional<Json>(attributes);
    payload.material = values.material;
    payload.stoneName = trimmedOrNone(values.text(T::StoneName));
    payload.stoneColor = trimmedOrNone(values.text(T::StoneColor));
    payload.dimensions = buildDimensions(values);
    payload.weight = parseOptionalDouble(values.text(T::Weight));
    payload.productionDays = parseOptionalInt(values.text(T::ProductionDays));
    payload.warrantyYears = parseOptionalInt(values.text(T::WarrantyYears));
    payload.inStock = values.inStock;
    payload.components = values.components;
    payload.priceFrom = parseOptionalDouble(values.text(T::PriceFrom));
    payload.priceTo = parseOptionalDouble(values.text(T::PriceTo));
    payload.productFamily = trimmedOrNone(values.text(T::ProductFamily));
    return payload;
}

Json catalogChangeMap(const CatalogFormValues &values)
{
    // Sends the full payload, not the difference from the snapshot, so create and update share the
    // same trimming, fallbacks and cost handling.
    return catalogSavePayload(values).toJson();
}

void noteUploadedMedia(QStringList &uploads, const Json &answer)
{
    if (!answer.is_object())
        return;
    const std::optional<QString> id = jsonNonEmptyText(answer, "id");
    // An id reported twice is kept once, which keeps the count in the leave question right.
    if (id && !uploads.contains(*id))
        uploads.append(*id);
}

void noteRemovedMedia(QStringList &uploads, const QString &mediaId)
{
    uploads.removeAll(mediaId);
}

QString leaveQuestionText(qsizetype uploads)
{
    // Zero drops the photo sentence, and one has its own text because the Russian wording agrees
    // in number.
    if (uploads == 0)
        return QStringLiteral("Изменения в форме не сохранены и будут потеряны. Продолжить?");
    if (uploads == 1)
        return QStringLiteral(
            "Изменения в форме не сохранены. Загружено 1 фото, которое будет удалено. Продолжить?");
    return QStringLiteral("Изменения в форме не сохранены. Загружено %1 фото, которые будут "
                          "удалены. Продолжить?")
        .arg(uploads);
}

} // namespace lapidor
