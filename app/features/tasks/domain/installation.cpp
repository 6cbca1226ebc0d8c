/*
 * Reads installation records from JSON and writes, compares, hashes and prints them, and maps
 * their statuses and types to wire texts, labels, colours and icon names. A record keeps status
 * and type as the texts it received, so a value this code does not know survives reading and
 * writing; the enums come in when a caller converts such a text. Equality and hash work over the
 * same fields and must change together.
 */
#include "features/tasks/domain/installation.h"

#include "core/utils/shown_text.h"

#include "features/catalog/domain/catalog_record_fields.h"

namespace lapidor {

namespace {

using catalog::detail::combineHash;
using catalog::detail::fieldText;
using catalog::detail::jsonHash;
using catalog::detail::sameJson;

// Mixed in first by qHash, so the hash of an installation starts from a value of its own and not
// from the bare seed.
constexpr size_t installationKindHash = 0x496e7374;

std::optional<DateTime> optionalDate(const Json &json, std::string_view key)
{
    // Only a missing text gives none; a text that is there goes to DateTime::parse, whatever it
    // holds.
    const std::optional<QString> text = jsonOptString(json, key);
    if (!text)
        return std::nullopt;
    return DateTime::parse(*text);
}

QList<Json> reschedulesFromJson(const Json &json)
{
    QList<Json> moves;
    const auto it = json.find("reschedules");
    // A missing list, or a value that is not a list, reads as no moves and does not fail the
    // record.
    if (it == json.end() || !it->is_array())
        return moves;
    for (const Json &element : *it) {
        // Elements that are not objects are dropped: a list of one object, a 5 and a null gives
        // one move, and toJson then writes one.
        if (element.is_object())
            moves += element;
    }
    return moves;
}

// An absent date is written as an explicit null, so its key is still present in the JSON.
Json dateOrNull(const std::optional<DateTime> &value)
{
    return value ? Json(value->toIso8601()) : Json(nullptr);
}

// For toString alone: an absent value and the text "null" print the same, so the result cannot be
// read back.
QString optionalText(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QString dateText(const std::optional<DateTime> &value)
{
    return value ? value->toIso8601() : QStringLiteral("null");
}

// None needs a fixed hash so that equal records hash alike. A clash with some real text is
// harmless, since operator== decides.
size_t optionalHash(const std::optional<QString> &value)
{
    return value ? qHash(*value) : size_t(0x6e6f6e65);
}

// Uses the same mark for none as the text form above; the order of mixing in qHash tells the
// fields apart.
size_t optionalHash(const std::optional<DateTime> &value)
{
    return value ? qHash(*value) : size_t(0x6e6f6e65);
}

} // namespace

Installation Installation::fromJson(const Json &json)
{
    // Called for its check alone; the result is not used.
    asObject(json);
    Installation record;
    // id and scheduledDate are read with the required form, most others with the optional one, so
    // a record needs at least these two.
    record.id = jsonString(json, "id");
    record.orderId = jsonOptString(json, "orderId");
    record.orderNumber = shownMember("orderNumber", jsonOptString(json, "orderNumber"));
    record.customerName = shownMember("customerName", jsonOptString(json, "customerName"));
    record.address = shownMember("address", jsonOptString(json, "address"));
    record.scheduledDate = DateTime::parse(jsonString(json, "scheduledDate"));
    // When the text is absent, the default that Installation gives the member stays. The same goes
    // for the status below.
    if (std::optional<QString> type = jsonOptString(json, "type"))
        record.type = *type;
    if (std::optional<QString> status = jsonOptString(json, "status"))
        record.status = *status;
    record.notes = shownMember("notes", jsonOptString(json, "notes"));
    record.reschedules = reschedulesFromJson(json);
    // A record that does not mention deletion counts as not deleted.
    record.deleted = jsonOptBool(json, "deleted").value_or(false);
    record.createdAt = optionalDate(json, "createdAt");
    record.updatedAt = optionalDate(json, "updatedAt");
    return record;
}

Json Installation::toJson() const
{
    // Begun as an array because a default Json is null: a record without moves is then written
    // with [] and not null.
    Json moves = Json::array();
    for (const Json &move : reschedules)
        moves.push_back(move);
    return Json { { "id", id }, { "orderId", orderId }, { "orderNumber", orderNumber },
        { "customerName", customerName }, { "address", address },
        { "scheduledDate", scheduledDate.toIso8601() }, { "type", type }, { "status", status },
        { "notes", notes }, { "reschedules", std::move(moves) }, { "deleted", deleted },
        { "createdAt", dateOrNull(createdAt) }, { "updatedAt", dateOrNull(updatedAt) } };
}

QString Installation::toString() const
{
    QStringList moves;
    for (const Json &move : reschedules)
        moves += catalog::detail::jsonText(move);
    // Keeps the order of the members in toJson, which makes a printed record easy to hold against
    // its JSON.
    const QStringList fields {
        QStringLiteral("id: ") + id,
        QStringLiteral("orderId: ") + optionalText(orderId),
        QStringLiteral("orderNumber: ") + optionalText(orderNumber),
        QStringLiteral("customerName: ") + optionalText(customerName),
        QStringLiteral("address: ") + optionalText(address),
        QStringLiteral("scheduledDate: ") + scheduledDate.toIso8601(),
        QStringLiteral("type: ") + type,
        QStringLiteral("status: ") + status,
        QStringLiteral("notes: ") + optionalText(notes),
        QStringLiteral("reschedules: [") + moves.join(QStringLiteral(", ")) + QLatin1Char(']'),
        QStringLiteral("deleted: ") + fieldText(deleted),
        QStringLiteral("createdAt: ") + dateText(createdAt),
        QStringLiteral("updatedAt: ") + dateText(updatedAt),
    };
    return QStringLiteral("Installation(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool operator==(const Installation &a, const Installation &b)
{
    // Comparing sizes first keeps the index below inside both lists. The moves are compared in
    // order, so the same moves in another order make the records unequal.
    if (a.reschedules.size() != b.reschedules.size())
        return false;
    for (qsizetype i = 0; i < a.reschedules.size(); ++i) {
        if (!sameJson(a.reschedules[i], b.reschedules[i]))
            return false;
    }
    return a.id == b.id && a.orderId == b.orderId && a.orderNumber == b.orderNumber
        && a.customerName == b.customerName && a.address == b.address
        && a.scheduledDate == b.scheduledDate && a.type == b.type && a.status == b.status
        && a.notes == b.notes && a.deleted == b.deleted && a.createdAt == b.createdAt
        && a.updatedAt == b.updatedAt;
}

// Equal records must give equal hashes, or lookups in QHash and QSet miss them. A field mixed in
// here must therefore also be compared in operator==, and jsonHash must agree with sameJson on the
// moves.
size_t qHash(const Installation &installation, size_t seed)
{
    size_t hash = combineHash(seed, installationKindHash);
    hash = combineHash(hash, qHash(installation.id));
    hash = combineHash(hash, optionalHash(installation.orderId));
    hash = combineHash(hash, optionalHash(installation.orderNumber));
    hash = combineHash(hash, optionalHash(installation.customerName));
    hash = combineHash(hash, optionalHash(installation.address));
    hash = combineHash(hash, qHash(installation.scheduledDate));
    hash = combineHash(hash, qHash(installation.type));
    hash = combineHash(hash, qHash(installation.status));
    hash = combineHash(hash, optionalHash(installation.notes));
    // The number of moves goes in before the moves themselves, so lists of different length
    // already differ at this step.
    hash = combineHash(hash, size_t(installation.reschedules.size()));
    for (const Json &move : installation.reschedules)
        hash = combineHash(hash, jsonHash(move));
    hash = combineHash(hash, size_t(installation.deleted));
    hash = combineHash(hash, optionalHash(installation.createdAt));
    return combineHash(hash, optionalHash(installation.updatedAt));
}

InstallationStatus installationStatusFromValue(QStringView value)
{
    // Compares with toWire, so the wire texts are written down in one place. A new status must be
    // added to this list as well as to toWire, or its text reads as unknown. The match is exact:
    // "Planned" gives unknown.
    for (const InstallationStatus status :
        { InstallationStatus::planned, InstallationStatus::done, InstallationStatus::cancelled }) {
        if (value == toWire(status))
            return status;
    }
    return InstallationStatus::unknown;
}

QString toWire(InstallationStatus status)
{
    // There is no default label, here and in the switches below, so a compiler can warn when a new
    // status is not handled.
    switch (status) {
    case InstallationStatus::planned:
        return QStringLiteral("planned");
    case InstallationStatus::done:
        return QStringLiteral("done");
    case InstallationStatus::cancelled:
        return QStringLiteral("cancelled");
    case InstallationStatus::unknown:
        break;
    }
    // The unknown status has no wire text. Convert a record's status for display, but write back
    // the text the record holds, or the received value is lost.
    return QString();
}

QString displayLabel(InstallationStatus status)
{
    switch (status) {
    case InstallationStatus::planned:
        return QStringLiteral("Запланирован");
    case InstallationStatus::done:
        return QStringLiteral("Выполнен");
    case InstallationStatus::cancelled:
        return QStringLiteral("Отменён");
    case InstallationStatus::unknown:
        break;
    }
    // Unknown gets a label of its own, so an unfamiliar status is not shown as one of the others.
    return QStringLiteral("Статус неизвестен");
}

QColor displayColor(InstallationStatus status)
{
    switch (status) {
    case InstallationStatus::planned:
        return QColor(0x21, 0x96, 0xF3);
    case InstallationStatus::done:
        return QColor(0x4C, 0xAF, 0x50);
    case InstallationStatus::cancelled:
        return QColor(0x9E, 0x9E, 0x9E);
    case InstallationStatus::unknown:
        break;
    }
    // This colour differs from the three above, so an unknown status also stands out by colour.
    return QColor(0xEF, 0x6C, 0x00);
}

// Gives the enumerator's name, not the wire text: planned prints as "InstallationStatus.planned".
QString toString(InstallationStatus status)
{
    switch (status) {
    case InstallationStatus::planned:
        return QStringLiteral("InstallationStatus.planned");
    case InstallationStatus::done:
        return QStringLiteral("InstallationStatus.done");
    case InstallationStatus::cancelled:
        return QStringLiteral("InstallationStatus.cancelled");
    case InstallationStatus::unknown:
        break;
    }
    return QStringLiteral("InstallationStatus.unknown");
}

// There is no unknown type: whatever is not exactly "measurement", the empty text included,
// becomes an installation. Turning "repair" into the enum and back through toWire thus gives
// "installation", so the record's own text must be kept for writing.
InstallationType installationTypeFromValue(QStringView value)
{
    return value == QLatin1String("measurement") ? InstallationType::measurement
                                                 : InstallationType::installation;
}

QString toWire(InstallationType type)
{
    return type == InstallationType::measurement ? QStringLiteral("measurement")
                                                 : QStringLiteral("installation");
}

QString displayLabel(InstallationType type)
{
    return type == InstallationType::measurement ? QStringLiteral("Замер")
                                                 : QStringLiteral("Монтаж");
}

// Returns a name, not a picture; the caller has to find the icon that belongs to it.
QString iconName(InstallationType type)
{
    return type == InstallationType::measurement ? QStringLiteral("straighten")
                                                 : QStringLiteral("handyman");
}

QString toString(InstallationType type)
{
    return type == InstallationType::measurement ? QStringLiteral("InstallationType.measurement")
                                                 : QStringLiteral("InstallationType.installation");
}

} // namespace lapidor
