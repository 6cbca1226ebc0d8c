/*
 * Converts engraving templates and their creation inputs to and from JSON, and gives them text,
 * equality and hashes. The work is driven by two field lists, templateFields and
 * templateDtoFields, which the generic record helpers walk with a visitor. The category takes part
 * through its own readField, writeField, fieldText and fieldHash, all resting on one table of
 * names and labels.
 */
#include "features/templates/domain/template_records.h"

#include "core/utils/errors.h"
#include "features/bundles/domain/record_values.h"

namespace lapidor {

namespace {

using namespace catalog::detail;
using namespace record_values;

// Mixed into the seed, so that a template and a creation input start their hashes from different
// values.
constexpr size_t templateKindHash = 0x54706c45;
constexpr size_t templateDtoKindHash = 0x54706c44;

struct TemplateCategoryRow
{
    TemplateCategory value;
    // Decoded as Latin-1, unlike the label, which is decoded as UTF-8; keep the names plain ASCII.
    const char *name;
    const char *label;
};

const TemplateCategoryRow templateCategoryRows[] = {
    { TemplateCategory::epitaph, "epitaph", "Эпитафии" },
    { TemplateCategory::ornament, "ornament", "Орнаменты" },
    { TemplateCategory::frame, "frame", "Рамки" },
    { TemplateCategory::cross, "cross", "Кресты" },
    { TemplateCategory::flowers, "flowers", "Цветы" },
    { TemplateCategory::portrait, "portrait", "Портреты" },
};

const TemplateCategoryRow &templateRowOf(TemplateCategory category)
{
    // The enum value is the row index, so the table must keep the enum's order: cross is 3 and row
    // 3 is "cross".
    return templateCategoryRows[static_cast<int>(category)];
}

// The fields a template and its creation input share, from name to sortOrder.
template <typename Visit, typename... Records>
void forEachSharedTemplateField(Visit &&visit, Records &...records)
{
    using enum Presence;
    // With two records a and b this expands to visit("name", Required, a.name, b.name), so one
    // list serves calls on one record and on a pair.
    visit("name", Required, records.name...);
    visit("text", Defaulted, records.text...);
    visit("imageUrl", Defaulted, records.imageUrl...);
    visit("tags", Defaulted, records.tags...);
    visit("popular", Defaulted, records.popular...);
    visit("sortOrder", Defaulted, records.sortOrder...);
}

// Reading, writing, text, equality and hash all take this list. A new member of EngravingTemplate
// has to be added here, or it would be missing from the cached JSON and ignored in comparisons.
const auto templateFields = [](auto &&visit, auto &...records) {
    using enum Presence;
    visit("id", Required, records.id...);
    visit("category", Required, records.category...);
    // visit is passed on without forwarding because it is used again for the fields below.
    forEachSharedTemplateField(visit, records...);
    visit("active", Defaulted, records.active...);
    visit("deleted", Defaulted, records.deleted...);
    visit("createdAt", Required, records.createdAt...);
    visit("updatedAt", Required, records.updatedAt...);
};

// Has no id, deleted mark or times, so a queued creation carries none of them.
const auto templateDtoFields = [](auto &&visit, auto &...dtos) {
    using enum Presence;
    visit("category", Required, dtos.category...);
    forEachSharedTemplateField(visit, dtos...);
    visit("active", Defaulted, dtos.active...);
};

} // namespace

QString templateCategoryName(TemplateCategory category)
{
    return QLatin1String(templateRowOf(category).name);
}

QString templateCategoryLabel(TemplateCategory category)
{
    return QString::fromUtf8(templateRowOf(category).label);
}

QString toString(TemplateCategory category)
{
    return QStringLiteral("TemplateCategory.") + templateCategoryName(category);
}

std::optional<TemplateCategory> templateCategoryFromName(const QString &name)
{
    for (const TemplateCategoryRow &row : templateCategoryRows) {
        if (name == QLatin1String(row.name))
            return row.value;
    }
    // An unknown or empty name gives none, not a default category; the caller decides whether that
    // is an error.
    return std::nullopt;
}

void readField(const Json &object, std::string_view key, Presence presence, TemplateCategory &field)
{
    QString name;
    // Read as plain text first, then matched with the table; an empty name matches no row and ends
    // in the TypeError below.
    catalog::detail::readField(object, key, presence, name);
    const auto category = templateCategoryFromName(name);
    if (!category) {
        // The key is a string_view, which need not end in a zero byte, so its length is passed
        // along.
        throw TypeError(QStringLiteral("Key \"%1\": unknown template category \"%2\"")
                            .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), name));
    }
    // Assigned only after the check, so an unknown name leaves the field as it was.
    field = *category;
}

Json writeField(TemplateCategory value)
{
    return catalog::detail::writeField(templateCategoryName(value));
}

QString fieldText(TemplateCategory value)
{
    return toString(value);
}

size_t fieldHash(TemplateCategory value)
{
    // Hashes the name, so the result does not depend on the enumerator's number.
    return catalog::detail::fieldHash(templateCategoryName(value));
}

EngravingTemplate EngravingTemplate::fromJson(const Json &json)
{
    return recordFromJson<EngravingTemplate>(json, templateFields);
}

Json EngravingTemplate::toJson() const
{
    return recordToJson(*this, templateFields);
}

QString EngravingTemplate::toString() const
{
    return recordText("EngravingTemplate", *this, templateFields);
}

bool operator==(const EngravingTemplate &a, const EngravingTemplate &b)
{
    return valuesEqual(a, b, templateFields);
}

size_t qHash(const EngravingTemplate &engravingTemplate, size_t seed)
{
    // Uses the same field list as operator==, which keeps equal templates at equal hashes for the
    // same seed.
    return valuesHash(engravingTemplate, combineHash(seed, templateKindHash), templateFields);
}

CreateEngravingTemplateDto CreateEngravingTemplateDto::fromJson(const Json &json)
{
    return recordFromJson<CreateEngravingTemplateDto>(json, templateDtoFields);
}

Json CreateEngravingTemplateDto::toJson() const
{
    return recordToJson(*this, templateDtoFields);
}

QString CreateEngravingTemplateDto::toString() const
{
    return recordText("CreateEngravingTemplateDto", *this, templateDtoFields);
}

bool operator==(const CreateEngravingTemplateDto &a, const CreateEngravingTemplateDto &b)
{
    return valuesEqual(a, b, templateDtoFields);
}

size_t qHash(const CreateEngravingTemplateDto &dto, size_t seed)
{
    return valuesHash(dto, combineHash(seed, templateDtoKindHash), templateDtoFields);
}

// An absent function keeps the field, while a function that returns none clears it; a plain
// optional could not tell the two apart. For category frame and search "rose", copyWith({}, [] {
// return std::nullopt; }) keeps frame and drops "rose".
TemplateFilters TemplateFilters::copyWith(
    std::function<std::optional<TemplateCategory>()> categoryOrNull,
    std::function<std::optional<QString>()> searchOrNull) const
{
    TemplateFilters next;
    next.category = categoryOrNull ? categoryOrNull() : category;
    next.search = searchOrNull ? searchOrNull() : search;
    return next;
}

const char *TemplatesTenantMissingException::what() const noexcept
{
    return "Шаблоны недоступны: организация не выбрана. Выйдите и войдите заново.";
}

QString TemplatesTenantMissingException::toString() const
{
    // The literal holds Cyrillic text in UTF-8, so it must be decoded as such.
    return QString::fromUtf8(what());
}

} // namespace lapidor
