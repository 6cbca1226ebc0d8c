#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// One recorded change, read leniently: members of unexpected types count as absent.
struct AuditEvent
{
    // The event's own "id" (a text, or an integer in decimal); empty when it has none.
    QString id;
    std::optional<QString> action;
    std::optional<QString> entity;
    std::optional<QString> entityId;
    std::optional<QString> summary;
    // The first of user.fullName, user.email, userName, userEmail, userId.
    std::optional<QString> who;
    // As read by DateFields; none when it does not read as a date.
    std::optional<DateTime> createdAt;
    // The trimmed raw text of "createdAt", for a value that is not a date.
    std::optional<QString> createdAtText;

    // Anything that is not an object gives an empty event.
    static AuditEvent fromJson(const Json &json);

    // What happened to which kind of record, in Russian ("Удалён клиент"); see
    // auditActionPhrase. The record's id is not part of it.
    QString title() const;
    // "dd.MM.yyyy HH:mm" in the zone the value carries, else the raw text, else empty.
    QString when() const;
};

// One page of the log as the server answers it.
struct AuditPage
{
    // Record by record: a repeated id is kept once; an event without an id is still shown.
    QList<AuditEvent> events;
    // Counts are never negative, and pages count from 1: a value below that reads as absent.
    qint64 total = 0;
    qint64 pages = 1;
    qint64 page = 1;

    static AuditPage fromJson(const Json &json);
};

} // namespace lapidor
