/*
 * Reads texts and counts out of the epitaph library's JSON objects and builds category objects of
 * the same shape. The text readers share textOrEmpty, so a missing key or a value of another type
 * reads as empty instead of failing.
 */
#include "features/templates/domain/epitaph_records.h"

#include "core/utils/shown_text.h"

namespace lapidor {

namespace {

QString textOrEmpty(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? shownMember(key, asString(*it)) : QString();
}

} // namespace

QString epitaphText(const Json &epitaph)
{
    return textOrEmpty(epitaph, "text");
}

QString epitaphCategory(const Json &epitaph)
{
    return textOrEmpty(epitaph, "category");
}

Json epitaphCategoryObject(const QString &category, qint64 count)
{
    const Json name = toJson(category);
    // epitaphCategoryName() and epitaphCategoryCount() read "category" and "count" back, so these
    // keys must match theirs.
    return Json { { "name", name }, { "slug", name }, { "category", name }, { "count", count } };
}

QString epitaphCategoryName(const Json &category)
{
    return textOrEmpty(category, "category");
}

qint64 epitaphCategoryCount(const Json &category)
{
    const auto it = category.find("count");
    // A count of 3 is read as 3; the text "3" or the fraction 3.5 gives 0.
    return it != category.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

const char *EpitaphTenantMissingException::what() const noexcept
{
    return "EpitaphTenantMissingException: не выбрана организация (tenantId пуст) — "
           "переавторизуйтесь";
}

QString EpitaphTenantMissingException::toString() const
{
    return QString::fromUtf8(what());
}

} // namespace lapidor
