/*
 * Checks that credentials never stay readable in the text a backend auth error carries. A table of
 * inputs and expected outputs drives the static sanitize(), which both shortens and redacts, and a
 * second test builds exceptions and reads the result back through message(), toString() and
 * what(). The expected strings fix the exact output, punctuation and letter case included.
 */
#include "core/auth/backend_auth_exception.h"

#include <QTest>

using namespace lapidor;

namespace tst_backend_auth_exception {

class TestBackendAuthException : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sanitize_data();
    void sanitize();
    void carriesTheSanitisedMessage();
};

void TestBackendAuthException::sanitize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The row that grows past 512 uses the first 500 letters of this. With " token=ab" the input
    // is 509 characters, redaction makes it 519, and the result is cut to 512 plus the dots.
    const QString a511 = QString(511, QLatin1Char('a'));
    const QString a512 = QString(512, QLatin1Char('a'));

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("plain") << "Invalid credentials"
                           << "Invalid credentials";
    QTest::newRow("exactly 512 kept whole") << a512 << a512;
    QTest::newRow("600 cut to 512 and ...")
        << QString(600, QLatin1Char('x')) << QString(512, QLatin1Char('x')) + "...";
    // One character over the limit is enough: 513 become 512 plus three dots, so the result is
    // longer than the input.
    QTest::newRow("513 cut") << a512 + "b" << a512 + "...";
    // Redaction that makes a short text longer than 512 cuts it as well.
    QTest::newRow("grows past 512") << a511.left(500)
            + " token=ab" << (a511.left(500) + R"( token="[REDACTED]")").left(512) + "...";
    // Shows that a cut comes before redaction. The 609 characters are first cut to "password=" and
    // 503 letters, then the value shrinks to the marker, and the dots still tell that text was
    // lost.
    QTest::newRow("cut, then redacted") << "password=" + QString(600, QLatin1Char('s'))
                                        << R"(password="[REDACTED]")" + QStringLiteral("...");
    // Inside quotes the comma and the space belong to the value, which ends at the closing quote.
    // The next row has no quotes, so there the comma ends it.
    QTest::newRow("quoted JSON member") << R"({"refreshToken": "eyJ.x, y", "user": "ann"})"
                                        << R"({"refreshToken": "[REDACTED]", "user": "ann"})";
    QTest::newRow("unquoted pair") << "password=hunter2, user=ann"
                                   << R"(password="[REDACTED]", user=ann)";
    QTest::newRow("value ends at brace") << R"({"token":abc})"
                                         << R"({"token":"[REDACTED]"})";
    QTest::newRow("any case") << "ACCESS_TOKEN : xyz"
                              << R"(ACCESS_TOKEN : "[REDACTED]")";
    QTest::newRow("name variants")
        << "accesstoken=1 refresh_token=2 secret=3 apikey=4 api_key=5 API-KEY=6 bearer=7"
        << R"(accesstoken="[REDACTED]" refresh_token="[REDACTED]" secret="[REDACTED]" )"
           R"(apikey="[REDACTED]" api_key="[REDACTED]" API-KEY="[REDACTED]" bearer="[REDACTED]")";
    QTest::newRow("authorization JSON member") << R"({"authorization": "Bearer abc.def"})"
                                               << R"({"authorization": "[REDACTED]"})";
    // Two replacements meet here: the name takes the word Bearer as its value, and the token after
    // the scheme is replaced separately. With the first alone, abc.def would stay readable.
    QTest::newRow("authorization header line")
        << "Authorization: Bearer abc.def rejected"
        << R"(Authorization: "[REDACTED]" [REDACTED] rejected)";
    QTest::newRow("bearer scheme alone") << "got Bearer abc.def"
                                         << "got Bearer [REDACTED]";
    // A name counts only as a whole word, so the plural forms leave ordinary sentences untouched.
    QTest::newRow("words that only contain a name") << "tokens: 5, passwords left"
                                                    << "tokens: 5, passwords left";
    QTest::newRow("name without separator") << "token expired"
                                            << "token expired";
}

void TestBackendAuthException::sanitize()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(BackendAuthException::sanitize(text), expected);
}

void TestBackendAuthException::carriesTheSanitisedMessage()
{
    const BackendAuthException e(400, QStringLiteral("bad secret=s3 for Анна"));
    QCOMPARE(e.statusCode(), 400);
    QCOMPARE(e.message(), QStringLiteral(R"(bad secret="[REDACTED]" for Анна)"));
    QCOMPARE(e.toString(),
        QStringLiteral(R"(BackendAuthException(400): bad secret="[REDACTED]" for Анна)"));
    // The Cyrillic name makes this a check of the encoding too: what() has to give UTF-8 bytes.
    QCOMPARE(QString::fromUtf8(e.what()), e.toString());

    // A cut message is not cut again.
    const BackendAuthException longer(502, QString(600, QLatin1Char('m')));
    // 512 kept characters and the three dots.
    QCOMPARE(longer.message().size(), 515);
}

LAPIDOR_TEST_GUILESS_MAIN(TestBackendAuthException)
} // namespace tst_backend_auth_exception
#include "tst_backend_auth_exception.moc"
