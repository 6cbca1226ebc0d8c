#include "core/auth/tenant_choice.h"

#include <QStringList>

namespace lapidor {

namespace {

// The member as a non-empty text; none when missing, of another type or empty.
std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    QString text = asString(*it);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString textForm(const QList<TenantChoice> &choices)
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
    const std::optional<QString> slug = nonEmptyText(element, "slug");
    if (!slug)
        return std::nullopt;
    return TenantChoice { *slug, nonEmptyText(element, "name").value_or(*slug) };
}

BackendTenantChoiceException::BackendTenantChoiceException(QList<TenantChoice> choices)
    : std::runtime_error(textForm(choices).toStdString())
    , m_choices(std::move(choices))
{ }

BackendTenantChoiceException::~BackendTenantChoiceException() = default;

QString BackendTenantChoiceException::toString() const
{
    return textForm(m_choices);
}

} // namespace lapidor
