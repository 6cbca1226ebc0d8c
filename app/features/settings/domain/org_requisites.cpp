/*
 * Reads the organisation's requisites from JSON and derives the text they are shown by, with empty
 * strings standing for whatever is absent.
 */
#include "features/settings/domain/org_requisites.h"

namespace lapidor {

const OrgRequisites &OrgRequisites::empty()
{
    // One shared constant, so the returned reference stays valid after the call.
    static const OrgRequisites none;
    return none;
}

OrgRequisites OrgRequisites::fromMap(const Json *map)
{
    if (!map)
        return empty();
    auto text
        = [map](std::string_view key) { return jsonOptString(*map, key).value_or(QString()); };
    return { .companyName = text("companyName"),
        .unp = text("unp"),
        .bankName = text("bankName"),
        .account = text("account"),
        .legalForm = text("legalForm") };
}

bool OrgRequisites::isEmpty() const
{
    return companyName.isEmpty() && bankName.isEmpty() && account.isEmpty();
}

QString OrgRequisites::displayName() const
{
    // Without a number the name is returned bare, which avoids empty brackets after it.
    if (companyName.isEmpty() || unp.isEmpty())
        return companyName;
    return companyName + QStringLiteral(" (УНП ") + unp + QLatin1Char(')');
}

} // namespace lapidor
