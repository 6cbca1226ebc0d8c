/*
 * Runs the two supplier package parsers, the compact number writer and the inquiry text against
 * packages built in memory, then checks the asset files in the source tree. The accepting and
 * refusing tests are table driven: a row holds a Mutation that alters a freshly built valid
 * package, and the test compares the parsed count or the message of the failure. Since the parsers
 * stop at the first fault, rows with two faults fix the order of the checks. The last two tests
 * read real files under the folder given by LAPIDOR_SOURCE_DIR, and one of them runs the sha256sum
 * program.
 */
#include "core/config/build_config.h"
#include "core/utils/errors.h"
#include "core/utils/numbers.h"
#include "features/catalog/domain/supplier_catalog_preview.h"
#include "features/catalog/domain/supplier_product.h"
#include "features/catalog/domain/supplier_visual_configuration.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_supplier_packages {

using Mutation = std::function<void(Json &)>;

namespace {

// Passed to the product parser by the in-memory tests, so their result does not depend on the host
// in the build settings. The addresses in product() must carry the same host, or the valid fixture
// is refused.
const QString host = u"www.vessanstone.example"_s;
// One message serves many product rules, so a row that expects it cannot tell which rule refused
// the package. A mutation for such a row should break one rule only.
const QString inconsistent = u"Unconfirmed or inconsistent product"_s;

// Gives text of the length of a SHA-256 in hex. The parsers take lower-case hex only, so callers
// that need a valid digest pass 0 to 9 or a to f.
std::string digest(char digit)
{
    return std::string(64, digit);
}

// A product that passes every rule.
Json product(const std::string &article)
{
    // The sourceId repeats the article: "10412" gives "vessanstone:product:10412". A mutation that
    // changes one of the two without the other breaks the pair and is refused for that alone.
    return Json {
        { "article", article },
        { "sourceId", "vessanstone:product:" + article },
        { "sourceUrl", "https://www.vessanstone.example/catalog/product/stela-" + article },
        { "checkedAt", "2025-03-14T10:00:00Z" },
        { "supplierId", "vessanstone" },
        { "manufacturerId", "vessanstone" },
        { "kind", "individual-product" },
        { "evidenceSha256", digest('e') },
        { "model", "Стела прямая" },
        { "shape", "прямоугольная стела" },
        { "dimensionsMm", { { "length", 600.0 }, { "width", 80.5 }, { "thicknessLabel", "80" } } },
        { "materials", { "Габбро-диабаз", "Гранит" } },
        { "weightKg", 42 },
        { "kitComponents", nullptr },
        { "visualConfigurationIds", Json::array() },
        { "price", nullptr },
        { "priceStatus", "unknown" },
        { "availability", "unknown" },
        { "requiresPriceBeforeQuote", true },
    };
}

// The two articles differ because a repeated article is refused. Having a second product lets the
// tests check the order of the result and faults beyond the first entry.
Json productPackage()
{
    return Json { { "schemaVersion", 1 }, { "scope", "official-individual-products" }, { "imported", false },
        { "products", Json::array({ product("10412"), product("20107") }) } };
}

// The letter fills the whole digest in the sourceId, so it must be a lower-case hex digit. The two
// sketches have digests of 1s and 2s, which makes their order visible in the parsed lists.
Json variant(char id)
{
    return Json {
        { "sourceId", "vessanstone:visual-configuration:" + digest(id) },
        { "status", "reviewed-visual-configuration" },
        { "saleable", false },
        { "productIdentityConfirmed", false },
        { "price", nullptr },
        { "labels", { { "model", "Классика" }, { "material", "Габбро-диабаз" }, { "configuration", "Стела с цветником" } } },
        { "media",
            Json::array({ { { "sha256", digest('1') }, { "sourcePath", "/Эскизы/a.jpg" } },
                { { "sha256", digest('2') }, { "sourcePath", "/Эскизы/b.jpg" } } }) },
        { "observations", { "Размеры сняты приблизительно." } },
    };
}

// Only the ids have to differ: both variants list the same two sketch digests and the package
// still parses, so a sketch may be shared between configurations.
Json variantPackage()
{
    return Json { { "schemaVersion", 1 }, { "imported", false }, { "variants", Json::array({ variant('a'), variant('b') }) } };
}

// Turns the outcome of a parse into text that QCOMPARE can show. A FormatException gives its bare
// message. Another standard exception, such as a JSON type error that slipped through a parser,
// gets the prefix "other: " and so cannot match an expected message. A run that throws nothing
// gives an empty string, which differs from the messages in the tables.
QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const FormatException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return u"other: "_s + QString::fromUtf8(e.what());
    }
    return QString();
}

// Returns a reference into the package, so assigning or erasing through it changes the package
// itself. The list must already have an entry: the non-const index operator of the JSON library
// would add a null one instead of failing.
Json &first(Json &package, const char *list)
{
    return package[list][0];
}

// With the variable unset this is an empty string, which QDir takes as the working directory. The
// tests on shipped files then look for "assets" wherever the program was started.
QString sourceDir()
{
    return qEnvironmentVariable("LAPIDOR_SOURCE_DIR");
}

// An unreadable asset ends the whole test program, not just the current test: QVERIFY works by a
// plain return and cannot be used in a function that returns a value.
Json sourceAsset(const QString &name)
{
    QFile file(QDir(sourceDir()).filePath(u"assets/"_s + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return jsonParse(file.readAll());
}

} // namespace

// Qt Test runs the private slots in their order here. A slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row.
class TestSupplierPackages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsProducts();
    void acceptsProductVariants_data();
    void acceptsProductVariants();
    void rejectsBrokenProducts_data();
    void rejectsBrokenProducts();
    void writesProductNumbers_data();
    void writesProductNumbers();

    void readsVisualConfigurations();
    void acceptsConfigurationVariants_data();
    void acceptsConfigurationVariants();
    void rejectsBrokenConfigurations_data();
    void rejectsBrokenConfigurations();
    void writesTheInquiry();

    void shippedPackagesParseWithTheBuiltSettings();
    void shippedSketchesAreNamedByTheirDigest();
};

void TestSupplierPackages::readsProducts()
{
    Json package = productPackage();
    // Blanks around real text are kept, while text made of blanks alone counts as missing, as the
    // blank article row shows. The parser may trim in order to judge a text but must not store the
    // trimmed form.
    first(package, "products")["model"] = "  Стела прямая ";
    const QList<SupplierProduct> products = SupplierProduct::parsePackage(package, host);
    QCOMPARE(products.size(), 2);
    const SupplierProduct &stela = products.at(0);
    QCOMPARE(stela.article, u"10412"_s);
    QCOMPARE(stela.model, u"  Стела прямая "_s); // kept as it stands
    QCOMPARE(stela.shape, u"прямоугольная стела"_s);
    QCOMPARE(stela.thicknessLabel, u"80"_s);
    QCOMPARE(stela.materials, QStringList({ u"Габбро-диабаз"_s, u"Гранит"_s }));
    QCOMPARE(stela.length, 600.0);
    QCOMPARE(stela.width, 80.5);
    // The fixture holds the JSON integer 42, so this also shows that a whole number is accepted
    // for a measurement and read as a real.
    QCOMPARE(stela.weight, 42.0);
    QCOMPARE(stela.sourceUrl, QUrl(u"https://www.vessanstone.example/catalog/product/stela-10412"_s));
    QCOMPARE(products.at(1).article, u"20107"_s); // package order
}

void TestSupplierPackages::acceptsProductVariants_data()
{
    // The column type must match the type streamed into a row exactly. Each lambda is therefore
    // wrapped in Mutation: a bare lambda has a type of its own and would not fit the column.
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<int>("count");

    // An empty list is a valid package with no products. Only a value that is not a list is
    // refused, in the row "products an object".
    QTest::newRow("empty products") << Mutation([](Json &p) { p["products"] = Json::array(); }) << 0;
    // The version is compared as a number, so 1.0 equals 1. The text "1" is refused among the
    // broken packages.
    QTest::newRow("version as a real") << Mutation([](Json &p) { p["schemaVersion"] = 1.0; }) << 2;
    QTest::newRow("other keys ignored") << Mutation([](Json &p) {
        p["note"] = "x";
        first(p, "products")["extra"] = Json::array({ 1 });
    }) << 2;
    // A price or kit that is left out counts the same as the null in the fixture. This leniency
    // does not cover visualConfigurationIds, whose absence is refused.
    QTest::newRow("price and kit missing") << Mutation([](Json &p) {
        first(p, "products").erase("price");
        first(p, "products").erase("kitComponents");
    }) << 2;
    // The time of day is optional, but the date has to be in year-month-day order: "14.03.2025" is
    // refused among the broken packages.
    QTest::newRow("checked on a date alone") << Mutation([](Json &p) { first(p, "products")["checkedAt"] = "2025-03-14"; }) << 2;
    // The weight of 0.5 marks the low end: a measurement has to be above zero, not at least one.
    QTest::newRow("integer measurements") << Mutation([](Json &p) {
        first(p, "products")["dimensionsMm"]["length"] = 1200;
        first(p, "products")["weightKg"] = 0.5;
    }) << 2;
}

void TestSupplierPackages::acceptsProductVariants()
{
    QFETCH(Mutation, mutation);
    QFETCH(int, count);
    // The package is built anew for every row, so a mutation cannot leak into the next one.
    Json package = productPackage();
    mutation(package);
    QCOMPARE(SupplierProduct::parsePackage(package, host).size(), count);
}

// The rows with two faults fix the order of the checks for one product. The four source texts must
// be present before the article's form is judged, and the kind is checked before the evidence
// digest must be present. That digest must be present before the address is judged, the price is
// checked before the model, and the model before the measurements. Moving a check in the parser
// changes which message these rows see.
void TestSupplierPackages::rejectsBrokenProducts_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<QString>("message");
    const QString header = u"Unsupported product package"_s;
    // The mutations run after this function has returned. Keeping only the pointer of key works
    // because the callers pass string literals, which live as long as the program; value is copied
    // into the lambda.
    const auto set = [](const char *key, Json value) {
        return Mutation([key, value](Json &p) { first(p, "products")[key] = value; });
    };
    // Removes the key altogether, which is a different case from setting it to null.
    const auto drop = [](const char *key) { return Mutation([key](Json &p) { first(p, "products").erase(key); }); };
    const auto url = [](const char *address) {
        return Mutation([address](Json &p) { first(p, "products")["sourceUrl"] = address; });
    };
    // Takes both mutations by value, since the row that holds the result outlives this function.
    // They run in the order given, but the pairs used here touch separate keys, so the reported
    // message depends on the parser's order alone.
    const auto both = [](Mutation a, Mutation b) {
        return Mutation([a, b](Json &p) {
            a(p);
            b(p);
        });
    };

    QTest::newRow("version 2") << Mutation([](Json &p) { p["schemaVersion"] = 2; }) << header;
    QTest::newRow("version as text") << Mutation([](Json &p) { p["schemaVersion"] = "1"; }) << header;
    QTest::newRow("scope one letter off") << Mutation([](Json &p) { p["scope"] = "official-individual-product"; }) << header;
    // The flag has to be present and false. Leaving it out is not read as false.
    QTest::newRow("imported missing") << Mutation([](Json &p) { p.erase("imported"); }) << header;
    QTest::newRow("imported true") << Mutation([](Json &p) { p["imported"] = true; }) << header;
    QTest::newRow("products an object") << Mutation([](Json &p) { p["products"] = Json::object(); }) << header;
    // The text is added as a third entry behind two valid products, so the package header passes
    // and the failure comes from the entry itself.
    QTest::newRow("entry not an object") << Mutation([](Json &p) { p["products"].push_back("10412"); }) << u"Invalid product"_s;

    QTest::newRow("article missing") << drop("article") << u"Missing article"_s;
    // A number is not converted to text: 10412 without quotes is reported as a missing article.
    QTest::newRow("article a number") << set("article", 10412) << u"Missing article"_s;
    QTest::newRow("article blank") << set("article", " \t") << u"Missing article"_s;
    QTest::newRow("sourceId blank") << set("sourceId", "") << u"Missing sourceId"_s;
    QTest::newRow("sourceUrl missing") << drop("sourceUrl") << u"Missing sourceUrl"_s;
    QTest::newRow("checkedAt blank") << set("checkedAt", " ") << u"Missing checkedAt"_s;
    // The mutation drops sourceUrl first, yet sourceId is reported, so the answer follows the
    // order of the parser's checks and not the order of the changes.
    QTest::newRow("sourceId before sourceUrl") << both(drop("sourceUrl"), drop("sourceId")) << u"Missing sourceId"_s;
    QTest::newRow("missing checkedAt before a bad article")
        << both(set("article", "12a"), drop("checkedAt")) << u"Missing checkedAt"_s;

    // Both fields get the same blank, so they still agree with each other. What is left to refuse
    // is the form of the article itself.
    QTest::newRow("article with a leading space") << Mutation([](Json &p) {
        first(p, "products")["article"] = " 123";
        first(p, "products")["sourceId"] = "vessanstone:product: 123";
    }) << inconsistent;
    QTest::newRow("sourceId of another article") << set("sourceId", "vessanstone:product:1") << inconsistent;
    // The added product is valid when taken alone. It fails because the article "10412" has
    // already been seen, so uniqueness is tracked across the whole package.
    QTest::newRow("same article twice") << Mutation([](Json &p) { p["products"].push_back(product("10412")); })
                                         << inconsistent;
    QTest::newRow("other supplier") << set("supplierId", "other") << inconsistent;
    // A missing manufacturer gives the general message, not one that begins with "Missing": only
    // some of the fields have a message of their own.
    QTest::newRow("other manufacturer") << drop("manufacturerId") << inconsistent;
    QTest::newRow("a kit") << set("kind", "kit") << inconsistent;
    QTest::newRow("evidence missing") << drop("evidenceSha256") << u"Missing evidenceSha256"_s;
    // The length of 64 is right and only the case is wrong, while the next row has the right case
    // and 63 characters. Together they fix both halves of the digest rule.
    QTest::newRow("evidence in upper case") << set("evidenceSha256", std::string(64, 'E')) << inconsistent;
    QTest::newRow("evidence too short") << set("evidenceSha256", digest('e').substr(1)) << inconsistent;
    QTest::newRow("wrong kind before missing evidence") << both(set("kind", "kit"), drop("evidenceSha256")) << inconsistent;
    QTest::newRow("missing evidence before a bad address")
        << both(url("http://www.vessanstone.example/catalog/product/a"), drop("evidenceSha256"))
        << u"Missing evidenceSha256"_s;

    QTest::newRow("query") << url("https://www.vessanstone.example/catalog/product/a?ref=1") << inconsistent;
    // A question mark with nothing after it still counts as a query, so testing for an empty query
    // text would not be enough.
    QTest::newRow("empty query") << url("https://www.vessanstone.example/catalog/product/a?") << inconsistent;
    QTest::newRow("fragment") << url("https://www.vessanstone.example/catalog/product/a#photo") << inconsistent;
    QTest::newRow("http") << url("http://www.vessanstone.example/catalog/product/a") << inconsistent;
    // 443 is the default port of https, so this address leads to the same place as one without it.
    // It is refused all the same: no port may be written.
    QTest::newRow("port") << url("https://www.vessanstone.example:443/catalog/product/a") << inconsistent;
    QTest::newRow("user information") << url("https://user@www.vessanstone.example/catalog/product/a") << inconsistent;
    QTest::newRow("other host") << url("https://vessanstone.example/catalog/product/a") << inconsistent;
    // The allowed host is only the beginning of this one, so the comparison has to cover the whole
    // host name and not a prefix.
    QTest::newRow("host as a prefix") << url("https://www.vessanstone.example.evil.test/catalog/product/a")
                                      << inconsistent;
    // The path differs by the single letter before the slash, so the required start of the path
    // has to include that slash.
    QTest::newRow("other path") << url("https://www.vessanstone.example/catalog/products/a") << inconsistent;
    QTest::newRow("no scheme") << url("//www.vessanstone.example/catalog/product/a") << inconsistent;
    QTest::newRow("space in the address") << url("https://www.vessanstone.example/catalog/product/a b") << inconsistent;
    QTest::newRow("broken escape") << url("https://www.vessanstone.example/catalog/product/%zz") << inconsistent;
    // The address is judged as it stands. Trimming it before the check would let this row pass.
    QTest::newRow("leading space") << url(" https://www.vessanstone.example/catalog/product/a") << inconsistent;
    QTest::newRow("checkedAt no date") << set("checkedAt", "14.03.2025") << inconsistent;

    QTest::newRow("dimensions not an object") << set("dimensionsMm", Json::array({ 600, 80 })) << inconsistent;
    QTest::newRow("thickness label blank") << Mutation([](Json &p) { first(p, "products")["dimensionsMm"]["thicknessLabel"] = " "; })
                                           << inconsistent;
    QTest::newRow("materials empty") << set("materials", Json::array()) << inconsistent;
    QTest::newRow("a blank material") << set("materials", { "Гранит", " " }) << inconsistent;
    QTest::newRow("a null material") << set("materials", Json::array({ nullptr })) << inconsistent;
    // An empty list is not the same as no kit: the field has to be null or absent.
    QTest::newRow("kit components") << set("kitComponents", Json::array()) << inconsistent;
    QTest::newRow("configuration ids missing") << drop("visualConfigurationIds") << inconsistent;
    QTest::newRow("configuration ids not empty") << set("visualConfigurationIds", { "x" }) << inconsistent;
    // Zero is a price like another, so a check that treats 0 as "not set" would wrongly accept
    // this row.
    QTest::newRow("price 0") << set("price", 0) << inconsistent;
    QTest::newRow("price known") << set("priceStatus", "known") << inconsistent;
    QTest::newRow("availability known") << set("availability", "in-stock") << inconsistent;
    QTest::newRow("price not required") << set("requiresPriceBeforeQuote", false) << inconsistent;

    QTest::newRow("model missing") << drop("model") << u"Missing model"_s;
    QTest::newRow("price set before a missing model") << both(drop("model"), set("price", 100)) << inconsistent;
    QTest::newRow("shape blank") << set("shape", "") << u"Missing shape"_s;
    QTest::newRow("missing model before a bad length") << Mutation([](Json &p) {
        first(p, "products").erase("model");
        first(p, "products")["dimensionsMm"]["length"] = 0;
    }) << u"Missing model"_s;
    // Zero is outside the allowed range, as are a negative value and a missing one in the next
    // rows. All of them share the measurement message.
    QTest::newRow("length 0") << Mutation([](Json &p) { first(p, "products")["dimensionsMm"]["length"] = 0; })
                              << u"Invalid measurement"_s;
    QTest::newRow("negative width") << Mutation([](Json &p) { first(p, "products")["dimensionsMm"]["width"] = -80.5; })
                                    << u"Invalid measurement"_s;
    QTest::newRow("width missing") << Mutation([](Json &p) { first(p, "products")["dimensionsMm"].erase("width"); })
                                   << u"Invalid measurement"_s;
    // Text is not converted to a number, even where it would read as a valid weight.
    QTest::newRow("weight as text") << set("weightKg", "12") << u"Invalid measurement"_s;
    // The first product is valid here, so the failure shows that the checks reach later entries
    // and that one bad entry fails the whole package.
    QTest::newRow("second product bad") << Mutation([](Json &p) { p["products"][1].erase("shape"); }) << u"Missing shape"_s;
}

void TestSupplierPackages::rejectsBrokenProducts()
{
    QFETCH(Mutation, mutation);
    QFETCH(QString, message);
    Json package = productPackage();
    mutation(package);
    QCOMPARE(failureOf([&] { SupplierProduct::parsePackage(package, host); }), message);
}

void TestSupplierPackages::writesProductNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole real") << 600.0 << u"600"_s;
    QTest::newRow("fraction") << 80.5 << u"80.5"_s;
    // In binary reals 0.1 + 0.2 is not 0.3. The writer has to give the shortest text that reads
    // back as the same double, and for this value that takes 17 significant digits.
    QTest::newRow("shortest") << 0.1 + 0.2 << u"0.30000000000000004"_s;
    QTest::newRow("small") << 0.05 << u"0.05"_s;
    // The sign of a negative zero has to go, or a measurement could be shown as "-0".
    QTest::newRow("negative zero") << -0.0 << u"0"_s;
    // Nine digits are enough for a writer with six significant digits to change over to an
    // exponent, so this row guards the plain form.
    QTest::newRow("large whole") << 123456789.0 << u"123456789"_s;
}

void TestSupplierPackages::writesProductNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatCompactNumber(value), text);
}

void TestSupplierPackages::readsVisualConfigurations()
{
    // The second variant is altered to cover two further cases in the same parse: a list of
    // observations may be empty, and a label keeps the blanks around it.
    Json package = variantPackage();
    package["variants"][1]["observations"] = Json::array();
    package["variants"][1]["labels"]["model"] = " Арка ";
    const QList<SupplierVisualConfiguration> configurations = SupplierVisualConfiguration::parsePackage(package);
    QCOMPARE(configurations.size(), 2);
    const SupplierVisualConfiguration &classic = configurations.at(0);
    QCOMPARE(classic.model, u"Классика"_s);
    QCOMPARE(classic.material, u"Габбро-диабаз"_s);
    QCOMPARE(classic.configuration, u"Стела с цветником"_s);
    QCOMPARE(classic.sourcePaths, QStringList({ u"/Эскизы/a.jpg"_s, u"/Эскизы/b.jpg"_s }));
    // A preview path is made from the sketch's digest and not from its source path:
    // "assets/vessan-", the 64 characters, then ".webp". The ".jpg" of the source file plays no
    // part in it.
    QCOMPARE(classic.previewAssets,
        QStringList({ u"assets/vessan-"_s + QString::fromStdString(digest('1')) + u".webp"_s,
            u"assets/vessan-"_s + QString::fromStdString(digest('2')) + u".webp"_s }));
    QCOMPARE(classic.observations, QStringList { u"Размеры сняты приблизительно."_s });
    QCOMPARE(configurations.at(1).model, u" Арка "_s);
    QVERIFY(configurations.at(1).observations.isEmpty());
}

void TestSupplierPackages::acceptsConfigurationVariants_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<int>("count");
    QTest::newRow("empty variants") << Mutation([](Json &p) { p["variants"] = Json::array(); }) << 0;
    // The fields that would make a configuration a product may be present as long as they are
    // null. The fixture leaves most of them out, so absent and null are both accepted.
    QTest::newRow("product fields null") << Mutation([](Json &p) {
        for (const char *key : { "article", "manufacturerId", "dimensions", "price", "availability", "kitComponents" })
            first(p, "variants")[key] = nullptr;
    }) << 2;
    // The segment "..b.jpg" begins with two dots but is an ordinary file name. Only a segment that
    // consists of ".." is refused, so searching the path for ".." would be too strict.
    QTest::newRow("dots inside a segment") << Mutation([](Json &p) { first(p, "variants")["media"][0]["sourcePath"] = "/a/..b.jpg"; })
                                           << 2;
    QTest::newRow("other keys ignored") << Mutation([](Json &p) { first(p, "variants")["notes"] = 5; }) << 2;
}

void TestSupplierPackages::acceptsConfigurationVariants()
{
    QFETCH(Mutation, mutation);
    QFETCH(int, count);
    Json package = variantPackage();
    mutation(package);
    QCOMPARE(SupplierVisualConfiguration::parsePackage(package).size(), count);
}

// The rows with two faults fix this order: the product fields come before the id, the id before
// the labels, a sketch's digest before its path, and the sketches before the text of the labels.
void TestSupplierPackages::rejectsBrokenConfigurations_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<QString>("message");
    const QString header = u"Unsupported visual configuration package"_s;
    // This name hides the helper product() for the rest of the function, so a valid product cannot
    // be built by that call here.
    const QString product = u"Visual configuration cannot be a product"_s;
    const QString text = u"Missing configuration text"_s;
    const QString id = u"Invalid or duplicate configuration ID"_s;
    const QString incomplete = u"Incomplete configuration"_s;
    const QString media = u"Invalid media reference"_s;
    const QString unsafe = u"Unsafe media path"_s;
    const auto set = [](const char *key, Json value) {
        return Mutation([key, value](Json &p) { first(p, "variants")[key] = value; });
    };
    const auto drop = [](const char *key) { return Mutation([key](Json &p) { first(p, "variants").erase(key); }); };
    // The index selects one of the fixture's two sketches. Rows that use 1 show that the checks go
    // on past the first sketch.
    const auto sketch = [](int index, const char *key, Json value) {
        return Mutation([index, key, value](Json &p) { first(p, "variants")["media"][index][key] = value; });
    };
    const auto label = [](const char *key, Json value) {
        return Mutation([key, value](Json &p) { first(p, "variants")["labels"][key] = value; });
    };
    const auto both = [](Mutation a, Mutation b) {
        return Mutation([a, b](Json &p) {
            a(p);
            b(p);
        });
    };

    QTest::newRow("version 2") << Mutation([](Json &p) { p["schemaVersion"] = 2; }) << header;
    QTest::newRow("imported missing") << Mutation([](Json &p) { p.erase("imported"); }) << header;
    QTest::newRow("imported true") << Mutation([](Json &p) { p["imported"] = true; }) << header;
    // A package without variants has its own message, apart from the header message for a wrong
    // version or imported flag.
    QTest::newRow("variants missing") << Mutation([](Json &p) { p.erase("variants"); }) << u"Missing visual configurations"_s;
    QTest::newRow("variants an object") << Mutation([](Json &p) { p["variants"] = Json::object(); })
                                        << u"Missing visual configurations"_s;

    // An entry that is not an object gets the same message as one that claims to be a product, so
    // no separate check of its type shows in the result.
    QTest::newRow("entry not an object") << Mutation([](Json &p) { p["variants"].push_back(1); }) << product;
    QTest::newRow("other status") << set("status", "draft") << product;
    // As with imported, a missing flag is not read as false: saleable and productIdentityConfirmed
    // both have to be present and false.
    QTest::newRow("saleable missing") << drop("saleable") << product;
    QTest::newRow("saleable") << set("saleable", true) << product;
    QTest::newRow("identity confirmed") << set("productIdentityConfirmed", true) << product;
    QTest::newRow("identity missing") << drop("productIdentityConfirmed") << product;
    QTest::newRow("price 0") << set("price", 0) << product;
    QTest::newRow("an article") << set("article", "10412") << product;
    // Even an empty object counts as a value for a product field, just as a price of 0 does.
    QTest::newRow("dimensions") << set("dimensions", Json::object()) << product;
    QTest::newRow("a product field before a missing id") << both(set("availability", "unknown"), drop("sourceId"))
                                                         << product;

    QTest::newRow("id missing") << drop("sourceId") << text;
    QTest::newRow("id blank") << set("sourceId", "  ") << text;
    QTest::newRow("id in upper case") << set("sourceId", "vessanstone:visual-configuration:" + std::string(64, 'A')) << id;
    // The 64 characters are valid here and only the prefix is wrong, so the check has to cover the
    // whole id and not just its end.
    QTest::newRow("id of a document") << set("sourceId", "vessanstone:document:" + digest('a')) << id;
    QTest::newRow("same id twice") << Mutation([](Json &p) { p["variants"][1]["sourceId"] = first(p, "variants")["sourceId"]; })
                                   << id;
    QTest::newRow("bad id before missing labels") << both(set("sourceId", "x"), drop("labels")) << id;

    QTest::newRow("labels not an object") << set("labels", Json::array()) << incomplete;
    QTest::newRow("media missing") << drop("media") << incomplete;
    QTest::newRow("media empty") << set("media", Json::array()) << incomplete;
    // Observations may be empty but not absent, whereas media may be neither.
    QTest::newRow("observations missing") << drop("observations") << incomplete;

    QTest::newRow("media entry not an object") << Mutation([](Json &p) { first(p, "variants")["media"][1] = "a.jpg"; }) << media;
    // A digest that is not text gives the missing text message, while text of the wrong form gives
    // the media message in the next row.
    QTest::newRow("digest not a text") << sketch(0, "sha256", 7) << text;
    QTest::newRow("digest in upper case") << sketch(1, "sha256", std::string(64, 'F')) << media;
    QTest::newRow("bad digest before missing path")
        << both(sketch(0, "sha256", "abc"), sketch(0, "sourcePath", nullptr)) << media;
    QTest::newRow("path missing") << sketch(0, "sourcePath", nullptr) << text;
    QTest::newRow("relative path") << sketch(0, "sourcePath", "docs/a.jpg") << unsafe;
    QTest::newRow("climbing path") << sketch(1, "sourcePath", "/a/../b.jpg") << unsafe;
    QTest::newRow("path ending in dots") << sketch(1, "sourcePath", "/a/..") << unsafe;
    // The bad path is in the second sketch, so every sketch has been examined before the labels
    // are read for blanks.
    QTest::newRow("unsafe path before a blank model") << both(sketch(1, "sourcePath", "b.jpg"), label("model", " "))
                                                      << unsafe;

    QTest::newRow("model blank") << label("model", "") << text;
    QTest::newRow("material missing") << Mutation([](Json &p) { first(p, "variants")["labels"].erase("material"); })
                                      << text;
    QTest::newRow("configuration a number") << label("configuration", 3) << text;
    QTest::newRow("observation blank") << set("observations", { "Ок", "  " }) << text;
    QTest::newRow("observation a number") << set("observations", Json::array({ 1 })) << text;
}

void TestSupplierPackages::rejectsBrokenConfigurations()
{
    QFETCH(Mutation, mutation);
    QFETCH(QString, message);
    Json package = variantPackage();
    mutation(package);
    QCOMPARE(failureOf([&] { SupplierVisualConfiguration::parsePackage(package); }), message);
}

void TestSupplierPackages::writesTheInquiry()
{
    const SupplierVisualConfiguration configuration = SupplierVisualConfiguration::parsePackage(variantPackage()).at(0);
    // There is one file line for each source path, in the order of the media, and the text ends
    // without a line break. The literals join into one UTF-16 string because the prefix of the
    // first and the suffix of the last apply to them all.
    QCOMPARE(inquiryText(configuration, u"https://files.example/shared"_s),
        u"Прошу уточнить комплектацию памятника по эскизам:\n"
        "Модель: Классика\n"
        "Вариант: Стела с цветником\n"
        "Метка материала в каталоге: Габбро-диабаз\n"
        "Источник: https://files.example/shared\n"
        "Файл: /Эскизы/a.jpg\n"
        "Файл: /Эскизы/b.jpg\n"
        "Подтвердите производителя, артикул, состав комплекта, размеры и материал каждой детали, цену, наличие и "
        "условия доставки.\n"
        "Это запрос информации, не заказ."_s);
    // Without a second argument the source is the folder from the build settings. The line breaks
    // on both sides make sure that the address fills its line exactly.
    QVERIFY(inquiryText(configuration).contains(
        u"\nИсточник: "_s + QString::fromUtf8(buildconfig::supplierSharedFolderUrl) + u"\nФайл: "_s));
}

void TestSupplierPackages::shippedPackagesParseWithTheBuiltSettings()
{
    // No host is passed, unlike in the other product tests, so the shipped file is checked against
    // the host this program was built with. Changing that setting without the package fails here.
    const QList<SupplierProduct> products = SupplierProduct::parsePackage(sourceAsset(u"vessan-products.json"_s));
    QVERIFY(!products.isEmpty());
    for (const SupplierProduct &product : products)
        QCOMPARE(product.sourceUrl.host(), QString::fromUtf8(buildconfig::supplierWebHost));

    const QList<SupplierVisualConfiguration> configurations =
        SupplierVisualConfiguration::parsePackage(sourceAsset(u"vessan-visual-configurations.json"_s));
    QVERIFY(!configurations.isEmpty());
    QStringList named;
    for (const SupplierVisualConfiguration &configuration : configurations)
        named += configuration.previewAssets;
    // The loop reads a data member of a temporary, which keeps the whole temporary alive until the
    // loop ends. A getter that returns a reference would not do so before C++23.
    for (const SupplierDrawingPreview &drawing :
        SupplierCatalogPreview::fromJson(sourceAsset(u"vessan-reviewed-preview.json"_s)).drawings) {
        if (drawing.previewAsset)
            named.append(*drawing.previewAsset);
    }
    // Every configuration has at least one sketch, so the list has to hold something beyond that.
    // Three configurations with one sketch each and no drawing preview would give 3 > 3 and fail.
    QVERIFY(named.size() > configurations.size());
    for (const QString &asset : named)
        QVERIFY2(QFile::exists(QDir(sourceDir()).filePath(asset)), qPrintable(asset));
}

void TestSupplierPackages::shippedSketchesAreNamedByTheirDigest()
{
    const QDir assets(QDir(sourceDir()).filePath(u"assets"_s));
    const QStringList files = assets.entryList({ u"vessan-*.webp"_s }, QDir::Files, QDir::Name);
    // Besides guarding against an empty folder, this keeps sha256sum from being started without
    // file names, in which case it would wait for standard input.
    QVERIFY(files.size() >= 2);
    QProcess sha256sum;
    // The program runs inside the folder, so bare file names are enough and its output repeats
    // them without a path.
    sha256sum.setWorkingDirectory(assets.path());
    sha256sum.start(u"sha256sum"_s, files);
    // This is also false when the program cannot be started, so the test needs sha256sum on the
    // machine.
    QVERIFY(sha256sum.waitForFinished(30000));
    QCOMPARE(sha256sum.exitCode(), 0);
    // The output ends with a line break. Without skipping empty parts, the list would have one
    // line more than there are files.
    const QStringList lines = QString::fromUtf8(sha256sum.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), files.size());
    for (const QString &line : lines) {
        // Each output line holds 64 hex digits, two separating characters and the file name. This
        // local name hides the digest() helper.
        const QString digest = line.left(64);
        const QString file = line.mid(64).trimmed();
        QCOMPARE(file, u"vessan-"_s + digest + u".webp"_s);
        // The limit is 61440 bytes, and a file of exactly that size is already too large.
        QVERIFY2(QFileInfo(assets.filePath(file)).size() < 60 * 1024, qPrintable(file));
    }
}

LAPIDOR_TEST_GUILESS_MAIN(TestSupplierPackages)
} // namespace tst_supplier_packages
#include "tst_supplier_packages.moc"
