#pragma once

#include "core/utils/errors.h"
#include "core/utils/json.h"
#include "features/services/domain/service_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// The optional arguments of a service listing, built with designated initialisers:
// getServices({.active = true, .searchPrefix = u"Гра"_s}).
struct ServiceListQuery
{
    std::optional<bool> active;
    std::optional<QString> category; // exact wire value; none or empty = every category
    std::optional<QString> searchPrefix; // empty counts as none
};

// A malformed value in the changes of updateService, named by its key:
// "Invalid argument (price): must be a number".
class ServiceArgumentError : public ArgumentError
{
public:
    ServiceArgumentError(const QString &name, const QString &reason);
    ~ServiceArgumentError() override;
    QString name() const { return m_name; }
    QString reason() const { return m_reason; }

private:
    QString m_name;
    QString m_reason;
};

// The one way the application reads and changes services.
class ServiceRepository
{
public:
    virtual ~ServiceRepository() = default;

    // Sorted by lower-cased name.
    virtual QCoro::Task<QList<CatalogService>> getServices(ServiceListQuery query = {}) = 0;
    // StateError "Service not found: <id>" for an item outside the group "services".
    virtual QCoro::Task<CatalogService> getService(QString id) = 0;
    virtual QCoro::Task<CatalogService> createService(CreateCatalogServiceDto service) = 0;
    // changes: a JSON object with any of code, name, description, price, unit, images, tags,
    // active, category, priceType, duration, linkedProductGroups (other keys are ignored);
    // null clears where clearing is possible. Only what differs from the stored item is sent.
    // ServiceArgumentError naming the key for a malformed value, before anything is sent.
    virtual QCoro::Task<CatalogService> updateService(QString id, Json changes) = 0;
    // Deactivates the service (offline: queues the deletion).
    virtual QCoro::Task<void> deleteService(QString id) = 0;
    // Drops every cached service list.
    virtual void invalidateCache() = 0;
};

} // namespace lapidor
