/*
 * Holds a small in-memory store that tests fill through its add methods or its open fields, and
 * that install() publishes as REST handlers on a FakeBackend. The handlers read and change the
 * same maps, so what a service writes with PUT or POST comes back on the next GET and can be
 * checked with lead() or in the fields. One mutex covers handlers and helpers alike. The handlers
 * capture the struct's address, so it must neither move nor die while the backend can still call
 * them.
 */
#pragma once

// Leads, customers and orders of one organisation as the server keeps them, served by a fake
// backend for the services that read and write them together.

#include "core/utils/json.h"
#include "features/customers/domain/phone_key.h"
#include "support/fake_backend.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace lapidor::test {

// A lead document as the server keeps it, in the stage given, received at 10:00 on 3 May 2024.
inline Json leadDocument(
    const QString &id, const QString &name, Json phone = nullptr, const char *stage = "INQUIRY")
{
    // Fields without a value are present as null, not left out. The revision starts at 1 and the
    // handlers below do not raise it: a PUT stores whatever revision its body carries.
    return Json { { "id", id }, { "contactName", name }, { "phone", phone }, { "stage", stage },
        { "source", "PHONE" }, { "interest", nullptr }, { "cemetery", nullptr },
        { "budgetKopecks", nullptr }, { "ownerId", nullptr }, { "ownerName", nullptr },
        { "receivedAt", "2024-05-03T10:00:00.000" }, { "deleted", false },
        { "history", Json::array() }, { "revision", 1 } };
}

struct LeadsWorld
{
    // Not recursive. A function set in afterLeadPut runs with it held, so it has to change the
    // fields directly; calling addLead() or lead() from there would lock it a second time.
    std::mutex mutex;
    QMap<QString, Json> leads; // by id, in id order
    QStringList leadOrder; // the server's list order
    QList<Json> customers;
    QMap<QString, Json> orders;
    int nextCustomer = 1;
    // Moved on only by POST /api/orders; orders put in with addOrder() do not change it.
    int nextOrder = 1;
    // Makes one lead PUT answer 500 without storing it, the next that sets a new orderId; it then
    // clears itself, so a retry goes through.
    bool failNextOrderLink = false;
    // Counts the refused PUT too, since it goes up before the failure is decided.
    int leadPuts = 0;
    // Runs, under the lock, after each lead PUT is stored: a colleague's change in between.
    std::function<void(LeadsWorld &)> afterLeadPut;

    void addLead(const Json &document)
    {
        std::lock_guard lock(mutex);
        const QString id = asString(document["id"]);
        // Adding an id again replaces the document but keeps its place in the list, with no second
        // entry.
        if (!leads.contains(id))
            leadOrder.append(id);
        leads.insert(id, document);
    }

    Json lead(const QString &id)
    {
        std::lock_guard lock(mutex);
        // An unknown id gives a default Json, which is null.
        return leads.value(id);
    }

    void addCustomer(const QString &id, const QString &name, Json phone = nullptr)
    {
        std::lock_guard lock(mutex);
        customers.append(Json { { "id", id }, { "fullName", name }, { "phone", phone },
            { "createdAt", "2024-01-05T10:00:00Z" }, { "updatedAt", "2024-01-06T10:00:00Z" } });
    }

    void addOrder(const QString &id, const QString &number, const char *status)
    {
        std::lock_guard lock(mutex);
        orders.insert(id, orderJson(id, number, "c-1", status));
    }

    static Json orderJson(
        const QString &id, const QString &number, const QString &customerId, const QString &status)
    {
        return Json { { "id", id }, { "orderNumber", number }, { "customerId", customerId },
            { "status", status }, { "currency", "BYN" }, { "createdAt", "2024-05-03T10:00:00Z" },
            { "updatedAt", "2024-05-03T10:00:00Z" } };
    }

    void install(FakeBackend &backend)
    {
        backend.on(QStringLiteral("GET"), "/api/leads", [this](const RecordedRequest &) {
            std::lock_guard lock(mutex);
            Json items = Json::array();
            for (const QString &id : leadOrder)
                items.push_back(leads.value(id));
            return FakeReply::json(Json { { "items", items } });
        });
        const QRegularExpression onePath(QStringLiteral("/api/leads/([^/]+)"));
        backend.on(QStringLiteral("GET"), onePath, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            const QString id = request.captures.value(0);
            if (!leads.contains(id))
                return FakeReply::json(Json { { "message", "нет" } }, 404);
            return FakeReply::json(Json { { "data", leads.value(id) } });
        });
        backend.on(QStringLiteral("PUT"), onePath, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            ++leadPuts;
            const QString id = request.captures.value(0);
            Json data = request.json()["data"];
            // Only a change of link fails: a body with orderId "o-1" is refused while the stored
            // lead has none or another, but passes if the lead already holds "o-1". A PUT without
            // orderId, or with null, leaves the flag set for a later one.
            if (failNextOrderLink && data.contains("orderId") && !data["orderId"].is_null()
                && leads.value(id).value("orderId", Json()) != data["orderId"]) {
                failNextOrderLink = false;
                return FakeReply::json(Json { { "message", "сбой" } }, 500);
            }
            // The body replaces the whole document, so a field the client leaves out is gone
            // afterwards.
            leads.insert(id, data);
            if (afterLeadPut)
                afterLeadPut(*this);
            return FakeReply::json(Json { { "id", id } });
        });
        backend.on(QStringLiteral("GET"), "/api/customers", [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            const QString search = request.queryValue(QStringLiteral("search")).value_or(QString());
            Json items = Json::array();
            for (const Json &customer : customers) {
                const QString name = asString(customer["fullName"]).toLower();
                const std::optional<QString> phone = customer["phone"].is_string()
                    ? std::optional(asString(customer["phone"]))
                    : std::nullopt;
                // Phones are matched by their key, not as typed, so a search by phone has to send
                // the key or a part of it. An empty search matches each customer, since a text
                // contains the empty one.
                const std::optional<QString> key = phoneKey(phone);
                if (name.contains(search.toLower()) || (key && key->contains(search)))
                    items.push_back(customer);
            }
            const auto total = qint64(items.size());
            return FakeReply::json(Json { { "items", items }, { "page", 1 }, { "pageSize", 50 },
                { "total", total }, { "pages", 1 } });
        });
        backend.on(
            QStringLiteral("POST"), "/api/customers", [this](const RecordedRequest &request) {
                std::lock_guard lock(mutex);
                Json customer = request.json();
                customer["id"] = "c-new-" + std::to_string(nextCustomer++);
                customer["createdAt"] = "2024-05-03T10:00:00Z";
                customer["updatedAt"] = "2024-05-03T10:00:00Z";
                customers.append(customer);
                return FakeReply::json(customer, 201);
            });
        backend.on(QStringLiteral("POST"), "/api/orders", [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            const Json body = request.json();
            // The order number below uses the same counter value and then moves it on: the first
            // order sent without an id becomes o-1 with ORD-1001. An id sent by the client is
            // kept, and the counter still goes up.
            const QString id = body.value("id", Json()).is_string()
                ? asString(body["id"])
                : QStringLiteral("o-%1").arg(nextOrder);
            Json order = orderJson(id, QStringLiteral("ORD-%1").arg(1000 + nextOrder++),
                asString(body["customerId"]), "NEW");
            order["notes"] = body.value("notes", Json());
            order["cemetery"] = body.value("cemetery", Json());
            orders.insert(id, order);
            return FakeReply::json(order, 201);
        });
        const QRegularExpression orderPath(QStringLiteral("/api/orders/([^/]+)"));
        backend.on(QStringLiteral("GET"), orderPath, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            const QString id = request.captures.value(0);
            if (!orders.contains(id))
                return FakeReply::json(Json { { "message", "нет" } }, 404);
            return FakeReply::json(orders.value(id));
        });
        backend.on(QStringLiteral("PUT"),
            QRegularExpression(QStringLiteral("/api/orders/([^/]+)/status")),
            [this](const RecordedRequest &request) {
                std::lock_guard lock(mutex);
                const QString id = request.captures.value(0);
                if (!orders.contains(id))
                    return FakeReply::json(Json { { "message", "нет" } }, 404);
                // The check above has to come first: operator[] would insert an empty entry for an
                // unknown id.
                orders[id]["status"] = request.json()["status"];
                return FakeReply::json(orders.value(id));
            });
    }
};

} // namespace lapidor::test
