#pragma once

// Pure rules that turn order data into the wording of the order documents. None of them fails.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace lapidor {

struct Deceased;

// The trimmed text, or the blank line "_______________" for none, empty or blanks.
QString fillOrBlank(const std::optional<QString> &value);

// One row of the contract's payment schedule.
struct PaymentRow
{
    double amount = 0.0; // rounded to kopecks
    QString text; // "1-й платёж (50 %) — при заключении договора"

    friend bool operator==(const PaymentRow &, const PaymentRow &) = default;
};

// The schedule of the legal-entity contract for an order total: 50 % at signing and the rest
// before hand-over. The amounts add up to the total rounded to kopecks.
QList<PaymentRow> buildPaymentSchedule(double total);

// The requisites of a customer that is a legal entity, from its custom fields.
struct LegalRequisites
{
    std::optional<QString> unp;
    std::optional<QString> bank;
    std::optional<QString> account; // settlement account
    std::optional<QString> bik;
    std::optional<QString> legalAddress;
    std::optional<QString> signer; // who signs for the customer
    std::optional<QString> signBasis; // the document the signer acts on
    std::optional<QString> email;

    // All eight absent: what a document without requisites prints.
    static const LegalRequisites &empty();

    friend bool operator==(const LegalRequisites &, const LegalRequisites &) = default;
};

// The requisites from custom values keyed by field code (unp, bank, account, bik,
// legal_address, signer, sign_basis, email): values trimmed, blank ones absent, other keys
// ignored. None when all eight are absent.
std::optional<LegalRequisites> legalFromCustomValues(const QMap<QString, QString> &valuesByCode);

// "Северное, участок 12, ряд 4, место 3, номер учёта участка A-7": the cemetery given (else the
// deceased's), then the burial place parts the deceased has. None when there is nothing.
std::optional<QString> installationPlace(
    const std::optional<QString> &cemetery, const Deceased *deceased);

} // namespace lapidor
