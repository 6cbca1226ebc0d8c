#pragma once

// The records every payroll computation shares: accrual lines, rates, approved months, rows of
// a month and the inputs of a period. Money is in BYN.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/orders/domain/engraving_signs.h"
#include "features/payroll/domain/engraving_piece_rates.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// The client computes only sale to installation; the rest come from the server's sheet.
enum class AccrualKind {
    sale,
    refund,
    visit,
    engraving,
    installation,
    meetSet,
    meetDone,
    kp,
    rop,
    manual
};

QString accrualKindCode(AccrualKind kind);
std::optional<AccrualKind> accrualKindFromCode(const QString &code);
// The title of the kind's lines on screen and in the sheet.
QString accrualKindLabel(AccrualKind kind);
QString toString(AccrualKind kind); // "AccrualKind.sale"

// What the manager percent is taken of.
enum class ManagerBase { revenue, margin };

QString managerBaseCode(ManagerBase base);
// Exactly "margin" is margin; anything else, a missing value included, is revenue.
ManagerBase managerBaseFromCode(const QString &code);
QString managerBasePhrase(ManagerBase base); // "от оплаты", "от маржи"
QString toString(ManagerBase base); // "ManagerBase.margin"

struct Accrual
{
    QString id; // "sale_<payment>", "visit_<visit>", ...: carrying matches lines by it alone
    AccrualKind kind = AccrualKind::sale;
    QString userKey;
    QString userName;
    QString month; // "YYYY-MM"
    double base = 0.0;
    std::optional<double> rate; // none: no rate set
    double amount = 0.0;
    std::optional<QString> orderNumber;
    std::optional<QString> carriedFrom; // the approved month the line was carried over from
    std::optional<double> marginShare;
    std::optional<QString> piece;
    bool pieceMissing = false;

    // All thirteen keys in field order, absent values as null.
    Json toMap() const;
    // None unless an object with a kind's code and a text "id"; a mistyped field is a TypeError.
    static std::optional<Accrual> fromMap(const Json &value);

    friend bool operator==(const Accrual &, const Accrual &) = default;
};

struct PayrollRates
{
    std::optional<double> managerPercent;
    ManagerBase managerBase = ManagerBase::revenue;
    std::optional<double> surveyorPerVisit;
    std::optional<double> engraverPercent;
    std::optional<double> installerPerJob;
    EngravingPieceRates engraverPiece;
    QStringList pieceEngravers; // user keys, a set in insertion order

    // The defaults for anything but an object. Amounts that are negative or not finite read as
    // unset; a value of the wrong type is a TypeError.
    static PayrollRates fromMap(const Json &value);
    Json toMap() const;
    PayrollRates withPieceEngraver(const QString &userKey, bool on) const;

    friend bool operator==(const PayrollRates &, const PayrollRates &) = default;
};

struct PayrollMonth
{
    QString ym;
    QList<Accrual> accruals;
    QString approvedByName; // empty when the approver has no name

    // "ym", "approvedByName", "total" (two decimals), "accruals".
    Json toMap() const;
    // None for a missing value or one without a text "ym"; unreadable lines are skipped.
    static std::optional<PayrollMonth> fromMap(const Json &value);

    friend bool operator==(const PayrollMonth &, const PayrollMonth &) = default;
};

struct PayrollRow
{
    QString userKey;
    QString userName;
    QList<Accrual> accruals;

    double total() const; // two decimals
    // A piece line lacks its rate when a sign had no price; any other line when it has none.
    bool rateMissing() const;

    friend bool operator==(const PayrollRow &, const PayrollRow &) = default;
};

// Rows by user in the order keys first occur, then sorted by name in character-code order.
QList<PayrollRow> payrollRows(const QList<Accrual> &accruals);

struct PayrollPayment
{
    double amount = 0.0;
    QString id;
    QString orderId;
    std::optional<QString> orderNumber;
    std::optional<DateTime> paidAt;
    std::optional<DateTime> voidedAt; // only for refunded payments

    friend bool operator==(const PayrollPayment &, const PayrollPayment &) = default;
};

struct PayrollManager
{
    QString id;
    QString name;

    friend bool operator==(const PayrollManager &, const PayrollManager &) = default;
};

struct PayrollVisit
{
    DateTime completedAt;
    QString id;
    QString surveyor; // the surveyor's name

    friend bool operator==(const PayrollVisit &, const PayrollVisit &) = default;
};

struct PayrollTask
{
    std::optional<QString> assigneeId;
    std::optional<QString> assigneeName;
    DateTime completedAt;
    QString id;
    QString orderId;
    std::optional<QString> orderNumber;
    QString type; // "ENGRAVING" or "INSTALLATION"

    friend bool operator==(const PayrollTask &, const PayrollTask &) = default;
};

// Everything a period's computation reads, keyed by order id where it is a map.
struct PayrollSources
{
    QList<PayrollPayment> payments;
    QHash<QString, PayrollManager> managers;
    QList<PayrollVisit> visits;
    QList<PayrollTask> tasks;
    QHash<QString, double> engravingTotals;
    QHash<QString, EngravingSigns> engravingSigns;
    QHash<QString, double> marginShares; // only in margin mode

    friend bool operator==(const PayrollSources &, const PayrollSources &) = default;
};

// "YYYY-MM" of the local calendar month of the time: a time the server sent in UTC belongs to
// the month it was on the workshop's wall clock.
QString payrollMonthOf(const DateTime &time);

// A text under the key read as a date-time; none when missing, unreadable or not a text.
std::optional<DateTime> payrollDateOf(const Json &object, std::string_view key);

} // namespace lapidor
