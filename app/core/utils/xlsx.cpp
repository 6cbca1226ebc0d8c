#include "core/utils/xlsx.h"

#include "core/utils/display_text.h"
#include "core/utils/numbers.h"
#include "core/utils/zip_writer.h"

#include <cmath>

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

// The first `limit` units of a text, without cutting a surrogate pair in two.
QString leftWhole(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
}

// A name that spreadsheet programs accept, before the check for repeats: printable
// characters only, none of : \ / ? * [ ], no apostrophe at either end, 31 units at most.
QString sheetNameOf(const QString &name)
{
    QString clean = displayText(xmlCharactersOnly(name));
    for (QChar &c : clean) {
        if (c.unicode() < 0x20 || QStringView(u":\\/?*[]").contains(c))
            c = u'_';
    }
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
        xml += QStringLiteral(
            R"(<Relationship Id="rId%1" Type="%2/worksheet" Target="worksheets/sheet%1.xml"/>)")
                   .arg(i)
                   .arg(xlsxRelNs);
    }
    xml += QStringLiteral(R"(<Relationship Id="rId%1" Type="%2/styles" Target="styles.xml"/>)")
               .arg(sheetCount + 1)
               .arg(xlsxRelNs);
    return xml + QStringLiteral("</Relationships>");
}

QString stylesXml()
{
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

} // namespace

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
        QString base = sheetNameOf(sheets[i].name);
        if (base.isEmpty())
            base = QStringLiteral("Лист") + QString::number(i + 1);
        QString name = base;
        for (int copy = 2; taken.contains(name.toCaseFolded()); ++copy) {
            const QString suffix = QStringLiteral(" (%1)").arg(copy);
            name = leftWhole(base, sheetNameLimit - suffix.size()) + suffix;
        }
        taken.insert(name.toCaseFolded());
        names.append(name);
    }
    return names;
}

QString xlsxSheetXml(const XlsxSheet &sheet)
{
    QString xml = xlsxDeclaration + QStringLiteral(R"(<worksheet xmlns=")") + xlsxMainNs
        + QStringLiteral(R"(">)");
    if (!sheet.colWidths.empty()) {
        xml += QStringLiteral("<cols>");
        for (const auto &[column, width] : sheet.colWidths) {
            xml += QStringLiteral(R"(<col min="%1" max="%1" width="%2" customWidth="1"/>)")
                       .arg(column + 1)
                       .arg(formatDouble(width));
        }
        xml += QStringLiteral("</cols>");
    }
    xml += QStringLiteral("<sheetData>");
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const QString rowNumber = QString::number(r + 1);
        const QString style
            = sheet.boldRows.contains(int(r)) ? QStringLiteral(R"( s="1")") : QString();
        xml += QStringLiteral(R"(<row r=")") + rowNumber + QStringLiteral(R"(">)");
        const XlsxRow &row = sheet.rows[r];
        for (std::size_t j = 0; j < row.size(); ++j) {
            const XlsxCell &cell = row[j];
            if (std::holds_alternative<std::monostate>(cell))
                continue;
            const QString reference = xlsxColumn(int(j)) + rowNumber;
            std::optional<QString> number;
            QString text;
            if (const auto *integer = std::get_if<qint64>(&cell))
                number = QString::number(*integer);
            else if (const auto *real = std::get_if<double>(&cell); real && std::isfinite(*real))
                number = formatDouble(*real);
            else if (real)
                text = formatDouble(*real);
            else
                text = std::get<QString>(cell);
            if (number) {
                xml += QStringLiteral(R"(<c r=")") + reference + u'"' + style
                    + QStringLiteral("><v>") + *number + QStringLiteral("</v></c>");
            } else {
                xml += QStringLiteral(R"(<c r=")") + reference + u'"' + style
                    + QStringLiteral(R"( t="inlineStr"><is><t xml:space="preserve">)")
                    + xlsxEscape(displayText(text)) + QStringLiteral("</t></is></c>");
            }
        }
        xml += QStringLiteral("</row>");
    }
    return xml + QStringLiteral("</sheetData></worksheet>");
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
    for (int i = 0; i < count; ++i)
        zip.add(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
            xlsxSheetXml(sheets[std::size_t(i)]).toUtf8());
    return zip.finish();
}

} // namespace lapidor
