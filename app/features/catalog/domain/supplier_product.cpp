/*
 * Reads the shipped list of single stones into SupplierProduct values, all or nothing: the first
 * failed check throws and no list is returned. The package header is tested first, then each entry
 * is read with the permitted web host and one set of the ids met so far. An entry is tested
 * completely before its result is filled, so values are copied out only once their types and
 * ranges are known.
 */
#include "features/catalog/domain/supplier_product.h"

#include "core/config/build_config.h"
#include "core/utils/date_time.h"
#include "features/catalog/domain/supplier_package_rules.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace lapidor {

namespace {

using namespace supplier_package;

const QString inconsistent = QStringLiteral("Unconfirmed or inconsistent product");

[[noreturn]] void rejectProduct(const QString &message)
{
    throw FormatException(message);
}

// Code after a call may rely on its condition. The condition is evaluated before the call, so a
// test that needs an earlier one must stand behind && or in a later call.
void require(bool condition, const QString &message)
{
    if (!condition)
        rejectProduct(message);
}

// Refuses empty text, signs, spaces and digits of other scripts, so the article can be used as it
// stands in the source id.
bool isDigits(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return pattern.match(text).hasMatch();
}

bool isNullOrMissing(const Json &value)
{
    return value.is_null();
}

bool isPositiveSize(const Json &value)
{
    if (!value.is_number())
        return false;
    const double number = asNum(value);
    return std::isfinite(number) && number > 0;
}

// Unlike the empty list of visual configurations, the list must have at least one entry, and one
// blank entry fails it.
bool isTextList(const Json &value)
{
    return value.is_array() && !value.empty()
        && std::all_of(value.begin(), value.end(), [](const Json &entry) { return isNonBlankText(entry); });
}

// Strict parsing: what a lenient reader would mend (spaces, stray characters) is no address.
std::optional<QUrl> parsedUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// The authority is the host alone: no user information, no port (not even the default one).
bool isOnHost(const QUrl &url, const QString &webHost)
{
    // port() gives -1 when the address names none, so even a written ":443" fails. The whole
    // authority is compared, so a subdomain of webHost does not match.
    return url.userInfo().isEmpty() && url.port() == -1
        && url.authority().compare(webHost, Qt::CaseInsensitive) == 0;
}

// The order of the checks decides which message a faulty entry gives, as the first failure throws.
SupplierProduct productOf(const Json &entry, const QString &webHost, QSet<QString> &seenSourceIds)
{
    require(entry.is_object(), QStringLiteral("Invalid product"));
    const Json &article = member(entry, "article");
    require(isNonBlankText(article), QStringLiteral("Missing article"));
    const Json &sourceId = member(entry, "sourceId");
    require(isNonBlankText(sourceId), QStringLiteral("Missing sourceId"));
    const Json &sourceUrl = member(entry, "sourceUrl");
    require(isNonBlankText(sourceUrl), QStringLiteral("Missing sourceUrl"));
    // The address and the date are parsed here but judged further down. An entry with a malformed
    // address and no evidence digest therefore reports the missing digest.
    const std::optional<QUrl> url = parsedUrl(asString(sourceUrl));
    const Json &checkedAt = member(entry, "checkedAt");
    require(isNonBlankText(checkedAt), QStringLiteral("Missing checkedAt"));
    const bool checkedAtParsed = DateTime::tryParse(asString(checkedAt)).has_value();

    const QString articleText = asString(article);
    const QString sourceIdText = asString(sourceId);
    require(isDigits(articleText), inconsistent);
    // Article "123" must come with an id ending in ":product:123". Since the id follows from the
    // article, the duplicate test below also refuses a second entry with the same article.
    require(sourceIdText == QStringLiteral("vessanstone:product:") + articleText, inconsistent);
    require(!seenSourceIds.contains(sourceIdText), inconsistent);
    seenSourceIds.insert(sourceIdText);
    require(isText(member(entry, "supplierId"), "vessanstone"), inconsistent);
    require(isText(member(entry, "manufacturerId"), "vessanstone"), inconsistent);
    require(isText(member(entry, "kind"), "individual-product"), inconsistent);

    const Json &evidence = member(entry, "evidenceSha256");
    require(isNonBlankText(evidence), QStringLiteral("Missing evidenceSha256"));
    // The second half tests that the optional holds an address; the lines below dereference it and
    // must stay after this one.
    require(isSha256Hex(asString(evidence)) && url, inconsistent);
    // QUrl keeps the scheme in lower case, so an exact comparison is enough.
    require(url->scheme() == u"https", inconsistent);
    require(isOnHost(*url, webHost), inconsistent);
    require(url->path().startsWith(QStringLiteral("/catalog/product/")), inconsistent);
    // A bare "?" or "#" at the end counts as a query or fragment and fails as well.
    require(!url->hasQuery() && !url->hasFragment(), inconsistent);
    require(checkedAtParsed, inconsistent);

    const Json &dimensions = member(entry, "dimensionsMm");
    require(dimensions.is_object() && isNonBlankText(member(dimensions, "thicknessLabel")), inconsistent);
    const Json &materials = member(entry, "materials");
    require(isTextList(materials), inconsistent);
    // Two kinds of emptiness: the kit components must be null or absent, while the visual
    // configuration ids must be present as an empty array. Leaving that key out fails, because the
    // lookup then yields null.
    require(isNullOrMissing(member(entry, "kitComponents")), inconsistent);
    const Json &visualConfigurationIds = member(entry, "visualConfigurationIds");
    require(visualConfigurationIds.is_array() && visualConfigurationIds.empty(), inconsistent);
    require(isNullOrMissing(member(entry, "price")), inconsistent);
    require(isText(member(entry, "priceStatus"), "unknown") && isText(member(entry, "availability"), "unknown"),
        inconsistent);
    require(isTrue(member(entry, "requiresPriceBeforeQuote")), inconsistent);

    const Json &model = member(entry, "model");
    require(isNonBlankText(model), QStringLiteral("Missing model"));
    const Json &shape = member(entry, "shape");
    require(isNonBlankText(shape), QStringLiteral("Missing shape"));
    const Json &length = member(dimensions, "length");
    const Json &width = member(dimensions, "width");
    const Json &weight = member(entry, "weightKg");
    // Numbers written as text, such as "600", fail here like zero, negative and infinite ones.
    require(isPositiveSize(length) && isPositiveSize(width) && isPositiveSize(weight),
        QStringLiteral("Invalid measurement"));

    // Nothing below can reject the entry any more; texts are stored as given, without trimming.
    SupplierProduct product;
    product.article = articleText;
    product.model = asString(model);
    product.shape = asString(shape);
    product.thicknessLabel = asString(member(dimensions, "thicknessLabel"));
    for (const Json &material : materials)
        product.materials.append(asString(material));
    product.length = asNum(length);
    product.width = asNum(width);
    product.weight = asNum(weight);
    product.sourceUrl = *url;
    return product;
}

} // namespace

QList<SupplierProduct> SupplierProduct::parsePackage(const Json &json, const QString &webHost)
{
    const Json &products = member(json, "products");
    require(isVersionOne(member(json, "schemaVersion"))
            && isText(member(json, "scope"), "official-individual-products")
            && isFalse(member(json, "imported")) && products.is_array(),
        QStringLiteral("Unsupported product package"));
    // Declared outside the loop so that an id is unique across the package, not just within one
    // entry.
    QSet<QString> seenSourceIds;
    QList<SupplierProduct> result;
    result.reserve(qsizetype(products.size()));
    for (const Json &entry : products)
        result.append(productOf(entry, webHost, seenSourceIds));
    return result;
}

QList<SupplierProduct> SupplierProduct::parsePackage(const Json &json)
{
    return parsePackage(json, QString::fromUtf8(buildconfig::supplierWebHost));
}

} // namespace lapidor
