/*
 * Limits text members of outside records while leaving links whole, judging by the key alone.
 */
#include "core/utils/shown_text.h"

namespace lapidor {

bool isLinkMember(std::string_view key)
{
    // Case matters: "imageUrl" counts as a link, "imageurl" does not.
    return key == "url" || key == "uri" || key.ends_with("Url") || key.ends_with("Uri");
}

QString shownMember(std::string_view key, const QString &text, qsizetype maxLength)
{
    return isLinkMember(key) ? text : saneText(text, maxLength);
}

std::optional<QString> shownMember(
    std::string_view key, const std::optional<QString> &text, qsizetype maxLength)
{
    if (!text)
        return std::nullopt;
    return shownMember(key, *text, maxLength);
}

} // namespace lapidor
