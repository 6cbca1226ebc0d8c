#pragma once

#include "core/utils/json.h"

#include <QDate>
#include <QString>

#include <array>

namespace lapidor {

struct CreateCustomerDto;
struct Customer;

// The text fields of the customer form, in form order.
enum class CustomerFormText {
    FullName,
    Phone,
    Email,
    Address,
    PassportNumber,
    PassportIssuedBy,
    PassportIssueDate,
    PassportIdNumber,
    Notes,
};
inline constexpr int customerFormTextCount = 9;

// What the customer form holds: the texts as typed and the five switches.
struct CustomerFormValues
{
    std::array<QString, customerFormTextCount> texts;
    bool gdprOptin = false;
    bool optOutWa = false;
    bool optOutTg = false;
    bool optOutSms = false;
    bool optOutEmail = false;

    const QString &text(CustomerFormText field) const { return texts[size_t(field)]; }
    void setText(CustomerFormText field, const QString &text) { texts[size_t(field)] = text; }
};

// The nine texts untrimmed, then the switches as "true"/"false", joined by U+0000: the form is
// dirty when this differs from the one it started with.
QString customerFormSignature(const CustomerFormValues &values);

// The values of a stored customer (absent texts empty, the issue date as stored).
CustomerFormValues customerFormValuesFrom(const Customer &customer);

// Trimmed; every optional text left empty is none.
CreateCustomerDto customerCreatePayload(const CustomerFormValues &values);
// The fourteen keys of an edit in their order; an optional text left empty is null.
Json customerChangeMap(const CustomerFormValues &values);

// The day the issue-date calendar opens on: a stored dd.mm.yyyy with day and month rolled over
// as a calendar does (31.02.2020 is 02.03.2020), or today when the text is no such date or the
// date lies before 1950 or after today.
QDate passportPickerStart(const QString &text, const QDate &today);

// The first day the issue-date calendar offers.
inline const QDate passportEarliestIssueDate { 1950, 1, 1 };

} // namespace lapidor
