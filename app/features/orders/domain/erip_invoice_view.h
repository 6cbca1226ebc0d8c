#pragma once

#include "core/utils/date_time.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace lapidor {

// An ERIP invoice the server issued for an order, as the client reads it.
struct EripInvoiceView
{
    QString id;
    QString invoiceNo;
    QString accountNo; // the ERIP payment number
    double amount = 0;
    QString currency = QStringLiteral("BYN");
    int status = 0;
    QString statusLabel; // the server's own wording, shown unchanged
    bool isOpen = false;
    QString invoiceUrl;
    std::optional<DateTime> expiresAt;

    // Lenient about every field but createdAt, which must be a readable date-time: otherwise
    // FormatException "erip invoice: createdAt". The server's orderId and paidAt are not kept.
    static EripInvoiceView fromJson(const nlohmann::ordered_json &json);

    // Statuses 1 and 2 of an open invoice may still be cancelled.
    bool isCancellable() const { return isOpen && (status == 1 || status == 2); }

    friend bool operator==(const EripInvoiceView &, const EripInvoiceView &) = default;
};

// The first open invoice of the list, or none.
std::optional<EripInvoiceView> openEripInvoice(const QList<EripInvoiceView> &invoices);

// Issuing and refreshing: ADMIN, MANAGER and ACCOUNTANT.
bool canManageEripInvoices(const QString &role);
// Cancelling: ADMIN and ACCOUNTANT.
bool canCancelEripInvoice(const QString &role);

} // namespace lapidor
