/*
 * Checks how supplier drawings are read, both from the JSON package on disk and from the paged
 * server listing. The helpers at the top build a package and server documents that the reader
 * accepts; the data rows alter them and name the expected outcome. Exceptions are turned into
 * text, so one comparison covers accepted and refused input alike. QtTest runs init and cleanup
 * around every data row, so a row starts with a fresh backend, store, clock and client. The tests
 * that load the package from disk depend on the LAPIDOR_DATA_DIR environment variable.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/app_assets.h"
#include "features/catalog/data/supplier_documents_datasource.h"
#include "features/catalog/data/supplier_documents_providers.h"
#include "features/catalog/domain/supplier_catalog_preview.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_supplier_documents {

using Mutation = std::function<void(Json &)>;

namespace {

// Used on both sides in init: the backend demands this token and the store hands it to the client,
// so the two must stay equal.
const QString token = u"access-1"_s;
const std::string maker = "vessanstone";

// Sixty-four characters is the length of a SHA-256 digest in hex, so the digit must be one of 0-9
// or a-f to give a well-formed hash.
std::string hashOf(char digit)
{
    return std::string(64, digit);
}

// Ids differ in their repeated digit alone, so they sort as the digits do: documentId('2') comes
// before documentId('3'). The page order rows rely on this.
std::string documentId(char digit)
{
    return maker + ":document:" + hashOf(digit);
}

// Serves both as the manufacturer inside the package and as the one handed to the datasource, so
// drawings built here match in both tests.
Json manufacturer()
{
    return Json { { "id", maker }, { "name", "Vessan Stone" } };
}

// A drawing that passes every rule.
Json drawing(char digit)
{
    // Id and hash come from the same digit because the reader refuses a pair that disagrees. The
    // named manufacturerId needs the evidence entry with a page above 0 beside it; the rows below
    // show that either one without the other half is refused.
    return Json {
        { "sourceId", documentId(digit) },
        { "sourceSha256", hashOf(digit) },
        { "name", "Чертёж" },
        { "supplierId", maker },
        { "manufacturerId", maker },
        { "manufacturerEvidence", { { "id", maker }, { "evidencePage", 2 } } },
        { "unit", "mm" },
        { "components", Json::array({ { { "name", "Стела" }, { "sourcePage", 1 } } }) },
        { "price", nullptr },
        { "priceStatus", "unknown" },
        { "availability", "unknown" },
        { "sourcePaths", { "a.pdf" } },
    };
}

// The two drawings use different digits because a source may appear once per package. There is no
// previewMedia, so an unaltered package reads with no preview pictures.
Json package()
{
    return Json { { "schemaVersion", 1 }, { "scope", "reviewed-pdf-subset" },
        { "imported", false }, { "manufacturer", manufacturer() },
        { "items", Json::array({ drawing('a'), drawing('b') }) } };
}

// Returns the failure as text, or an empty string when nothing was thrown. A FormatException gives
// its bare message while other kinds get a prefix, so a row also pins down the kind of exception
// and not just its wording.
QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const FormatException &e) {
        // std::exception is caught last; placed first, it would swallow any of the named types
        // that derive from it and the prefixes would be lost.
        return e.message();
    } catch (const ArgumentError &e) {
        return u"ArgumentError: "_s + e.message();
    } catch (const std::exception &e) {
        return u"other: "_s + QString::fromUtf8(e.what());
    }
    return QString();
}

// The document as the server lists it: its ids beside the drawing.
Json serverDocument(char digit)
{
    // The outer ids are copied from the payload, so they agree by construction. Rows that need a
    // mismatch change one side afterwards.
    const Json payload = drawing(digit);
    return Json { { "sourceId", payload["sourceId"] }, { "supplierId", payload["supplierId"] },
        { "manufacturerId", payload["manufacturerId"] },
        { "sourceSha256", payload["sourceSha256"] }, { "payload", payload } };
}

// A signed-in (or not) session without the sign-in machinery.
class FixedAuth : public AuthNotifier
{
public:
    explicit FixedAuth(AuthState state)
        : m_state(std::move(state))
    { }
    // Returns the given state without using the Ref, so the session is settled as soon as the
    // provider is built.
    AuthState build(Ref &) override { return m_state; }

private:
    AuthState m_state;
};

} // namespace

class TestSupplierDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A test function with a matching _data slot runs once per row, and init and cleanup run
    // around each of those runs.
    void init();
    void cleanup();

    void readsTheShippedPackage();
    void rejectsMalformedPackages_data();
    void rejectsMalformedPackages();
    void rejectsMalformedPackageFiles_data();
    void rejectsMalformedPackageFiles();
    void showsComponentDimensions_data();
    void showsComponentDimensions();
    void checksServerPages_data();
    void checksServerPages();
    void pageProviderNeedsASession_data();
    void pageProviderNeedsASession();

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeSecureStore> m_store;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<BackendApiClient> m_client;
};

void TestSupplierDocuments::init()
{
    // The backend comes first because the client below is built with its base URL.
    m_backend = std::make_unique<FakeBackend>();
    m_backend->requireBearerToken(token);
    m_store = std::make_shared<FakeSecureStore>();
    m_store->set(storagekeys::backendAccessToken, token);
    m_clock = std::make_shared<FakeClock>();
    m_client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), m_store, m_clock);
}

// Turns any request the backend did not expect into a failure of the test that has just run. The
// client is dropped before the backend it talks to.
void TestSupplierDocuments::cleanup()
{
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    m_client.reset();
    m_backend.reset();
}

void TestSupplierDocuments::readsTheShippedPackage()
{
    // The data folder CTest names: the build's copy of the assets.
    QVERIFY(!qEnvironmentVariableIsEmpty("LAPIDOR_DATA_DIR"));
    // The values checked below describe the shipped package itself, so a change to that asset has
    // to be matched here.
    const SupplierCatalogPreview preview = loadSupplierCatalogPreview();

    QCOMPARE(preview.manufacturer.id, u"vessanstone"_s);
    QCOMPARE(preview.drawings.size(), 6);
    const SupplierDrawingPreview &first = preview.drawings[0];
    QVERIFY(first.manufacturerConfirmed);
    QVERIFY(first.sourceId.startsWith(u"vessanstone:document:"_s));
    // Overall sizes given by named keys come out with a label each, while the component below has
    // a plain list and comes out as bare numbers joined by ×. The second drawing has no overall
    // entry, and that is accepted.
    QCOMPARE(first.overall->dimensionsText, u"ширина 600 мм, глубина 1000 мм, высота 1150 мм"_s);
    QCOMPARE(first.components[0].dimensionsText, u"1000 × 500 × 80 мм"_s);
    QVERIFY(!preview.drawings[1].manufacturerConfirmed);
    QVERIFY(!preview.drawings[1].overall);

    // Every preview picture ships beside the package and is a WebP file.
    for (const SupplierDrawingPreview &drawing : preview.drawings) {
        // Checked before the dereference on the next line, since a drawing may have no picture.
        QVERIFY(drawing.previewAsset);
        const QByteArray picture = readAppAsset(*drawing.previewAsset);
        QVERIFY(picture.startsWith("RIFF"));
        // A WebP file is a RIFF container: bytes 0-3 hold "RIFF", 4-7 the size and 8-11 "WEBP",
        // hence the four bytes from offset 8.
        QCOMPARE(picture.mid(8, 4), QByteArray("WEBP"));
    }
}

void TestSupplierDocuments::rejectsMalformedPackages_data()
{
    // A row holds a change and not a finished package, so the test applies it to a fresh package
    // and no row sees the edits of another.
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("failure"); // empty: the package reads

    // The expected message tells at which level the reader stopped: the package as a whole, one
    // drawing, or one component of a drawing.
    const QString unsupported = u"Unsupported supplier preview package"_s;
    const QString inconsistent = u"Inconsistent supplier drawing"_s;
    const QString badComponent = u"Invalid drawing component"_s;
    // Aims a change at the first drawing and leaves the second valid. The change is captured by
    // value because the row runs after this function has returned.
    const auto first = [](std::function<void(Json &)> change) {
        return Mutation([change](Json &p) { change(p["items"][0]); });
    };

    QTest::newRow("valid") << Mutation([](Json &) {}) << QString();
    QTest::newRow("imported") << Mutation([](Json &p) { p["imported"] = true; }) << unsupported;
    QTest::newRow("schema 2") << Mutation([](Json &p) { p["schemaVersion"] = 2; }) << unsupported;
    QTest::newRow("other scope") << Mutation([](Json &p) { p["scope"] = "all"; }) << unsupported;
    QTest::newRow("nameless manufacturer")
        << Mutation([](Json &p) { p["manufacturer"].erase("name"); }) << unsupported;
    QTest::newRow("items not a list")
        << Mutation([](Json &p) { p["items"] = Json::object(); }) << unsupported;
    QTest::newRow("drawing not an object")
        << Mutation([](Json &p) { p["items"][1] = "x"; }) << u"Invalid drawing"_s;
    // Both entries are valid on their own here, so the refusal comes from the repeated source.
    QTest::newRow("same source twice")
        << Mutation([](Json &p) { p["items"][1] = p["items"][0]; }) << inconsistent;
    QTest::newRow("upper-case hash")
        << first([](Json &d) { d["sourceSha256"] = std::string(64, 'A'); }) << inconsistent;
    // The id is well formed, but it ends in the digest of 'c' while sourceSha256 is still that of
    // 'a'.
    QTest::newRow("source id of another hash")
        << first([](Json &d) { d["sourceId"] = documentId('c'); }) << inconsistent;
    QTest::newRow("blank name") << first([](Json &d) { d["name"] = "  "; }) << inconsistent;
    QTest::newRow("other supplier") << first([](Json &d) { d["supplierId"] = "x"; }) << inconsistent;
    // Page 0 counts as no evidence, so a drawing that still names its manufacturer is refused. The
    // next row clears the manufacturer as well, and the same page 0 then reads.
    QTest::newRow("evidence page 0 yet manufacturer named")
        << first([](Json &d) { d["manufacturerEvidence"]["evidencePage"] = 0; }) << inconsistent;
    QTest::newRow("evidence page 0, manufacturer null")
        << first([](Json &d) {
               d["manufacturerEvidence"]["evidencePage"] = 0;
               d["manufacturerId"] = nullptr;
           })
        << QString();
    QTest::newRow("manufacturer named without evidence")
        << first([](Json &d) { d.erase("manufacturerEvidence"); }) << inconsistent;
    QTest::newRow("unit cm") << first([](Json &d) { d["unit"] = "cm"; }) << inconsistent;
    QTest::newRow("components missing") << first([](Json &d) { d.erase("components"); })
                                        << inconsistent;
    // One entry that is not text is enough to refuse the drawing, even beside a valid note.
    QTest::newRow("a note that is no text") << first([](Json &d) { d["notes"] = { "ok", 1 }; })
                                            << inconsistent;
    // Zero is not taken as "no price": the valid drawing carries null here.
    QTest::newRow("price 0") << first([](Json &d) { d["price"] = 0; }) << inconsistent;
    QTest::newRow("price known") << first([](Json &d) { d["priceStatus"] = "confirmed"; })
                                 << inconsistent;
    QTest::newRow("in stock") << first([](Json &d) { d["availability"] = "inStock"; })
                              << inconsistent;
    QTest::newRow("no source paths") << first([](Json &d) { d["sourcePaths"] = Json::array(); })
                                     << inconsistent;
    QTest::newRow("empty source path") << first([](Json &d) { d["sourcePaths"] = { "" }; })
                                       << inconsistent;
    QTest::newRow("quantity 0")
        << first([](Json &d) { d["components"][0]["quantity"] = 0; }) << badComponent;
    QTest::newRow("component without page")
        << first([](Json &d) { d["components"][0].erase("sourcePage"); }) << badComponent;
    // The overall entry follows the same rule as a component, so a missing sourcePage gives the
    // component message.
    QTest::newRow("overall without page")
        << first([](Json &d) { d["overall"] = { { "width", 600 } }; }) << badComponent;
    // An unacceptable picture path does not fail the drawing. It still reads, and the test then
    // checks that previewAsset is empty.
    QTest::newRow("bad preview path drops only the picture")
        << first([](Json &d) { d["previewMedia"] = { { "previewAsset", "../secret.webp" } }; })
        << QString();
}

void TestSupplierDocuments::rejectsMalformedPackages()
{
    QFETCH(Mutation, mutate);
    QFETCH(QString, failure);

    Json json = package();
    mutate(json);
    QCOMPARE(failureOf([&] { SupplierCatalogPreview::fromJson(json); }), failure);
    // The first read is discarded, so an accepted package is read again to look at the result. No
    // accepted row has a usable picture path, hence the empty previewAsset for all of them.
    if (failure.isEmpty()) {
        const SupplierCatalogPreview preview = SupplierCatalogPreview::fromJson(json);
        QCOMPARE(preview.drawings.size(), 2);
        QVERIFY(!preview.drawings[0].previewAsset);
    }
}

void TestSupplierDocuments::rejectsMalformedPackageFiles_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: no file
    QTest::addColumn<QString>("failure");

    // The text breaks off inside the object. The test reduces the parser's message to the
    // exception's name, so the row does not depend on its wording.
    QTest::newRow("not JSON") << QByteArray("{\"schemaVersion\": 1,") << u"FormatException"_s;
    // This is valid JSON, so parsing succeeds and the refusal comes from the package check.
    QTest::newRow("a list") << QByteArray("[]") << u"Unsupported supplier preview package"_s;
    QTest::newRow("missing") << QByteArray() << u"other: Cannot read"_s;
}

void TestSupplierDocuments::rejectsMalformedPackageFiles()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, failure);

    QTemporaryDir dataDir;
    QVERIFY(QDir(dataDir.path()).mkpath(u"assets"_s));
    if (!contents.isEmpty()) {
        // The file object lives in this block, so it is flushed and closed before the loader opens
        // the same path.
        QFile file(dataDir.filePath(QString::fromLatin1(supplierPreviewPackageAsset)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // The variable belongs to the whole process, so the old value is kept and put back for the
    // tests that follow.
    const QByteArray shipped = qgetenv("LAPIDOR_DATA_DIR");
    qputenv("LAPIDOR_DATA_DIR", dataDir.path().toLocal8Bit());
    QString actual;
    try {
        loadSupplierCatalogPreview();
    } catch (const FormatException &e) {
        // Messages of the package check pass through whole; other format errors become the bare
        // type name that the "not JSON" row expects.
        actual = e.message().startsWith(u"Unsupported"_s) ? e.message() : u"FormatException"_s;
    } catch (const std::exception &e) {
        actual = u"other: "_s + QString::fromUtf8(e.what());
    }
    // Restored before the check below, because a failing QVERIFY2 returns at once and would leave
    // the variable pointing at the temporary folder.
    qputenv("LAPIDOR_DATA_DIR", shipped);
    // A prefix is compared because the text after "Cannot read" is not part of what the row
    // promises.
    QVERIFY2(actual.startsWith(failure), qPrintable(actual));
}

void TestSupplierDocuments::showsComponentDimensions_data()
{
    QTest::addColumn<Json>("component");
    QTest::addColumn<QString>("text");

    const Json base { { "name", "Стела" }, { "sourcePage", 1 } };
    // Works on a copy of base, so the rows do not affect one another.
    const auto with = [&](const char *key, Json value) {
        Json component = base;
        component[key] = std::move(value);
        return component;
    };
    const QString unknown = u"Размеры уточняются по чертежу"_s;

    QTest::newRow("list") << with("dimensions", { 1200, 600, 80 }) << u"1200 × 600 × 80 мм"_s;
    // An integer such as 1200 prints without decimals, while 600.0 keeps its ".0".
    QTest::newRow("reals keep their form") << with("dimensions", { 80.5, 600.0 })
                                          << u"80.5 × 600.0 мм"_s;
    QTest::newRow("labelled, in the object's order")
        << with("dimensions", { { "width", 600 }, { "height", 1200 } })
        << u"ширина 600 мм, высота 1200 мм"_s;
    QTest::newRow("maximum labels")
        << with("dimensions", { { "maximumLength", 2000 }, { "maximumHeight", 900 } })
        << u"макс. длина 2000 мм, макс. высота 900 мм"_s;
    // One key without a label makes the whole text fall back; the known width is not shown alone.
    QTest::newRow("unknown key") << with("dimensions", { { "width", 600 }, { "radius", 5 } })
                                 << unknown;
    QTest::newRow("a zero") << with("dimensions", { 1200, 0 }) << unknown;
    // A number written as text is not converted.
    QTest::newRow("a text") << with("dimensions", { "1200" }) << unknown;
    QTest::newRow("empty list") << with("dimensions", Json::array()) << unknown;
    QTest::newRow("absent") << base << unknown;
    QTest::newRow("drawing dimensions win")
        << [&] {
               Json c = with("dimensions", { 1, 2 });
               c["drawingDimensions"] = { 300, 400 };
               return c;
           }()
        << u"300 × 400 мм"_s;
    // An explicit null counts as absent, so the plain dimensions are used.
    QTest::newRow("null drawing dimensions give way")
        << [&] {
               Json c = with("dimensions", { 1, 2 });
               c["drawingDimensions"] = nullptr;
               return c;
           }()
        << u"1 × 2 мм"_s;
}

void TestSupplierDocuments::showsComponentDimensions()
{
    QFETCH(Json, component);
    QFETCH(QString, text);
    // Unusable dimensions give the fallback text and do not throw, unlike a bad quantity or a
    // missing page.
    QCOMPARE(SupplierComponentPreview::fromJson(component).dimensionsText, text);
}

void TestSupplierDocuments::checksServerPages_data()
{
    QTest::addColumn<QString>("cursor"); // empty: the first page
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("result"); // "<drawings> next <cursor>", or the failure

    const auto pageOf = [](Json items, Json next) {
        return Json { { "items", std::move(items) }, { "nextCursor", std::move(next) } };
    };
    const QString after = QString::fromStdString(documentId('1'));

    QTest::newRow("empty last page") << QString() << pageOf(Json::array(), nullptr)
                                     << u"0 next none"_s;
    // The next cursor is the id of the last item, '3', and both ids come after the requested
    // cursor '1'.
    QTest::newRow("two, more to come")
        << after << pageOf({ serverDocument('2'), serverDocument('3') }, documentId('3'))
        << u"2 next "_s + QString::fromStdString(documentId('3'));
    // One more than the limit of 50. The items also repeat the same id, yet the page message is
    // expected, so the size is judged before the order.
    QTest::newRow("51 items")
        << QString() << pageOf(Json(51, serverDocument('2')), nullptr) << u"Invalid supplier page"_s;
    // This cursor does not have the form of a document id. The two rows after it use well-formed
    // ids that do not match the end of the page, and get a different message.
    QTest::newRow("malformed next cursor")
        << QString() << pageOf(Json::array(), "page-2") << u"Invalid supplier page"_s;
    QTest::newRow("next cursor not the last id")
        << QString() << pageOf({ serverDocument('2'), serverDocument('3') }, documentId('2'))
        << u"Non-progressing supplier cursor"_s;
    QTest::newRow("next cursor on an empty page")
        << QString() << pageOf(Json::array(), documentId('2'))
        << u"Non-progressing supplier cursor"_s;
    QTest::newRow("descending ids")
        << QString() << pageOf({ serverDocument('3'), serverDocument('2') }, nullptr)
        << u"Inconsistent supplier document"_s;
    // Ids must be strictly greater than the cursor, so the document with the cursor's own id is
    // refused.
    QTest::newRow("first id not after the cursor")
        << after << pageOf(Json::array({ serverDocument('1') }), nullptr) << u"Inconsistent supplier document"_s;
    // Changes the outer hash alone; the payload is still a valid drawing, so the comparison
    // between the two is what fails.
    QTest::newRow("ids differ from the payload")
        << QString()
        << pageOf(Json::array({ [] {
               Json d = serverDocument('2');
               d["sourceSha256"] = hashOf('4');
               return d;
           }() }),
               nullptr)
        << u"Inconsistent supplier document"_s;
    QTest::newRow("payload not an object")
        << QString() << pageOf(Json::array({ { { "sourceId", documentId('2') }, { "payload", "x" } } }), nullptr)
        << u"Invalid supplier document"_s;
    // The outer ids agree, so the payload goes on to the drawing rules, and the message is the
    // same as for a drawing in a package.
    QTest::newRow("a drawing with a price")
        << QString()
        << pageOf(Json::array({ [] {
               Json d = serverDocument('2');
               d["payload"]["price"] = 10;
               return d;
           }() }),
               nullptr)
        << u"Inconsistent supplier drawing"_s;
    // A null answer marks a row in which the cursor is refused before any request is sent.
    QTest::newRow("malformed cursor") << u"vessanstone:document:XYZ"_s << Json()
                                      << u"ArgumentError: Invalid supplier page request"_s;
}

void TestSupplierDocuments::checksServerPages()
{
    QFETCH(QString, cursor);
    QFETCH(Json, answer);
    QFETCH(QString, result);

    if (!answer.is_null())
        m_backend->on(u"GET"_s, u"/api/catalog/supplier-documents"_s, FakeReply::json(answer));
    SupplierDocumentsDatasource datasource(m_client, manufacturer());
    const std::optional<QString> from = cursor.isEmpty() ? std::nullopt : std::optional(cursor);

    QString actual;
    const QString failure = failureOf([&] {
        const SupplierDocumentsPage page = runTask(datasource.page(from));
        actual = QString::number(page.drawings.size()) + u" next "_s
            + page.nextCursor.value_or(u"none"_s);
    });
    // The result is either the page summary or the failure, so a row expecting one cannot pass
    // with the other.
    QCOMPARE(failure.isEmpty() ? actual : failure, result);

    const auto requests = m_backend->requests();
    if (answer.is_null()) {
        QCOMPARE(requests.size(), 0);
        return;
    }
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].queryValue(u"limit"_s), u"50"_s);
    // Compared as optionals: on the first page the parameter must be absent from the request.
    QCOMPARE(requests[0].queryValue(u"afterId"_s), from);
}

void TestSupplierDocuments::pageProviderNeedsASession_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("result");

    QTest::newRow("signed out") << false << u"Authentication required"_s;
    QTest::newRow("signed in") << true << u"1 drawing(s)"_s;
}

void TestSupplierDocuments::pageProviderNeedsASession()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, result);

    // The signed-in case fills in the flag, the tenant and a user of that same tenant.
    AuthState session = AuthState::cleared();
    if (signedIn) {
        session.authenticated = true;
        session.tenantId = u"tenant-1"_s;
        session.user = User { .id = u"user-1"_s, .tenantId = u"tenant-1"_s };
    }
    // The shipped package's manufacturer checks the server's drawings.
    Json document = serverDocument('2');
    m_backend->on(u"GET"_s, u"/api/catalog/supplier-documents"_s,
        FakeReply::json(Json { { "items", Json::array({ document }) }, { "nextCursor", nullptr } }));
    // Clock, client and session are replaced, so the page provider under test runs against the
    // fakes from init.
    ProviderContainer container({
        clockProvider.overrideWithValue(m_clock),
        backendApiClientProvider.overrideWithValue(m_client),
        authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
    });

    // Watched, as a screen does: an unwatched page is disposed.
    const auto watch = container.listen(
        supplierDocumentsPageProvider(std::nullopt), [](const AsyncValue<SupplierDocumentsPage> &) {});
    QString actual;
    try {
        const auto page
            = runTask(container.read(supplierDocumentsPageProvider(std::nullopt).future()));
        actual = QString::number(page.drawings.size()) + u" drawing(s)"_s;
    } catch (const std::exception &e) {
        actual = QString::fromUtf8(e.what());
    }
    QCOMPARE(actual, result);
}

LAPIDOR_TEST_GUILESS_MAIN(TestSupplierDocuments)
} // namespace tst_supplier_documents
#include "tst_supplier_documents.moc"
