#pragma once

// Field lists of the customer records and the field kind the catalogue's generic record
// operations do not know (optional date-times). Included only by the records' own sources.
//
// The overloads below live in namespace lapidor, beside the record types, because the generic
// operations of catalog_record_fields.h find them by argument-dependent lookup.

#include "features/catalog/domain/catalog_record_fields.h"
#include "features/customers/domain/customer.h"

#include <QList>

namespace lapidor {

using FieldPresence = catalog::detail::Presence;

// Optional date-times; nested records and lists of them are handled by the generic overloads.
size_t fieldHash(const std::optional<DateTime> &value);
QString fieldText(const std::optional<DateTime> &value);
// FormatException naming the key alone: the value may be a birth date.
void readField(const Json &object, std::string_view key, FieldPresence presence,
    std::optional<DateTime> &field);
Json writeField(const std::optional<DateTime> &value);

namespace customers::detail {

// The 15 fields that a customer and its creation payload share, in declared order.
template <typename Visit, typename... Records>
void forEachSharedCustomerField(Visit &&visit, Records &...records)
{
    using enum FieldPresence;
    visit("fullName", Required, records.fullName...);
    visit("phone", Defaulted, records.phone...);
    visit("email", Defaulted, records.email...);
    visit("address", Defaulted, records.address...);
    visit("gdprOptin", Defaulted, records.gdprOptin...);
    visit("optOutWa", Defaulted, records.optOutWa...);
    visit("optOutTg", Defaulted, records.optOutTg...);
    visit("optOutSms", Defaulted, records.optOutSms...);
    visit("optOutEmail", Defaulted, records.optOutEmail...);
    visit("crmExternalId", Defaulted, records.crmExternalId...);
    visit("notes", Defaulted, records.notes...);
    visit("passportNumber", Defaulted, records.passportNumber...);
    visit("passportIssuedBy", Defaulted, records.passportIssuedBy...);
    visit("passportIssueDate", Defaulted, records.passportIssueDate...);
    visit("passportIdNumber", Defaulted, records.passportIdNumber...);
}

// The 12 fields that a deceased person and its creation payload share, in declared order.
template <typename Visit, typename... Records>
void forEachSharedDeceasedField(Visit &&visit, Records &...records)
{
    using enum FieldPresence;
    visit("customerId", Required, records.customerId...);
    visit("fullName", Required, records.fullName...);
    visit("birthDate", Defaulted, records.birthDate...);
    visit("deathDate", Defaulted, records.deathDate...);
    visit("cemetery", Defaulted, records.cemetery...);
    visit("section", Defaulted, records.section...);
    visit("row", Defaulted, records.row...);
    visit("place", Defaulted, records.place...);
    visit("plotAccountNumber", Defaulted, records.plotAccountNumber...);
    visit("latitude", Defaulted, records.latitude...);
    visit("longitude", Defaulted, records.longitude...);
    visit("crmExternalId", Defaulted, records.crmExternalId...);
}

} // namespace customers::detail

} // namespace lapidor
