#pragma once

#include "core/async/release_on_worker.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/customers/domain/deceased.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// The server's counters of a customer.
struct CustomerCount
{
    qint64 orders = 0;

    // A missing or null "orders" is 0; a real is truncated toward zero.
    static CustomerCount fromJson(const Json &json);
    Json toJson() const;
    // "CustomerCount(orders: 3)"
    QString toString() const;

    friend bool operator==(const CustomerCount &a, const CustomerCount &b) = default;
};

size_t qHash(const CustomerCount &count, size_t seed = 0);

// A customer of the card index. One JSON form serves the server, the cache rows of "customer",
// the synchronisation pull and other features that carry a customer (orders, leads).
struct Customer
{
    QString id;
    QString fullName;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
    bool gdprOptin = false; // consent to the processing of personal data
    // No WhatsApp, Telegram, SMS or e-mail messages to be sent.
    bool optOutWa = false;
    bool optOutTg = false;
    bool optOutSms = false;
    bool optOutEmail = false;
    std::optional<QString> crmExternalId;
    std::optional<QString> notes;
    std::optional<QString> passportNumber;
    std::optional<QString> passportIssuedBy;
    std::optional<QString> passportIssueDate; // as entered, not a date
    std::optional<QString> passportIdNumber;
    QList<Deceased> deceased;
    DateTime createdAt;
    DateTime updatedAt;
    std::optional<CustomerCount> count; // JSON key "_count"

    // TypeError on a missing required key or a mistyped one (an entry of "deceased" included);
    // FormatException when a date-time key is not ISO-8601 text. Unknown keys ("phoneKey",
    // "fullNameLower", "deleted" of cache rows) are ignored.
    static Customer fromJson(const Json &json);
    // All 20 keys in field order, none as null.
    Json toJson() const;
    // "Customer(id: c1, fullName: ..., deceased: [Deceased(...)], ..., count: null)"
    QString toString() const;

    friend bool operator==(const Customer &a, const Customer &b);
};

// A list of thousands is freed on a worker when its provider lets go of it.
template <> inline constexpr bool freedOnWorker<Customer> = true;

size_t qHash(const Customer &customer, size_t seed = 0);

} // namespace lapidor
