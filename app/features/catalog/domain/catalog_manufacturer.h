#pragma once

#include "core/utils/json.h"

#include <QDate>
#include <QString>
#include <QUrl>

#include <optional>

namespace lapidor {

// The manufacturer card of a supplier package. Read only: every part that does not pass its
// check is dropped rather than failing the record.
struct CatalogManufacturer
{
    QString id;
    QString name;
    std::optional<QUrl> website; // https addresses only
    std::optional<QUrl> contactsUrl;
    std::optional<QUrl> partnersUrl;
    std::optional<QString> phone; // E.164
    std::optional<QString> email;
    std::optional<QDate> verifiedAt;
    std::optional<QString> orderingNote;

    // None for anything that is not an object or lacks a usable id or name; never throws.
    static std::optional<CatalogManufacturer> fromJson(const Json &json);

    // "mailto:" + email and "tel:" + phone, or none without them.
    std::optional<QUrl> emailUri() const;
    std::optional<QUrl> phoneUri() const;

    bool operator==(const CatalogManufacturer &) const = default;
};

} // namespace lapidor
