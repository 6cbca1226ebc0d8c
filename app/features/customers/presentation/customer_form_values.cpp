/*
 * Converts a customer between the stored record, the form's editable values, the payload for
 * creating and the JSON for an edit. Loading turns absent texts into empty strings;
 * customerCreatePayload goes the other way, trimming the texts and turning blank optional ones
 * back into none. customerChangeMap is built from that payload, so creating and editing clean the
 * input alike. The signature works on the raw values instead, and passportPickerStart stands
 * apart, reading a date out of free text.
 */
#include "features/customers/presentation/customer_form_values.h"

#include "features/customers/domain/create_customer_dto.h"
#include "features/customers/domain/customer.h"

#include <QRegularExpression>

namespace lapidor {

namespace {

// Whitespace alone counts as not filled in: three spaces give none, while " 12 " gives "12".
std::optional<QString> trimmedField(const CustomerFormValues &values, CustomerFormText field)
{
    const QString trimmed = values.text(field).trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// None becomes an explicit null, so an emptied field still has its key in the change map.
Json nullable(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

} // namespace

QString customerFormSignature(const CustomerFormValues &values)
{
    QStringList parts(values.texts.begin(), values.texts.end());
    for (const bool flag :
        { values.gdprOptin, values.optOutWa, values.optOutTg, values.optOutSms, values.optOutEmail })
        parts.append(flag ? QStringLiteral("true") : QStringLiteral("false"));
    // The separator keeps neighbouring fields apart: without it "ab" then "c" and "a" then "bc"
    // would give the same signature, and that edit would not count as a change.
    return parts.join(QChar(u'\0'));
}

CustomerFormValues customerFormValuesFrom(const Customer &customer)
{
    CustomerFormValues values;
    const auto set = [&values](CustomerFormText field, const std::optional<QString> &text) {
        values.setText(field, text.value_or(QString()));
    };
    values.setText(CustomerFormText::FullName, customer.fullName);
    set(CustomerFormText::Phone, customer.phone);
    set(CustomerFormText::Email, customer.email);
    set(CustomerFormText::Address, customer.address);
    set(CustomerFormText::PassportNumber, customer.passportNumber);
    set(CustomerFormText::PassportIssuedBy, customer.passportIssuedBy);
    set(CustomerFormText::PassportIssueDate, customer.passportIssueDate);
    set(CustomerFormText::PassportIdNumber, customer.passportIdNumber);
    set(CustomerFormText::Notes, customer.notes);
    values.gdprOptin = customer.gdprOptin;
    values.optOutWa = customer.optOutWa;
    values.optOutTg = customer.optOutTg;
    values.optOutSms = customer.optOutSms;
    values.optOutEmail = customer.optOutEmail;
    return values;
}

CreateCustomerDto customerCreatePayload(const CustomerFormValues &values)
{
    CreateCustomerDto payload;
    // The name is the one text that is not optional: a blank one goes out as an empty string, not
    // as none.
    payload.fullName = values.text(CustomerFormText::FullName).trimmed();
    payload.phone = trimmedField(values, CustomerFormText::Phone);
    payload.email = trimmedField(values, CustomerFormText::Email);
    payload.address = trimmedField(values, CustomerFormText::Address);
    payload.gdprOptin = values.gdprOptin;
    payload.optOutWa = values.optOutWa;
    payload.optOutTg = values.optOutTg;
    payload.optOutSms = values.optOutSms;
    payload.optOutEmail = values.optOutEmail;
    payload.notes = trimmedField(values, CustomerFormText::Notes);
    payload.passportNumber = trimmedField(values, CustomerFormText::PassportNumber);
    payload.passportIssuedBy = trimmedField(values, CustomerFormText::PassportIssuedBy);
    payload.passportIssueDate = trimmedField(values, CustomerFormText::PassportIssueDate);
    payload.passportIdNumber = trimmedField(values, CustomerFormText::PassportIdNumber);
    return payload;
}

Json customerChangeMap(const CustomerFormValues &values)
{
    const CreateCustomerDto p = customerCreatePayload(values);
    // Keys are written whether or not their values changed, so a new field needs an entry here as
    // well as in both conversions above.
    return Json { { "fullName", p.fullName.toStdString() }, { "phone", nullable(p.phone) },
        { "email", nullable(p.email) }, { "address", nullable(p.address) },
        { "gdprOptin", p.gdprOptin }, { "optOutWa", p.optOutWa }, { "optOutTg", p.optOutTg },
        { "optOutSms", p.optOutSms }, { "optOutEmail", p.optOutEmail }, { "notes", nullable(p.notes) },
        { "passportNumber", nullable(p.passportNumber) },
        { "passportIssuedBy", nullable(p.passportIssuedBy) },
        { "passportIssueDate", nullable(p.passportIssueDate) },
        { "passportIdNumber", nullable(p.passportIdNumber) } };
}

QDate passportPickerStart(const QString &text, const QDate &today)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})$"));
    const QRegularExpressionMatch match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return today;
    const int day = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int year = match.captured(3).toInt();
    // QDate refuses 31.02: count months and days on from the first of the month instead.
    const int months = year * 12 + month - 1;
    // The month rolls over too: 01.13.2019 gives 24240 months, January 2020, and 15.00.2020 gives
    // 24239, December 2019. Day 00 lands on the last day of the month before.
    const QDate date = QDate(months / 12, months % 12 + 1, 1).addDays(day - 1);
    // The limits apply to the rolled date, not the typed one: 32.12.1949 becomes 01.01.1950 and
    // passes the lower limit. 01.01.0000 is invalid, as QDate has no year 0.
    if (!date.isValid() || date < passportEarliestIssueDate || date > today)
        return today;
    return date;
}

} // namespace lapidor
