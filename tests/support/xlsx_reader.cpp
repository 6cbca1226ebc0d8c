/*
 * Checks spreadsheet files with tools independent of the code that wrote them.
 * readXlsxWithPython() passes the bytes through a temporary file to a Python script and returns
 * its JSON report; xlsxCells() and xlsxCellMap() flatten one entry of that report's "sheets" into
 * strings easy to compare. convertSheetsToCsv() has LibreOffice open the files instead. Both
 * routes run their program through runTool(), which blocks until it ends and turns a failure into
 * a message.
 */
#include "support/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace lapidor::test {

namespace {

// Debian's interpreter: another python3 on PATH may lack openpyxl.
const QString xlsxReaderPython = u"/usr/bin/python3"_s;

// Reports the archive on two levels: raw zip entries and XML parts first, then cells as openpyxl
// reads them. A part that is not well-formed XML is listed in "badParts", and a workbook openpyxl
// rejects sets "openpyxlError" and leaves "sheets" empty, so the zip details still come through. A
// part that is not UTF-8 ends the script with an error instead.
const char *const xlsxReaderScript = R"PY(
import json, sys, zipfile, xml.dom.minidom
import openpyxl
path = sys.argv[1]
out = {}
with zipfile.ZipFile(path) as z:
    out["testzip"] = z.testzip()
    out["archiveComment"] = len(z.comment)
    out["entries"] = [{
        "name": i.filename, "method": i.compress_type, "flag": i.flag_bits,
        "createVersion": i.create_version, "extractVersion": i.extract_version,
        "createSystem": i.create_system, "externalAttr": i.external_attr,
        "dateTime": list(i.date_time), "extra": len(i.extra), "comment": len(i.comment),
    } for i in z.infolist()]
    out["parts"] = {}
    out["badParts"] = []
    for name in z.namelist():
        data = z.read(name)
        out["parts"][name] = data.decode("utf-8")
        try:
            xml.dom.minidom.parseString(data)
        except Exception as e:
            out["badParts"].append(name + ": " + str(e))
out["sheets"] = []
try:
    book = openpyxl.load_workbook(path)
except Exception as e:
    out["openpyxlError"] = repr(e)
    book = None
for sheet in (book.worksheets if book else []):
    cells = []
    for row in sheet.iter_rows():
        for c in row:
            if c.value is not None:
                cells.append([c.coordinate, c.value, type(c.value).__name__, bool(c.font.b)])
    widths = {k: d.width for k, d in sheet.column_dimensions.items() if d.customWidth}
    out["sheets"].append({"title": sheet.title, "cells": cells, "widths": widths})
print(json.dumps(out))
)PY";

// Runs a program to its end; only a normal exit with code 0 counts as success. output may be null
// when the caller does not need it, but error must point to a string, as each failure writes to
// it. On a time-out the QProcess destructor kills what is still running.
bool runTool(
    const QString &program, const QStringList &arguments, QByteArray *output, QString *error)
{
    QProcess process;
    process.start(program, arguments);
    // A process of its own, not a wait on the application's clock: LibreOffice starts slowly
    // on a loaded machine.
    if (!process.waitForStarted(60000) || !process.waitForFinished(240000)) {
        *error = program + u" did not run: "_s + process.errorString();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + u" failed: "_s + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

// An empty object means failure, with the reason logged as a warning.
QJsonObject readXlsxWithPython(const QByteArray &bytes)
{
    QString reason;
    const auto failed = [&reason] {
        qWarning().noquote() << reason;
        return QJsonObject();
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.xlsx"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        reason = u"cannot write "_s + path;
        return failed();
    }
    // Closing flushes the buffered bytes, so that the script, a separate process, sees the whole
    // file.
    file.close();
    QByteArray output;
    if (!runTool(xlsxReaderPython, { u"-c"_s, QString::fromUtf8(xlsxReaderScript), path }, &output,
            &reason))
        return failed();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(output, &parseError);
    if (!document.isObject()) {
        reason = u"python3 wrote no JSON: "_s + parseError.errorString();
        return failed();
    }
    return document.object();
}

QStringList xlsxCells(const QJsonObject &sheet)
{
    QStringList cells;
    for (const QJsonValue &value : sheet.value("cells"_L1).toArray()) {
        const QJsonArray cell = value.toArray();
        // The script's ["B2", "Net total", "str", true] becomes "B2 Net total str bold"; a cell
        // that is not bold ends after the type.
        cells << cell.at(0).toString() + u' ' + cell.at(1).toVariant().toString() + u' '
                + cell.at(2).toString() + (cell.at(3).toBool() ? u" bold"_s : QString());
    }
    return cells;
}

QMap<QString, QString> xlsxCellMap(const QJsonObject &sheet)
{
    QMap<QString, QString> cells;
    for (const QString &cell : xlsxCells(sheet)) {
        // A coordinate holds no space, so the first one ends the key and later ones stay in the
        // value: "B2" maps to "Net total str bold".
        const qsizetype space = cell.indexOf(u' ');
        cells.insert(cell.left(space), cell.mid(space + 1));
    }
    return cells;
}

// Returns the text of each CSV file under its file name. Everything is read into memory before the
// temporary folder goes away with this function.
QMap<QString, QString> convertSheetsToCsv(const QStringList &files, QString *error)
{
    QTemporaryDir dir;
    const QString outDir = dir.filePath(u"csv"_s);
    // A profile of its own keeps the run apart from the user's settings and from a LibreOffice
    // already open, which could otherwise take over the request.
    const QString profile = QUrl::fromLocalFile(dir.filePath(u"profile"_s)).toString();
    // Comma, double quote, UTF-8, from line 1, ..., the last option -1: every sheet to its own
    // file.
    QStringList arguments { u"-env:UserInstallation="_s + profile, u"--headless"_s,
        u"--convert-to"_s,
        u"csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"_s,
        u"--outdir"_s, outDir };
    arguments += files;
    if (!runTool(u"soffice"_s, arguments, nullptr, error))
        return {};
    QMap<QString, QString> sheets;
    for (const QString &name : QDir(outDir).entryList({ u"*.csv"_s }, QDir::Files)) {
        QFile csv(QDir(outDir).filePath(name));
        if (csv.open(QIODevice::ReadOnly))
            sheets.insert(name, QString::fromUtf8(csv.readAll()));
    }
    // A zero exit code does not prove that anything was converted, so an empty result is reported
    // as an error too.
    if (sheets.isEmpty())
        *error = u"soffice wrote no CSV"_s;
    return sheets;
}

} // namespace lapidor::test
