#pragma once

// Field lists of the customer records and the field kinds the catalogue's generic record
// operations do not know (optional date-times, nested records, lists of records). Included only
// by the records' own sources.
//
// The overloads below live in namespace lapidor, beside the record types, because the generic
// operations of catalog_record_fields.h find them by argument-dependent lookup.

#include "features/catalog/domain/catalog_record_fields.h"
#include "features/customers/domain/customer.h"

#include <QList>

namespace lapidor {

using FieldPresence = catalog::detail::Presence;

size_t fieldHash(const std::optional<DateTime> &value);
size_t fieldHash(const std::optional<CustomerCount> &value);
size_t fieldHash(const QList<Deceased> &value);
size_t fieldHash(const QList<Customer> &value);

QString fieldText(const std::optional<DateTime> &value);
QString fieldText(const std::optional<CustomerCount> &value);
QString fieldText(const QList<Deceased> &value);
QString fieldText(const QList<Customer> &value);

// FormatException naming the key alone: the value may be a birth date.
void readField(const Json &object, std::string_view key, FieldPresence presence,
    std::optional<DateTime> &field);
void readField(const Json &object, std::string_view key, FieldPresence presence,
    std::optional<CustomerCount> &field);
// Missing or null: empty unless required. Each entry must be an object of the record.
void readField(
    const Json &object, std::string_view key, FieldPresence presence, QList<Deceased> &field);
void readField(
    const Json &object, std::string_view key, FieldPresence presence, QList<Customer> &field);

Json writeField(const std::optional<DateTime> &value);
Json writeField(const std::optional<CustomerCount> &value);
Json writeField(const QList<Deceased> &value);
Json writeField(const QList<Customer> &value);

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
