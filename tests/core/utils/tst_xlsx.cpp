/*
 * Checks the spreadsheet writer at three depths: column letters, the exact XML of one worksheet,
 * and a finished package read back through readXlsxWithPython. The XML tests compare whole
 * strings, so attribute order, number format and escaping are part of the contract. The package
 * tests build bytes with buildXlsx and look at the JSON the reader returns: archive entries, raw
 * parts, and the sheets as openpyxl sees them. Sheet names are tested both as a plain list and
 * after such a round trip. The tests share no state, so each runs alone.
 */
#include "core/utils/xlsx.h"

#include "support/xlsx_reader.h"

#include <QJsonArray>
#include <QtTest>

#include <limits>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

// Lets QTest carry an XlsxSheet as a data column through addColumn and QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the test's namespaces.
Q_DECLARE_METATYPE(lapidor::XlsxSheet)

namespace tst_xlsx {

namespace {

// The opening that sheetXml() puts before each expected body. The data rows therefore spell out
// just what lies between it and the closing worksheet tag.
const QString sheetHead
    = uR"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      uR"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"_s;

// Builds the expected XML of one text cell. The text must come already escaped, since nothing is
// escaped here, and a style must bring its own leading space: reference B2 with style ' s="1"'
// yields the attributes r="B2" s="1" t="inlineStr" in that order.
QString inlineText(const QString &reference, const QString &text, const QString &style = {})
{
    return u"<c r=\""_s + reference + u'"' + style
        + uR"( t="inlineStr"><is><t xml:space="preserve">)"_s + text + u"</t></is></c>"_s;
}

} // namespace

// Each _data slot fills the table for the slot of the same name, which then runs once per row; the
// remaining slots are single round trips through the reader.
class TestXlsx : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnLetters_data();
    void columnLetters();
    void sheetXml_data();
    void sheetXml();
    void packageReadsBack();
    void emptyWorkbookIsAPackage();
    void forbiddenCharactersAreDropped();
    void carriageReturnsReadBack();
    void sheetNames_data();
    void sheetNames();
    void sheetNamesReadBack();
};

// Indexes count from zero and the letters have no zero digit, so the rows sit on the places where
// the length changes: 25 is Z and 26 is AA, then 26 + 26 * 26 = 702 is the first index with three
// letters.
void TestXlsx::columnLetters_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("letters");
    QTest::newRow("first") << 0 << u"A"_s;
    QTest::newRow("last single") << 25 << u"Z"_s;
    QTest::newRow("first double") << 26 << u"AA"_s;
    QTest::newRow("27") << 27 << u"AB"_s;
    QTest::newRow("51") << 51 << u"AZ"_s;
    QTest::newRow("52") << 52 << u"BA"_s;
    QTest::newRow("last double") << 701 << u"ZZ"_s;
    QTest::newRow("first triple") << 702 << u"AAA"_s;
}

void TestXlsx::columnLetters()
{
    QFETCH(int, index);
    QFETCH(QString, letters);
    QCOMPARE(xlsxColumn(index), letters);
}

// The sheets are written as name, rows, bold row indexes, column widths. Row and column indexes
// count from zero here, while the XML counts from one: bold index 1 styles the row numbered 2.
void TestXlsx::sheetXml_data()
{
    QTest::addColumn<XlsxSheet>("sheet");
    QTest::addColumn<QString>("body");

    // The empty first cell writes no element but still takes its place, so x lands in B1 and 5 in
    // C1; without counting it, both would slip one column to the left.
    QTest::newRow("empty cell keeps its column")
        << XlsxSheet { u"S"_s, { { std::monostate {}, u"x"_s, qint64(5) } }, {}, {} }
        << u"<sheetData><row r=\"1\">"_s + inlineText(u"B1"_s, u"x"_s)
            + uR"(<c r="C1"><v>5</v></c></row></sheetData>)"_s;
    // Bold index 1 puts the style on both cells of row 2, the number and the text, and the cells
    // of row 1 carry no style attribute.
    QTest::newRow("bold row styles numbers and texts alike")
        << XlsxSheet { u"S"_s, { { qint64(1), u"a"_s }, { 2.5, u"b"_s } }, { 1 }, {} }
        << uR"(<sheetData><row r="1"><c r="A1"><v>1</v></c>)"_s + inlineText(u"B1"_s, u"a"_s)
            + uR"(</row><row r="2"><c r="A2" s="1"><v>2.5</v></c>)"_s
            + inlineText(u"B2"_s, u"b"_s, uR"( s="1")"_s) + u"</row></sheetData>"_s;
    // The double quote is escaped although it stands in element text; the apostrophe stays as it
    // is.
    QTest::newRow("escapes but apostrophes")
        << XlsxSheet { u"S"_s, { { u"a&b<c>\"d'e"_s } }, {}, {} }
        << u"<sheetData><row r=\"1\">"_s + inlineText(u"A1"_s, u"a&amp;b&lt;c&gt;&quot;d'e"_s)
            + u"</row></sheetData>"_s;
    // A real keeps its fraction even when whole, 12.0 against the integer 12, which lets a reader
    // tell the two types apart. The widths are given as columns 2 and 0 but come out in ascending
    // order as 1 and 3, ahead of the rows.
    QTest::newRow("whole real, integer, negative, widths")
        << XlsxSheet { u"S"_s, { { 12.0, qint64(12), qint64(-3), 1234.5, 0.0 } }, {},
               { { 2, 5.5 }, { 0, 26.0 } } }
        << uR"(<cols><col min="1" max="1" width="26.0" customWidth="1"/>)"
           uR"(<col min="3" max="3" width="5.5" customWidth="1"/></cols>)"
           uR"(<sheetData><row r="1"><c r="A1"><v>12.0</v></c><c r="B1"><v>12</v></c>)"
           uR"(<c r="C1"><v>-3</v></c><c r="D1"><v>1234.5</v></c><c r="E1"><v>0.0</v></c></row></sheetData>)"_s;
    // Leading, trailing and doubled spaces and the line feed reach the XML unchanged;
    // xml:space="preserve" tells readers to keep them.
    QTest::newRow("spaces and line breaks kept")
        << XlsxSheet { u"S"_s, { { u"  x \n y  "_s } }, {}, {} }
        << u"<sheetData><row r=\"1\">"_s + inlineText(u"A1"_s, u"  x \n y  "_s)
            + u"</row></sheetData>"_s;
    // A numeric cell has no spelling for NaN or infinity, so these values turn into inline texts
    // with the sign kept.
    QTest::newRow("non-finite reals are texts") << XlsxSheet { u"S"_s,
        { { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity() } },
        {}, {} }
                                                << u"<sheetData><row r=\"1\">"_s
            + inlineText(u"A1"_s, u"NaN"_s) + inlineText(u"B1"_s, u"-Infinity"_s)
            + u"</row></sheetData>"_s;
    // Empty rows keep their number, so the text stays in A2. Bold index 0 points at an empty row
    // and leaves no trace, as the style sits on cells and not on the row.
    QTest::newRow("empty rows are written")
        << XlsxSheet { u"S"_s, { {}, { u"a"_s }, {} }, { 0 }, {} }
        << u"<sheetData><row r=\"1\"></row><row r=\"2\">"_s + inlineText(u"A2"_s, u"a"_s)
            + uR"(</row><row r="3"></row></sheetData>)"_s;
    // A sheet without rows still writes an empty sheetData element rather than leaving it out.
    QTest::newRow("no rows") << XlsxSheet { u"S"_s, {}, {}, {} } << u"<sheetData></sheetData>"_s;
    // Controls but tab, line feed and carriage return, U+FFFE/U+FFFF and lone surrogates go;
    // a pair stays.
    QTest::newRow("characters XML cannot hold") << XlsxSheet { u"S"_s,
        { { u"a\u0001b\tc\u001fd\uFFFEe\uFFFF"_s + QChar(0xd800) + u"f\r\n"_s + QChar(0xdc00)
            + u"😀"_s } },
        {}, {} }
                                                << u"<sheetData><row r=\"1\">"_s
            + inlineText(u"A1"_s, u"ab\tcdef&#13;\n😀"_s) + u"</row></sheetData>"_s;
    // The direction marks U+202E and U+2066, the zero-width space U+200B and the soft hyphen
    // U+00AD are dropped, while the visible space before BYN stays.
    QTest::newRow("invisible format characters go")
        << XlsxSheet { u"S"_s, { { u"Иванов\u202E00.005 1\u200B\u2066 BYN\u00AD"_s } }, {}, {} }
        << u"<sheetData><row r=\"1\">"_s + inlineText(u"A1"_s, u"Иванов00.005 1 BYN"_s)
            + u"</row></sheetData>"_s;
}

// Compares the full string, so a changed attribute order or an extra space fails even where a
// reader would see the same sheet.
void TestXlsx::sheetXml()
{
    QFETCH(XlsxSheet, sheet);
    QFETCH(QString, body);
    QCOMPARE(xlsxSheetXml(sheet), sheetHead + body + u"</worksheet>"_s);
}

// Follows one workbook through the whole chain: archive headers, entry order, the text of the
// linking parts, and finally the cells, styles and widths that openpyxl reports.
void TestXlsx::packageReadsBack()
{
    // Covers a blank second row, a text with outer spaces, and a last row that starts with an
    // empty cell. Rows 0 and 3 are bold; columns 1 and 2 have widths.
    const XlsxSheet first { u"Цены & сроки"_s,
        { { u"№"_s, u"Имя"_s, u"Сумма"_s }, {}, { qint64(1), u" Иванов "_s, 150.0 },
            { std::monostate {}, u"ИТОГО"_s, 1234.5 } },
        { 0, 3 }, { { 1, 30.0 }, { 2, 12.5 } } };
    const XlsxSheet second { u"Второй"_s, { { qint64(-7), u"'x'"_s } }, {}, {} };
    const QByteArray bytes = buildXlsx({ first, second }, DateTime::local(2026, 3, 7, 14, 25, 37));

    const QJsonObject book = readXlsxWithPython(bytes);
    // Has to come first: on an empty object several of the checks below would pass by default,
    // because a missing number reads as 0 and a missing array as an empty one.
    QVERIFY(!book.isEmpty());
    // The key must be present and null, since a missing key is undefined and does not count as
    // null. Python's testzip gives None when no entry is damaged.
    QVERIFY(book.value("testzip"_L1).isNull());
    QCOMPARE(book.value("archiveComment"_L1).toInt(), 0);
    QCOMPARE(book.value("badParts"_L1).toArray(), QJsonArray());
    QVERIFY2(
        !book.contains("openpyxlError"_L1), qPrintable(book.value("openpyxlError"_L1).toString()));

    QStringList names;
    for (const QJsonValue &value : book.value("entries"_L1).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value("name"_L1).toString();
        names << name;
        QCOMPARE(entry.value("method"_L1).toInt(), 8);
        QCOMPARE(entry.value("flag"_L1).toInt(), 0x0800);
        QCOMPARE(entry.value("createVersion"_L1).toInt(), 20);
        QCOMPARE(entry.value("extractVersion"_L1).toInt(), 20);
        // The Unix permission bits belong in the upper half of this field, hence the shift by 16.
        QCOMPARE(entry.value("externalAttr"_L1).toInteger(), qint64(0644) << 16);
        QCOMPARE(entry.value("extra"_L1).toInt(), 0);
        QCOMPARE(entry.value("comment"_L1).toInt(), 0);
        // DOS time counts in two seconds.
        QCOMPARE(entry.value("dateTime"_L1).toArray(), (QJsonArray { 2026, 3, 7, 14, 25, 36 }));
    }
    // The order of the entries counts too. An empty entry list, which would skip the loop above,
    // fails here.
    QCOMPARE(names,
        (QStringList { u"[Content_Types].xml"_s, u"_rels/.rels"_s, u"xl/workbook.xml"_s,
            u"xl/_rels/workbook.xml.rels"_s, u"xl/styles.xml"_s, u"xl/worksheets/sheet1.xml"_s,
            u"xl/worksheets/sheet2.xml"_s }));

    const QJsonObject parts = book.value("parts"_L1).toObject();
    const QString declaration = uR"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"_s;
    // The ampersand in the name is escaped inside the attribute, and sheetId and r:id both count
    // from one in the order the sheets were given.
    QCOMPARE(parts.value("xl/workbook.xml"_L1).toString(),
        declaration
            + uR"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
              uR"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
              uR"(<sheet name="Цены &amp; сроки" sheetId="1" r:id="rId1"/>)"
              uR"(<sheet name="Второй" sheetId="2" r:id="rId2"/></sheets></workbook>)"_s);
    // These ids must match the r:id values in the workbook part, or a sheet would point at the
    // wrong file. The styles take the next free id after the sheets, here rId3.
    QCOMPARE(parts.value("xl/_rels/workbook.xml.rels"_L1).toString(),
        declaration
            + uR"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              uR"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
              uR"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>)"
              uR"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
              uR"(</Relationships>)"_s);
    QCOMPARE(parts.value("_rels/.rels"_L1).toString(),
        declaration
            + uR"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              uR"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
              uR"(</Relationships>)"_s);
    // Only the beginning and the end are compared; the end shows that the last sheet's entry
    // closes the list.
    const QString types = parts.value("[Content_Types].xml"_L1).toString();
    QVERIFY(types.startsWith(declaration
        + uR"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"_s));
    QVERIFY(types.endsWith(
        uR"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"_s));

    const QJsonArray sheets = book.value("sheets"_L1).toArray();
    QCOMPARE(sheets.size(), 2);
    const QJsonObject one = sheets.at(0).toObject();
    QCOMPARE(one.value("title"_L1).toString(), u"Цены & сроки"_s);
    // Each string holds address, value, type and, where set, bold. Row 2 and A4 were empty and
    // report nothing. Иванов keeps both outer spaces, and 150.0 comes back as a float and not as
    // an integer.
    QCOMPARE(xlsxCells(one),
        (QStringList { u"A1 № str bold"_s, u"B1 Имя str bold"_s, u"C1 Сумма str bold"_s,
            u"A3 1 int"_s, u"B3  Иванов  str"_s, u"C3 150 float"_s, u"B4 ИТОГО str bold"_s,
            u"C4 1234.5 float bold"_s }));
    // Zero-based columns 1 and 2 are read back as B and C; column A got no width and is absent.
    QCOMPARE(
        one.value("widths"_L1).toObject(), (QJsonObject { { "B"_L1, 30.0 }, { "C"_L1, 12.5 } }));
    const QJsonObject two = sheets.at(1).toObject();
    QCOMPARE(two.value("title"_L1).toString(), u"Второй"_s);
    QCOMPARE(xlsxCells(two), (QStringList { u"A1 -7 int"_s, u"B1 'x' str"_s }));
    QCOMPARE(two.value("widths"_L1).toObject(), QJsonObject());
}

// With no sheets the package must still hold its fixed parts and read back as an archive.
void TestXlsx::emptyWorkbookIsAPackage()
{
    const QJsonObject book = readXlsxWithPython(buildXlsx({}, DateTime::local(2026, 1, 1)));
    QVERIFY(!book.isEmpty());
    QVERIFY(book.value("testzip"_L1).isNull());
    // The seven entries of packageReadsBack() less its two worksheets.
    QCOMPARE(book.value("entries"_L1).toArray().size(), 5);
    const QJsonObject parts = book.value("parts"_L1).toObject();
    QVERIFY(
        parts.value("xl/workbook.xml"_L1).toString().endsWith(u"<sheets></sheets></workbook>"_s));
    // With no sheets before them the styles move up to rId1. The leading bracket in the expected
    // text shows that no other relationship comes first.
    QVERIFY(
        parts.value("xl/_rels/workbook.xml.rels"_L1)
            .toString()
            .endsWith(
                uR"(><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)"_s));
    QVERIFY(!parts.value("[Content_Types].xml"_L1).toString().contains(u"worksheet+xml"_s));
}

// One U+0001 makes openpyxl refuse the whole file; dropped, the sheet reads whole.
void TestXlsx::forbiddenCharactersAreDropped()
{
    // The sheet name carries a forbidden character as well as the cells, so both the workbook part
    // and the sheet part are put to the test.
    const XlsxSheet sheet { u"Лист\u0001"_s,
        { { u"до\u0001после"_s, u"x\u000b"_s }, { qint64(2) } }, {}, {} };
    const QJsonObject book = readXlsxWithPython(buildXlsx({ sheet }, DateTime::local(2026, 1, 1)));
    QVERIFY(!book.isEmpty());
    QCOMPARE(book.value("badParts"_L1).toArray(), QJsonArray());
    QVERIFY2(
        !book.contains("openpyxlError"_L1), qPrintable(book.value("openpyxlError"_L1).toString()));
    const QJsonObject read = book.value("sheets"_L1).toArray().at(0).toObject();
    QCOMPARE(read.value("title"_L1).toString(), u"Лист"_s);
    QCOMPARE(xlsxCells(read), (QStringList { u"A1 допосле str"_s, u"B1 x str"_s, u"A2 2 int"_s }));
}

// An XML reader turns a bare carriage return into a line feed; a text keeps its own.
void TestXlsx::carriageReturnsReadBack()
{
    // The cells hold a lone carriage return, a return with line feed, a lone line feed, two
    // returns in a row, and an invisible direction mark. The returns survive because they are
    // written as character references, as the table of sheetXml_data() shows.
    const XlsxSheet sheet { u"S"_s,
        { { u"a\rb"_s, u"c\r\nd"_s, u"e\nf"_s, u"\r\r"_s, u"g\u2067h"_s } }, {}, {} };
    const QJsonObject book = readXlsxWithPython(buildXlsx({ sheet }, DateTime::local(2026, 1, 1)));
    QVERIFY(!book.isEmpty());
    QCOMPARE(book.value("badParts"_L1).toArray(), QJsonArray());
    QVERIFY2(
        !book.contains("openpyxlError"_L1), qPrintable(book.value("openpyxlError"_L1).toString()));
    // Looked up by address; a missing cell gives an empty string and so fails its comparison.
    const QMap<QString, QString> cells
        = xlsxCellMap(book.value("sheets"_L1).toArray().at(0).toObject());
    QCOMPARE(cells.value(u"A1"_s), u"a\rb str"_s);
    QCOMPARE(cells.value(u"B1"_s), u"c\r\nd str"_s);
    QCOMPARE(cells.value(u"C1"_s), u"e\nf str"_s);
    QCOMPARE(cells.value(u"D1"_s), u"\r\r str"_s);
    QCOMPARE(cells.value(u"E1"_s), u"gh str"_s);
}

// Each row gives the names of a whole workbook, because a number depends on a sheet's position and
// on the names before it.
void TestXlsx::sheetNames_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("written");
    const QString ya40(40, u'Я');
    QTest::newRow("valid names stay") << QStringList { u"Ведомость"_s, u"Поводы"_s }
                                      << QStringList { u"Ведомость"_s, u"Поводы"_s };
    // Each forbidden character, tab and line feed included, becomes one underscore, so the length
    // does not change.
    QTest::newRow("forbidden characters") << QStringList { u"a:b\\c/d?e*f[g]h"_s, u"a\tb\nc"_s }
                                          << QStringList { u"a_b_c_d_e_f_g_h"_s, u"a_b_c"_s };
    // Apostrophes go from both ends however many there are; the one inside x'y stays.
    QTest::newRow("apostrophes at the ends")
        << QStringList { u"'Поводы'"_s, u"''x'y''"_s } << QStringList { u"Поводы"_s, u"x'y"_s };
    // The number is the sheet's place counted from one, not a count of empty names. An apostrophe
    // alone or invisible characters alone also end up here, so cleaning happens before the test
    // for emptiness.
    QTest::newRow("empty names are numbered") << QStringList { u"Табель"_s, QString(), u"'"_s,
        u"\u202E\u200B"_s } << QStringList { u"Табель"_s, u"Лист2"_s, u"Лист3"_s, u"Лист4"_s };
    QTest::newRow("invisible format characters go")
        << QStringList { u"\u202Eскрыто\u200B"_s } << QStringList { u"скрыто"_s };
    // The limit counts UTF-16 units, of which the emoji takes two. After 30 letters it would end
    // at 32, and a cut at 31 would split it, so it goes whole; after 29 letters it ends at exactly
    // 31 and stays.
    QTest::newRow("31 characters at most")
        << QStringList { ya40, QString(30, u'Я') + u"😀"_s, QString(29, u'Я') + u"😀"_s }
        << QStringList { QString(31, u'Я'), QString(30, u'Я'), QString(29, u'Я') + u"😀"_s };
    // Repeats keep their own case and get (2), (3). The suffix " (2)" takes four characters, so
    // the long name is cut to 27 letters to stay at 31. The last name is empty and seventh, hence
    // Лист7.
    QTest::newRow("repeats, ignoring case, get a number within the 31")
        << QStringList { u"Лист"_s, u"лист"_s, u"ЛИСТ"_s, ya40, ya40, u"Лист2"_s, QString() }
        << QStringList { u"Лист"_s, u"лист (2)"_s, u"ЛИСТ (3)"_s, QString(31, u'Я'),
               QString(27, u'Я') + u" (2)"_s, u"Лист2"_s, u"Лист7"_s };
    // The name has 32 characters and the cut leaves the apostrophe as the 31st, so the ends must
    // be trimmed again after cutting, which leaves 30.
    QTest::newRow("a cut that ends in an apostrophe")
        << QStringList { QString(30, u'Я') + u"'x"_s } << QStringList { QString(30, u'Я') };
}

void TestXlsx::sheetNames()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, written);
    // Only the names are filled in; xlsxSheetNames gets the whole list at once, as it needs a
    // sheet's position and its neighbours.
    std::vector<XlsxSheet> sheets;
    for (const QString &name : std::as_const(given))
        sheets.push_back(XlsxSheet { name, {}, {}, {} });
    QCOMPARE(xlsxSheetNames(sheets), written);
}

// The names as openpyxl takes them: it refuses a forbidden character and renames a repeat,
// so reading back the same titles shows that none of that happened.
void TestXlsx::sheetNamesReadBack()
{
    std::vector<XlsxSheet> sheets;
    for (const QString &name : { u"Ведомость"_s, u"ведомость"_s, u"[Итог]: 2024/03?"_s,
             u"'Поводы'"_s, QString(), QString(40, u'Я'), QString(40, u'Я') })
        sheets.push_back(XlsxSheet { name, { { u"x"_s } }, {}, {} });
    const QJsonObject book = readXlsxWithPython(buildXlsx(sheets, DateTime::local(2026, 1, 1)));
    QVERIFY(!book.isEmpty());
    QVERIFY2(
        !book.contains("openpyxlError"_L1), qPrintable(book.value("openpyxlError"_L1).toString()));
    QStringList titles;
    for (const QJsonValue &sheet : book.value("sheets"_L1).toArray())
        titles << sheet.toObject().value("title"_L1).toString();
    // In the third name the closing bracket and the colon each give an underscore, hence two in a
    // row. The empty name is fifth and becomes Лист5.
    QCOMPARE(titles,
        (QStringList { u"Ведомость"_s, u"ведомость (2)"_s, u"_Итог__ 2024_03_"_s, u"Поводы"_s,
            u"Лист5"_s, QString(31, u'Я'), QString(27, u'Я') + u" (2)"_s }));
}

LAPIDOR_TEST_GUILESS_MAIN(TestXlsx)
} // namespace tst_xlsx
#include "tst_xlsx.moc"
