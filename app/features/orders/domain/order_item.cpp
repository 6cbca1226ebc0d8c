/*
 * Gives an order line its JSON form, log text, equality and hash, all driven by one list of
 * fields. Each public function hands that list to a generic record operation, so the functions
 * agree on which members count. A member missing from the list would be left out of all of them
 * without an error.
 */
#include "features/orders/domain/order_item.h"

#include "features/catalog/domain/catalog_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

constexpr size_t orderItemKindHash = 0x4f726449;

// Pairs each JSON key with its member and says whether the key must be present. The pack carries
// one line, or two side by side when lines are compared.
const auto orderItemFields = [](auto &&visit, auto &...items) {
    using enum Presence;
    visit("id", Required, items.id...);
    visit("orderId", Required, items.orderId...);
    visit("catalogItemId", Required, items.catalogItemId...);
    visit("code", Required, items.code...);
    visit("name", Required, items.name...);
    visit("uom", Required, items.uom...);
    visit("qty", Required, items.qty...);
    visit("unitPrice", Required, items.unitPrice...);
    visit("totalPrice", Required, items.totalPrice...);
    visit("vatRate", Defaulted, items.vatRate...);
    visit("discount", Defaulted, items.discount...);
    visit("notes", Defaulted, items.notes...);
    visit("costPrice", Defaulted, items.costPrice...);
    visit("engravingPortraits", Defaulted, items.engravingPortraits...);
    visit("engravingLetters", Defaulted, items.engravingLetters...);
    visit("engravingElements", Defaulted, items.engravingElements...);
    visit("catalogItem", Defaulted, items.catalogItem...);
};

} // namespace

OrderItem OrderItem::fromJson(const Json &json)
{
    return recordFromJson<OrderItem>(json, orderItemFields);
}

Json OrderItem::toJson() const
{
    return recordToJson(*this, orderItemFields);
}

QString OrderItem::toString() const
{
    return recordText("OrderItem", *this, orderItemFields);
}

bool operator==(const OrderItem &a, const OrderItem &b)
{
    return &a == &b || recordsEqual(a, b, orderItemFields);
}

size_t qHash(const OrderItem &item, size_t seed)
{
    // The kind constant goes into the seed first, then the listed fields, the same ones that
    // equality compares.
    return recordHash(item, combineHash(seed, orderItemKindHash), orderItemFields);
}

} // namespace lapidor
