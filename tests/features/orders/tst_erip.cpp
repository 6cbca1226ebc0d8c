/*
 * Tests ERIP invoicing for orders, from plain functions (account numbers, settings, invoice
 * building, JSON reading, error texts) up to the datasource, settings store and providers, which
 * talk to a fake HTTP backend. init() creates the server and a container whose overridden
 * providers point at it; cleanup() checks for unexpected requests, then drops the container before
 * the server. A backend test scripts replies on m_server, reads an object from m_container, runs
 * its coroutine with runTask and compares the value or the exception. makeContainer() can be
 * called again mid-test to change the session or address while the server stays.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/errors.h"
#include "features/orders/data/erip_invoice_datasource.h"
#include "features/orders/data/erip_providers.h"
#include "features/orders/data/erip_settings_store.h"
#include "features/orders/domain/erip_invoice.h"
#include "features/orders/domain/erip_invoice_view.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"

#include <QtTest>

#include <cmath>
#include <ctime>
#include <limits>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

// settingsLoad_data has a column of this type, and QtTest keeps table cells as meta-type values.
// The macro specialises a Qt template, so it has to stand at global scope, before namespace
// tst_erip opens.
Q_DECLARE_METATYPE(lapidor::EripSettings)

namespace tst_erip {

namespace {

const QString settingsPath = u"/api/settings/erip"_s;

// TZ belongs to the whole process, and tzset makes the C library read it again; without that call,
// local times could still follow the previous zone. Call this before building any local DateTime
// in a test. cleanup() undoes it.
void useTimeZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

// A server invoice as the development backend sends it.
Json serverInvoice(const char *id, bool open = true, int status = 1)
{
    // Only id, status and isOpen vary, so tests tell invoices apart by these; the label stays the
    // same whatever the status. createdAt has to remain, because EripInvoiceView::fromJson throws
    // without it.
    return Json { { "id", id }, { "orderId", "o-1" }, { "invoiceNo", "51002" },
        { "accountNo", "1003" }, { "amount", 1250.5 }, { "currency", "BYN" }, { "status", status },
        { "statusLabel", "Ожидает оплату" }, { "isOpen", open },
        { "invoiceUrl", "https://erip.demo.lapidor/invoice/51002" },
        { "expiresAt", "2025-04-02T21:00:00.000Z" }, { "paidAt", nullptr },
        { "createdAt", "2025-03-28T12:40:00.000Z" } };
}

// Sets the fields directly instead of going through JSON, so no createdAt is needed.
// openInvoiceAndRoles looks at nothing but id and isOpen.
EripInvoiceView viewWith(const char *id, bool open)
{
    EripInvoiceView view;
    view.id = QString::fromUtf8(id);
    view.isOpen = open;
    return view;
}

// The failure the task ends with.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        // The task is moved because this call takes ownership of it. The result is dropped, since
        // the callers care about the exception alone.
        runTask(std::move(task));
    } catch (...) {
        // The pointer keeps the exception alive after the handler ends, so a test can collect
        // several failures first and examine them later.
        return std::current_exception();
    }
    // A null pointer means the task succeeded; eripFailure turns it into the text "no failure",
    // which matches no expected message.
    return nullptr;
}

// The message and status of an EripInvoiceException; fails the test for any other outcome.
std::pair<QString, std::optional<int>> eripFailure(std::exception_ptr failure)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so a null one skips to the last
        // return.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const EripInvoiceException &error) {
        // This handler stands before the std::exception one, which would otherwise also take any
        // type derived from it and lose the status code.
        return { error.message(), error.statusCode() };
    } catch (const std::exception &error) {
        // The prefix keeps the text from equalling an expected ERIP message, so the comparison
        // fails and prints what was really thrown.
        return { u"other: "_s + QString::fromUtf8(error.what()), std::nullopt };
    }
    return { u"no failure"_s, std::nullopt };
}

} // namespace

// QtTest calls init() and cleanup() around each test function and, for data-driven tests, around
// each row. A row therefore gets its own server, container and request log, and replies scripted
// in one row do not reach the next.
class TestErip : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Declared after m_server, so it is also destroyed first when the test object goes away, the
    // same order as in cleanup().
    std::unique_ptr<ProviderContainer> m_container;

    // Signed in as the session says, with a stored token; talking to the fake backend unless
    // another base URL is given.
    void makeContainer(AuthState session, const QString &baseUrl = QString())
    {
        // The stored token equals the one init() makes the server require. It is stored even for a
        // cleared session, so providersFollowTheSession shows that the session, not the token,
        // decides whether the providers give anything.
        auto secrets = std::make_shared<FakeSecureStore>();
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        // An empty baseUrl reads the address from m_server, so the server has to exist by then.
        // The session is captured by value because the factory may run after this function has
        // returned. Assigning here destroys the previous container.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(
                baseUrl.isEmpty() ? m_server->baseUrl() : baseUrl),
            secureStorageProvider.overrideWithValue(secrets),
            clockProvider.overrideWithValue(std::make_shared<FakeClock>()),
            authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
        });
    }

    // Reads from the current container on each call, so after makeContainer() it has to be called
    // again to get the object for the new session. The result is null when nobody is signed in.
    std::shared_ptr<EripInvoiceBackendDatasource> datasource()
    {
        return m_container->read(eripInvoiceDatasourceProvider);
    }

    // Follows the current container in the same way as datasource(), and is likewise null for a
    // cleared session.
    std::shared_ptr<EripSettingsStore> settingsStore()
    {
        return m_container->read(eripSettingsStoreProvider);
    }

private Q_SLOTS:
    // The server comes first because makeContainer() asks it for its address. Tests start as ADMIN
    // unless they build another container.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        makeContainer(signedInAs(u"ADMIN"_s));
    }

    void cleanup()
    {
        // A test whose own comparisons all passed can still fail here.
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        // The container goes first, as its objects were set up with the address of the server.
        m_container.reset();
        m_server.reset();
        // With TZ removed the C library falls back to the system zone, and tzset makes that take
        // effect, so a zone chosen by one test does not leak into the next.
        qunsetenv("TZ");
        tzset();
    }

    void accountNumber_data()
    {
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("expected");
        // A number/year contract puts the year first and pads the number to five digits: 12/2025
        // gives 2025 and 00012, so 202500012. A prefix goes in front of that.
        QTest::newRow("number/year") << u"12/2025"_s << QString() << u"202500012"_s;
        QTest::newRow("prefix first") << u"12/2025"_s << u"77"_s << u"77202500012"_s;
        // Five digits is a minimum width, not a limit: the six digits of 123456 follow 2025
        // unchanged.
        QTest::newRow("long number not cut") << u"123456/2025"_s << QString() << u"2025123456"_s;
        QTest::newRow("blanks around") << u" 7 / 2024 "_s << QString() << u"202400007"_s;
        QTest::newRow("tab and no-break space")
            << u"\t7\u00A0/2024"_s << QString() << u"202400007"_s;
        // 007 is padded up to 00007, so it gives the same account number as 7 in the rows above.
        QTest::newRow("leading zeros kept") << u"007/2024"_s << QString() << u"202400007"_s;
        // A year of three digits does not match number/year, so the fallback takes the digits in
        // order with no swap and no padding: 12 and 202 after prefix 9 give 912202.
        QTest::newRow("three-digit year: digits only") << u"12/202"_s << u"9"_s << u"912202"_s;
        QTest::newRow("digits among letters and dashes") << u"Д-1а5-b3"_s << QString() << u"153"_s;
        QTest::newRow("order number") << u"ORD-1003"_s << u"4"_s << u"41003"_s;
        // A Unicode digit test would accept these characters; the expected empty result holds the
        // code to 0-9.
        QTest::newRow("Arabic-Indic digits are not digits")
            << u"\u0661\u0662"_s << u"77"_s << QString();
        // The prefix alone is not a payment number. The empty result is what makes
        // buildEripInvoice return nothing for such a contract.
        QTest::newRow("no digits: prefix unused") << u"Договор б/н"_s << u"77"_s << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void accountNumber()
    {
        QFETCH(QString, contract);
        QFETCH(QString, prefix);
        QFETCH(QString, expected);
        QCOMPARE(eripAccountNo(contract, prefix), expected);
    }

    void settingsFromMap_data()
    {
        QTest::addColumn<QByteArray>("map"); // empty: no map at all
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("payDays");
        // Empty texts and 5 days are the defaults; the rows below fall back to them for a field
        // that is missing or unusable.
        QTest::newRow("no map") << QByteArray() << QString() << QString() << QString() << 5;
        QTest::newRow("not an object")
            << QByteArray(R"([1, 2])") << QString() << QString() << QString() << 5;
        QTest::newRow("all set, trimmed")
            << QByteArray(R"({"servicePath": "  Платежи → Услуги ", "serviceCode": " 4445 ",
                "accountPrefix": " 77 ", "payDays": 90})")
            << u"Платежи → Услуги"_s << u"4445"_s << u"77"_s << 90;
        // Unlike the path and the code, which are trimmed, the prefix is filtered: "A-7 7x" loses
        // the letters, dash and space and becomes 77.
        QTest::newRow("prefix keeps its digits only")
            << QByteArray(R"({"accountPrefix": "A-7 7x"})") << QString() << QString() << u"77"_s
            << 5;
        // The number 77 is not turned into the text "77"; a text field of another type counts as
        // empty.
        QTest::newRow("texts of other types are empty")
            << QByteArray(R"({"servicePath": 5, "serviceCode": null, "accountPrefix": 77})")
            << QString() << QString() << QString() << 5;
        QTest::newRow("payDays 1")
            << QByteArray(R"({"payDays": 1})") << QString() << QString() << QString() << 1;
        // A fraction within the range is cut, not rounded: 7.9 becomes 7.
        QTest::newRow("payDays 7.9")
            << QByteArray(R"({"payDays": 7.9})") << QString() << QString() << QString() << 7;
        QTest::newRow("payDays 0")
            << QByteArray(R"({"payDays": 0})") << QString() << QString() << QString() << 5;
        QTest::newRow("payDays 0.9")
            << QByteArray(R"({"payDays": 0.9})") << QString() << QString() << QString() << 5;
        QTest::newRow("payDays 91")
            << QByteArray(R"({"payDays": 91})") << QString() << QString() << QString() << 5;
        // Cutting first would turn 90.5 into an allowed 90. The expected 5 means the 1 to 90 range
        // is checked on the value before the fraction is dropped.
        QTest::newRow("payDays 90.5")
            << QByteArray(R"({"payDays": 90.5})") << QString() << QString() << QString() << 5;
        QTest::newRow("payDays -3")
            << QByteArray(R"({"payDays": -3})") << QString() << QString() << QString() << 5;
        // Neither text nor a boolean is converted, so "10" does not mean ten days and true in the
        // next row does not mean one.
        QTest::newRow("payDays as text")
            << QByteArray(R"({"payDays": "10"})") << QString() << QString() << QString() << 5;
        QTest::newRow("payDays true")
            << QByteArray(R"({"payDays": true})") << QString() << QString() << QString() << 5;
    }

    void settingsFromMap()
    {
        QFETCH(QByteArray, map);
        QFETCH(QString, path);
        QFETCH(QString, code);
        QFETCH(QString, prefix);
        QFETCH(int, payDays);
        // An empty cell stands for a null pointer, which differs from a JSON value of the wrong
        // kind. parsed is a named variable so that the pointer to it stays valid during the call.
        const Json parsed = map.isEmpty() ? Json() : jsonParse(map);
        const EripSettings settings = EripSettings::fromMap(map.isEmpty() ? nullptr : &parsed);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(settings, (EripSettings { path, code, prefix, payDays }));
        // What toMap writes reads back the same.
        const Json written = settings.toMap();
        // Reading has to be stable on its own output: "A-7 7x" is written as 77, and 77 reads back
        // as 77.
        QCOMPARE(EripSettings::fromMap(&written), settings);
    }

    void settingsMapAndConfigured()
    {
        const EripSettings settings { u"Путь"_s, QString(), u"77"_s, 9 };
        // Comparing the whole text fixes the key order as well, and shows that an empty code is
        // written as "" and not left out.
        QCOMPARE(jsonDumpString(settings.toMap()),
            uR"({"servicePath":"Путь","serviceCode":"","accountPrefix":"77","payDays":9})"_s);
        // Either the path or the service code is enough to count as configured; the last check
        // shows that a prefix alone is not.
        QVERIFY(settings.isConfigured());
        QVERIFY((EripSettings { QString(), u"1"_s, QString(), 5 }).isConfigured());
        QVERIFY(!(EripSettings { QString(), QString(), u"77"_s, 5 }).isConfigured());
    }

    void invoiceBlock()
    {
        // Set before the first DateTime::local below, so that the input date and the expected due
        // date are read in the same zone.
        useTimeZone("Europe/Minsk");
        const EripSettings settings { u"Платежи → Ритуальные услуги"_s, u"4445551"_s, u"77"_s, 5 };
        const std::optional<EripInvoice> invoice
            = buildEripInvoice(settings, u"12/2025"_s, DateTime::local(2025, 6, 10, 15, 40), 150.5);
        QVERIFY(invoice);
        // Prefix 77, year 2025 and the number padded to 00012.
        QCOMPARE(invoice->accountNo, u"77202500012"_s);
        QCOMPARE(invoice->amount, 150.5);
        QCOMPARE(invoice->purpose, u"Оплата по договору № 12/2025"_s);
        // The 10th plus 5 days is the 15th, at midnight: the 15:40 of the input does not carry
        // over.
        QCOMPARE(invoice->dueDate, DateTime::local(2025, 6, 15));
        QCOMPARE(invoice->servicePath, settings.servicePath);
        QCOMPARE(invoice->serviceCode, settings.serviceCode);
        // A block built from settings alone has neither link nor image; both arrive through
        // withOpenInvoice.
        QCOMPARE(invoice->invoiceUrl, QString());
        QVERIFY(!invoice->qrImage);

        // The open server invoice replaces the number, the link and the image, nothing else.
        const EripInvoice applied = invoice->withOpenInvoice(
            u"1003"_s, u"https://erip.demo.lapidor/invoice/51002"_s, QByteArray("png"));
        // The server's number is taken as it is, without the prefix 77 from the settings.
        QCOMPARE(applied.accountNo, u"1003"_s);
        QCOMPARE(applied.invoiceUrl, u"https://erip.demo.lapidor/invoice/51002"_s);
        QVERIFY(applied.qrImage == QByteArray("png"));
        QCOMPARE(applied.purpose, invoice->purpose);
        QCOMPARE(applied.dueDate, invoice->dueDate);
        QCOMPARE(applied.amount, invoice->amount);

        // No block: not configured, nothing to pay, no payment number.
        const DateTime date = DateTime::local(2025, 6, 10);
        const EripSettings off { QString(), QString(), u"77"_s, 5 };
        QVERIFY(!buildEripInvoice(off, u"12/2025"_s, date, 100));
        QVERIFY(!buildEripInvoice(settings, u"12/2025"_s, date, 0));
        QVERIFY(!buildEripInvoice(settings, u"12/2025"_s, date, -5));
        // Comparisons with NaN are false, so a check written as amount <= 0 would let it through.
        // The condition has to be one that NaN fails, such as requiring amount > 0.
        QVERIFY(!buildEripInvoice(
            settings, u"12/2025"_s, date, std::numeric_limits<double>::quiet_NaN()));
        // This contract has no digits, so its account number is empty even though the settings
        // hold prefix 77.
        QVERIFY(!buildEripInvoice(settings, u"б/н"_s, date, 100));
    }

    void dueDateByCalendar_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("date"); // read once the zone is set; no zone: local time
        QTest::addColumn<int>("payDays");
        QTest::addColumn<QDate>("due");
        QTest::newRow("15:40 on the 10th, 5 days")
            << QByteArray("Europe/Minsk") << u"2025-03-10T15:40"_s << 5 << QDate(2025, 3, 15);
        QTest::newRow("across the month and year")
            << QByteArray("Europe/Minsk") << u"2025-12-30T09:00"_s << 5 << QDate(2026, 1, 4);
        // Clocks go forward on 30 March. Adding 5 times 24 hours to midnight on 28 March would
        // give 01:00 on 2 April, so days have to be added by the calendar.
        QTest::newRow("clocks go forward in between")
            << QByteArray("Europe/Berlin") << u"2025-03-28T15:40"_s << 5 << QDate(2025, 4, 2);
        // Clocks go back on 26 October. Adding 120 hours to midnight on 24 October would end at
        // 23:00 on the 28th, a day early.
        QTest::newRow("clocks go back in between")
            << QByteArray("Europe/Berlin") << u"2025-10-24T15:40"_s << 5 << QDate(2025, 10, 29);
        // 23:30 UTC on 9 March is 00:30 on the 10th in Berlin, and 10 plus 5 is 15. Counting from
        // the UTC day would give the 14th.
        QTest::newRow("a UTC date counts by its local day")
            << QByteArray("Europe/Berlin") << u"2025-03-09T23:30Z"_s << 5 << QDate(2025, 3, 15);
        QTest::newRow("90 days, the longest term")
            << QByteArray("Europe/Berlin") << u"2025-03-01T23:59"_s << 90 << QDate(2025, 5, 30);
    }

    void dueDateByCalendar()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, date);
        QFETCH(int, payDays);
        QFETCH(QDate, due);
        // The row's date is still text at this point; parsing it, like working out the due date,
        // depends on the zone, so the zone goes first.
        useTimeZone(zone);
        // The service code alone makes these settings configured, which buildEripInvoice requires
        // before it returns a block.
        const EripSettings settings { QString(), u"1"_s, QString(), payDays };
        const std::optional<EripInvoice> invoice
            = buildEripInvoice(settings, u"12/2025"_s, DateTime::parse(date), 10);
        QVERIFY(invoice);
        const DateTime dueDate = invoice->dueDate;
        // The parts compared below are local ones; a UTC value could show another day or an hour
        // other than midnight.
        QVERIFY(!dueDate.isUtc());
        QCOMPARE(QDate(dueDate.year(), dueDate.month(), dueDate.day()), due);
        QCOMPARE(QTime(dueDate.hour(), dueDate.minute(), dueDate.second()), QTime(0, 0));
    }

    void invoiceViewReading_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("isOpen");
        QTest::addColumn<QString>("expiresAt"); // ISO in UTC, empty for none
        const QByteArray created = R"("createdAt": "2025-03-28T12:40:00Z")";
        // Appends createdAt to each row's members, as reading throws without it. The comma is
        // added only after real members, so object("") is still valid JSON.
        auto object = [&](const char *members) {
            return QByteArray("{") + members + (*members ? ", " : "") + created + "}";
        };
        QTest::newRow("as the server sends it")
            << object(R"("id": "e-1", "amount": 150.5, "currency": "BYN", "status": 1,
                "isOpen": true, "expiresAt": "2025-04-02T21:00:00.000Z")")
            << u"e-1"_s << 150.5 << u"BYN"_s << 1 << true << u"2025-04-02T21:00:00.000Z"_s;
        // The server may send these as text or as numbers: id 42 becomes "42", and "150.5" and "2"
        // become numbers. A missing isOpen means closed.
        QTest::newRow("numbers as text")
            << object(R"("id": 42, "amount": "150.5", "status": "2", "currency": "USD")") << u"42"_s
            << 150.5 << u"USD"_s << 2 << false << QString();
        QTest::newRow("nothing but createdAt")
            << object("") << QString() << 0.0 << u"BYN"_s << 0 << false << QString();
        QTest::newRow("nulls and empties")
            << object(R"("id": null, "amount": null, "currency": "", "status": null,
                "isOpen": null, "expiresAt": "")")
            << QString() << 0.0 << u"BYN"_s << 0 << false << QString();
        // Unreadable optional values fall back instead of throwing. The text "2.5" is not a whole
        // number, so the status is 0, while the real number 3.7 in the next row is cut to 3. The
        // text "true" does not open an invoice.
        QTest::newRow("unreadable values")
            << object(R"("amount": "много", "status": "2.5", "isOpen": "true",
                "expiresAt": "скоро")")
            << QString() << 0.0 << u"BYN"_s << 0 << false << QString();
        QTest::newRow("real status: integer part")
            << object(R"("status": 3.7, "isOpen": false, "amount": 12)") << QString() << 12.0
            << u"BYN"_s << 3 << false << QString();
    }

    void invoiceViewReading()
    {
        QFETCH(QByteArray, object);
        QFETCH(QString, id);
        QFETCH(double, amount);
        QFETCH(QString, currency);
        QFETCH(int, status);
        QFETCH(bool, isOpen);
        QFETCH(QString, expiresAt);
        const EripInvoiceView view = EripInvoiceView::fromJson(jsonParse(object));
        QCOMPARE(view.id, id);
        QCOMPARE(view.amount, amount);
        QCOMPARE(view.currency, currency);
        QCOMPARE(view.status, status);
        QCOMPARE(view.isOpen, isOpen);
        // Going through UTC makes the comparison independent of the machine's zone; a missing date
        // becomes the empty text used in the table.
        QCOMPARE(view.expiresAt ? view.expiresAt->toUtc().toIso8601() : QString(), expiresAt);
    }

    void invoiceViewTexts()
    {
        const EripInvoiceView view = EripInvoiceView::fromJson(serverInvoice("e-1"));
        QCOMPARE(view.invoiceNo, u"51002"_s);
        QCOMPARE(view.accountNo, u"1003"_s);
        QCOMPARE(view.statusLabel, u"Ожидает оплату"_s);
        QCOMPARE(view.invoiceUrl, u"https://erip.demo.lapidor/invoice/51002"_s);
        // Cancelling needs both conditions: the next two checks change the status alone, then
        // isOpen alone, and either change forbids it.
        QVERIFY(view.isCancellable());
        QVERIFY(!EripInvoiceView::fromJson(serverInvoice("e-2", true, 3)).isCancellable());
        QVERIFY(!EripInvoiceView::fromJson(serverInvoice("e-3", false, 1)).isCancellable());
    }

    void invoiceViewNeedsCreatedAt_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::newRow("missing") << QByteArray(R"({"id": "e-1"})");
        QTest::newRow("null") << QByteArray(R"({"createdAt": null})");
        QTest::newRow("empty") << QByteArray(R"({"createdAt": ""})");
        QTest::newRow("not a date") << QByteArray(R"({"createdAt": "вчера"})");
        // A numeric timestamp is not accepted either; createdAt has to be text holding a date.
        QTest::newRow("a number") << QByteArray(R"({"createdAt": 1711629600000})");
        QTest::newRow("not an object") << QByteArray(R"("e-1")");
    }

    void invoiceViewNeedsCreatedAt()
    {
        QFETCH(QByteArray, object);
        try {
            EripInvoiceView::fromJson(jsonParse(object));
            QFAIL("read without createdAt");
        } catch (const FormatException &error) {
            // The same message is expected for each row, even when the JSON is not an object at
            // all.
            QCOMPARE(error.message(), u"erip invoice: createdAt"_s);
        }
    }

    void openInvoiceAndRoles()
    {
        // With two open invoices the first in list order wins, so b is chosen and not c. Callers
        // therefore depend on the order in which the list arrives.
        QCOMPARE(
            openEripInvoice({ viewWith("a", false), viewWith("b", true), viewWith("c", true) })->id,
            u"b"_s);
        QVERIFY(!openEripInvoice({ viewWith("a", false), viewWith("b", false) }));
        QVERIFY(!openEripInvoice({}));

        // The columns are role, may manage, may cancel. MANAGER is the one role here that manages
        // without cancelling, and names are case-sensitive: "admin" gets nothing.
        const QList<std::tuple<QString, bool, bool>> roles {
            { u"ADMIN"_s, true, true },
            { u"MANAGER"_s, true, false },
            { u"ACCOUNTANT"_s, true, true },
            { u"WORKER"_s, false, false },
            { u"admin"_s, false, false },
            { QString(), false, false },
        };
        for (const auto &[role, manage, cancel] : roles) {
            // The role is printed on failure, since the loop would otherwise not show which entry
            // broke.
            QVERIFY2(canManageEripInvoices(role) == manage, qPrintable(role));
            QVERIFY2(canCancelEripInvoice(role) == cancel, qPrintable(role));
        }
    }

    void errorMessageByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // A list is joined with "; " and a non-text item is turned into text, giving "сумма больше
        // долга; 7".
        const QString list = uR"({"message": ["сумма больше долга", 7]})"_s;
        const QString text = uR"({"message": "  Счёт уже выставлен  "})"_s;
        QTest::newRow("400 server text") << 400 << text << u"Счёт уже выставлен"_s;
        QTest::newRow("400 none") << 400 << QString() << u"Некорректная сумма счёта"_s;
        // For 403, 404 and 503 the fixed text wins over whatever the server says; the other
        // statuses here prefer a usable server message.
        QTest::newRow("403 ignores the server") << 403 << text << u"Нет прав для этого действия"_s;
        QTest::newRow("404 ignores the server") << 404 << text << u"Счёт не найден"_s;
        QTest::newRow("409 list joined") << 409 << list << u"сумма больше долга; 7"_s;
        QTest::newRow("409 empty body")
            << 409 << QString() << u"Счёт уже оплачен или изменён — обновите данные"_s;
        // A blank message, like an empty list, counts as no message, so the text for the status is
        // used.
        QTest::newRow("409 blank message") << 409 << uR"({"message": "  "})"_s
                                           << u"Счёт уже оплачен или изменён — обновите данные"_s;
        QTest::newRow("409 empty list") << 409 << uR"({"message": []})"_s
                                        << u"Счёт уже оплачен или изменён — обновите данные"_s;
        QTest::newRow("502 server text") << 502 << text << u"Счёт уже выставлен"_s;
        QTest::newRow("502 not JSON") << 502 << u"<html>Bad Gateway</html>"_s
                                      << u"Express Pay не ответил, попробуйте позже"_s;
        QTest::newRow("503 always") << 503 << text << u"ЕРИП не подключён на сервере"_s;
        // An object is not a usable message. Statuses without a text of their own fall back to the
        // general one with the code in it.
        QTest::newRow("500 message of another type")
            << 500 << uR"({"message": {"code": 1}})"_s << u"Ошибка сервера (500)"_s;
        QTest::newRow("422 server text") << 422 << text << u"Счёт уже выставлен"_s;
        QTest::newRow("a list at the top") << 418 << uR"(["x"])"_s << u"Ошибка сервера (418)"_s;
    }

    void errorMessageByStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(eripErrorMessage(BackendApiException(status, body)), expected);
    }

    void datasourceCalls()
    {
        // The ids hold characters that would change the URL: an unescaped "/" would add a path
        // segment and "?" would start a query, so o/1? has to travel as o%2F1%3F.
        const QString ordersPath = u"/api/orders/o%2F1%3F/erip-invoices"_s;
        // The 5 and the "x" are not objects and are skipped, which leaves two invoices in the
        // server's order.
        m_server->on(u"GET"_s, ordersPath,
            FakeReply::json(Json::array(
                { serverInvoice("e-2", true), 5, "x", serverInvoice("e-1", false, 5) })));
        // Creation answers 201, so success must not be tied to 200.
        m_server->on(u"POST"_s, ordersPath, FakeReply::json(serverInvoice("e-3"), 201));
        m_server->on(u"POST"_s, u"/api/erip-invoices/e%201/cancel"_s,
            FakeReply::json(serverInvoice("e 1", false, 5)));
        m_server->on(u"POST"_s, u"/api/erip-invoices/e%201/refresh"_s,
            FakeReply::json(serverInvoice("e 1", true, 2)));
        m_server->on(u"GET"_s, u"/api/erip-invoices/e%201/qr"_s,
            FakeReply::json(Json { { "qrBase64", "iVBORw0KGgo=" } }));

        const auto source = datasource();
        const QList<EripInvoiceView> invoices = runTask(source->listForOrder(u"o/1?"_s));
        QCOMPARE(invoices.size(), 2);
        QCOMPARE(invoices[0].id, u"e-2"_s);
        QCOMPARE(invoices[1].id, u"e-1"_s);
        QCOMPARE(runTask(source->create(u"o/1?"_s)).id, u"e-3"_s);
        QCOMPARE(runTask(source->cancel(u"e 1"_s)).status, 5);
        QCOMPARE(runTask(source->refresh(u"e 1"_s)).status, 2);
        QCOMPARE(runTask(source->qrBase64(u"e 1"_s)), u"iVBORw0KGgo="_s);

        for (const RecordedRequest &request : m_server->requests()) {
            // Each POST has to carry an empty JSON object, not an empty body.
            if (request.method == u"POST")
                QCOMPARE(request.json(), Json::object());
        }
        // Five calls, five requests: none is repeated and none fetches anything extra.
        QCOMPARE(m_server->requestCount(), 5);
    }

    void datasourceFailures_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("409 with a message list") << FakeReply::json(
            Json { { "message", Json::array({ "уже оплачен", "обновите" }) } }, 409)
                                                 << u"уже оплачен; обновите"_s;
        QTest::newRow("409 empty")
            << FakeReply::empty(409) << u"Счёт уже оплачен или изменён — обновите данные"_s;
        QTest::newRow("403 with a message")
            << FakeReply::json(Json { { "message", "Недостаточно прав" } }, 403)
            << u"Нет прав для этого действия"_s;
        QTest::newRow("404 as text") << FakeReply::text("Not found", 404) << u"Счёт не найден"_s;
        QTest::newRow("503") << FakeReply::json(Json { { "message", "ЕРИП не подключён: …" } }, 503)
                             << u"ЕРИП не подключён на сервере"_s;
        QTest::newRow("500 with a message")
            << FakeReply::json(Json { { "message", "Внутренняя ошибка сервера" } }, 500)
            << u"Внутренняя ошибка сервера"_s;
    }

    // Every call turns a refusal into the same text and status.
    void datasourceFailures()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        // One rule answers any method and any path under /api/, so the five calls below meet the
        // same refusal.
        m_server->on(u"*"_s, QRegularExpression(u"/api/.*"_s), reply);
        const auto source = datasource();
        // The calls run one after another while this list is built; the loop then examines the
        // stored exceptions.
        for (auto failure : { failureOf(source->listForOrder(u"o-1"_s)),
                 failureOf(source->create(u"o-1"_s)), failureOf(source->cancel(u"e-1"_s)),
                 failureOf(source->refresh(u"e-1"_s)), failureOf(source->qrBase64(u"e-1"_s)) }) {
            const auto [text, code] = eripFailure(failure);
            QCOMPARE(text, message);
            // A missing status becomes 0, which equals none of the reply statuses in the table, so
            // losing the code fails the test.
            QCOMPARE(code.value_or(0), reply.status);
        }
    }

    void datasourceMalformedAnswers()
    {
        // The kinds are swapped on purpose: an object where a list is due, and a list where a
        // single invoice is due.
        m_server->on(u"GET"_s, u"/api/orders/o-1/erip-invoices"_s, FakeReply::json(Json::object()));
        m_server->on(u"POST"_s, u"/api/orders/o-1/erip-invoices"_s, FakeReply::json(Json::array()));
        // One reply for each pass of the loop below: an empty text, a number and a missing field.
        // All three count as no QR code.
        m_server->onSequence(u"GET"_s, u"/api/erip-invoices/e-1/qr"_s,
            { FakeReply::json(Json { { "qrBase64", "" } }),
                FakeReply::json(Json { { "qrBase64", 5 } }), FakeReply::json(Json::object()) });
        const auto source = datasource();
        // The client's own 500 for an answer of the wrong kind.
        for (auto failure :
            { failureOf(source->listForOrder(u"o-1"_s)), failureOf(source->create(u"o-1"_s)) }) {
            const auto [text, code] = eripFailure(failure);
            QCOMPARE(text, u"Ошибка сервера (500)"_s);
            QCOMPARE(code.value_or(0), 500);
        }
        for (int i = 0; i < 3; ++i) {
            const auto [text, code] = eripFailure(failureOf(source->qrBase64(u"e-1"_s)));
            QCOMPARE(text, u"QR-код не получен от сервера"_s);
            // The HTTP answer itself succeeded, so the exception carries no status.
            QVERIFY(!code);
        }
    }

    void datasourceLetsOtherFailuresThrough()
    {
        // An object without createdAt fails the whole list, whereas datasourceCalls shows entries
        // that are not objects being skipped.
        m_server->on(u"GET"_s, u"/api/orders/o-1/erip-invoices"_s,
            FakeReply::json(Json::array({ serverInvoice("e-1"), Json { { "id", "e-0" } } })));
        QVERIFY_THROWS_EXCEPTION(FormatException, runTask(datasource()->listForOrder(u"o-1"_s)));
        // Percent-encoding leaves dots unchanged, and ".." as a path segment means the parent, so
        // such an id is refused with ArgumentError.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(datasource()->cancel(u".."_s)));

        // datasource() is called again below because the new address applies to the new container.
        // The connection failure keeps its own type instead of becoming an EripInvoiceException.
        makeContainer(signedInAs(u"ADMIN"_s), unreachableBaseUrl());
        QVERIFY_THROWS_EXCEPTION(NetworkException, runTask(datasource()->listForOrder(u"o-1"_s)));
    }

    void settingsLoad_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<EripSettings>("expected");
        // Loading applies the same rules as fromMap: the path is trimmed and "7-7" becomes 77.
        QTest::newRow("stored") << QByteArray(
            R"({"value": {"servicePath": " П ", "serviceCode": "1",
                "accountPrefix": "7-7", "payDays": 10}})")
                                << EripSettings { u"П"_s, u"1"_s, u"77"_s, 10 };
        QTest::newRow("never saved") << QByteArray(R"({"value": null})") << EripSettings {};
        QTest::newRow("value not an object") << QByteArray(R"({"value": "x"})") << EripSettings {};
        QTest::newRow("no value") << QByteArray(R"({})") << EripSettings {};
    }

    void settingsLoad()
    {
        QFETCH(QByteArray, answer);
        QFETCH(EripSettings, expected);
        // Sent as raw text with a JSON content type, so the row's bytes reach the client exactly
        // as written.
        m_server->on(u"GET"_s, settingsPath, FakeReply::text(answer, 200, "application/json"));
        QCOMPARE(runTask(settingsStore()->load()), expected);
    }

    void settingsSave_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        // An empty failure text means that save() finished without throwing.
        QTest::newRow("saved") << 200 << QString();
        // 401 and 403 both end in a StateError with this text, while a 500 stays a
        // BackendApiException with its code and body.
        QTest::newRow("403 refused") << 403 << u"настройки ЕРИП меняет только администратор"_s;
        QTest::newRow("401 refused") << 401 << u"настройки ЕРИП меняет только администратор"_s;
        QTest::newRow("500 as it is") << 500 << BackendApiException::textForm(500, u"{}"_s);
    }

    void settingsSave()
    {
        QFETCH(int, status);
        QFETCH(QString, failure);
        m_server->on(u"PUT"_s, settingsPath, FakeReply::json(Json::object(), status));
        const EripSettings settings { u"Путь"_s, u"4445"_s, u"77"_s, 9 };
        QString outcome;
        try {
            runTask(settingsStore()->save(settings));
        } catch (const StateError &error) {
            // The two types are read differently, message() here and toString() below, so the
            // compared text also tells which one was thrown.
            outcome = error.message();
        } catch (const BackendApiException &error) {
            outcome = error.toString();
        }
        QCOMPARE(outcome, failure);
        const QList<RecordedRequest> puts = m_server->requests(u"PUT"_s, settingsPath);
        // The number of PUTs is left open. The first has to carry the settings wrapped in "value",
        // the shape load() reads back, and this is checked for refused saves too.
        QVERIFY(!puts.isEmpty());
        QCOMPARE(puts.first().json(), (Json { { "value", settings.toMap() } }));
    }

    void settingsLoadFailurePasses()
    {
        // A failed load must not look like settings that were never saved: the exception gets
        // through and no defaults are returned.
        m_server->on(u"GET"_s, settingsPath, FakeReply::text("down", 502));
        try {
            runTask(settingsStore()->load());
            QFAIL("loaded");
        } catch (const BackendApiException &error) {
            QCOMPARE(error.statusCode(), 502);
        }
    }

    void providersFollowTheSession()
    {
        m_server->on(u"GET"_s, u"/api/orders/o-1/erip-invoices"_s,
            FakeReply::json(Json::array({ serverInvoice("e-2"), serverInvoice("e-1", false) })));
        const QList<EripInvoiceView> invoices
            = runTask(m_container->read(orderEripInvoicesProvider(u"o-1"_s).future()));
        QCOMPARE(invoices.size(), 2);
        // The list holds open e-2 and closed e-1, so the open one is found.
        QCOMPARE(openEripInvoice(invoices)->id, u"e-2"_s);
        QVERIFY(settingsStore());

        makeContainer(AuthState::cleared());
        // Forgets the request made while signed in, so that the final count of 0 covers the
        // signed-out part alone.
        m_server->clearRequests();
        QVERIFY(!settingsStore());
        QVERIFY(!datasource());
        // Signed out, the provider gives an empty list instead of failing, and does so without
        // asking the server.
        QVERIFY(runTask(m_container->read(orderEripInvoicesProvider(u"o-1"_s).future())).isEmpty());
        QCOMPARE(m_server->requestCount(), 0);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestErip)
} // namespace tst_erip
#include "tst_erip.moc"
