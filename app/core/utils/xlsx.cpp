/*
 * Builds a spreadsheet workbook as a ZIP of XML parts. buildXlsx adds the content types, the
 * relationships, the workbook, the styles and then one worksheet part per sheet. The parts refer
 * to each other by number, so a sheet must have the same one-based number in its file name, the
 * content types, the workbook and the workbook's relationships. Worksheets are written as UTF-8
 * bytes into a single buffer, since they can be large; the small parts are joined as QString and
 * converted at the end.
 */
#include "core/utils/xlsx.h"

#include "core/utils/display_text.h"
#include "core/utils/numbers.h"
#include "core/utils/zip_writer.h"

#include <charconv>
#include <cmath>
#include <string>

#include <QSet>

namespace lapidor {

namespace {

const QString xlsxDeclaration
    = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
const QString xlsxMainNs
    = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString xlsxRelNs
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString xlsxPackageRelNs
    = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

// The character ranges of XML 1.0. The caller below passes single units that are not surrogates;
// pairs skip this test, as each stands for a character above U+FFFF, which the last range allows.
bool xmlAllows(char32_t c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff)
        || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

// Drops what XML 1.0 cannot hold: with one U+0001 in a cell readers refuse the file or lose
// the rest of the sheet. Unpaired surrogates are dropped too.
QString xmlCharactersOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // Both halves of a pair are copied together and the index moves past the second, so it is
        // not taken for a stray one.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
        } else if (!c.isSurrogate() && xmlAllows(c.unicode())) {
            out.append(c);
        }
    }
    return out;
}

// The longest tab name spreadsheet programs accept, in UTF-16 units.
constexpr qsizetype sheetNameLimit = 31;

// The first `limit` units of a text, between whole clusters.
QString leftWhole(const QString &text, qsizetype limit)
{
    return saneText(text, limit);
}

// A name that spreadsheet programs accept, before the check for repeats: printable
// characters only, none of : \ / ? * [ ], no apostrophe at either end, 31 units at most.
QString sheetNameOf(const QString &name)
{
    QString clean = displayText(xmlCharactersOnly(name));
    // Tab, line feed and carriage return are legal in XML and may still be here; they become "_"
    // like the forbidden signs.
    for (QChar &c : clean) {
        if (c.unicode() < 0x20 || QStringView(u":\\/?*[]").contains(c))
            c = u'_';
    }
    // Apostrophes go before the cut, so that they use up none of the 31 units: "''Plan'" has from
    // = 2 and to = 6, which leaves "Plan". A name of apostrophes alone ends empty, and
    // xlsxSheetNames then supplies one.
    qsizetype from = 0;
    qsizetype to = clean.size();
    while (from < to && clean.at(from) == u'\'')
        ++from;
    while (to > from && clean.at(to - 1) == u'\'')
        --to;
    clean = leftWhole(clean.mid(from, to - from), sheetNameLimit);
    // Cutting may leave an apostrophe at the end again.
    while (clean.endsWith(u'\''))
        clean.chop(1);
    return clean;
}

QString contentTypesXml(int sheetCount)
{
    // The .rels parts get their type by extension. The workbook, styles and sheets need an
    // Override each, because the default for "xml" names only the general type.
    QString xml = xlsxDeclaration
        + QStringLiteral(
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
            R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)");
    for (int i = 1; i <= sheetCount; ++i) {
        xml += QStringLiteral(
            R"(<Override PartName="/xl/worksheets/sheet%1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)")
                   .arg(i);
    }
    return xml + QStringLiteral("</Types>");
}

QString packageRelsXml()
{
    return xlsxDeclaration + QStringLiteral(R"(<Relationships xmlns=")") + xlsxPackageRelNs
        + QStringLiteral(R"("><Relationship Id="rId1" Type=")") + xlsxRelNs
        + QStringLiteral(R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
}

QString workbookXml(const std::vector<XlsxSheet> &sheets)
{
    QString xml = xlsxDeclaration + QStringLiteral(R"(<workbook xmlns=")") + xlsxMainNs
        + QStringLiteral(R"(" xmlns:r=")") + xlsxRelNs + QStringLiteral(R"("><sheets>)");
    // Names come in sheet order, so index i belongs to rId(i + 1), the id that workbookRelsXml
    // gives to the same sheet's part.
    const QStringList names = xlsxSheetNames(sheets);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Concatenated, not arg(): a name may hold "%1" itself.
        xml += QStringLiteral(R"(<sheet name=")") + xlsxEscape(names.at(i))
            + QStringLiteral(R"(" sheetId="%1" r:id="rId%1"/>)").arg(i + 1);
    }
    return xml + QStringLiteral("</sheets></workbook>");
}

QString workbookRelsXml(int sheetCount)
{
    QString xml = xlsxDeclaration + QStringLiteral(R"(<Relationships xmlns=")") + xlsxPackageRelNs
        + QStringLiteral(R"(">)");
    for (int i = 1; i <= sheetCount; ++i) {
        // Each arg() fills the lowest marker left, so i goes into both %1 places and the namespace
        // then into %2.
        xml += QStringLiteral(
            R"(<Relationship Id="rId%1" Type="%2/worksheet" Target="worksheets/sheet%1.xml"/>)")
                   .arg(i)
                   .arg(xlsxRelNs);
    }
    // Styles take the first id after the sheets, rId4 for three sheets; an earlier one would shift
    // the ids that workbookXml relies on.
    xml += QStringLiteral(R"(<Relationship Id="rId%1" Type="%2/styles" Target="styles.xml"/>)")
               .arg(sheetCount + 1)
               .arg(xlsxRelNs);
    return xml + QStringLiteral("</Relationships>");
}

QString stylesXml()
{
    // Cells refer to cellXfs by position: 0 is the plain style, 1 the bold one that sheetXmlUtf8
    // writes as s="1". A new style belongs at the end, with the count raised. The two fills are
    // the ones spreadsheet programs expect in the first two places.
    return xlsxDeclaration + QStringLiteral(R"(<styleSheet xmlns=")") + xlsxMainNs
        + QStringLiteral(
            R"(">)"
            R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>)"
            R"(<font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
            R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
            R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
            R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
            R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
            R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
            R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>)"
            R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
            R"(</styleSheet>)");
}

void appendLatin1(QByteArray &out, const QString &text)
{
    // For ASCII text only, such as namespaces and numbers: the buffer is UTF-8, where a Latin-1
    // byte above 0x7F would be broken, and toLatin1 cannot hold other letters at all.
    out.append(text.toLatin1());
}

// Appends a text as the cell's XML content in UTF-8, the same as xlsxEscape(displayText(text))
// gives it, in one pass: a sheet holds thousands of texts.
void appendCellText(QByteArray &out, const QString &text)
{
    const qsizetype size = text.size();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    // With a surrogate about, dropping a character may join a pair: the general way then.
    for (qsizetype i = 0; i < size; ++i) {
        if (QChar::isSurrogate(units[i])) {
            out.append(xlsxEscape(displayText(text)).toUtf8());
            return;
        }
    }
    // With no surrogates in the text each unit is a whole character and needs three UTF-8 bytes at
    // most.
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            switch (c) {
            case u'&':
                out.append("&amp;");
                break;
            case u'<':
                out.append("&lt;");
                break;
            case u'>':
                out.append("&gt;");
                break;
            case u'"':
                out.append("&quot;");
                break;
            case u'\r':
                out.append("&#13;");
                break;
            default:
                // Controls but tab and line feed cannot be in XML.
                if (c >= 0x20 || c == u'\t' || c == u'\n')
                    out.append(char(c));
            }
        } else if (c >= 0xfffe || QChar::category(char32_t(c)) == QChar::Other_Format) {
            // Not XML characters, or invisible ones: dropped.
        } else if (c < 0x800) {
            // Two bytes: "П", U+041F, gives 0xD0 0x9F.
            out.append(char(0xc0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3f)));
        } else {
            // Three bytes: "№", U+2116, gives 0xE2 0x84 0x96.
            out.append(char(0xe0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3f)));
            out.append(char(0x80 | (c & 0x3f)));
        }
    }
}

template <class Number> void appendInteger(QByteArray &out, Number value)
{
    // A 64-bit value takes at most 20 characters with its sign. to_chars writes no terminator, so
    // the length comes from the end pointer.
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// The worksheet part in UTF-8, written straight into one buffer.
QByteArray sheetXmlUtf8(const XlsxSheet &sheet)
{
    // Cells are counted first to reserve the buffer in one go. The sizes are estimates, not
    // limits: longer texts just make it grow.
    std::size_t cells = 0;
    for (const XlsxRow &row : sheet.rows)
        cells += row.size();
    QByteArray xml;
    xml.reserve(qsizetype(256 + sheet.rows.size() * 24 + cells * 48));
    xml.append(xlsxDeclaration.toUtf8());
    xml.append(R"(<worksheet xmlns=")");
    appendLatin1(xml, xlsxMainNs);
    xml.append(R"(">)");
    // The format wants cols before sheetData and with at least one entry, so it is left out when
    // no width is set. Keys are zero-based and the file counts from 1: column 0 gives min="1"
    // max="1". Widening to qint64 keeps the addition from overflowing.
    if (!sheet.colWidths.empty()) {
        xml.append("<cols>");
        for (const auto &[column, width] : sheet.colWidths) {
            xml.append(R"(<col min=")");
            appendInteger(xml, qint64(column) + 1);
            xml.append(R"(" max=")");
            appendInteger(xml, qint64(column) + 1);
            xml.append(R"(" width=")");
            appendLatin1(xml, formatDouble(width));
            xml.append(R"(" customWidth="1"/>)");
        }
        xml.append("</cols>");
    }
    xml.append("<sheetData>");
    std::vector<QByteArray> columns; // letters by index, made as they are reached
    std::string real;
    QByteArray rowNumber;
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        rowNumber.clear();
        // The row number is turned into text once and used again in each cell reference: r = 4 and
        // j = 2 give "C5".
        appendInteger(rowNumber, r + 1);
        // boldRows holds zero-based indexes, unlike the numbers written to the file.
        const bool bold = sheet.boldRows.contains(int(r));
        xml.append(R"(<row r=")");
        xml.append(rowNumber);
        xml.append(R"(">)");
        const XlsxRow &row = sheet.rows[r];
        for (std::size_t j = 0; j < row.size(); ++j) {
            const XlsxCell &cell = row[j];
            // An empty cell can be left out because the others carry their own reference and so
            // keep their columns.
            if (std::holds_alternative<std::monostate>(cell))
                continue;
            // A loop, since skipped cells leave gaps: when the first filled cell is in column C,
            // the letters A, B and C are all added now.
            while (columns.size() <= j)
                columns.push_back(xlsxColumn(int(columns.size())).toLatin1());
            xml.append(R"(<c r=")");
            xml.append(columns[j]);
            xml.append(rowNumber);
            xml.append(bold ? R"(" s="1")" : R"(")");
            const auto *integer = std::get_if<qint64>(&cell);
            const auto *number = std::get_if<double>(&cell);
            // NaN and the infinities have no form as a numeric cell, so they take the text branch
            // and show as formatDouble writes them.
            if (integer || (number && std::isfinite(*number))) {
                xml.append("><v>");
                if (integer) {
                    appendInteger(xml, *integer);
                } else {
                    real.clear();
                    appendDouble(real, *number);
                    xml.append(real.data(), qsizetype(real.size()));
                }
                xml.append("</v></c>");
            } else {
                // Without xml:space="preserve" a reader may drop blanks at the start or end of the
                // text.
                xml.append(R"( t="inlineStr"><is><t xml:space="preserve">)");
                // number is set here only for a value that is not finite; otherwise the cell must
                // hold a QString, or std::get throws.
                appendCellText(xml, number ? formatDouble(*number) : std::get<QString>(cell));
                xml.append("</t></is></c>");
            }
        }
        xml.append("</row>");
    }
    xml.append("</sheetData></worksheet>");
    return xml;
}

} // namespace

// Column letters count like base 26 without a zero digit, hence the n - 1 in both steps. Index 27
// starts with n = 28: 27 % 26 = 1 gives "B", then n = 1 gives "A" in front, so "AB". Index 25 is
// still "Z". A negative index gives an empty text.
QString xlsxColumn(int index)
{
    QString letters;
    qint64 n = qint64(index) + 1;
    while (n > 0) {
        letters.prepend(QChar(u'A' + int((n - 1) % 26)));
        n = (n - 1) / 26;
    }
    return letters;
}

QString xlsxEscape(const QString &text)
{
    QString out = xmlCharactersOnly(text);
    // The ampersand goes first; later it would also change the entities just written, turning
    // "&lt;" into "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    // A reader turns a carriage return written as it is, alone or before a line feed, into a
    // line feed (XML's end-of-line rule); as a character reference it stays.
    out.replace(u'\r', QStringLiteral("&#13;"));
    return out;
}

QStringList xlsxSheetNames(const std::vector<XlsxSheet> &sheets)
{
    QStringList names;
    QSet<QString> taken; // case-folded: "Лист" and "ЛИСТ" are one name to a reader
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // A name with nothing usable left falls back to "Лист" and the sheet's number, and that
        // goes through the repeat check as well.
        QString base = sheetNameOf(sheets[i].name);
        if (base.isEmpty())
            base = QStringLiteral("Лист") + QString::number(i + 1);
        QString name = base;
        // Each try starts from base, so suffixes do not pile up: three sheets "Plan" become
        // "Plan", "Plan (2)" and "Plan (3)". The base is cut to make room, to 27 units for " (2)",
        // so that the result keeps within 31.
        for (int copy = 2; taken.contains(name.toCaseFolded()); ++copy) {
            const QString suffix = QStringLiteral(" (%1)").arg(copy);
            name = leftWhole(base, sheetNameLimit - suffix.size()) + suffix;
        }
        taken.insert(name.toCaseFolded());
        names.append(name);
    }
    return names;
}

// Decodes the same bytes that buildXlsx packs, so the text cannot differ from the file's content.
QString xlsxSheetXml(const XlsxSheet &sheet)
{
    return QString::fromUtf8(sheetXmlUtf8(sheet));
}

QByteArray buildXlsx(const std::vector<XlsxSheet> &sheets, const DateTime &modified)
{
    const int count = int(sheets.size());
    ZipWriter zip(modified);
    zip.add(QStringLiteral("[Content_Types].xml"), contentTypesXml(count).toUtf8());
    zip.add(QStringLiteral("_rels/.rels"), packageRelsXml().toUtf8());
    zip.add(QStringLiteral("xl/workbook.xml"), workbookXml(sheets).toUtf8());
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRelsXml(count).toUtf8());
    zip.add(QStringLiteral("xl/styles.xml"), stylesXml().toUtf8());
    // Index 0 becomes sheet1.xml, the name that contentTypesXml and workbookRelsXml announce for
    // it; a change of the pattern has to be made in all three places.
    for (int i = 0; i < count; ++i)
        zip.add(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
            sheetXmlUtf8(sheets[std::size_t(i)]));
    return zip.finish();
}

} // namespace lapidor
