#pragma once

// The values that the bundle feature passes between its data layer and its screens, with the
// JSON form in which bundles are cached and creations are queued.

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace lapidor {

// One line of a bundle. Its amount is unitPrice × quantity × (1 − discount / 100), unrounded.
struct BundleLineItem
{
    QString itemId;
    QString itemType; // "product" / "service" from the form; the item's group from the server
    QString itemName;
    qint64 quantity = 1;
    double unitPrice = 0.0; // roubles
    std::optional<double> discount; // percent; none = no line discount (differs from 0)

    static BundleLineItem fromJson(const Json &json);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const BundleLineItem &a, const BundleLineItem &b);
};

size_t qHash(const BundleLineItem &line, size_t seed = 0);

// A stored bundle; its JSON is the cached form, with every key written (none as null).
struct CatalogBundle
{
    QString id; // server id, or a UUID v4 when made offline
    QString code;
    QString name;
    std::optional<QString> description;
    QList<BundleLineItem> items;
    double totalPrice = 0.0; // the lines before the bundle discount
    std::optional<double> discountPercent;
    std::optional<double> discountedPrice;
    QStringList images;
    QStringList tags;
    bool active = true;
    bool deleted = false;
    DateTime createdAt;
    DateTime updatedAt;

    // TypeError or FormatException when a required key is missing or malformed.
    static CatalogBundle fromJson(const Json &json);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const CatalogBundle &a, const CatalogBundle &b);
};

size_t qHash(const CatalogBundle &bundle, size_t seed = 0);

// The input of a new bundle, and the payload of a queued creation.
struct CreateCatalogBundleDto
{
    QString code;
    QString name;
    std::optional<QString> description;
    QList<BundleLineItem> items;
    double totalPrice = 0.0;
    std::optional<double> discountPercent;
    std::optional<double> discountedPrice;
    QStringList images;
    QStringList tags;
    bool active = true;

    static CreateCatalogBundleDto fromJson(const Json &json);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const CreateCatalogBundleDto &a, const CreateCatalogBundleDto &b);
};

size_t qHash(const CreateCatalogBundleDto &dto, size_t seed = 0);

// The filters of the bundle list. Deliberately without equality: every change of the
// notifier's state counts as a change.
struct BundleFilters
{
    std::optional<QString> search;
    bool active = true; // always true

    // The given function yields the new search, which may be none; active stays true.
    BundleFilters copyWith(std::function<std::optional<QString>()> searchOrNull = {}) const;
};

// Raised by the bundle data providers when their organisation flag says they must not load.
class BundlesTenantMissingException : public std::exception
{
public:
    const char *what() const noexcept override;
    QString toString() const;
};

// The total after the bundle discount when 0 < discount < 100; none otherwise.
std::optional<double> bundleDiscountedPrice(double total, std::optional<double> discount);

// Whether a line is a service: one the form chose as such, or a server line of the catalogue's
// group of services. Server lines of other groups are products.
bool bundleLineIsService(const BundleLineItem &line);

} // namespace lapidor
