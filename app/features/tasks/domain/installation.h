#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lapidor {

// A calendar event of the installation crews and surveyors: a measurement or an installation
// on a date. Kept on the server only. type and status stay the texts the server sent, so a
// value this client does not know is written back unchanged.
struct Installation
{
    QString id; // empty in a record not yet created
    std::optional<QString> orderId;
    std::optional<QString> orderNumber;
    std::optional<QString> customerName;
    std::optional<QString> address;
    DateTime scheduledDate;
    QString type = QStringLiteral("installation");
    QString status = QStringLiteral("planned");
    std::optional<QString> notes;
    QList<Json> reschedules; // date moves, oldest first, each an object as stored
    bool deleted = false;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    // id and scheduledDate required (TypeError; FormatException on a date that is not
    // ISO-8601). A reschedules value that is not a list reads as empty; list elements that
    // are not objects are dropped.
    static Installation fromJson(const Json &json);
    // All thirteen keys in field order, none as null.
    Json toJson() const;
    // "Installation(id: i1, orderId: null, ...)"
    QString toString() const;

    // Moves compared as JSON values, whatever the order of their keys.
    friend bool operator==(const Installation &a, const Installation &b);
};

size_t qHash(const Installation &installation, size_t seed = 0);

enum class InstallationStatus { planned, done, cancelled, unknown };

// The status whose wire value equals the text exactly; any other text (case differing, or
// empty) is unknown.
InstallationStatus installationStatusFromValue(QStringView value);
QString toWire(InstallationStatus status); // unknown: the empty text
QString displayLabel(InstallationStatus status);
QColor displayColor(InstallationStatus status);
QString toString(InstallationStatus status); // "InstallationStatus.planned"

enum class InstallationType { measurement, installation };

// The type whose wire value equals the text exactly, otherwise installation.
InstallationType installationTypeFromValue(QStringView value);
QString toWire(InstallationType type);
QString displayLabel(InstallationType type);
// The Material icon's name: "straighten" (a ruler) or "handyman".
QString iconName(InstallationType type);
QString toString(InstallationType type); // "InstallationType.measurement"

// The events of the requested window, earliest first; truncated when the server cut the list.
struct InstallationsListResult
{
    QList<Installation> items;
    bool truncated = false;

    friend bool operator==(const InstallationsListResult &, const InstallationsListResult &)
        = default;
};

} // namespace lapidor
