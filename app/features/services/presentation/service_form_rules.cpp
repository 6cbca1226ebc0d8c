/*
 * Holds the service form's rules apart from its widgets: reading and writing numbers as text,
 * refusing bad field texts, comparing codes and building the changes an edit sends. The field
 * checks return a message, or nothing when the text passes, and the number checks read through the
 * same parser that the save uses, so both agree on what a number is. The functions work on their
 * arguments alone and keep no state between calls.
 */
#include "features/services/presentation/service_form_rules.h"

#include "core/utils/numbers.h"
#include "features/services/presentation/service_screen_texts.h"

#include <QLoggingCategory>

#include <cmath>

namespace lapidor {

namespace {

Json formTextList(const QStringList &list)
{
    // Starting from an array makes an empty list go out as [] and not as null.
    Json array = Json::array();
    for (const QString &entry : list)
        array.push_back(entry.toStdString());
    return array;
}

// The text of a failure shared by loading and saving; timeout and other differ.
QString formFailureText(
    const std::exception_ptr &error, bool timedOut, const QString &timeout, const QString &other)
{
    // Checked first because a run-out limit comes without an exception: error may be null here.
    if (timedOut)
        return timeout;
    return serviceFailureText(
        error, ServiceFailureTexts { QStringLiteral("Нет доступа к этой услуге"), other, timeout });
}

} // namespace

const QList<ServiceUnitChoice> &serviceUnitChoices()
{
    static const QList<ServiceUnitChoice> choices {
        { QStringLiteral("pcs"), QStringLiteral("Штука") },
        { QStringLiteral("sqm"), QStringLiteral("м²") },
        { QStringLiteral("mtr"), QStringLiteral("Метр (пог.)") },
        { QStringLiteral("hour"), QStringLiteral("Час") },
    };
    return choices;
}

std::optional<double> tryParseLocaleNumber(const QString &text)
{
    // " 12,5 " becomes "12.5" and reads as 12.5.
    QString prepared = text.trimmed();
    if (prepared.isEmpty())
        return std::nullopt;
    prepared.replace(QLatin1Char(','), QLatin1Char('.'));
    return parseFiniteDecimal(prepared);
}

QString formatNumberForInput(double value)
{
    // Infinity equals its own truncation, so without this check it would pass as a whole number
    // below.
    if (!std::isfinite(value))
        return QString();
    if (value == std::trunc(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 2);
}

std::optional<QString> serviceCodeError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Введите код");
    return std::nullopt;
}

std::optional<QString> serviceNameError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Введите название");
    return std::nullopt;
}

std::optional<QString> servicePriceError(const QString &text)
{
    // Only a truly empty text counts as missing; a text of spaces goes on to the parser and is
    // refused as a wrong format. Zero is a valid price, unlike a zero duration.
    if (text.isEmpty())
        return QStringLiteral("Введите цену");
    const std::optional<double> price = tryParseLocaleNumber(text);
    if (!price)
        return QStringLiteral("Неверный формат");
    if (*price < 0)
        return QStringLiteral("Введите неотрицательную цену");
    return std::nullopt;
}

std::optional<QString> serviceDurationError(const QString &text)
{
    // The duration is optional, so an empty field passes.
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<double> duration = tryParseLocaleNumber(text);
    if (!duration)
        return QStringLiteral("Введите число");
    if (*duration <= 0)
        return QStringLiteral("Значение должно быть положительным");
    return std::nullopt;
}

Json serviceChangeMap(const ServiceFormValues &values, double price,
    const std::optional<double> &duration, const ServiceFormLoaded &loaded)
{
    const QString description = values.description.trimmed();
    Json changes = Json::object();
    changes["code"] = values.code.trimmed().toStdString();
    changes["name"] = values.name.trimmed().toStdString();
    // A cleared description or duration is sent as an explicit null, since leaving the key out
    // would not show that it was emptied.
    changes["description"]
        = description.isEmpty() ? Json(nullptr) : Json(description.toStdString());
    changes["price"] = price;
    changes["duration"] = duration ? Json(*duration) : Json(nullptr);
    changes["images"] = formTextList(values.images);
    changes["active"] = values.active;
    // Left out only when the stored value was unrecognised and the user picked none: the form then
    // holds its default "installation", which must not overwrite the stored one. The price type
    // follows the same rule.
    if (loaded.categoryChosen || !loaded.unrecognisedCategory)
        changes["category"] = values.category.toStdString();
    if (loaded.priceTypeChosen || !loaded.unrecognisedPriceType)
        changes["priceType"] = values.priceType.toStdString();
    // Unit, groups and tags go out only when they differ from what was loaded.
    if (values.unit != loaded.unit)
        changes["unit"] = values.unit.toStdString();
    if (values.linkedGroups != loaded.linkedGroups)
        changes["linkedProductGroups"] = formTextList(values.linkedGroups);
    if (values.tags != loaded.tags)
        changes["tags"] = formTextList(values.tags);
    return changes;
}

bool serviceCodeNeedsCheck(bool editing, const QString &loadedCode, const QString &code)
{
    // Only the loaded code is trimmed here, so code must come in trimmed: " srv_01 " and "SRV_01"
    // then match and need no check.
    return !(editing && loadedCode.trimmed().toLower() == code.toLower());
}

bool sameServiceCode(const QString &stored, const QString &code)
{
    return stored.trimmed().toLower() == code.toLower();
}

QString serviceFormLoadFailureText(const std::exception_ptr &error, bool timedOut)
{
    return formFailureText(error, timedOut,
        QStringLiteral("Таймаут загрузки услуги. Проверьте соединение и повторите."),
        QStringLiteral("Не удалось загрузить услугу"));
}

QString serviceFormSaveFailureText(const std::exception_ptr &error, bool timedOut)
{
    return formFailureText(error, timedOut,
        QStringLiteral("Нет связи с сервером — сохранение не подтверждено, повторите"),
        QStringLiteral("Не удалось сохранить услугу"));
}

} // namespace lapidor
