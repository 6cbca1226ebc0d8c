#include "core/utils/json.h"
#include "core/utils/json_check.h"
#include "support/json_outcomes.h"

#include <QtTest>

#include <random>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_json_edits {

// Thousands of broken texts, each a thrown error on every reader: a program of its own, so
// that the other JSON checks keep their own time.
class TestJsonEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksEditedTextAsParseDoes();
};

// Texts edited at random (bytes changed, dropped or repeated) are judged alike.
void TestJsonEdits::checksEditedTextAsParseDoes()
{
    const QByteArray record = jsonDump(Json { { "id", "a-1" }, { "name", "Памятник \"Ж\"\n" },
        { "n", Json::array({ 0, -12, 1.5e-3, 1e300, true, false, nullptr }) },
        { "o", Json { { "id", 7 }, { "e", Json::object() }, { "l", Json::array() } } },
        { "t", "\xF0\x9F\x98\x80\\" } });
    const char alphabet[]
        = "{}[]\",:\\/-+.0123456789eEtrufalsn u \t\r\n\x7f\x01\xC3\xA9\xED\xF0\xBF\x80";
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        QByteArray text = record;
        const int edits = 1 + int(random() % 3);
        for (int i = 0; i < edits; ++i) {
            const int at = int(random() % uint(text.size()));
            switch (random() % 3) {
            case 0:
                text[at] = alphabet[random() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.remove(at, 1 + int(random() % 4));
                break;
            default:
                text.insert(at, text.mid(at, 1 + int(random() % 4)));
                break;
            }
            if (text.isEmpty())
                break;
        }
        // One parse serves both comparisons.
        const ParseOutcome parse = parseOutcome(text);
        QCOMPARE(checked(text), parse.summary);
        QCOMPARE(parse.whole, outcome(lapidor::detail::jsonParseStepwise, text));
    }
}

LAPIDOR_TEST_GUILESS_MAIN(TestJsonEdits)
} // namespace tst_json_edits
#include "tst_json_edits.moc"
