/*
 * Reads the organisations offered at sign-in and carries them in an exception whose what() and
 * toString() share one text.
 */
#include "core/auth/tenant_choice.h"

#include "core/utils/shown_text.h"

#include <QStringList>

namespace lapidor {

namespace {


// Slugs "a" and "b" give "BackendTenantChoiceException(a, b)".
QString choicesText(const QList<TenantChoice> &choices)
{
    QStringList slugs;
    for (const TenantChoice &choice : choices)
        slugs << choice.slug;
    return QStringLiteral("BackendTenantChoiceException(") + slugs.join(QStringLiteral(", "))
        + QLatin1Char(')');
}

} // namespace

std::optional<TenantChoice> TenantChoice::fromJson(const Json &element)
{
    if (!element.is_object())
        return std::nullopt;
    const std::optional<QString> slug = jsonNonEmptyText(element, "slug");
    if (!slug)
        return std::nullopt;
    // The slug is kept exactly as sent, because the next sign-in hands it back; only the shown
    // name goes through saneText.
    return TenantChoice { *slug, saneText(jsonNonEmptyText(element, "name").value_or(*slug)) };
}

// The base is initialised before m_choices, so the text is built while the parameter still holds
// the list.
BackendTenantChoiceException::BackendTenantChoiceException(QList<TenantChoice> choices)
    : std::runtime_error(choicesText(choices).toStdString())
    , m_choices(std::move(choices))
{ }

BackendTenantChoiceException::~BackendTenantChoiceException() = default;

QString BackendTenantChoiceException::toString() const
{
    return choicesText(m_choices);
}

} // namespace lapidor
