/*
 * Pins down how one piece of text becomes one segment of a URL path. Unreserved characters stay,
 * other characters are percent-encoded byte by byte as UTF-8, and segments that would change the
 * path's structure are refused with ArgumentError.
 */
#include "core/network/path_encoding.h"
#include "core/utils/errors.h"

#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_path_encoding {

class TestPathEncoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodesSegments_data();
    void encodesSegments();
    void rejectsSegmentsThatMovePaths_data();
    void rejectsSegmentsThatMovePaths();
};

void TestPathEncoding::encodesSegments_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unreserved kept") << u"AZaz09-._~"_s << u"AZaz09-._~"_s;
    QTest::newRow("uuid") << u"3f1c2a9e-8b7d-4c6e-9f00-1a2b3c4d5e6f"_s
                          << u"3f1c2a9e-8b7d-4c6e-9f00-1a2b3c4d5e6f"_s;
    QTest::newRow("slash") << u"a/b"_s << u"a%2Fb"_s;
    // Dots are unreserved and stay; encoding the slash is what keeps the text inside a single
    // segment.
    QTest::newRow("climbing") << u"../admin"_s << u"..%2Fadmin"_s;
    QTest::newRow("space") << u"a b"_s << u"a%20b"_s;
    QTest::newRow("query") << u"x?y=1&z"_s << u"x%3Fy%3D1%26z"_s;
    QTest::newRow("fragment") << u"x#y"_s << u"x%23y"_s;
    QTest::newRow("percent") << u"100%"_s << u"100%25"_s;
    // Input is taken as raw text, so its percent sign is encoded again. Encoding a segment twice
    // therefore changes it.
    QTest::newRow("already encoded") << u"%2F"_s << u"%252F"_s;
    QTest::newRow("plus and colon") << u"a+b:c"_s << u"a%2Bb%3Ac"_s;
    QTest::newRow("backslash") << u"a\\b"_s << u"a%5Cb"_s;
    // Each letter is two UTF-8 bytes: U+0401 gives D0 81 and U+0436 gives D0 B6.
    QTest::newRow("cyrillic as UTF-8") << u"Ёж"_s << u"%D0%81%D0%B6"_s;
    QTest::newRow("emoji") << u"😀"_s << u"%F0%9F%98%80"_s;
    QTest::newRow("three dots are a name") << u"..."_s << u"..."_s;
    QTest::newRow("blank") << u" "_s << u"%20"_s;
}

void TestPathEncoding::encodesSegments()
{
    QFETCH(QString, segment);
    QFETCH(QString, expected);
    QCOMPARE(encodePathSegment(segment), expected);
}

void TestPathEncoding::rejectsSegmentsThatMovePaths_data()
{
    QTest::addColumn<QString>("segment");
    // An empty segment and the two dot segments have no encoded form that helps, since dots are
    // left as they are, so they must throw.
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << u"."_s;
    QTest::newRow("dot dot") << u".."_s;
}

void TestPathEncoding::rejectsSegmentsThatMovePaths()
{
    QFETCH(QString, segment);
    QVERIFY_THROWS_EXCEPTION(ArgumentError, encodePathSegment(segment));
}

LAPIDOR_TEST_GUILESS_MAIN(TestPathEncoding)
} // namespace tst_path_encoding
#include "tst_path_encoding.moc"
