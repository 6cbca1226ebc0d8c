#pragma once

#include <QString>

#include <optional>

namespace lapidor {

// Kopecks as staff read an amount: whole roubles in groups of three digits split by a blank,
// a comma, two kopeck digits, a blank and the currency ("123 456,78 BYN"); a negative amount
// starts with the minus sign U+2212 ("−1 500,00 BYN").
QString kopecksMoneyText(qint64 kopecks, const QString &currency);

// The title of a printed document kind by its wire name; "Смета" for none or an unknown kind
// (a version recorded on an estimate change).
QString versionDocumentTitle(const std::optional<QString> &docType);

} // namespace lapidor
