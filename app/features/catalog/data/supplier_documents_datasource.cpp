/*
 * Fetches one page of supplier drawings and refuses it unless its elements, their order and its
 * cursor agree. page() sends the request; its decoder calls pageOf, which checks the answer's
 * frame, has checkedPayloads go through the elements and hands the payloads to the preview reader.
 * A single failed check rejects the whole page, so no partial result comes back. No paging
 * position is kept here: the cursor comes in with each call.
 */
#include "features/catalog/data/supplier_documents_datasource.h"

#include "core/utils/errors.h"
#include "features/catalog/domain/supplier_package_rules.h"

#include <QRegularExpression>

namespace lapidor {

namespace {

constexpr int pageLimit = 50;

bool isDocumentId(const QString &text)
{
    // The whole text must match, and the hex digits must be lower case: exactly 64 of them after
    // the prefix.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("vessanstone:document:[a-f0-9]{64}")));
    return pattern.match(text).hasMatch();
}

bool isDocumentId(const Json &value)
{
    return value.is_string() && isDocumentId(asString(value));
}

[[noreturn]] void fail(const char *message)
{
    throw FormatException(QString::fromLatin1(message));
}

// The drawings of the page after the checks that tie each element to its payload and keep
// the ids moving forward.
Json checkedPayloads(const Json &items, const std::optional<QString> &cursor)
{
    Json payloads = Json::array();
    // Starting from the request's cursor makes the first element prove that it lies after that
    // cursor too.
    std::optional<QString> previous = cursor;
    for (const Json &element : items) {
        if (!element.is_object() || !supplier_package::member(element, "payload").is_object())
            fail("Invalid supplier document");
        const Json &payload = supplier_package::member(element, "payload");
        const Json &sourceId = supplier_package::member(element, "sourceId");
        if (!isDocumentId(sourceId) || sourceId != supplier_package::member(payload, "sourceId"))
            fail("Inconsistent supplier document");
        for (const char *key : { "supplierId", "manufacturerId", "sourceSha256" }) {
            if (supplier_package::member(element, key) != supplier_package::member(payload, key))
                fail("Inconsistent supplier document");
        }
        const QString id = asString(sourceId);
        // Ids must rise strictly, so a repeated id fails like a smaller one: after an id ending in
        // 0a, the same id with 09 or 0a fails and 0b passes. Prefix and length are fixed, so text
        // order is also the order of the hex values.
        if (previous && !(*previous < id))
            fail("Inconsistent supplier document");
        previous = id;
        payloads.push_back(payload);
    }
    return payloads;
}

// One page read from its answer; throws when the page is not sound.
SupplierDocumentsPage pageOf(
    const Json &answer, const Json &manufacturer, const std::optional<QString> &cursor)
{
    const Json &items = supplier_package::member(answer, "items");
    const Json &nextCursor = supplier_package::member(answer, "nextCursor");
    // An empty array with a null cursor passes as a page without drawings; 51 items fail.
    if (!items.is_array() || items.size() > size_t(pageLimit)
        || !(nextCursor.is_null() || isDocumentId(nextCursor)))
        fail("Invalid supplier page");
    Json payloads = checkedPayloads(items, cursor);
    // The cursor must name the last element. As the ids have risen past the request's cursor,
    // following it moves forward and cannot loop. Emptiness is tested first because back() needs
    // an element.
    if (!nextCursor.is_null() && (items.empty() || nextCursor != supplier_package::member(items.back(), "sourceId")))
        fail("Non-progressing supplier cursor");

    // The payloads are wrapped in the shape the preview reader takes, with the manufacturer given
    // at construction, not one from the answer.
    const SupplierCatalogPreview preview = SupplierCatalogPreview::fromJson(Json {
        { "schemaVersion", 1 },
        { "scope", "reviewed-pdf-subset" },
        { "imported", false },
        { "manufacturer", manufacturer },
        { "items", std::move(payloads) },
    });
    SupplierDocumentsPage page;
    page.drawings = preview.drawings;
    if (!nextCursor.is_null())
        page.nextCursor = asString(nextCursor);
    return page;
}

} // namespace

SupplierDocumentsDatasource::SupplierDocumentsDatasource(
    std::shared_ptr<BackendApiClient> client, Json manufacturer)
    : m_client(std::move(client))
    , m_manufacturer(std::move(manufacturer))
{ }

QCoro::Task<SupplierDocumentsPage> SupplierDocumentsDatasource::page(std::optional<QString> cursor)
{
    // Thrown inside a coroutine, so the error reaches the caller through the awaited task.
    if (cursor && !isDocumentId(*cursor))
        throw ArgumentError(QStringLiteral("Invalid supplier page request"));
    // Local copies mean that no member is touched after the suspension, so the datasource may be
    // destroyed while the request runs.
    const auto client = m_client;
    const Json manufacturer = m_manufacturer;
    QueryParams query { { QStringLiteral("limit"), QString::number(pageLimit) } };
    if (cursor)
        query.emplace_back(QStringLiteral("afterId"), *cursor);
    co_return co_await client->getDecoded(QStringLiteral("/catalog/supplier-documents"),
        std::move(query), [manufacturer, cursor](const Json &answer) {
            return pageOf(answer, manufacturer, cursor);
        });
}

} // namespace lapidor
