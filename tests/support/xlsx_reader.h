#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace lapidor::test {

// Reads an XLSX file back with Debian's /usr/bin/python3: its ZIP entries as zipfile sees them
// ("entries": name, method, flag, versions, system, attributes, date_time, extra and comment
// lengths; "testzip": the first bad entry or null), whether every part parses as XML
// ("badParts") and the parts' texts ("parts"), and openpyxl's view ("sheets": title, cells as
// [reference, value, type name, bold], custom widths by column letter). A missing tool or a
// failed read gives an empty object, with the reason logged as a warning.
QJsonObject readXlsxWithPython(const QByteArray &bytes);

// openpyxl's cells of one sheet of readXlsxWithPython as "<reference> <value> <type>", with
// " bold" for bold cells: "A1 Итого str bold", "C3 150 float".
QStringList xlsxCells(const QJsonObject &sheet);
// The same by reference, without the reference.
QMap<QString, QString> xlsxCellMap(const QJsonObject &sheet);

// Converts the files with one headless LibreOffice run (a private profile in a temporary
// folder), every sheet of each to CSV; gives the CSV texts by output file name
// ("<base>-<sheet>.csv"). An empty map and `error` when soffice is missing or fails.
QMap<QString, QString> convertSheetsToCsv(const QStringList &files, QString *error);

} // namespace lapidor::test
