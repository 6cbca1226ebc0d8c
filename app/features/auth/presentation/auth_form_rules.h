#pragma once

#include <QString>

#include <optional>

namespace lapidor {

class S;

// The one e-mail pattern of sign-in, registration and staff invites, on the whole text.
bool isValidEmail(const QString &trimmedEmail);

// The e-mail rule: none when valid, else the text to show under the field. Trims first.
std::optional<QString> emailFieldError(const S &texts, const QString &text);

} // namespace lapidor
