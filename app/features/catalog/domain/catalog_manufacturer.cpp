#include "features/catalog/domain/catalog_manufacturer.h"

#include "core/utils/shown_text.h"

#include "core/utils/date_time.h"

#include <QRegularExpression>

namespace lapidor {

namespace {

// The value's text trimmed; none when it is not a text or is blank.
std::optional<QString> trimmedText(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const auto &raw = it->get_ref<const Json::string_t &>();
    const QString text = QString::fromUtf8(raw.data(), qsizetype(raw.size())).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return shownMember(key, text);
}

std::optional<QString> matching(std::optional<QString> text, const QRegularExpression &pattern)
{
    if (text && pattern.match(*text).hasMatch())
        return text;
    return std::nullopt;
}

std::optional<QUrl> httpsAddress(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()
        || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// Only an exact calendar date "YYYY-MM-DD": the text must be what the parsed date writes back,
// so a date with a time, or 30 February (which would roll over into March), is dropped.
std::optional<QDate> exactDate(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto parsed = DateTime::tryParse(*text);
    if (!parsed || parsed->toIso8601().left(10) != *text)
        return std::nullopt;
    return QDate(parsed->year(), parsed->month(), parsed->day());
}

} // namespace

std::optional<CatalogManufacturer> CatalogManufacturer::fromJson(const Json &json)
{
    // Anchored with \A...\z: "$" alone would also match before a final line feed. The phone
    // pattern keeps \d to ASCII digits; the e-mail pattern's \s takes every Unicode space.
    static const QRegularExpression phonePattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\+[1-9]\\d{6,14}")));
    static const QRegularExpression emailPattern(QRegularExpression::anchoredPattern(QStringLiteral(
                                                     "[^\\s@?&#]+@[^\\s@?&#]+\\.[A-Za-z]{2,}")),
        QRegularExpression::UseUnicodePropertiesOption);

    if (!json.is_object())
        return std::nullopt;
    auto id = trimmedText(json, "id");
    auto name = trimmedText(json, "name");
    if (!id || !name)
        return std::nullopt;

    CatalogManufacturer manufacturer;
    manufacturer.id = *id;
    manufacturer.name = *name;
    manufacturer.website = httpsAddress(trimmedText(json, "website"));
    manufacturer.contactsUrl = httpsAddress(trimmedText(json, "contactsUrl"));
    manufacturer.partnersUrl = httpsAddress(trimmedText(json, "partnersUrl"));
    manufacturer.phone = matching(trimmedText(json, "phone"), phonePattern);
    manufacturer.email = matching(trimmedText(json, "email"), emailPattern);
    manufacturer.verifiedAt = exactDate(trimmedText(json, "verifiedAt"));
    manufacturer.orderingNote = trimmedText(json, "orderingNote");
    return manufacturer;
}

std::optional<QUrl> CatalogManufacturer::emailUri() const
{
    if (!email)
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(*email);
    return url;
}

std::optional<QUrl> CatalogManufacturer::phoneUri() const
{
    if (!phone)
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(*phone);
    return url;
}

} // namespace lapidor
