/*
 * Turns an order total, customer fields and burial data into the wording that order documents
 * print. Every text goes through trimmedText first, so an absent, an empty and a blank-only value
 * end the same way: a fill-in line, a missing requisite or a skipped part. The payment schedule is
 * built in two passes, first the shares and then the amounts, because the last row depends on what
 * the rows before it have already taken.
 */
#include "features/orders/domain/document_data_rules.h"

#include "core/utils/numbers.h"
#include "features/customers/domain/deceased.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lapidor {

namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon(); // 2.220446049250313e-16
// Prepayment at signing, in per cent; the contract texts state the same share.
constexpr double prepaymentPercent = 50.0;

// Epsilon lifts values that binary storage holds just under a half: 1.005 is stored slightly low,
// and without the nudge it would give 1.00 instead of 1.01.
double round2(double x)
{
    return roundHalfAwayFromZero((x + epsilon) * 100.0) / 100.0;
}

// 50 → "50", 12.5 → "12,5", 33.333 → "33,33".
QString percentText(double x)
{
    const double rounded = round2(x);
    const double whole = std::trunc(rounded);
    // After round2 a value that is not whole lies about 0.01 or more from its whole part, so 0.005
    // tells the two cases apart despite binary error.
    if (std::abs(rounded - whole) < 0.005)
        return QString::number(qint64(whole));
    QString text = QString::number(rounded, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

// A planned row before its amount is known. A rest part has no pct, since its share is worked out
// from the amount left over.
struct SchedulePart
{
    QString note;
    std::optional<double> pct;
    bool rest = false;
};

std::optional<QString> trimmedText(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    QString text = value->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A blank value counts as absent here, which is what lets legalFromCustomValues compare against
// the empty requisites.
std::optional<QString> codeValue(const QMap<QString, QString> &values, const char *code)
{
    const auto it = values.constFind(QLatin1String(code));
    return it == values.constEnd() ? std::nullopt : trimmedText(*it);
}

} // namespace

QString fillOrBlank(const std::optional<QString> &value)
{
    return trimmedText(value).value_or(QStringLiteral("_______________"));
}

QList<PaymentRow> buildPaymentSchedule(double total)
{
    total = round2(total);
    const double p = std::clamp(round2(prepaymentPercent), 0.0, 100.0);
    QList<SchedulePart> parts;
    if (p >= 100.0) {
        parts += { QStringLiteral("до передачи Товара"), 100.0, false };
    } else {
        parts += { QStringLiteral("при заключении договора"), p, false };
        // A prepayment under half gets a top-up row: a p of 30 would give shares of 30, 20 and the
        // rest. At 50 there are two rows.
        if (p < 50.0) {
            parts += { QStringLiteral("добор до 50 % (после него заказ размещается на фабрике)"),
                round2(50.0 - p), false };
        }
        parts += { QStringLiteral("остаток, перед передачей Товара"), std::nullopt, true };
    }

    QList<PaymentRow> rows;
    double paid = 0.0;
    int number = 0;
    for (const SchedulePart &part : parts) {
        ++number;
        // The rest is a subtraction, not a percentage, so rounding cannot make the rows miss the
        // total. For 0.01 the first row rounds 0.005 up to 0.01 and the last one gets 0.
        const double amount
            = part.rest ? round2(total - paid) : round2(total * part.pct.value_or(0.0) / 100.0);
        // The rest shows its real share of the total: for 0.03 the rows are 0.02 at 50 % and 0.01
        // at 33,33 %. A zero total is divided by 1, giving 0 % instead of NaN.
        const double shown = part.rest ? round2(amount * 100.0 / (total == 0.0 ? 1.0 : total))
                                       : part.pct.value_or(0.0);
        rows += PaymentRow { amount,
            QString::number(number) + QStringLiteral("-й платёж (") + percentText(shown)
                + QStringLiteral(" %) — ") + part.note };
        // Rounded again after each row so that binary error does not build up in the sum that the
        // rest is taken from.
        paid = roundHalfAwayFromZero((paid + amount + epsilon) * 100.0) / 100.0;
    }
    return rows;
}

const LegalRequisites &LegalRequisites::empty()
{
    static const LegalRequisites none;
    return none;
}

std::optional<LegalRequisites> legalFromCustomValues(const QMap<QString, QString> &valuesByCode)
{
    // Filled by position: the order must match the field declarations. All fields have the same
    // type, so a swapped pair would still compile.
    LegalRequisites requisites {
        codeValue(valuesByCode, "unp"),
        codeValue(valuesByCode, "bank"),
        codeValue(valuesByCode, "account"),
        codeValue(valuesByCode, "bik"),
        codeValue(valuesByCode, "legal_address"),
        codeValue(valuesByCode, "signer"),
        codeValue(valuesByCode, "sign_basis"),
        codeValue(valuesByCode, "email"),
    };
    if (requisites == LegalRequisites::empty())
        return std::nullopt;
    return requisites;
}

std::optional<QString> installationPlace(
    const std::optional<QString> &cemetery, const Deceased *deceased)
{
    QStringList parts;
    std::optional<QString> head = trimmedText(cemetery);
    // The deceased's own cemetery is a fallback; the plot details below are added whichever
    // cemetery was used.
    if (!head && deceased)
        head = trimmedText(deceased->cemetery);
    if (head)
        parts += *head;
    if (deceased) {
        const auto add = [&parts](const char *label, const std::optional<QString> &value) {
            if (const auto text = trimmedText(value))
                parts += QString::fromUtf8(label) + *text;
        };
        add("участок ", deceased->section);
        add("ряд ", deceased->row);
        add("место ", deceased->place);
        add("номер учёта участка ", deceased->plotAccountNumber);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1String(", "));
}

} // namespace lapidor
