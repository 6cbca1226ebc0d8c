#pragma once

#include "core/async/release_on_worker.h"
#include "core/utils/json.h"
#include "features/customers/domain/customer.h"

#include <QList>

namespace lapidor {

// One page of customers as the server returns it.
struct CustomerListResponse
{
    QList<Customer> items;
    qint64 page = 1; // 1-based
    qint64 pageSize = 0;
    qint64 total = 0; // customers matching the query
    qint64 pages = 0;

    // Every key required; TypeError when one is missing or mistyped, or an item cannot be read.
    static CustomerListResponse fromJson(const Json &json);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const CustomerListResponse &a, const CustomerListResponse &b);
};

inline void releaseLists(CustomerListResponse &&response)
{
    releaseLists(std::move(response.items));
}

size_t qHash(const CustomerListResponse &response, size_t seed = 0);

} // namespace lapidor
