#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace lapidor {

// What the service form holds, and what its dirty check compares.
struct ServiceFormValues
{
    QString code;
    QString name;
    QString description;
    QString price;
    QString duration;
    QString category = QStringLiteral("installation");
    QString priceType = QStringLiteral("fixed");
    QString unit = QStringLiteral("pcs");
    bool active = true;
    QStringList tags;
    QStringList linkedGroups;
    QStringList images;

    friend bool operator==(const ServiceFormValues &, const ServiceFormValues &) = default;
};

// What an edit loaded, for the change map: stored values the form cannot show stay as stored
// unless the user picks another one.
struct ServiceFormLoaded
{
    QString code;
    QString unit;
    QStringList linkedGroups;
    QStringList tags;
    std::optional<QString> unrecognisedCategory;
    std::optional<QString> unrecognisedPriceType;
    bool categoryChosen = false;
    bool priceTypeChosen = false;
};

// The unit codes the form offers, with their labels, in order.
struct ServiceUnitChoice
{
    QString code;
    QString label;
};
const QList<ServiceUnitChoice> &serviceUnitChoices();

// A number as typed: trimmed, commas read as points; none for an empty text or one that is no
// finite decimal ("inf", "nan", hex and overflowing exponents included).
std::optional<double> tryParseLocaleNumber(const QString &text);

// A stored number for an input field: whole values without decimals ("5000"), others with two
// ("12.50"); empty for a value that is not finite.
QString formatNumberForInput(double value);

// The fields' refusals, none when the text passes.
std::optional<QString> serviceCodeError(const QString &text);
std::optional<QString> serviceNameError(const QString &text);
std::optional<QString> servicePriceError(const QString &text);
std::optional<QString> serviceDurationError(const QString &text);

// The changes an edit sends, keys in the order the repository expects. price and duration as
// read from the fields.
Json serviceChangeMap(const ServiceFormValues &values, double price,
    const std::optional<double> &duration, const ServiceFormLoaded &loaded);

// Whether the code must be checked against the other services: not when an edit keeps the
// loaded code up to letter case and surrounding spaces.
bool serviceCodeNeedsCheck(bool editing, const QString &loadedCode, const QString &code);
// Whether another service's code equals code, up to letter case and surrounding spaces.
bool sameServiceCode(const QString &stored, const QString &code);

// The snack bar texts of a failed load and a failed save; timedOut: the form's own limit ran out.
QString serviceFormLoadFailureText(const std::exception_ptr &error, bool timedOut);
QString serviceFormSaveFailureText(const std::exception_ptr &error, bool timedOut);

} // namespace lapidor
