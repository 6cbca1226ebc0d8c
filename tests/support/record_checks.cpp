/*
 * Chooses the change by the value's JSON type and calls itself for the first entry of a non-empty
 * object.
 */
#include "record_checks.h"

#include "core/utils/date_time.h"

namespace lapidor::test {

Json alteredJsonValue(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string: {
        const std::string text = value.get<std::string>();
        const QString qtext = QString::fromStdString(text);
        // A date-time moves by one day because an added letter could stop it from parsing; a plain
        // "abc" becomes "abcx".
        if (DateTime::tryParse(qtext)) {
            return DateTime::parse(qtext).addDays(1).toIso8601().toStdString();
        }
        return text + "x";
    }
    case Json::value_t::number_float:
        return value.get<double>() + 1;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return value.get<qint64>() + 1;
    case Json::value_t::boolean:
        return !value.get<bool>();
    case Json::value_t::array: {
        Json list = value;
        // [1, 2] becomes [2], while [] has nothing to remove and becomes ["x"].
        if (list.empty())
            list.push_back("x");
        else
            list.erase(list.begin());
        return list;
    }
    case Json::value_t::object: {
        Json object = value;
        if (object.empty())
            object["x"] = 1;
        else
            object.begin().value() = alteredJsonValue(object.begin().value());
        return object;
    }
    default:
        return "x";
    }
}

} // namespace lapidor::test
