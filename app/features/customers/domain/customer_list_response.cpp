/*
 * Converts, prints, compares and hashes a page of customers through the catalogue's generic record
 * operations. One field list drives them all: the items first, then the paging fields, which come
 * from a shared list.
 */
#include "features/customers/domain/customer_list_response.h"

#include "features/customers/domain/customer_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

constexpr size_t responseKindHash = 0x434c5270;

const auto responseFields = [](auto &&visit, auto &...responses) {
    using enum Presence;
    // Required, so a reply without the list is an error and cannot pass for an empty page.
    visit("items", Required, responses.items...);
    forEachPagingField(visit, responses...);
};

} // namespace

CustomerListResponse CustomerListResponse::fromJson(const Json &json)
{
    return recordFromJson<CustomerListResponse>(json, responseFields);
}

Json CustomerListResponse::toJson() const
{
    return recordToJson(*this, responseFields);
}

QString CustomerListResponse::toString() const
{
    return recordText("CustomerListResponse", *this, responseFields);
}

bool operator==(const CustomerListResponse &a, const CustomerListResponse &b)
{
    // Comparing a page with itself skips the walk over its customers.
    return &a == &b || recordsEqual(a, b, responseFields);
}

size_t qHash(const CustomerListResponse &response, size_t seed)
{
    return recordHash(response, combineHash(seed, responseKindHash), responseFields);
}

} // namespace lapidor
