#pragma once

#include "core/utils/date_time.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <variant>
#include <vector>

namespace lapidor {

// A cell: empty, an integer, a real or a text. Non-finite reals are written as texts.
using XlsxCell = std::variant<std::monostate, qint64, double, QString>;
using XlsxRow = std::vector<XlsxCell>;

struct XlsxSheet
{
    QString name;
    std::vector<XlsxRow> rows;
    std::set<int> boldRows; // 0-based row indexes
    std::map<int, double> colWidths; // 0-based column index → width in characters
};

// The bytes of an XLSX workbook with one worksheet per sheet, in order. Entries are stamped
// with `modified` (its local time). Texts and sheet names are escaped, never refused; the
// characters XML 1.0 cannot hold and invisible format characters (displayText) are dropped,
// carriage returns kept. Sheet names are made valid tab names (xlsxSheetNames).
QByteArray buildXlsx(const std::vector<XlsxSheet> &sheets, const DateTime &modified);

// The worksheet part of one sheet.
QString xlsxSheetXml(const XlsxSheet &sheet);

// Column letters of a 0-based index: 0 → "A", 25 → "Z", 26 → "AA", 702 → "AAA".
QString xlsxColumn(int index);

// Text for XML content and attributes: characters XML 1.0 forbids dropped, then & < > "
// escaped, and a carriage return written as a character reference so that it reads back as
// one. Apostrophes and line feeds stay.
QString xlsxEscape(const QString &text);

// The tab names of the sheets as spreadsheet programs accept them: invisible format and
// control characters dropped, each of : \ / ? * [ ] replaced by "_", apostrophes at either end
// removed, at most 31 characters; an empty name becomes "Лист" and the sheet's number, and a
// name already taken (ignoring case) gets " (2)", " (3)"... within the 31.
QStringList xlsxSheetNames(const std::vector<XlsxSheet> &sheets);

} // namespace lapidor
