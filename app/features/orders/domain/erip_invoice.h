#pragma once

#include "core/utils/date_time.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace lapidor {

// The organisation's ERIP parameters, kept on the server under /settings/erip.
struct EripSettings
{
    QString servicePath;
    QString serviceCode;
    QString accountPrefix; // digits only
    int payDays = 5;

    // Every field falls back to its default; no map at all gives all defaults.
    static EripSettings fromMap(const nlohmann::ordered_json *map);
    // servicePath, serviceCode, accountPrefix, payDays, in that order.
    nlohmann::ordered_json toMap() const;
    // With neither a service path nor a service code, invoices carry no ERIP block.
    bool isConfigured() const;

    friend bool operator==(const EripSettings &, const EripSettings &) = default;
};

// The ERIP block of one invoice.
struct EripInvoice
{
    QString accountNo;
    double amount = 0;
    QString purpose;
    DateTime dueDate;
    QString servicePath;
    QString serviceCode;
    QString invoiceUrl;                  // empty unless an open server invoice was applied
    std::optional<QByteArray> qrImage;   // PNG of the open server invoice's QR code

    // A copy carrying the open server invoice's payment number, link and QR image.
    EripInvoice withOpenInvoice(const QString &accountNo, const QString &invoiceUrl,
        const std::optional<QByteArray> &qrImage) const;
};

// The ERIP payment number of a contract number ("12/2025" gives the year and the number padded
// to five digits), after the account prefix; empty when the number holds no digits.
QString eripAccountNo(const QString &contractNumber, const QString &accountPrefix);

// The block of an invoice, or none when ERIP is not configured, the amount is not above 0 or
// the contract number gives no payment number.
std::optional<EripInvoice> buildEripInvoice(const EripSettings &settings,
    const QString &contractNumber, const DateTime &date, double amount);

} // namespace lapidor
