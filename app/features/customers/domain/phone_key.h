#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace lapidor {

// Phone numbers under the Belarusian numbering plan, however they were typed: with or without
// the country code 375, the trunk prefix "80" or "0", blanks, hyphens and brackets.

// The ASCII digits of a phone, nothing else ("+375 (29) 123-45-67" → "375291234567").
QString phoneDigits(QStringView phone);

// The normalised key of a phone: a mobile number gives its nine digits, a landline in a known
// area "375" and its nine digits (from the nine-digit form only for the code 17), anything else
// its bare digits. None when the number has fewer than seven digits.
std::optional<QString> phoneKey(const std::optional<QString> &phone);

// The key prefix that a search text stands for, or none when the text is not a phone query
// (letters or other signs in it, or fewer than three digits).
std::optional<QString> phoneSearchPrefix(const std::optional<QString> &query);

// Whether the phone's key begins with the prefix. A prefix that phoneSearchPrefix widened from
// area-code digits ("375" + "152...") also matches a key beginning with those bare digits:
// nine-digit landlines outside area 17 keep their bare digits as their key.
bool phoneMatchesSearch(const std::optional<QString> &phone, const QString &prefix);

// A phone as screens show it, whatever way it was stored: a valid Belarusian number with its
// real code of two, three or four digits, as "+375 (29) 506-18-33", "+375 (152) 97-81-77" or
// "+375 (1512) 4-83-08"; anything else (a foreign number, a note in words, a number the
// numbering plan does not know) trimmed, as stored.
QString phoneDisplayText(const QString &phone);

} // namespace lapidor
