/*
 * Reads the server's answer about an invite code into an InviteInfo, and checks whether a text has
 * the shape of such a code.
 */
#include "core/auth/invite_info.h"

#include "core/utils/shown_text.h"

#include <QRegularExpression>

namespace lapidor {

InviteInfo InviteInfo::fromJson(const Json &answer)
{
    InviteInfo info;
    const auto valid = answer.find("valid");
    // Unlike the text members, a "valid" of another type does not throw: missing, null, 1 and
    // "true" all read as false.
    info.valid = valid != answer.end() && valid->is_boolean() && valid->get<bool>();
    info.reason = shownMember("reason", jsonOptString(answer, "reason"));
    info.type = jsonOptString(answer, "type");
    info.role = jsonOptString(answer, "role");
    const auto organization = answer.find("organization");
    if (organization != answer.end() && organization->is_object()) {
        info.name = shownMember("name", jsonOptString(*organization, "name"));
        info.slug = jsonOptString(*organization, "slug");
        info.unp = jsonOptString(*organization, "unp");
    }
    return info;
}

// "LP-AB12-CD34" matches; "lp-ab12-cd34" and the same code with a space around it do not.
bool isInviteCodeShape(const QString &text)
{
    // Anchored to the whole text: PCRE's "$" would also accept a final line break.
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("LP-[A-Z0-9]{4}-[A-Z0-9]{4}")));
    return shape.match(text).hasMatch();
}

} // namespace lapidor
