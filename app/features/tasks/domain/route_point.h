#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// The server's answer to one installation-route request, documents as sent.
struct InstallationRoutesResult
{
    QList<Json> tasks; // route documents in the server's order, each a JSON object
    bool truncated = false; // the route request never cuts the list
    qint64 total = 0; // number of documents in tasks
};

// One stop of an installation route, read from a route document. Reading never fails on the
// kind of a value: every field is optional, and numbers, texts and epoch dates are accepted
// where they can be understood.
struct RoutePoint
{
    QString taskId; // "taskId", else "id"; empty when neither gives a text
    std::optional<QString> orderNumber;
    std::optional<QString> customerName;
    std::optional<QString> cemetery;
    std::optional<QString> address;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<DateTime> plannedDate;
    QString status = QStringLiteral("PENDING");
    std::optional<QString> assigneeName;
    std::optional<QString> assigneeId;

    // Anything but an object reads as an empty document.
    static RoutePoint fromJson(const Json &json);

    // A date as route documents and other server data send it: an ISO-8601 date or date-time
    // text (trimmed; blank gives none), or an epoch number in milliseconds, microseconds or
    // nanoseconds told apart by size (a count of seconds reads as milliseconds). Epoch dates
    // before 1970 or from 2200 on give none; other kinds give none.
    static std::optional<DateTime> parseDateOrNull(const Json &value);
    static std::optional<DateTime> parseDateOrNull(const DateTime &value) { return value; }

    // Whether the stop belongs to the user: by equal ids, else by the assignee's name (or, when
    // it has none, its id) compared without case with the user's name. Blanks around every
    // value are ignored; a user without id and name owns nothing.
    bool isAssignedTo(const QString &userFullName, const QString &userId) const;
};

} // namespace lapidor
