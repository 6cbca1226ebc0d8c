#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace lapidor {

// One organisation the server offers when an address belongs to several.
struct TenantChoice
{
    QString slug; // not empty
    QString name; // not empty: the slug when the server gave no name

    // One element of the "tenants" array; none when it is not an object with a non-empty
    // text "slug".
    static std::optional<TenantChoice> fromJson(const Json &element);

    bool operator==(const TenantChoice &) const = default;
};

// The sign-in needs an organisation choice: the caller shows the choices and signs in again
// with the chosen slug. Text form: "BackendTenantChoiceException(<slugs joined by ", ">)".
class BackendTenantChoiceException : public std::runtime_error
{
public:
    // choices is not empty, in the server's order.
    explicit BackendTenantChoiceException(QList<TenantChoice> choices);
    ~BackendTenantChoiceException() override;

    const QList<TenantChoice> &choices() const { return m_choices; }
    QString toString() const;

private:
    QList<TenantChoice> m_choices;
};

} // namespace lapidor
