/*
 * Tests the three JSON texts that buildMonument3DConfig makes from a ConfiguratorState: the
 * monument, the engraving and the plot. Whole-text comparisons pin the default design down to the
 * byte, while a filled design checks key order and parsed values. Smaller variations live in a
 * table of edge cases, where each row changes a fresh default state and looks up one JSON pointer
 * in the combined result. The last test builds the same design twice and checks that blank or
 * switched-off input leaves no trace in the texts.
 */
#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "support/qtest_json.h"

#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_monument_3d_config {

namespace {

// Gives the fence cases a filled model to put in the state. The tests need only its presence: no
// check here compares the price, the code or the name with a literal.
CatalogItem fenceItem()
{
    CatalogItem item;
    item.id = u"f1"_s;
    item.code = u"ОГ-1"_s;
    item.group = u"Ограды"_s;
    item.name = u"Ограда гранитная"_s;
    item.uom = u"м.п."_s;
    item.basePrice = 100;
    return item;
}

// Raises the count only and leaves the names empty, which is enough for the cases about splitting
// the flower bed.
void twoPersons(ConfiguratorState &s)
{
    s.persons.personCount = 2;
}

// One row of the table: a change to the default state and the one place in the JSON where its
// effect is checked.
struct EdgeCase
{
    const char *name;
    // Receives a default-constructed state, so a row must set everything its case depends on and
    // can't rely on the rows before it.
    std::function<void(ConfiguratorState &)> change;
    // A JSON pointer into {"monument": …, "engraving": …, "plot": …}; its compact text, or
    // empty when the key must be absent.
    const char *pointer;
    // Compared as text, so it must be written as the dump gives it: strings keep their quotes and
    // whole reals keep their fraction, as in 140.0. The text null means that the key is present
    // with a null value, which differs from the empty string.
    const char *expected;
};

// The list is a function-local static, built on the first call. The data function and the test
// therefore see the same order, and an index or a reference taken from it stays valid for the
// whole run.
const std::vector<EdgeCase> &configEdgeCases()
{
    static const std::vector<EdgeCase> cases = {
        { "flat stela: no contour", [](ConfiguratorState &) {}, "/monument/stela/contour", "" },
        { "flat stela: no safeTop", [](ConfiguratorState &) {}, "/monument/stela/safeTop", "" },
        { "model without points: safeTop",
            [](ConfiguratorState &s) { s.monument.stelaShape = u"model"_s; },
            "/monument/stela/safeTop", "0.78" },
        { "model without points: no contour",
            [](ConfiguratorState &s) { s.monument.stelaShape = u"model"_s; },
            "/monument/stela/contour", "" },
        { "model with points: contour pairs",
            [](ConfiguratorState &s) {
                s.monument.stelaShape = u"model"_s;
                // Each point becomes an [x,y] pair in the given order, and the integer 0 comes out
                // as 0.0 because QPointF holds reals.
                s.monument.contourPts = QList<QPointF> { { -0.5, 0 }, { 0.5, 0 }, { 0.25, 1 } };
            },
            "/monument/stela/contour", "[[-0.5,0.0],[0.5,0.0],[0.25,1.0]]" },
        { "plate bed, two persons, split on: plate mode",
            [](ConfiguratorState &s) {
                twoPersons(s);
                s.monument.cvetnikSplit = true;
                // The bed type decides the mode even though the split flag is set too; the next
                // row uses the same state to check the flag itself.
                s.monument.cvetnikType = u"плита"_s;
            },
            "/monument/cvetnik/mode", "\"plate\"" },
        { "plate bed, two persons, split on: not split",
            [](ConfiguratorState &s) {
                twoPersons(s);
                s.monument.cvetnikSplit = true;
                // Split is asked for and there are two persons, yet the result is false: a bed of
                // this type stays whole.
                s.monument.cvetnikType = u"плита"_s;
            },
            "/monument/cvetnik/split", "false" },
        { "closed bed, two persons, split on: split",
            [](ConfiguratorState &s) {
                twoPersons(s);
                s.monument.cvetnikSplit = true;
                // Differs from the row above only in the bed type, and now split is true. With the
                // default single person the flag alone gives false, as a later row shows.
                s.monument.cvetnikType = u"закрытый"_s;
            },
            "/monument/cvetnik/split", "true" },
        { "closed bed: closed mode",
            [](ConfiguratorState &s) { s.monument.cvetnikType = u"закрытый"_s; },
            "/monument/cvetnik/mode", "\"closed\"" },
        { "one person, split on: not split",
            [](ConfiguratorState &s) { s.monument.cvetnikSplit = true; },
            "/monument/cvetnik/split", "false" },
        { "empty epitaph font: epi without font", [](ConfiguratorState &) {},
            "/engraving/epi", "{\"dx\":0.0,\"dy\":0.0,\"scale\":1.0}" },
        { "epitaph font: last in epi",
            [](ConfiguratorState &s) { s.engraving.epitaphFont = u"ptsans"_s; },
            "/engraving/epi", "{\"dx\":0.0,\"dy\":0.0,\"scale\":1.0,\"font\":\"ptsans\"}" },
        { "epitaph trimmed",
            [](ConfiguratorState &s) { s.engraving.epitaph = u"  Помним  "_s; },
            "/engraving/epitaph", "\"Помним\"" },
        { "plate text of blanks: no plate",
            [](ConfiguratorState &s) { s.monument.plateText = u"  /  \n "_s; },
            "/engraving/plate", "" },
        { "plate text: its lines",
            [](ConfiguratorState &s) {
                // The slash separates lines and the blanks around it are dropped, so this gives
                // two entries. In the row above, every piece is blank and the whole plate key
                // disappears.
                s.monument.plateText = u"Помним / Любим"_s;
                s.monument.plateTextDy = 0.1;
            },
            "/engraving/plate", "{\"lines\":[\"Помним\",\"Любим\"],\"dx\":0.0,\"dy\":0.1,\"scale\":1.0}" },
        { "second plate text without a second plate: no plate2",
            [](ConfiguratorState &s) { s.monument.plate2Text = u"Скорбим"_s; },
            "/engraving/plate2", "" },
        { "second plate text on a second plate",
            [](ConfiguratorState &s) {
                // These settings together give the design a second plate. The row above sets the
                // same text on the default design, and there plate2 is absent.
                s.monument.cvetnikType = u"закрытый"_s;
                s.monument.platePosition = u"both"_s;
                s.monument.plateLengthCm = 40;
                s.monument.plate2Text = u"Скорбим"_s;
            },
            "/engraving/plate2/lines", "[\"Скорбим\"]" },
        { "portrait 2 of a hidden person 2: null",
            [](ConfiguratorState &s) {
                s.persons.person2.portraitBytes = "x";
                // The person count stays at its default, so the persons array has a single entry
                // and index 1 doesn't exist, whatever person 2 holds.
                s.persons.person2.portraitData = u"data:image/png;base64,eA=="_s;
            },
            "/engraving/persons/1", "" },
        { "real numbers as held",
            [](ConfiguratorState &s) { s.monument.stelaWidthCm = 62.5; },
            "/monument/stela/w", "62.5" },
        { "fence off: plot null", [](ConfiguratorState &s) { s.fence.fenceModel = fenceItem(); },
            "/plot", "null" },
        { "fence on without model: plot null",
            [](ConfiguratorState &s) { s.sections.fenceOn = true; }, "/plot", "null" },
        { "fence on with model: plot scene",
            [](ConfiguratorState &s) {
                s.sections.fenceOn = true;
                // In the pointer of this row the first "plot" is the key added by allTexts and the
                // second is a key of the plot text itself.
                s.fence.fenceModel = fenceItem();
            },
            "/plot/plot", "{\"widthCm\":140.0,\"lengthCm\":230.0,\"headSide\":\"north\"}" },
    };
    return cases;
}

// Joins the three texts under one root so that a single pointer can reach any of them. A plot text
// of null parses to a JSON null, so /plot exists even without a fence.
Json allTexts(const Monument3DConfig &config)
{
    return Json { { "monument", jsonParse(config.toJsonString().toUtf8()) },
        { "engraving", jsonParse(config.engravingJsonString().toUtf8()) },
        { "plot", jsonParse(config.plotJsonString().toUtf8()) } };
}

} // namespace

// Qt Test runs the private slots as tests and takes edgeCases_data as the source of rows for
// edgeCases. As the Q_OBJECT class is defined in a .cpp, the moc output has to be included at the
// end of it.
class TestMonument3DConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The page compares texts: key order is fixed, reals stay reals.
    void defaultDesignTexts()
    {
        const ConfiguratorState state;
        const Monument3DConfig config = buildMonument3DConfig(state);
        // Adjacent literals join into one string and the suffix on the last applies to the whole.
        // The text is compared unparsed, so a moved key or 60 in place of 60.0 fails.
        QCOMPARE(config.toJsonString(),
            u"{\"monument\":true,\"stela\":{\"w\":60.0,\"h\":100.0,\"d\":8.0,\"shape\":\"flat\",\"bevel\":8.0},"
            u"\"tumba\":{\"on\":true,\"w\":60.0,\"h\":15.0,\"d\":20.0},"
            u"\"cvetnik\":{\"on\":true,\"w\":60.0,\"l\":100.0,\"mode\":\"open\",\"split\":false,\"accessory\":\"none\","
            u"\"plate\":{\"w\":60.0,\"l\":100.0,\"t\":5.0,\"shape\":\"flat\",\"pos\":\"head\",\"amp\":15.0,\"side\":\"right\"}},"
            u"\"granite\":{\"id\":\"gabbro\",\"color\":\"#383838\"},\"furniture\":{\"set\":\"none\"}}"_s);
        // A missing portrait is written as null, while plate and plate2 are left out altogether
        // when they have no text.
        QCOMPARE(config.engravingJsonString(),
            u"{\"on\":true,\"persons\":[{\"portrait\":null,\"lines\":[],\"off\":{\"dx\":0.0,\"dy\":0.0,\"scale\":1.0}}],"
            u"\"epitaph\":\"\",\"font\":\"academy\",\"size\":1.0,\"epi\":{\"dx\":0.0,\"dy\":0.0,\"scale\":1.0},"
            u"\"portraitMode\":\"engrave\",\"portraitColor\":true,\"portraitShape\":\"rect\",\"portraitFrame\":\"none\","
            u"\"letterStyle\":\"engrave\",\"decor\":{\"type\":\"none\",\"pos\":\"tr\",\"dx\":0.0,\"dy\":0.0,\"scale\":1.0},"
            u"\"back\":{\"lines\":[],\"pos\":\"center\",\"decor\":\"none\",\"ddx\":0.0,\"ddy\":0.0,\"dscale\":1.0,"
            u"\"portrait\":null,\"idx\":0.0,\"idy\":0.0,\"iscale\":1.0}}"_s);
        QCOMPARE(config.plotJsonString(), u"null"_s);
    }

    // A filled design: persons, plates, the back and a fence, in the fixed order.
    void filledDesignKeyOrder()
    {
        ConfiguratorState state;
        state.persons.personCount = 2;
        state.persons.person1.surname = u"Иванов"_s;
        state.persons.person1.portraitBytes = "p";
        state.persons.person1.portraitData = u"data:image/png;base64,cA=="_s;
        state.persons.person2.surname = u"Иванова"_s;
        state.monument.plateText = u"Помним"_s;
        state.monument.cvetnikType = u"закрытый"_s;
        state.monument.platePosition = u"both"_s;
        state.monument.plateLengthCm = 40;
        state.monument.plate2Text = u"Скорбим"_s;
        state.back.backText = u"Спи спокойно"_s;
        state.engraving.epitaph = u"Любим"_s;
        state.sections.fenceOn = true;
        state.fence.fenceModel = fenceItem();
        const Monument3DConfig config = buildMonument3DConfig(state);

        // Surnames reach the engraving in capitals, while the back text checked below keeps its
        // case.
        QCOMPARE(config.lines, QStringList { u"ИВАНОВ"_s });
        QCOMPARE(config.lines2, QStringList { u"ИВАНОВА"_s });
        QCOMPARE(config.portrait, std::optional<QString>(u"data:image/png;base64,cA=="_s));
        QVERIFY(!config.portrait2);
        const Json engraving = jsonParse(config.engravingJsonString().toUtf8());
        // Collects the keys in iteration order. The expected list isn't alphabetical, so the check
        // relies on Json keeping the order in which keys were written.
        QStringList keys;
        for (const auto &item : engraving.items())
            keys.append(QString::fromStdString(item.key()));
        QCOMPARE(keys,
            (QStringList { u"on"_s, u"persons"_s, u"epitaph"_s, u"font"_s, u"size"_s, u"epi"_s,
                u"plate"_s, u"plate2"_s, u"portraitMode"_s, u"portraitColor"_s, u"portraitShape"_s,
                u"portraitFrame"_s, u"letterStyle"_s, u"decor"_s, u"back"_s }));
        QCOMPARE(engraving["persons"].size(), size_t(2));
        QCOMPARE(engraving["back"]["lines"], Json::array({ "Спи спокойно" }));
        // Checked on the raw text, so version has to be the very first key and plot the second.
        QVERIFY(config.plotJsonString().startsWith(u"{\"version\":1,\"plot\":{"_s));
        QVERIFY(config.plotJsonString().contains(u"\"fence\":{"_s));
    }

    // Passes an index rather than the row itself: int is a type QFETCH already knows, whereas
    // EdgeCase would have to be declared to the meta-type system.
    void edgeCases_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < configEdgeCases().size(); ++i)
            QTest::newRow(configEdgeCases()[i].name) << int(i);
    }
    void edgeCases()
    {
        QFETCH(int, index);
        const EdgeCase &c = tst_monument_3d_config::configEdgeCases()[size_t(index)];
        ConfiguratorState state;
        c.change(state);
        const Json texts = allTexts(buildMonument3DConfig(state));
        const Json::json_pointer pointer(c.pointer);
        // An empty expected text asks for absence. A key holding null counts as contained, so a
        // null result must be expected as the text null.
        if (QByteArray(c.expected).isEmpty()) {
            QVERIFY2(!texts.contains(pointer), qPrintable(jsonDumpString(texts)));
        } else {
            // QVERIFY2 leaves the function on failure, so at() below isn't reached with a missing
            // pointer, where it would throw. The message shows all three texts.
            QVERIFY2(texts.contains(pointer), qPrintable(jsonDumpString(texts)));
            QCOMPARE(jsonDumpString(texts.at(pointer)), QString::fromUtf8(c.expected));
        }
    }

    // The same design gives the same bytes; a plate of blanks is no plate at all.
    void sameDesignSameBytes()
    {
        ConfiguratorState state;
        state.persons.personCount = 3;
        state.persons.person1.surname = u"Петров"_s;
        state.monument.stelaShape = u"model"_s;
        state.monument.contourPts = QList<QPointF> { { -0.5, 0 }, { 0.5, 0 }, { 0.1, 0.9 } };
        state.sections.fenceOn = true;
        state.fence.fenceModel = fenceItem();
        const Monument3DConfig a = buildMonument3DConfig(state);
        // Building from a separate copy shows that the texts depend on the values in the state and
        // not on the object holding them.
        const ConfiguratorState copy = state;
        const Monument3DConfig b = buildMonument3DConfig(copy);
        QCOMPARE(a.toJsonString(), b.toJsonString());
        QCOMPARE(a.engravingJsonString(), b.engravingJsonString());
        QCOMPARE(a.plotJsonString(), b.plotJsonString());

        ConfiguratorState blanks = state;
        blanks.monument.plateText = u"   "_s;
        // The base state sets no plate text, so blanks must give exactly the engraving text of the
        // untouched design.
        QCOMPARE(buildMonument3DConfig(blanks).engravingJsonString(), a.engravingJsonString());

        // The base state has both the fence switch and a model. Each of the two variants takes one
        // away, and either loss alone turns the plot into null.
        ConfiguratorState fenceOff = state;
        fenceOff.sections.fenceOn = false;
        QCOMPARE(buildMonument3DConfig(fenceOff).plotJsonString(), u"null"_s);
        ConfiguratorState noModel = state;
        noModel.fence.fenceModel.reset();
        QCOMPARE(buildMonument3DConfig(noModel).plotJsonString(), u"null"_s);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestMonument3DConfig)
} // namespace tst_monument_3d_config
#include "tst_monument_3d_config.moc"
