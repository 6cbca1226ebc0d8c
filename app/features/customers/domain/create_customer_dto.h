#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// The body of a customer creation and the payload of a queued customer CREATE. Built without
// the five flags, it has them false, as when read from JSON.
struct CreateCustomerDto
{
    QString fullName;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
    bool gdprOptin = false;
    bool optOutWa = false;
    bool optOutTg = false;
    bool optOutSms = false;
    bool optOutEmail = false;
    std::optional<QString> crmExternalId;
    std::optional<QString> notes;
    std::optional<QString> passportNumber;
    std::optional<QString> passportIssuedBy;
    std::optional<QString> passportIssueDate; // as entered
    std::optional<QString> passportIdNumber;

    // The reading rules of Customer::fromJson; TypeError on a missing or mistyped key.
    static CreateCustomerDto fromJson(const Json &json);
    // All 15 keys in field order, none as null.
    Json toJson() const;
    QString toString() const;

    // The same payload under another full name.
    CreateCustomerDto copyWith(const QString &newFullName) const;

    friend bool operator==(const CreateCustomerDto &a, const CreateCustomerDto &b);
};

size_t qHash(const CreateCustomerDto &payload, size_t seed = 0);

} // namespace lapidor
