#pragma once

#include "core/utils/display_text.h"

#include <optional>
#include <string_view>

namespace lapidor {

// Whether a record's member holds a link ("url", "imageUrl", "coverUri"): a link is never shown
// as text, and a cut one would lead nowhere.
bool isLinkMember(std::string_view key);

// A text member of a record from outside as it is kept: cut to maxLength (saneText), a link whole.
QString shownMember(
    std::string_view key, const QString &text, qsizetype maxLength = saneTextLength);
std::optional<QString> shownMember(
    std::string_view key, const std::optional<QString> &text, qsizetype maxLength = saneTextLength);

} // namespace lapidor
