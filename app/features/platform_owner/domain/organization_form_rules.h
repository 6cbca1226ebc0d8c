#pragma once

#include <QString>

#include <optional>

namespace lapidor {

// The rules of the organisation and owner-invitation forms: none when the text is valid, else
// the text to show under the field.
std::optional<QString> organizationNameError(const QString &text);
std::optional<QString> organizationUnpError(const QString &text);
std::optional<QString> ownerEmailError(const QString &text);
std::optional<QString> inviteDaysError(const QString &text);

} // namespace lapidor
