/*
 * Checks how customer and deceased records pass between JSON, typed values and text: exact round
 * trips, defaults, refused input, date forms, equality, hashing and creation payloads. Two text
 * constants are the base data; small helpers parse them, drop keys or lay a patch over them, so a
 * row states just its difference from a good record. A test with a _data twin runs once for every
 * row the twin adds. readAs turns the reading of five record kinds into one string, a text form or
 * the kind of failure, so rows can state either as text.
 */
#include "features/customers/domain/create_customer_dto.h"
#include "features/customers/domain/create_deceased_dto.h"
#include "features/customers/domain/customer.h"
#include "features/customers/domain/customer_list_response.h"
#include "features/customers/domain/deceased.h"
#include "support/record_checks.h"

#include <QSet>
#include <QtTest>

#include <algorithm>
#include <concepts>
#include <functional>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_customer_records {

using CustomerChange = std::function<void(Customer &)>;
} // namespace tst_customer_records
// The macro specialises a Qt template and has to stand at global scope, so the namespace is closed
// before it and opened again after it. Without it the type could not be a column in
// customerEquality_data.
Q_DECLARE_METATYPE(tst_customer_records::CustomerChange)
namespace tst_customer_records {

// Records of different kinds never compare: not even a comparison exists.
static_assert(!std::equality_comparable_with<Customer, CreateCustomerDto>);
static_assert(!std::equality_comparable_with<Deceased, CreateDeceasedDto>);
static_assert(!std::equality_comparable_with<Customer, Deceased>);

namespace {

// Spelled exactly as jsonDump must write it: no spaces, keys in the record's order, three fraction
// digits, or six where there are microseconds, as in updatedAt. birthDate has no Z and stays
// local; deathDate has one and stays UTC. fullCustomerText embeds this text as its first deceased
// person, so an edit here changes both expected texts.
const QByteArray fullDeceasedText
    = R"({"id":"d-1","customerId":"c-1","fullName":"Петров Иван Ильич",)"
      R"("birthDate":"1950-03-01T00:00:00.000","deathDate":"2023-11-20T08:30:00.000Z",)"
      R"("cemetery":"Северное","section":"12","row":"4","place":"7",)"
      R"("plotAccountNumber":"A-77","latitude":53.9,"longitude":27.5667,"crmExternalId":"crm-d1",)"
      R"("createdAt":"2024-01-05T10:00:00.000Z","updatedAt":"2024-01-06T09:15:00.123456Z"})"_ba;

// Every key, in order: two deceased persons, a counter, a UTC and a local time.
const QByteArray fullCustomerText
    = R"({"id":"c-1","fullName":"Петрова Анна","phone":"+375 29 123-45-67",)"
      R"("email":"anna@example.by","address":"Минск, ул. Ленина, 1","gdprOptin":true,)"
      R"("optOutWa":false,"optOutTg":true,"optOutSms":false,"optOutEmail":true,)"
      R"("crmExternalId":"crm-1","notes":"звонить вечером","passportNumber":"MP1234567",)"
      R"("passportIssuedBy":"Ленинский РУВД","passportIssueDate":"01.02.2010",)"
      R"("passportIdNumber":"4010180A001PB1","deceased":[)"
    + fullDeceasedText
    + R"(,{"id":"d-2","customerId":"c-1","fullName":"Петров Илья","birthDate":null,)"
      R"("deathDate":null,"cemetery":null,"section":null,"row":null,"place":null,)"
      R"("plotAccountNumber":null,"latitude":null,"longitude":null,"crmExternalId":null,)"
      R"("createdAt":"2024-01-05T10:00:00.000Z","updatedAt":"2024-01-05T10:00:00.000Z"}],)"
      R"("createdAt":"2024-01-05T10:00:00.000Z","updatedAt":"2024-02-01T12:00:00.000",)"
      R"("_count":{"orders":3}})"_ba;

// Parses the text anew on each call, so a caller may alter what it gets without touching another
// test's data.
Json fullCustomerJson()
{
    return jsonParse(fullCustomerText);
}

// A fresh record per call: customerEquality takes two and changes them independently.
Customer fullCustomer()
{
    return Customer::fromJson(fullCustomerJson());
}

// Four keys are enough to read a customer; the rest take their defaults. The dates have no
// fraction here, so the text form shows 10:00:00Z as 10:00:00.000Z.
Json minimalCustomerJson()
{
    return jsonParse(R"({"id":"c","fullName":"N","createdAt":"2024-01-05T10:00:00Z",)"
                     R"("updatedAt":"2024-01-05T10:00:00Z"})"_ba);
}

// The parameter is a copy, so the caller's value keeps its keys.
Json withoutKeys(Json json, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        json.erase(key);
    return json;
}

// What remains is the creation payload: the customer's 20 keys less the five named leave the 15
// that CreateCustomerDto writes. The round-trip test compares the two as whole values, so a key
// too many or too few here fails it.
Json fullCustomerPayloadJson()
{
    return withoutKeys(fullCustomerJson(), { "id", "deceased", "createdAt", "updatedAt", "_count" });
}

// The same for a deceased person: 15 keys less three leave 12. customerId stays, because a
// creation payload has to say whose record it is.
Json fullDeceasedPayloadJson()
{
    return withoutKeys(jsonParse(fullDeceasedText), { "id", "createdAt", "updatedAt" });
}

// The numbers agree with the items: 22 records at 20 per page make 2 pages, and page 2 holds the
// last two. One customer is full and one minimal, so a list is read with both filled and defaulted
// fields.
Json fullListJson()
{
    Json json = Json::object();
    json["items"] = Json::array({ fullCustomerJson(), minimalCustomerJson() });
    json["page"] = 2;
    json["pageSize"] = 20;
    json["total"] = 22;
    json["pages"] = 2;
    return json;
}

// Reads a record of the kind named and gives its text form, or the kind of failure.
QString readAs(const QString &kind, const Json &json)
{
    // Two exception types become text; another one leaves this function instead of passing for an
    // expected result.
    try {
        if (kind == u"Customer")
            return Customer::fromJson(json).toString();
        if (kind == u"Deceased")
            return Deceased::fromJson(json).toString();
        if (kind == u"CreateCustomerDto")
            return CreateCustomerDto::fromJson(json).toString();
        if (kind == u"CreateDeceasedDto")
            return CreateDeceasedDto::fromJson(json).toString();
        if (kind == u"CustomerListResponse")
            return CustomerListResponse::fromJson(json).toString();
    } catch (const TypeError &) {
        // The message is dropped, so rows can check that a type error happened but not its
        // wording.
        return u"TypeError"_s;
    } catch (const FormatException &error) {
        // The message is kept, because the rows check its wording and that no birth date is quoted
        // in it.
        return u"FormatException: "_s + error.message();
    }
    // A misspelled kind ends here. No row expects this text, so the mistake fails the row.
    return u"unknown kind"_s;
}

// A key in the patch replaces the whole old value and a new key is added. A null in the patch is
// stored as null and does not remove the key, which is how the rows tell "null" from "missing";
// erased makes the missing case.
Json patched(Json json, const QByteArray &patch)
{
    json.update(jsonParse(patch));
    return json;
}

Json erased(Json json, const char *key)
{
    json.erase(key);
    return json;
}

} // namespace

// QtTest runs the private slots as tests, and pairs a slot with the one of the same name ending in
// _data. Q_OBJECT in a .cpp file needs the .moc include at the end of the file; without it the
// slots have no generated code and the program does not link.
class TestCustomerRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsonRoundTripsByteForByte();
    void readsDefaultsAndForms_data();
    void readsDefaultsAndForms();
    void rejectsMalformedRecords_data();
    void rejectsMalformedRecords();
    void dateTimeForms_data();
    void dateTimeForms();
    void customerEquality_data();
    void customerEquality();
    void everyFieldCounts();
    void textForms_data();
    void textForms();
    void creationPayloads();
};

void TestCustomerRecords::jsonRoundTripsByteForByte()
{
    const Customer customer = fullCustomer();
    QCOMPARE(customer.deceased.size(), 2);
    // Compared as bytes and not as JSON values, so the key order, the written nulls and the form
    // of dates and numbers count too.
    QCOMPARE(jsonDump(customer.toJson()), fullCustomerText);
    // Through text and back, as the cache and the queue store it.
    QCOMPARE(Customer::fromJson(jsonParse(jsonDump(customer.toJson()))), customer);

    QCOMPARE(jsonDump(Deceased::fromJson(jsonParse(fullDeceasedText)).toJson()), fullDeceasedText);

    // Payloads are compared as JSON values, because the expected side is made by erasing keys from
    // a parsed record and not from a text of its own.
    const auto customerPayload = CreateCustomerDto::fromJson(fullCustomerPayloadJson());
    QCOMPARE(customerPayload.toJson(), fullCustomerPayloadJson());
    const auto deceasedPayload = CreateDeceasedDto::fromJson(fullDeceasedPayloadJson());
    QCOMPARE(deceasedPayload.toJson(), fullDeceasedPayloadJson());

    const auto page = CustomerListResponse::fromJson(fullListJson());
    QCOMPARE(page.items.size(), 2);
    // The whole page is compared as records and not with fullListJson: the minimal customer gains
    // its nulls and false flags when written, so its JSON is larger than what was read.
    QCOMPARE(CustomerListResponse::fromJson(page.toJson()), page);
    // The full customer has no defaults to gain, so its JSON must come back equal to the source.
    QCOMPARE(page.toJson()["items"][0], fullCustomerJson());
}

void TestCustomerRecords::readsDefaultsAndForms_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Json>("json");
    QTest::addColumn<QString>("expected"); // the text form of what was read
    const Json minimal = minimalCustomerJson();
    // The expected text for several rows below; the counter rows replace just its last field.
    const QString minimalText = u"Customer(id: c, fullName: N, phone: null, email: null, "
                                "address: null, gdprOptin: false, optOutWa: false, "
                                "optOutTg: false, optOutSms: false, optOutEmail: false, "
                                "crmExternalId: null, notes: null, passportNumber: null, "
                                "passportIssuedBy: null, passportIssueDate: null, "
                                "passportIdNumber: null, deceased: [], "
                                "createdAt: 2024-01-05T10:00:00.000Z, "
                                "updatedAt: 2024-01-05T10:00:00.000Z, count: null)"_s;

    QTest::newRow("only the required keys") << u"Customer"_s << minimal << minimalText;
    // One null for each sort of field: a text, a flag, the list and the counter. They must give
    // the same record as keys that are absent.
    QTest::newRow("nulls read as defaults")
        << u"Customer"_s
        << patched(minimal,
               R"({"phone":null,"gdprOptin":null,"optOutWa":null,"deceased":null,)"
               R"("_count":null,"notes":null})")
        << minimalText;
    // Cache rows and queue payloads carry search keys and a deletion mark.
    QTest::newRow("extra keys ignored")
        << u"Customer"_s
        << patched(minimal, R"({"phoneKey":"291234567","fullNameLower":"n","deleted":true})")
        << minimalText;
    // An empty counter object is not the same as no counter: the count is present and holds 0. The
    // text is copied into a new QString first, because replace changes the string it is called on.
    QTest::newRow("empty counter is 0 orders")
        << u"Customer"_s << patched(minimal, R"({"_count":{}})")
        << QString(minimalText).replace(u"count: null"_s, u"count: CustomerCount(orders: 0)"_s);
    // 2.7 becomes 2; rounding would give 3.
    QTest::newRow("fractional order count truncates")
        << u"Customer"_s << patched(minimal, R"({"_count":{"orders":2.7}})")
        << QString(minimalText).replace(u"count: null"_s, u"count: CustomerCount(orders: 2)"_s);
    // Reading does not trim. The expected text has three spaces before the name: one from the text
    // form and two from the value.
    QTest::newRow("texts kept as typed")
        << u"CreateCustomerDto"_s
        << jsonParse(R"({"fullName":"  Анна  ","passportIssueDate":"01.02.2010",)"
                     R"("phone":" 8 029 "})"_ba)
        << u"CreateCustomerDto(fullName:   Анна  , phone:  8 029 , email: null, address: null, "
           "gdprOptin: false, optOutWa: false, optOutTg: false, optOutSms: false, "
           "optOutEmail: false, crmExternalId: null, notes: null, passportNumber: null, "
           "passportIssuedBy: null, passportIssueDate: 01.02.2010, passportIdNumber: null)"_s;
    // JSON 53 has no decimal point, yet the field is a real number and its text form shows 53.0.
    QTest::newRow("whole-number coordinates read as reals")
        << u"CreateDeceasedDto"_s
        << jsonParse(R"({"customerId":"c","fullName":"N","latitude":53,"longitude":-27})"_ba)
        << u"CreateDeceasedDto(customerId: c, fullName: N, birthDate: null, deathDate: null, "
           "cemetery: null, section: null, row: null, place: null, plotAccountNumber: null, "
           "latitude: 53.0, longitude: -27.0, crmExternalId: null)"_s;
    // The page number 1.9 becomes 1, by the same truncation as the order count.
    QTest::newRow("page numbers truncate")
        << u"CustomerListResponse"_s
        << jsonParse(R"({"items":[],"page":1.9,"pageSize":20,"total":0,"pages":0})"_ba)
        << u"CustomerListResponse(items: [], page: 1, pageSize: 20, total: 0, pages: 0)"_s;
}

void TestCustomerRecords::readsDefaultsAndForms()
{
    QFETCH(QString, kind);
    QFETCH(Json, json);
    QFETCH(QString, expected);
    // The text form lists the fields by name, so one comparison covers the whole record. A read
    // that fails gives the failure's text instead and shows up here as a mismatch.
    QCOMPARE(readAs(kind, json), expected);
}

void TestCustomerRecords::rejectsMalformedRecords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Json>("json");
    QTest::addColumn<QString>("error"); // the start of the failure's text
    const Json customer = minimalCustomerJson();
    const Json deceased = jsonParse(fullDeceasedText);
    const QString typeError = u"TypeError"_s;

    // A required key that is absent and one that is null, as in the "id null" row, end the same
    // way, in a TypeError.
    QTest::newRow("createdAt missing") << u"Customer"_s << erased(customer, "createdAt")
                                       << typeError;
    // The JSON type is right but the content is not a date, which makes it a FormatException. The
    // row gives just the prefix, so the rest of the wording is free here.
    QTest::newRow("createdAt not a date")
        << u"Customer"_s << patched(customer, R"({"createdAt":"вчера"})")
        << u"FormatException: "_s;
    // A number is the wrong type for a date, so this is a TypeError and not a FormatException.
    QTest::newRow("createdAt a number")
        << u"Customer"_s << patched(customer, R"({"createdAt":1704448800000})") << typeError;
    QTest::newRow("id null") << u"Customer"_s << patched(customer, R"({"id":null})") << typeError;
    QTest::newRow("fullName a number")
        << u"Customer"_s << patched(customer, R"({"fullName":12})") << typeError;
    QTest::newRow("phone a number")
        << u"Customer"_s << patched(customer, R"({"phone":291234567})") << typeError;
    // Flags are not converted: neither the text "true" nor the number 1 counts as true. Null or an
    // absent key is what gives false.
    QTest::newRow("flag a text")
        << u"Customer"_s << patched(customer, R"({"gdprOptin":"true"})") << typeError;
    QTest::newRow("flag a number")
        << u"Customer"_s << patched(customer, R"({"optOutSms":1})") << typeError;
    // Null reads as an empty list, but an empty object is the wrong shape.
    QTest::newRow("deceased an object")
        << u"Customer"_s << patched(customer, R"({"deceased":{}})") << typeError;
    QTest::newRow("deceased entry a text")
        << u"Customer"_s << patched(customer, R"({"deceased":["d-1"]})") << typeError;
    // One bad entry fails the whole customer. The array is put together as text because patched
    // takes its patch as bytes.
    QTest::newRow("deceased entry without customerId")
        << u"Customer"_s
        << patched(customer, "{\"deceased\":[" + jsonDump(erased(deceased, "customerId")) + "]}")
        << typeError;
    QTest::newRow("counter a number")
        << u"Customer"_s << patched(customer, R"({"_count":3})") << typeError;
    QTest::newRow("orders a text")
        << u"Customer"_s << patched(customer, R"({"_count":{"orders":"3"}})") << typeError;
    QTest::newRow("whole value a list") << u"Customer"_s << Json::array() << typeError;
    // The message names the key but never quotes a birth date.
    QTest::newRow("birthDate not a date")
        << u"Deceased"_s << patched(deceased, R"({"birthDate":"01.03.1950"})")
        << u"FormatException: Key \"birthDate\": not an ISO-8601 date-time"_s;
    QTest::newRow("deathDate a number")
        << u"Deceased"_s << patched(deceased, R"({"deathDate":2023})") << typeError;
    QTest::newRow("latitude a text")
        << u"Deceased"_s << patched(deceased, R"({"latitude":"53.9"})") << typeError;
    // Without customerId the payload could not be tied to a customer, so it is required here as it
    // is in the full record.
    QTest::newRow("payload without customerId")
        << u"CreateDeceasedDto"_s << erased(fullDeceasedPayloadJson(), "customerId") << typeError;
    QTest::newRow("payload without name")
        << u"CreateCustomerDto"_s << erased(fullCustomerPayloadJson(), "fullName") << typeError;
    QTest::newRow("payload notes a list")
        << u"CreateCustomerDto"_s << patched(fullCustomerPayloadJson(), R"({"notes":[]})")
        << typeError;
    QTest::newRow("page without total")
        << u"CustomerListResponse"_s << erased(fullListJson(), "total") << typeError;
    // The page's list is required: null is refused here, while a customer's null deceased list
    // reads as empty.
    QTest::newRow("page items null")
        << u"CustomerListResponse"_s << patched(fullListJson(), R"({"items":null})") << typeError;
    // The entry has an id but no fullName or dates, and it fails the whole page instead of being
    // left out.
    QTest::newRow("page with an unreadable customer")
        << u"CustomerListResponse"_s << patched(fullListJson(), R"({"items":[{"id":"c"}]})")
        << typeError;
}

void TestCustomerRecords::rejectsMalformedRecords()
{
    QFETCH(QString, kind);
    QFETCH(Json, json);
    QFETCH(QString, error);
    const QString actual = readAs(kind, json);
    // A prefix match lets a row give the start of the message; the full text is printed if the row
    // fails.
    QVERIFY2(actual.startsWith(error), qPrintable(actual));
    // The deceased samples and the bad value "01.03.1950" hold this year, so a message that quoted
    // the value would be caught.
    QVERIFY2(!actual.contains(u"1950"_s), "a date from the record reached the message");
}

void TestCustomerRecords::dateTimeForms_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("written"); // "null" for JSON null
    // A text without a zone is taken as local time and written back without a Z.
    QTest::newRow("date alone is local midnight") << u"1950-03-01"_s
                                                  << u"1950-03-01T00:00:00.000"_s;
    QTest::newRow("UTC") << u"2024-01-05T10:00:00Z"_s << u"2024-01-05T10:00:00.000Z"_s;
    // 13:00 at three hours ahead of UTC is 10:00Z; the offset itself is not kept.
    QTest::newRow("offset becomes UTC")
        << u"2024-01-05T13:00:00+03:00"_s << u"2024-01-05T10:00:00.000Z"_s;
    // The fraction is padded to three digits: .5 becomes .500.
    QTest::newRow("local with milliseconds")
        << u"2024-01-05T10:00:00.5"_s << u"2024-01-05T10:00:00.500"_s;
    QTest::newRow("microseconds kept")
        << u"2024-01-05T10:00:00.123456Z"_s << u"2024-01-05T10:00:00.123456Z"_s;
    // A null QString marks the row whose JSON value is null.
    QTest::newRow("null") << QString() << u"null"_s;
}

// Sends each form through three fields in three kinds of record: birthDate and deathDate, which
// may be null, and createdAt, which may not.
void TestCustomerRecords::dateTimeForms()
{
    QFETCH(QString, read);
    QFETCH(QString, written);
    const Json text = read.isNull() ? Json(nullptr) : Json(read);
    Json json = jsonParse(fullDeceasedText);
    json["birthDate"] = text;
    const Json birth = Deceased::fromJson(json).toJson()["birthDate"];
    QCOMPARE(birth.is_null() ? u"null"_s : asString(birth), written);
    json = fullDeceasedPayloadJson();
    json["deathDate"] = text;
    const Json death = CreateDeceasedDto::fromJson(json).toJson()["deathDate"];
    QCOMPARE(death.is_null() ? u"null"_s : asString(death), written);
    // createdAt is required, so the null row would throw here instead of giving a text.
    if (!read.isNull()) {
        json = minimalCustomerJson();
        json["createdAt"] = text;
        QCOMPARE(asString(Customer::fromJson(json).toJson()["createdAt"]), written);
    }
}

// A row holds one change for each side and whether the results are equal. Both sides start as the
// full customer, so the changes are the only difference.
void TestCustomerRecords::customerEquality_data()
{
    QTest::addColumn<CustomerChange>("left");
    QTest::addColumn<CustomerChange>("right");
    QTest::addColumn<bool>("equal");
    const CustomerChange same = [](Customer &) {};
    QTest::newRow("copy") << same << same << true;
    QTest::newRow("deceased in another order")
        << same
        << CustomerChange(
               [](Customer &c) { std::reverse(c.deceased.begin(), c.deceased.end()); })
        << false;
    QTest::newRow("a deceased person changed")
        << same << CustomerChange([](Customer &c) { c.deceased[1].row = u"5"_s; }) << false;
    // The two hold the same instant and differ just in being UTC or local, which is enough to make
    // them unequal. The next row checks the same rule one level down, in a deceased person.
    QTest::newRow("updatedAt in UTC and local time")
        << CustomerChange([](Customer &c) { c.updatedAt = c.updatedAt.toUtc(); })
        << CustomerChange([](Customer &c) { c.updatedAt = c.updatedAt.toLocal(); }) << false;
    QTest::newRow("birthDate in UTC and local time")
        << CustomerChange([](Customer &c) { c.deceased[0].birthDate = DateTime::utc(1950); })
        << CustomerChange([](Customer &c) {
               c.deceased[0].birthDate = DateTime::utc(1950).toLocal();
           })
        << false;
    // A missing counter and one holding 0 stay distinct, in line with the "empty counter" row of
    // the reading test.
    QTest::newRow("no counter and 0 orders")
        << CustomerChange([](Customer &c) { c.count.reset(); })
        << CustomerChange([](Customer &c) { c.count = CustomerCount {}; }) << false;
    // The second side holds a value that is an empty text, the first holds no value; only the
    // latter is written as null.
    QTest::newRow("no phone and an empty one")
        << CustomerChange([](Customer &c) { c.phone.reset(); })
        << CustomerChange([](Customer &c) { c.phone = QString(); }) << false;
    // Numbers compare by value, so the two zeros are equal. Their bit patterns differ, so a hash
    // made from raw bits would break the hash check that follows for equal rows.
    QTest::newRow("0.0 and -0.0 latitude")
        << CustomerChange([](Customer &c) { c.deceased[0].latitude = 0.0; })
        << CustomerChange([](Customer &c) { c.deceased[0].latitude = -0.0; }) << true;
    QTest::newRow("read back from its JSON")
        << same << CustomerChange([](Customer &c) { c = Customer::fromJson(c.toJson()); }) << true;
}

void TestCustomerRecords::customerEquality()
{
    QFETCH(CustomerChange, left);
    QFETCH(CustomerChange, right);
    QFETCH(bool, equal);
    Customer a = fullCustomer();
    Customer b = fullCustomer();
    left(a);
    right(b);
    QCOMPARE(a == b, equal);
    // Asked both ways round, since equality has to be symmetric.
    QCOMPARE(b == a, equal);
    // Hashes are compared just for equal records: unequal ones are allowed to collide. The second
    // check passes a seed, as hash containers do, and the set needs both the hash and == to agree
    // before it folds the two into one.
    if (equal) {
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(qHash(a, 7), qHash(b, 7));
        QCOMPARE(QSet<Customer>({ a, b }).size(), 1);
    }
}

// The sample given for each kind has its top-level keys present and not null. A new field that is
// written to JSON must be added to the samples, or the byte-for-byte round trip fails first.
void TestCustomerRecords::everyFieldCounts()
{
    test::checkEveryFieldCounts<Customer>(fullCustomerJson());
    test::checkEveryFieldCounts<Deceased>(jsonParse(fullDeceasedText));
    test::checkEveryFieldCounts<CreateCustomerDto>(fullCustomerPayloadJson());
    test::checkEveryFieldCounts<CreateDeceasedDto>(fullDeceasedPayloadJson());
    test::checkEveryFieldCounts<CustomerListResponse>(fullListJson());
    test::checkEveryFieldCounts<CustomerCount>(jsonParse(R"({"orders":3})"_ba));
}

void TestCustomerRecords::textForms_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // Kept apart because it is expected twice: alone, and inside the customer's text.
    const QString deceasedText
        = u"Deceased(id: d-1, customerId: c-1, fullName: Петров Иван Ильич, "
          "birthDate: 1950-03-01T00:00:00.000, deathDate: 2023-11-20T08:30:00.000Z, "
          "cemetery: Северное, section: 12, row: 4, place: 7, plotAccountNumber: A-77, "
          "latitude: 53.9, longitude: 27.5667, crmExternalId: crm-d1, "
          "createdAt: 2024-01-05T10:00:00.000Z, updatedAt: 2024-01-06T09:15:00.123456Z)"_s;
    QTest::newRow("deceased") << Deceased::fromJson(jsonParse(fullDeceasedText)).toString()
                              << deceasedText;
    QTest::newRow("counter") << CustomerCount { .orders = 3 }.toString()
                             << u"CustomerCount(orders: 3)"_s;
    // Nested records are written in full and texts without quotes or escapes. The commas of the
    // address stay bare, so this form cannot be split back into fields.
    QTest::newRow("customer")
        << fullCustomer().toString()
        << u"Customer(id: c-1, fullName: Петрова Анна, phone: +375 29 123-45-67, "
           "email: anna@example.by, address: Минск, ул. Ленина, 1, gdprOptin: true, "
           "optOutWa: false, optOutTg: true, optOutSms: false, optOutEmail: true, "
           "crmExternalId: crm-1, notes: звонить вечером, passportNumber: MP1234567, "
           "passportIssuedBy: Ленинский РУВД, passportIssueDate: 01.02.2010, "
           "passportIdNumber: 4010180A001PB1, deceased: ["_s
            + deceasedText
            + u", Deceased(id: d-2, customerId: c-1, fullName: Петров Илья, birthDate: null, "
              "deathDate: null, cemetery: null, section: null, row: null, place: null, "
              "plotAccountNumber: null, latitude: null, longitude: null, crmExternalId: null, "
              "createdAt: 2024-01-05T10:00:00.000Z, updatedAt: 2024-01-05T10:00:00.000Z)], "
              "createdAt: 2024-01-05T10:00:00.000Z, updatedAt: 2024-02-01T12:00:00.000, "
              "count: CustomerCount(orders: 3))"_s;
    // Values are shown as they are held: an empty item list beside a total of 41 is not corrected.
    QTest::newRow("page")
        << CustomerListResponse { .page = 3, .pageSize = 20, .total = 41, .pages = 3 }.toString()
        << u"CustomerListResponse(items: [], page: 3, pageSize: 20, total: 41, pages: 3)"_s;
}

void TestCustomerRecords::textForms()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestCustomerRecords::creationPayloads()
{
    // Built in code with a name alone: fifteen keys, five false flags and nine nulls.
    const CreateCustomerDto payload { .fullName = u"Анна"_s };
    // Compared as bytes, so that keys without a value are seen to be written as null or false and
    // not left out.
    QCOMPARE(jsonDump(payload.toJson()),
        R"({"fullName":"Анна","phone":null,"email":null,"address":null,"gdprOptin":false,)"
        R"("optOutWa":false,"optOutTg":false,"optOutSms":false,"optOutEmail":false,)"
        R"("crmExternalId":null,"notes":null,"passportNumber":null,"passportIssuedBy":null,)"
        R"("passportIssueDate":null,"passportIdNumber":null})"_ba);
    QCOMPARE(CreateCustomerDto::fromJson(jsonParse(R"({"fullName":"Анна"})"_ba)), payload);

    // A queued payload carries search keys; it reads back as the payload that was queued.
    const auto full = CreateCustomerDto::fromJson(fullCustomerPayloadJson());
    // The two added keys are those the offline repository puts into a queued creation. They have
    // no field in the record and must not disturb reading it.
    Json queued = full.toJson();
    queued["fullNameLower"] = "петрова анна";
    queued["phoneKey"] = "291234567";
    QCOMPARE(CreateCustomerDto::fromJson(queued), full);

    // copyWith changes the name and nothing else.
    const CreateCustomerDto renamed = full.copyWith(u"Петрова А."_s);
    QCOMPARE(renamed.fullName, u"Петрова А."_s);
    // Putting the old name back must give the original again, which shows that the other fields
    // were carried over.
    QCOMPARE(renamed.copyWith(full.fullName), full);
    QVERIFY(!(renamed == full));

    // A deceased payload built in code equals the one read from its JSON.
    const CreateDeceasedDto person { .customerId = u"c-1"_s, .fullName = u"Петров"_s,
        .birthDate = DateTime::local(1950, 3, 1), .latitude = 53.9 };
    // Through text and back: the birth date has to stay local and 53.9 has to return as the same
    // number for the two to be equal.
    QCOMPARE(CreateDeceasedDto::fromJson(jsonParse(jsonDump(person.toJson()))), person);
    QCOMPARE(qHash(CreateDeceasedDto::fromJson(person.toJson())), qHash(person));
}

LAPIDOR_TEST_APPLESS_MAIN(TestCustomerRecords)
} // namespace tst_customer_records

#include "tst_customer_records.moc"
