/*
 * Decides whether a lead can become an order, picks its customer from a list of candidates, and
 * fills in the customer and the order to create. leadConversionError is the gate;
 * customerSearchTerms gives the texts to look candidates up by, and matchLeadCustomer chooses
 * among what was found. When it gives none, customerFromLead describes a new customer instead.
 * orderFromLead needs the id of whichever customer resulted, so it comes after both. The functions
 * share no state and do no requests.
 */
#include "features/leads/domain/lead_to_order_rules.h"

#include "features/customers/domain/phone_key.h"
#include "features/leads/domain/lead_funnel.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace lapidor {

namespace {

QStringList lowerWords(const QString &name)
{
    // Compiled once and reused. A name of blanks only gives an empty list, which
    // customerSearchTerms relies on.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return name.trimmed().toLower().split(blanks, Qt::SkipEmptyParts);
}

// The lower-case words sorted by their characters' codes, joined with one blank.
QString nameKey(const QString &name)
{
    // Sorting removes the word order, so "Петров Иван" and " иван  петров" give the same key.
    QStringList words = lowerWords(name);
    std::sort(words.begin(), words.end());
    return words.join(QLatin1Char(' '));
}

// Whole roubles, and "." with two digits when kopecks remain.
QString roubles(qint64 kopecks)
{
    // The remainder takes the sign of the amount, hence the absolute value. The padding keeps
    // 150005 at "1500.05" rather than "1500.5"; 150000 stays "1500".
    const qint64 rest = std::llabs(kopecks % 100);
    QString text = QString::number(kopecks / 100);
    if (rest != 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    return text;
}

} // namespace

std::optional<QString> leadConversionError(const Lead &lead)
{
    // Tested first, so that a closed lead gets its own message whatever targets its stage allows.
    if (isClosedLeadStage(lead.stage))
        return QStringLiteral("Обращение закрыто.");
    if (!allowedLeadTargets(lead.stage).contains(LeadStage::won))
        return QStringLiteral("Сначала верните обращение из отсрочки в работу.");
    return std::nullopt;
}

QString leadOrderToast(const LeadOrderResult &result)
{
    const QString order = isOfflineOrderNumber(result.orderNumber)
        ? QStringLiteral("Заказ на смете без связи — уйдёт при связи")
        : QStringLiteral("Заказ ") + result.orderNumber + QStringLiteral(" на смете");
    return order
        + (result.customerReused ? QStringLiteral(" · клиент из справочника")
                                 : QStringLiteral(" · клиент заведён"));
}

bool isOfflineOrderNumber(const QString &orderNumber)
{
    return orderNumber.startsWith(QStringLiteral("ORD-OFFLINE-"));
}

QStringList customerSearchTerms(const QString &name)
{
    const QStringList words = lowerWords(name);
    if (words.isEmpty())
        return {};
    QStringList terms { words.join(QLatin1Char(' ')) };
    // The limit counts positions, not accepted words: "А Б Петров Иван" gives the whole name and
    // "петров", because "иван" is fourth. A one-word name gives a single term, as the word equals
    // the whole.
    for (qsizetype i = 0; i < words.size() && i < 3; ++i) {
        if (words[i].size() >= 2 && !terms.contains(words[i]))
            terms.append(words[i]);
    }
    return terms;
}

std::optional<Customer> matchLeadCustomer(const Lead &lead, const QList<Customer> &candidates)
{
    // A usable phone decides alone: without a candidate of the same key the answer is none, even
    // if a name would match. A candidate whose phone has no key never equals it.
    if (const std::optional<QString> key = phoneKey(lead.phone)) {
        for (const Customer &candidate : candidates) {
            if (phoneKey(candidate.phone) == key)
                return candidate;
        }
        return std::nullopt;
    }
    const QString wanted = nameKey(lead.contactName);
    std::optional<Customer> match;
    for (const Customer &candidate : candidates) {
        if (nameKey(candidate.fullName) != wanted)
            continue;
        // The scan goes on after the first match, since only a full pass shows that the name is
        // unique.
        if (match)
            return std::nullopt; // two of the same name: nobody can tell which
        match = candidate;
    }
    return match;
}

CreateCustomerDto customerFromLead(const Lead &lead)
{
    CreateCustomerDto customer;
    customer.fullName = lead.contactName.trimmed();
    customer.phone = lead.phone;
    customer.notes
        = QStringLiteral("Из обращения (") + leadSourceLabel(lead.source) + QLatin1Char(')');
    return customer;
}

CreateOrderDto orderFromLead(const Lead &lead, const QString &customerId)
{
    // One fact per line; interest and budget leave no empty line when the lead has none.
    QStringList notes { QStringLiteral("Из обращения: ") + leadSourceLabel(lead.source) };
    if (lead.interest)
        notes.append(QStringLiteral("Что нужно: ") + *lead.interest);
    if (lead.budgetKopecks)
        notes.append(QStringLiteral("Бюджет клиента: ") + roubles(*lead.budgetKopecks)
            + QStringLiteral(" BYN"));
    CreateOrderDto order;
    order.customerId = customerId;
    order.cemetery = lead.cemetery;
    order.currency = QStringLiteral("BYN");
    order.notes = notes.join(QLatin1Char('\n'));
    return order;
}

} // namespace lapidor
