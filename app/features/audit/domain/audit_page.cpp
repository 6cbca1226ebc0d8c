/*
 * Reads the server's audit answer into plain records that can always be shown. AuditPage::fromJson
 * hands each element of "events" to AuditEvent::fromJson and then forces the counts into range;
 * malformed input ends in defaults, not in an error. title() and when() build the shown texts from
 * the stored fields on each call.
 */
#include "features/audit/domain/audit_page.h"

#include "core/utils/shown_text.h"

#include "core/utils/date_fields.h"
#include "core/utils/json_records.h"
#include "features/audit/domain/audit_wording.h"

#include <algorithm>

namespace lapidor {

namespace {

// A text member with blanks trimmed; none when missing, not a text or blank.
std::optional<QString> nonEmptyString(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return shownMember(key, text);
}

// A lenient integer: missing, null or another type gives the default.
qint64 intOr(const Json &object, std::string_view key, qint64 fallback)
{
    // A number written with a fraction, such as 3.0, is not an integer here and also gives the
    // fallback.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return fallback;
    return it->get<qint64>();
}

} // namespace

AuditEvent AuditEvent::fromJson(const Json &json)
{
    AuditEvent event;
    if (!json.is_object())
        return event;
    // An integer id is kept as its decimal text, 42 as "42", so ids of both forms compare as one
    // type when repeated events are dropped.
    if (const auto id = json.find("id"); id != json.end() && id->is_number_integer())
        event.id = QString::fromStdString(id->dump());
    else
        event.id = nonEmptyString(json, "id").value_or(QString());
    event.action = nonEmptyString(json, "action");
    event.entity = nonEmptyString(json, "entity");
    event.entityId = nonEmptyString(json, "entityId");
    event.summary = nonEmptyString(json, "summary");
    const auto user = json.find("user");
    if (user != json.end() && user->is_object()) {
        event.who = nonEmptyString(*user, "fullName");
        if (!event.who)
            event.who = nonEmptyString(*user, "email");
    }
    // Flat members are tried only while no name has been found, so the nested user object wins and
    // the bare userId comes last.
    for (const char *key : { "userName", "userEmail", "userId" }) {
        if (!event.who)
            event.who = nonEmptyString(json, key);
    }
    const auto created = json.find("createdAt");
    if (created != json.end()) {
        event.createdAt = DateFields::toDateOrNull(*created);
        event.createdAtText = nonEmptyString(json, "createdAt");
    }
    return event;
}

QString AuditEvent::title() const
{
    return auditActionPhrase(action, entity);
}

QString AuditEvent::when() const
{
    // Day, month, hour and minute are padded to two digits: 5 March 2024 at 9:07 gives "05.03.2024
    // 09:07".
    if (createdAt) {
        return QStringLiteral("%1.%2.%3 %4:%5")
            .arg(createdAt->day(), 2, 10, QLatin1Char('0'))
            .arg(createdAt->month(), 2, 10, QLatin1Char('0'))
            .arg(createdAt->year(), 4, 10, QLatin1Char('0'))
            .arg(createdAt->hour(), 2, 10, QLatin1Char('0'))
            .arg(createdAt->minute(), 2, 10, QLatin1Char('0'));
    }
    return createdAtText.value_or(QString());
}

AuditPage AuditPage::fromJson(const Json &json)
{
    AuditPage page;
    if (!json.is_object())
        return page;
    // The converter gives a value for every element, so even one that is not an object becomes an
    // empty event instead of being dropped here.
    page.events = readRecords(
        jsonListMember(json, "events"), u"audit event",
        [](const Json &element) {
            return std::optional<AuditEvent>(AuditEvent::fromJson(element));
        },
        [](const AuditEvent &event) { return event.id; });
    // The lower bounds apply after the defaults: a total of -3 becomes 0, and 0 pages become 1,
    // which the pager can show as it is.
    page.total = std::max<qint64>(intOr(json, "total", 0), 0);
    page.pages = std::max<qint64>(intOr(json, "pages", 1), 1);
    page.page = std::max<qint64>(intOr(json, "page", 1), 1);
    return page;
}

} // namespace lapidor
