/*
 * Looks up and tests single JSON values for the package parsers. The lookup turns an absent key
 * into null and the JSON tests answer false for null, so a missing field fails just like a wrong
 * one.
 */
#include "features/catalog/domain/supplier_package_rules.h"

#include "core/utils/app_assets.h"

#include <QRegularExpression>

namespace lapidor::supplier_package {

const Json &member(const Json &object, std::string_view key)
{
    // Shared by all failed lookups, so the returned reference stays valid.
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    // A found member is a reference into the object: the object must outlive it and stay
    // unchanged.
    return it == object.end() ? null : *it;
}

bool isNonBlankText(const Json &value)
{
    return value.is_string() && !asString(value).trimmed().isEmpty();
}

// Compares the exact bytes, with no trimming or case folding.
bool isText(const Json &value, std::string_view expected)
{
    return value.is_string() && value.get_ref<const std::string &>() == expected;
}

bool isFalse(const Json &value)
{
    return value.is_boolean() && !value.get<bool>();
}

bool isTrue(const Json &value)
{
    return value.is_boolean() && value.get<bool>();
}

bool isVersionOne(const Json &value)
{
    return value.is_number() && asNum(value) == 1;
}

bool isSha256Hex(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    return pattern.match(text).hasMatch();
}

Json readPackageObject(const QString &asset)
{
    Json json = jsonParse(readAppAsset(asset));
    if (!json.is_object())
        throw FormatException(QStringLiteral("Package is not a JSON object"));
    return json;
}

} // namespace lapidor::supplier_package
