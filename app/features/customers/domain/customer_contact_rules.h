#pragma once

#include <QString>

namespace lapidor {

// The contact rules of the customer form, shared with the order form. Each returns the message
// to show under the field, or an empty text when the value passes. Values are trimmed first.

// Empty passes; otherwise, without blanks, "-", "(" and ")", an optional "+" and 7 to 15 digits.
QString validateCustomerPhone(const QString &phone);
// Empty passes; otherwise a Latin address whose domain ends in a dot and two or more letters.
QString validateCustomerEmail(const QString &email);
// The full name must not be blank.
QString validateCustomerFullName(const QString &fullName);

} // namespace lapidor
