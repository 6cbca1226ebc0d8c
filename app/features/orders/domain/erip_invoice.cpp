/*
 * Builds the ERIP payment block of an invoice from the organisation's settings and the contract
 * data. Settings are read leniently, each bad field falling back by itself. buildEripInvoice then
 * checks configuration and amount, derives the payment number and fills the block; withOpenInvoice
 * can later replace the number and add the link and QR image of an invoice the server holds.
 */
#include "features/orders/domain/erip_invoice.h"

#include "core/utils/json.h"

#include <QRegularExpression>

#include <cmath>

namespace lapidor {

namespace {

constexpr int defaultEripPayDays = 5;

// The map must already be an object, which fromMap checks. A value that is not a string reads as
// empty.
QString eripSettingsText(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return asString(*it).trimmed();
}

QString asciiDigitsOnly(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        // An explicit range, because QChar::isDigit would also accept digits of other scripts.
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

int eripPayDaysFrom(const Json &map)
{
    const auto it = map.find("payDays");
    if (it == map.end() || !it->is_number())
        return defaultEripPayDays;
    const double days = it->get<double>();
    // Written as a negated range so that NaN falls to the default too. 7.9 becomes 7, while 0.5
    // and 90.5 lie outside and give 5.
    if (!(days >= 1 && days <= 90))
        return defaultEripPayDays;
    return int(std::trunc(days));
}

} // namespace

EripSettings EripSettings::fromMap(const Json *map)
{
    EripSettings settings;
    if (!map || !map->is_object())
        return settings;
    settings.servicePath = eripSettingsText(*map, "servicePath");
    settings.serviceCode = eripSettingsText(*map, "serviceCode");
    settings.accountPrefix = asciiDigitsOnly(eripSettingsText(*map, "accountPrefix"));
    settings.payDays = eripPayDaysFrom(*map);
    return settings;
}

Json EripSettings::toMap() const
{
    Json map = Json::object();
    map["servicePath"] = toJson(servicePath);
    map["serviceCode"] = toJson(serviceCode);
    map["accountPrefix"] = toJson(accountPrefix);
    map["payDays"] = payDays;
    return map;
}

bool EripSettings::isConfigured() const
{
    return !servicePath.isEmpty() || !serviceCode.isEmpty();
}

EripInvoice EripInvoice::withOpenInvoice(const QString &openAccountNo,
    const QString &openInvoiceUrl, const std::optional<QByteArray> &openQrImage) const
{
    // Amount, purpose, due date and service fields stay those of this block.
    EripInvoice copy = *this;
    copy.accountNo = openAccountNo;
    copy.invoiceUrl = openInvoiceUrl;
    copy.qrImage = openQrImage;
    return copy;
}

QString eripAccountNo(const QString &contractNumber, const QString &accountPrefix)
{
    // "12/2025": the year first, so numbers of one year sort together; blanks of any kind allowed.
    static const QRegularExpression numberAndYear(
        QStringLiteral(R"(^\s*([0-9]+)\s*/\s*([0-9]{4})\s*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString digits;
    const QRegularExpressionMatch match = numberAndYear.match(contractNumber);
    // "12/2025" gives 202500012. A number longer than five digits is kept whole, as rightJustified
    // does not cut by default.
    if (match.hasMatch())
        digits = match.captured(2) + match.captured(1).rightJustified(5, u'0');
    else
        digits = asciiDigitsOnly(contractNumber);
    // Tested before the prefix is added, otherwise a number without digits would yield the bare
    // prefix as an account.
    if (digits.isEmpty())
        return {};
    return accountPrefix + digits;
}

std::optional<EripInvoice> buildEripInvoice(const EripSettings &settings,
    const QString &contractNumber, const DateTime &date, double amount)
{
    // NaN compares false with everything: only a real amount above 0 makes a block.
    if (!settings.isConfigured() || !(amount > 0) || !std::isfinite(amount))
        return std::nullopt;
    const QString accountNo = eripAccountNo(contractNumber, settings.accountPrefix);
    if (accountNo.isEmpty())
        return std::nullopt;
    // Calendar days: adding 24-hour steps would land an hour off the midnight across a
    // daylight saving change, and on the wrong day in autumn.
    const DateTime day = date.toLocal();
    EripInvoice invoice;
    invoice.accountNo = accountNo;
    invoice.amount = amount;
    invoice.purpose = QStringLiteral("Оплата по договору № ") + contractNumber;
    // The day may run past the end of the month: 30 January plus 5 asks for day 35, and
    // DateTime::local has to carry it into February.
    invoice.dueDate = DateTime::local(day.year(), day.month(), day.day() + settings.payDays);
    invoice.servicePath = settings.servicePath;
    invoice.serviceCode = settings.serviceCode;
    return invoice;
}

} // namespace lapidor
