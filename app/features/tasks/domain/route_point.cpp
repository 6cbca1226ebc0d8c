#include "features/tasks/domain/route_point.h"

#include "core/utils/numbers.h"

#include <cmath>

namespace lapidor {

namespace {

// 2200-01-01T00:00:00Z in milliseconds: a count of milliseconds that large can only be one of
// microseconds, and one as large as that instant in microseconds must be of nanoseconds.
constexpr qint64 year2200Ms = 7'258'118'400'000;
constexpr qint64 year2200Us = year2200Ms * 1'000;
constexpr double largestEpochNumber = 9e18;

const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Texts as sent, numbers and truth values as their usual text; anything else is none.
std::optional<QString> textOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return asString(*value);
    if (value->is_number_unsigned())
        return QString::number(value->get<quint64>());
    if (value->is_number_integer())
        return QString::number(value->get<qint64>());
    if (value->is_number_float())
        return formatDouble(value->get<double>());
    if (value->is_boolean())
        return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

// Only a text names an assignee: a number there is some other field's value.
std::optional<QString> assigneeTextOf(const Json *value)
{
    if (value && value->is_string())
        return asString(*value);
    return std::nullopt;
}

// A finite real from a number or a decimal text, which may use a comma.
std::optional<double> realOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (!value->is_string())
        return std::nullopt;
    QString text = asString(*value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return parseFiniteDecimal(text);
}

std::optional<DateTime> dateFromEpochNumber(const Json &value)
{
    const double real = value.get<double>();
    if (!std::isfinite(real) || std::abs(real) > largestEpochNumber)
        return std::nullopt;
    // Integers are taken exactly; a real is truncated toward zero.
    qint64 n = value.is_number_float() ? qint64(std::trunc(real))
        : value.is_number_unsigned()   ? qint64(value.get<quint64>())
                                       : value.get<qint64>();
    const qint64 magnitude = n < 0 ? -n : n;
    if (magnitude >= year2200Us)
        n /= 1'000'000;
    else if (magnitude >= year2200Ms)
        n /= 1'000;
    if (n < 0 || n >= year2200Ms)
        return std::nullopt;
    try {
        return DateTime::fromMillisecondsSinceEpoch(n, false);
    } catch (const ArgumentError &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<DateTime> RoutePoint::parseDateOrNull(const Json &value)
{
    if (value.is_number())
        return dateFromEpochNumber(value);
    if (!value.is_string())
        return std::nullopt;
    const QString text = asString(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::tryParse(text);
}

RoutePoint RoutePoint::fromJson(const Json &json)
{
    RoutePoint point;
    std::optional<QString> taskId = textOf(member(json, "taskId"));
    if (!taskId)
        taskId = textOf(member(json, "id"));
    point.taskId = taskId.value_or(QString());
    point.orderNumber = textOf(member(json, "orderNumber"));
    point.customerName = textOf(member(json, "customerName"));
    point.cemetery = textOf(member(json, "cemetery"));
    point.address = textOf(member(json, "address"));
    point.latitude = realOf(member(json, "latitude"));
    point.longitude = realOf(member(json, "longitude"));
    if (const Json *planned = member(json, "plannedDate"))
        point.plannedDate = parseDateOrNull(*planned);
    if (std::optional<QString> status = textOf(member(json, "status")))
        point.status = std::move(*status);
    point.assigneeName = assigneeTextOf(member(json, "assigneeName"));
    point.assigneeId = assigneeTextOf(member(json, "assigneeId"));
    return point;
}

bool RoutePoint::isAssignedTo(const QString &userFullName, const QString &userId) const
{
    const QString id = userId.trimmed();
    const QString name = userFullName.trimmed().toLower();
    if (id.isEmpty() && name.isEmpty())
        return false;
    const QString ownId = assigneeId.value_or(QString()).trimmed();
    if (!id.isEmpty() && id == ownId)
        return true;
    if (name.isEmpty())
        return false;
    QString ownName = assigneeName.value_or(QString()).trimmed();
    if (ownName.isEmpty())
        ownName = ownId; // a legacy stop may hold the name in the id
    return !ownName.isEmpty() && ownName.toLower() == name;
}

} // namespace lapidor
