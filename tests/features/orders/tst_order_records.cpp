/*
 * Checks how order, order line, creation payload and payment records are read from JSON, written
 * back, compared and hashed. Small builders at the top return fresh JSON records, and with() and
 * without() alter one key in a copy, so a test row shows just what sets it apart. Most tests push
 * a record through fromJson() and toJson() and compare the result as a tree or as text, where text
 * also pins key order and number form. Slots with a matching _data slot run once per row that slot
 * adds. The test class has no fields, so no slot depends on another having run.
 */
#include "features/orders/domain/create_order_dto.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/payment.h"
#include "support/record_checks.h"

#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_records {

using ErrorCheck = std::function<void()>;

namespace {

// An order as the writer lays it out: every key, in order, none null. The nested customer and
// deceased person are filled in by fullOrderJson().
const QByteArray fullOrderText
    = R"({"id":"o-1","orderNumber":"ORD-0007","customerId":"c-1","deceasedId":"d-1",)"
      R"("status":"QUOTE","progress":0.25,"totalAmount":1500.5,"costAmount":700.0,)"
      R"("currency":"EUR","address":"Минск, ул. Ленина, 1","cemetery":"Северное",)"
      R"("desiredDate":"2024-06-01T00:00:00.000","completedDate":"2024-07-01T10:00:00.000Z",)"
      R"("warrantyEnd":"2029-07-01T10:00:00.000Z","notes":"звонить вечером",)"
      R"("crmExternalId":"crm-7","version":3,"createdAt":"2024-05-01T09:00:00.000Z",)"
      R"("updatedAt":"2024-05-02T09:00:00.123456Z","customer":null,"deceased":null,"items":[)"
      R"({"id":"l-1","orderId":"o-1","catalogItemId":"item-9","code":"PM-12","name":"Памятник",)"
      R"("uom":"pcs","qty":1.0,"unitPrice":1200.0,"totalPrice":1200.0,"vatRate":20,)"
      R"("discount":0.0,"notes":"гранит","costPrice":600.0,"engravingPortraits":["30×40",""],)"
      R"("engravingLetters":120,"engravingElements":2,"catalogItem":null},)"
      R"({"id":"l-2","orderId":"o-1","catalogItemId":"custom:install","code":"SRV-1",)"
      R"("name":"Установка","uom":"job","qty":2.0,"unitPrice":150.25,"totalPrice":300.5,)"
      R"("vatRate":21,"discount":5.0,"notes":null,"costPrice":null,"engravingPortraits":null,)"
      R"("engravingLetters":null,"engravingElements":null,"catalogItem":null}],)"
      R"("_count":{"items":2,"tasks":1,"payments":3}})"_ba;

// Dates here have no fraction and optional keys are left out, so this is reader input, not writer
// output. fullOrderJson() turns it into the written form before nesting it.
Json minimalCustomerJson()
{
    return jsonParse(R"({"id":"c-1","fullName":"Петрова Анна","phone":"+375291234567",)"
                     R"("createdAt":"2024-01-05T10:00:00Z","updatedAt":"2024-01-05T10:00:00Z"})");
}

// The section is included because fullOrderRoundTrips() reads it back through the nested record.
// fullName is removed by a refusal row to show that a bad nested record makes the whole order
// unreadable.
Json minimalDeceasedJson()
{
    return jsonParse(R"({"id":"d-1","customerId":"c-1","fullName":"Петров Иван",)"
                     R"("section":"12","createdAt":"2024-01-05T10:00:00Z",)"
                     R"("updatedAt":"2024-01-05T10:00:00Z"})");
}

// Gives the complete order in exactly the form Order::toJson() writes, which lets the round-trip
// tests compare output with input directly. A change to the written keys or their order has to be
// made in fullOrderText too.
Json fullOrderJson()
{
    // The text already holds both nested keys as null, so the assignments below replace values in
    // place and the key order stays that of the writer.
    Json json = jsonParse(fullOrderText);
    // Passing through Customer gives the nested object its written form. With the raw minimal
    // text, keys or date fractions added on writing would make the later whole-tree comparison
    // fail.
    json["customer"] = Customer::fromJson(minimalCustomerJson()).toJson();
    json["deceased"] = Deceased::fromJson(minimalDeceasedJson()).toJson();
    return json;
}

// Leaves out the keys that have a default or may be null. It also has no "orderId", which
// numbersKeepTheirKind() relies on to tell an order from an order line.
Json minimalOrderJson()
{
    return jsonParse(R"({"id":"o-2","orderNumber":"ORD-0008","customerId":"c-1",)"
                     R"("status":"NEW","createdAt":"2024-05-01T09:00:00Z",)"
                     R"("updatedAt":"2024-05-01T09:00:00Z"})");
}

// The amount is an integer, and currency and deleted are absent, so reading it exercises the
// change to a real number (250 becomes 250.0) and the defaults (BYN, not deleted).
Json minimalPaymentJson()
{
    return jsonParse(R"({"id":"p-1","orderId":"o-1","amount":250,"method":"CASH",)"
                     R"("status":"COMPLETED","createdAt":"2024-05-03T08:00:00Z",)"
                     R"("updatedAt":"2024-05-03T08:00:00Z"})");
}

// Sets each key, in written order, with milliseconds in the dates, so that writing the record back
// reproduces it. Currency USD and deleted true differ from the defaults, so a value dropped by the
// reader cannot pass unnoticed.
Json fullPaymentJson()
{
    return jsonParse(
        R"({"id":"p-2","orderId":"o-1","orderNumber":"ORD-0007","amount":99.99,)"
        R"("method":"CARD","status":"REFUNDED","currency":"USD","reference":"чек 12",)"
        R"("paidAt":"2024-05-03T08:00:00.000Z","deleted":true,)"
        R"("createdAt":"2024-05-03T08:00:00.000Z","updatedAt":"2024-05-04T08:00:00.000Z"})");
}

// Already in the written form: the "every key" row of createOrderPayload_data() expects the output
// to equal this input, so the order of keys and the milliseconds matter.
Json fullCreateOrderJson()
{
    return jsonParse(R"({"id":"o-9","customerId":"c-1","deceasedId":"d-1","address":"Минск",)"
                     R"("cemetery":"Северное","desiredDate":"2024-06-01T00:00:00.000Z",)"
                     R"("currency":"BYN","notes":"срочно"})");
}

// Takes the record by value, so the caller's copy stays as it was and calls can be nested to
// change several keys. An existing key keeps its place; a missing one is added.
Json with(Json json, const char *key, Json value)
{
    json[key] = std::move(value);
    return json;
}

// Works on a copy like with(). It serves to tell a missing key from a null one, which the readers
// treat alike for defaults but which are separate inputs.
Json without(Json json, const char *key)
{
    json.erase(key);
    return json;
}

// Packs the expected exception type and the call into one callable, because a type cannot be
// stored in a test data column. Nothing is read when the row is added; the reading happens when
// refusesUnreadableRecords() calls the result.
template <typename Error> ErrorCheck throws(std::function<void()> read)
{
    // On failure the macro records it and returns from this lambda, not from the test slot that
    // called it.
    return [read] { QVERIFY_THROWS_EXCEPTION(Error, read()); };
}

} // namespace

} // namespace tst_order_records
// Has to stand at global scope because it specialises a Qt template, so the namespace is closed
// before it and opened again after it.
Q_DECLARE_METATYPE(tst_order_records::ErrorCheck)
namespace tst_order_records {

// Qt Test finds the private slots through the meta-object and runs them as tests, taking the _data
// slots as row sources. As the class is declared in a source file, the .moc include at the end is
// needed for that meta-object.
class TestOrderRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void minimalOrderReadsDefaultsAndWritesEveryKey();
    void fullOrderRoundTrips();
    void numbersKeepTheirKind_data();
    void numbersKeepTheirKind();
    void refusesUnreadableRecords_data();
    void refusesUnreadableRecords();
    void everyFieldCounts();
    void orderListResponseRoundTrips();
    void createOrderPayload_data();
    void createOrderPayload();
    void queuedCreationReplaysWithItsId();
    void paymentDefaultsAndRoundTrip();
    void paymentListResponseWrites();
    void paymentCurrency_data();
    void paymentCurrency();
    void paymentAmount_data();
    void paymentAmount();
    void serverPaymentNormalised_data();
    void serverPaymentNormalised();
};

// Starts from the smallest readable order and pins both sides: the values that stand in for
// missing keys, and the full text written from them.
void TestOrderRecords::minimalOrderReadsDefaultsAndWritesEveryKey()
{
    const Order order = Order::fromJson(minimalOrderJson());
    QVERIFY(order.status == OrderStatus::newOrder);
    QCOMPARE(order.progress, 0.0);
    QCOMPARE(order.currency, u"BYN"_s);
    QCOMPARE(order.version, qint64(1));
    QVERIFY(order.items.isEmpty());
    QVERIFY(!order.count && !order.customer && !order.deceased && !order.totalAmount);

    // The text shows what writing adds: missing optional values appear as null, progress 0 as
    // "0.0", version as a plain integer, and dates gain ".000" although the input had no fraction.
    QCOMPARE(jsonDumpString(order.toJson()),
        uR"({"id":"o-2","orderNumber":"ORD-0008","customerId":"c-1","deceasedId":null,)"
        uR"("status":"NEW","progress":0.0,"totalAmount":null,"costAmount":null,"currency":"BYN",)"
        uR"("address":null,"cemetery":null,"desiredDate":null,"completedDate":null,)"
        uR"("warrantyEnd":null,"notes":null,"crmExternalId":null,"version":1,)"
        uR"("createdAt":"2024-05-01T09:00:00.000Z","updatedAt":"2024-05-01T09:00:00.000Z",)"
        uR"("customer":null,"deceased":null,"items":[],"_count":null})"_s);

    // Nulls read like missing keys; an empty counter object gives zero counters.
    Json nulls = minimalOrderJson();
    // These keys cover the different fallbacks: a real number, a text, an integer, a list and an
    // optional value with no default.
    for (const char *key : { "progress", "currency", "version", "items", "deceasedId" })
        nulls[key] = nullptr;
    QCOMPARE(Order::fromJson(nulls), order);
    // An empty "_count" object is not the same as no counters: it yields a present OrderCount with
    // zeros. The last check makes sure that equality sees this difference.
    const Order counted = Order::fromJson(with(minimalOrderJson(), "_count", Json::object()));
    QVERIFY(counted.count == OrderCount {});
    QVERIFY(!(counted == order));
}

// The cache and the synchronisation pull store the written text and read it back.
void TestOrderRecords::fullOrderRoundTrips()
{
    // The expected tree is kept apart from the parsed order, so it can be compared with the output
    // below and reused to build the line with a catalogue item.
    const Json json = fullOrderJson();
    const Order order = Order::fromJson(json);
    QVERIFY(order.status == OrderStatus::quote);
    QCOMPARE(order.items.size(), 2);
    // The second portrait is an empty text, a portrait without a size. It has to stay in the list,
    // since dropping it would change the number of portraits.
    QCOMPARE(order.items[0].engravingPortraits, QStringList({ u"30×40"_s, QString() }));
    QVERIFY(!order.desiredDate->isUtc()); // no zone designator: local time, written without "Z"
    QCOMPARE(order.customer->phone.value_or(QString()), u"+375291234567"_s);
    QCOMPARE(order.deceased->section.value_or(QString()), u"12"_s);
    QVERIFY(order.count == (OrderCount { 2, 1, 3 }));

    // Two dates make this strict: updatedAt carries microseconds (.123456), and desiredDate has no
    // zone. Both have to come back exactly as given, neither cut to milliseconds nor shifted to
    // UTC.
    QCOMPARE(order.toJson(), json);
    QCOMPARE(jsonDump(order.toJson()), jsonDump(json)); // same key order
    // Goes through bytes and the parser, not just the tree, because that is the path of a stored
    // record. Equal records must also hash alike, or lookups in hashed containers would miss them.
    const Order reread = Order::fromJson(jsonParse(jsonDump(order.toJson())));
    QCOMPARE(reread, order);
    QCOMPARE(qHash(reread), qHash(order));
    QVERIFY(order.toString().startsWith(u"Order(id: o-1, orderNumber: ORD-0007"_s));
    QVERIFY(order.toString().contains(u"status: OrderStatus.quote"_s));

    // A line with a catalogue item behind it keeps it through the round trip.
    Json line = json["items"][1];
    // The second line had null here, so after this change it differs from order.items[1] in this
    // key alone. The integer price 10 is read as 10.0.
    line["catalogItem"] = jsonParse(R"({"id":"i","code":"c","group":"g","name":"n","uom":"pcs",)"
                                    R"("basePrice":10,"createdAt":"2024-01-01T00:00:00Z",)"
                                    R"("updatedAt":"2024-01-01T00:00:00Z"})");
    const OrderItem item = OrderItem::fromJson(line);
    QCOMPARE(item.catalogItem->basePrice, 10.0);
    QCOMPARE(OrderItem::fromJson(item.toJson()), item);
    // Covers the one key that everyFieldCounts() leaves out for lines. Different hashes are not
    // guaranteed for unequal values in general; the check relies on these two not colliding.
    QVERIFY(!(item == order.items[1]));
    QVERIFY(qHash(item) != qHash(order.items[1]));
}

// A row gives a whole record, the key to look at and the text expected for that key's value after
// reading and writing. Amounts and quantities come out as reals, versions, VAT rates and letter
// counts as integers, whichever kind came in.
void TestOrderRecords::numbersKeepTheirKind_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written");

    const Json order = minimalOrderJson();
    // The second line has VAT 21 and discount 5.0, both of which are removed in the last two rows.
    const Json line = fullOrderJson()["items"][1];
    QTest::newRow("progress integer") << with(order, "progress", 1) << u"progress"_s << u"1.0"_s;
    QTest::newRow("total integer")
        << with(order, "totalAmount", 12) << u"totalAmount"_s << u"12.0"_s;
    QTest::newRow("version real") << with(order, "version", 2.0) << u"version"_s << u"2"_s;
    // Fractions are cut off, not rounded: 2.9 gives 2 here, and 12.9 letters give 12 below.
    QTest::newRow("version fraction") << with(order, "version", 2.9) << u"version"_s << u"2"_s;
    QTest::newRow("line qty integer") << with(line, "qty", 3) << u"qty"_s << u"3.0"_s;
    QTest::newRow("line vat real") << with(line, "vatRate", 20.0) << u"vatRate"_s << u"20"_s;
    QTest::newRow("line letters real")
        << with(line, "engravingLetters", 12.9) << u"engravingLetters"_s << u"12"_s;
    // The line's own 21 is gone, so the 21 that is written comes from the default. The removed
    // discount of 5.0 likewise becomes 0.0, which shows that no old value survives.
    QTest::newRow("line without vat") << without(line, "vatRate") << u"vatRate"_s << u"21"_s;
    QTest::newRow("line without discount")
        << without(line, "discount") << u"discount"_s << u"0.0"_s;
}

void TestOrderRecords::numbersKeepTheirKind()
{
    QFETCH(Json, json);
    QFETCH(QString, key);
    QFETCH(QString, written);
    // Order lines have "orderId" at their top level and orders do not, so this key picks the
    // reader. A new row has to keep to that, or it would be read as the wrong record.
    const Json out = json.contains("orderId") ? OrderItem::fromJson(json).toJson()
                                              : Order::fromJson(json).toJson();
    // Compares the dumped text of one value, since a numeric comparison would treat 1 and 1.0 as
    // equal and miss a change of kind.
    QCOMPARE(jsonDumpString(out[key.toStdString()]), written);
}

// The rows pin which exception is raised. A missing key or a value of the wrong JSON kind gives
// TypeError; a text that is present but cannot be understood, such as an unknown status or a bad
// date, gives FormatException.
void TestOrderRecords::refusesUnreadableRecords_data()
{
    QTest::addColumn<ErrorCheck>("check");

    // The JSON is captured by value because the callable runs after this function has returned and
    // its locals are gone.
    const auto order = [](Json json) { return [json] { Order::fromJson(json); }; };
    const Json base = minimalOrderJson();
    const Json line = fullOrderJson()["items"][1];
    // orderStatusFromServerName() does know this name, but the record reader takes just the wire
    // names. Server names have to be translated before an order is read.
    QTest::newRow("server status name")
        << throws<FormatException>(order(with(base, "status", "IN_PROGRESS")));
    QTest::newRow("status in lower case")
        << throws<FormatException>(order(with(base, "status", "producing")));
    QTest::newRow("status missing") << throws<TypeError>(order(without(base, "status")));
    QTest::newRow("status a number") << throws<TypeError>(order(with(base, "status", 4)));
    QTest::newRow("total as text") << throws<TypeError>(order(with(base, "totalAmount", "12.5")));
    QTest::newRow("progress as text") << throws<TypeError>(order(with(base, "progress", "0.5")));
    QTest::newRow("currency a number") << throws<TypeError>(order(with(base, "currency", 933)));
    QTest::newRow("createdAt missing") << throws<TypeError>(order(without(base, "createdAt")));
    QTest::newRow("updatedAt not a date")
        << throws<FormatException>(order(with(base, "updatedAt", "вчера")));
    QTest::newRow("desiredDate not a date")
        << throws<FormatException>(order(with(base, "desiredDate", "2024-13-45x")));
    // An empty object is refused although it holds no items. Null or a missing key would read as
    // an empty list, so those stay the accepted ways to say "no items".
    QTest::newRow("items an object")
        << throws<TypeError>(order(with(base, "items", Json::object())));
    QTest::newRow("item not an object")
        << throws<TypeError>(order(with(base, "items", Json::array({ 1 }))));
    QTest::newRow("item without qty")
        << throws<TypeError>(order(with(base, "items", Json::array({ without(line, "qty") }))));
    QTest::newRow("item portrait a number") << throws<TypeError>(order(with(
        base, "items", Json::array({ with(line, "engravingPortraits", Json::array({ 30 })) }))));
    QTest::newRow("customer a text") << throws<TypeError>(order(with(base, "customer", "c-1")));
    // Errors in a nested record are passed on: the order is refused as a whole, not read with the
    // deceased person left empty.
    QTest::newRow("deceased without name") << throws<TypeError>(
        order(with(base, "deceased", without(minimalDeceasedJson(), "fullName"))));
    QTest::newRow("counter a list")
        << throws<TypeError>(order(with(base, "_count", Json::array())));
    QTest::newRow("not an object") << throws<TypeError>(order(Json::array()));

    // Complete apart from the key removed below, so the exception can be traced to the missing
    // total.
    const Json list = jsonParse(R"({"orders":[],"page":1,"pageSize":20,"total":0,"pages":0})");
    QTest::newRow("list without total")
        << throws<TypeError>([list] { OrderListResponse::fromJson(without(list, "total")); });

    const Json payment = minimalPaymentJson();
    const auto pay = [](Json json) { return [json] { Payment::fromJson(json); }; };
    // Payment::fromJson() does not parse text amounts. The lenient reading belongs to
    // normalizeServerPayment(), which has to come first for payments that may carry the amount as
    // text.
    QTest::newRow("payment amount text") << throws<TypeError>(pay(with(payment, "amount", "12.5")));
    QTest::newRow("payment without method") << throws<TypeError>(pay(without(payment, "method")));
    // Null would be read as not deleted, but a text is refused and not guessed at.
    QTest::newRow("payment deleted a text")
        << throws<TypeError>(pay(with(payment, "deleted", "yes")));
    QTest::newRow("payment paidAt not a date")
        << throws<FormatException>(pay(with(payment, "paidAt", "today")));

    // These lambdas capture nothing and build their JSON when the check runs, which is why they
    // need no copy of a local.
    QTest::newRow("payload without customer") << throws<TypeError>(
        [] { CreateOrderDto::fromJson(without(fullCreateOrderJson(), "customerId")); });
    QTest::newRow("payload date not ISO") << throws<FormatException>(
        [] { CreateOrderDto::fromJson(with(fullCreateOrderJson(), "desiredDate", "01.06.2024")); });
}

void TestOrderRecords::refusesUnreadableRecords()
{
    QFETCH(ErrorCheck, check);
    // The assertion sits inside the callable, so a row fails there if nothing is thrown or the
    // exception has another type. Code added after this call would still run after such a failure.
    check();
}

// Guards equality and hashing against a field added to a record but forgotten in either of them.
// The full builders are used so that there is a value to vary for nearly each key.
void TestOrderRecords::everyFieldCounts()
{
    // The status takes only its twelve names (checked by hand below); a line's catalogue item
    // is checked by the round trip.
    test::checkEveryFieldCounts<Order>(fullOrderJson(), { "status" });
    // Uses the first line because its engraving, notes and cost values are filled in; in the
    // second line they are null.
    test::checkEveryFieldCounts<OrderItem>(fullOrderJson()["items"][0], { "catalogItem" });
    test::checkEveryFieldCounts<OrderCount>(fullOrderJson()["_count"]);
    test::checkEveryFieldCounts<CreateOrderDto>(fullCreateOrderJson());
    test::checkEveryFieldCounts<Payment>(fullPaymentJson());
    // A failed check inside a helper function returns from that helper alone, so the slot has to
    // ask and stop by itself.
    if (QTest::currentTestFailed())
        return;
    const Order order = Order::fromJson(fullOrderJson());
    // CONTRACT is another valid wire name. An arbitrary text in its place would throw on reading
    // before anything could be compared.
    const Order other = Order::fromJson(with(fullOrderJson(), "status", "CONTRACT"));
    QVERIFY(!(order == other));
    QVERIFY(qHash(order) != qHash(other));
}

// Checks the page envelope around orders: reading, writing, equality and hash of the list as a
// whole.
void TestOrderRecords::orderListResponseRoundTrips()
{
    Json json = Json::object();
    // The minimal order goes through Order first to gain its nulls and defaults; otherwise the
    // written page would not equal this input.
    json["orders"] = Json::array({ fullOrderJson(), Order::fromJson(minimalOrderJson()).toJson() });
    json["page"] = 2;
    json["pageSize"] = 20;
    // The numbers fit together as a second page: 22 orders at 20 per page make 2 pages, and the
    // last one holds the 2 orders above.
    json["total"] = 22;
    json["pages"] = 2;
    const OrderListResponse page = OrderListResponse::fromJson(json);
    QCOMPARE(page.orders.size(), 2);
    QCOMPARE(page.total, qint64(22));
    QCOMPARE(page.toJson(), json);
    QCOMPARE(OrderListResponse::fromJson(page.toJson()), page);
    QCOMPARE(qHash(OrderListResponse::fromJson(page.toJson())), qHash(page));
}

// A missing and a null currency both become BYN, while a given one is kept. The written payload
// names all eight keys, with null for what was not given.
void TestOrderRecords::createOrderPayload_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<QString>("written");

    QTest::newRow("no currency: BYN")
        << jsonParse(R"({"customerId":"c-1"})")
        << uR"({"id":null,"customerId":"c-1","deceasedId":null,"address":null,"cemetery":null,)"
           uR"("desiredDate":null,"currency":"BYN","notes":null})"_s;
    QTest::newRow("null currency: BYN")
        << jsonParse(R"({"customerId":"c-1","currency":null,"id":null})")
        << uR"({"id":null,"customerId":"c-1","deceasedId":null,"address":null,"cemetery":null,)"
           uR"("desiredDate":null,"currency":"BYN","notes":null})"_s;
    QTest::newRow("currency kept")
        << jsonParse(R"({"customerId":"c-1","currency":"EUR"})")
        << uR"({"id":null,"customerId":"c-1","deceasedId":null,"address":null,"cemetery":null,)"
           uR"("desiredDate":null,"currency":"EUR","notes":null})"_s;
    // This input is already in written form, so the expected text is simply its own dump.
    QTest::newRow("every key") << fullCreateOrderJson()
                               << QString::fromUtf8(jsonDump(fullCreateOrderJson()));
}

void TestOrderRecords::createOrderPayload()
{
    QFETCH(Json, json);
    QFETCH(QString, written);
    const CreateOrderDto payload = CreateOrderDto::fromJson(json);
    QCOMPARE(jsonDumpString(payload.toJson()), written);
    // Reading the output again shows that the nulls the writer adds are accepted by the reader and
    // mean the same as missing keys.
    QCOMPARE(CreateOrderDto::fromJson(payload.toJson()), payload);
    QCOMPARE(qHash(CreateOrderDto::fromJson(payload.toJson())), qHash(payload));
    QVERIFY(payload.toString().startsWith(u"CreateOrderDto(id: "_s));
}

// The replay writes the queue row's id into the stored payload before reading it.
void TestOrderRecords::queuedCreationReplaysWithItsId()
{
    // The id is taken out before reading, so the payload starts without one and is written with
    // "id" as null.
    CreateOrderDto stored = CreateOrderDto::fromJson(without(fullCreateOrderJson(), "id"));
    QVERIFY(!stored.id);
    const Json replayed = with(stored.toJson(), "id", "0b7e6a2c-1111-4222-8333-444455556666");
    const CreateOrderDto payload = CreateOrderDto::fromJson(replayed);
    QCOMPARE(payload.id.value_or(QString()), u"0b7e6a2c-1111-4222-8333-444455556666"_s);
    // Setting the same id on the original leaves no allowed difference, so this comparison shows
    // that the other fields survived being stored and replayed.
    stored.id = payload.id;
    QCOMPARE(payload, stored);
}

void TestOrderRecords::paymentDefaultsAndRoundTrip()
{
    // The null paidAt is added on purpose: it has to read as no date and must not be refused as a
    // bad one.
    const Payment payment = Payment::fromJson(with(minimalPaymentJson(), "paidAt", nullptr));
    QCOMPARE(payment.amount, 250.0);
    QCOMPARE(payment.currency, u"BYN"_s);
    QVERIFY(!payment.deleted && !payment.paidAt && !payment.orderNumber);
    // Null and missing lead to the same payment, for the currency as well as for the deleted flag.
    QCOMPARE(Payment::fromJson(with(minimalPaymentJson(), "currency", nullptr)), payment);
    QCOMPARE(Payment::fromJson(with(minimalPaymentJson(), "deleted", nullptr)), payment);

    // The cached entity is exactly this compact text.
    QCOMPARE(jsonDumpString(payment.toJson()),
        uR"({"id":"p-1","orderId":"o-1","orderNumber":null,"amount":250.0,"method":"CASH",)"
        uR"("status":"COMPLETED","currency":"BYN","reference":null,"paidAt":null,"deleted":false,)"
        uR"("createdAt":"2024-05-03T08:00:00.000Z","updatedAt":"2024-05-03T08:00:00.000Z"})"_s);

    // With no defaults involved, writing has to reproduce the input. The next check sends the
    // record through text, as for orders.
    const Payment full = Payment::fromJson(fullPaymentJson());
    QCOMPARE(full.toJson(), fullPaymentJson());
    QCOMPARE(Payment::fromJson(jsonParse(jsonDump(full.toJson()))), full);
    QVERIFY(full.toString().startsWith(u"Payment(id: p-2, orderId: o-1, orderNumber: ORD-0007"_s));

    // Other methods and statuses are kept as sent.
    const Payment odd = Payment::fromJson(
        with(with(minimalPaymentJson(), "method", "CRYPTO"), "status", "ON_HOLD"));
    // Unlike an order's status, these two are plain texts, so an unknown value does not make the
    // payment unreadable.
    QCOMPARE(odd.method, u"CRYPTO"_s);
    QCOMPARE(odd.status, u"ON_HOLD"_s);
}

void TestOrderRecords::paymentListResponseWrites()
{
    // The values are positional: items, page, page size, total, pages. Page, total and pages are
    // all 1 here, so swapping those three would go unnoticed; 50 does tell the page size apart.
    const PaymentListResponse page { { Payment::fromJson(fullPaymentJson()) }, 1, 50, 1, 1 };
    Json expected = Json::object();
    expected["items"] = Json::array({ fullPaymentJson() });
    expected["page"] = 1;
    expected["pageSize"] = 50;
    expected["total"] = 1;
    expected["pages"] = 1;
    // Dumps are compared, so the order of the keys counts as well as their values.
    QCOMPARE(jsonDump(page.toJson()), jsonDump(expected));
    QVERIFY(page.toString().startsWith(u"PaymentListResponse(items: [Payment(id: p-2"_s));
    QVERIFY(page.toString().endsWith(u"page: 1, pageSize: 50, total: 1, pages: 1)"_s));
}

// Blanks around the code are trimmed, tabs included, and letters are raised to upper case. If
// nothing is left after trimming, the result is BYN, the default used by the payment reader too.
void TestOrderRecords::paymentCurrency_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("lower case with blanks") << u"  eur \t"_s << u"EUR"_s;
    QTest::newRow("empty") << QString() << u"BYN"_s;
    QTest::newRow("blank") << u"   "_s << u"BYN"_s;
    QTest::newRow("already normal") << u"USD"_s << u"USD"_s;
}

void TestOrderRecords::paymentCurrency()
{
    QFETCH(QString, given);
    QFETCH(QString, normalised);
    QCOMPARE(normalizePaymentCurrency(given), normalised);
}

// Numbers pass through and decimal text is parsed after trimming, with sign and exponent allowed.
// Whatever else comes in gives 0.0 and no exception, unlike Payment::fromJson().
void TestOrderRecords::paymentAmount_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<double>("amount");
    QTest::newRow("real") << Json(12.5) << 12.5;
    QTest::newRow("integer") << Json(3) << 3.0;
    QTest::newRow("decimal text") << Json("12.50") << 12.5;
    QTest::newRow("text with blanks") << Json(" -7.25 ") << -7.25;
    QTest::newRow("exponent text") << Json("1e2") << 100.0;
    // The comma is not taken as a decimal separator, and the part before it is not used either:
    // "12,5" gives 0, not 12.
    QTest::newRow("comma text") << Json("12,5") << 0.0;
    QTest::newRow("nan text") << Json("NaN") << 0.0;
    QTest::newRow("infinity text") << Json("Infinity") << 0.0;
    QTest::newRow("inf text") << Json("inf") << 0.0;
    QTest::newRow("hex text") << Json("0x1A") << 0.0;
    // The text is well formed but exceeds the range of a double. It has to end as 0, as the texts
    // for infinity do, so that no infinite amount gets into sums.
    QTest::newRow("overflowing text") << Json("1e999") << 0.0;
    QTest::newRow("word") << Json("двенадцать") << 0.0;
    QTest::newRow("empty text") << Json("") << 0.0;
    QTest::newRow("null") << Json() << 0.0;
    QTest::newRow("boolean") << Json(true) << 0.0;
    QTest::newRow("object") << Json::object() << 0.0;
}

void TestOrderRecords::paymentAmount()
{
    QFETCH(Json, value);
    QFETCH(double, amount);
    QCOMPARE(paymentAmountFromJson(value), amount);
}

// The expected text shows where keys end up as well as their values: a changed key stays in place,
// an added one goes to the end.
void TestOrderRecords::serverPaymentNormalised_data()
{
    QTest::addColumn<Json>("server");
    QTest::addColumn<QString>("normalised");

    // Shared by the rows and left untouched by normalising, so these dates keep their form without
    // ".000".
    const QByteArray tail
        = R"("createdAt":"2024-05-03T08:00:00Z","updatedAt":"2024-05-03T08:00:00Z")";
    // The payment's own number wins over ORD-X in the nested order, and the nested order is kept
    // in the output. The text "12.50" becomes the number 12.5.
    QTest::newRow("own number, amount text")
        << jsonParse(R"({"id":"p","orderId":"o","orderNumber":"ORD-1","amount":"12.50",)"
                     R"("order":{"orderNumber":"ORD-X"},"method":"CASH","status":"COMPLETED",)"
               + tail + "}")
        << uR"({"id":"p","orderId":"o","orderNumber":"ORD-1","amount":12.5,)"
           uR"("order":{"orderNumber":"ORD-X"},"method":"CASH","status":"COMPLETED",)"_s
            + QString::fromUtf8(tail) + u"}"_s;
    // A null number is filled from the nested order, in the place of the existing key. The integer
    // 5 becomes 5.0.
    QTest::newRow("number from the nested order")
        << jsonParse(R"({"id":"p","orderId":"o","orderNumber":null,"amount":5,)"
                     R"("order":{"orderNumber":"ORD-2"},"method":"CARD","status":"PENDING",)"
               + tail + "}")
        << uR"({"id":"p","orderId":"o","orderNumber":"ORD-2","amount":5.0,)"
           uR"("order":{"orderNumber":"ORD-2"},"method":"CARD","status":"PENDING",)"_s
            + QString::fromUtf8(tail) + u"}"_s;
    // Here "order" is a text, so there is no nested number to take. No orderNumber key is added,
    // not even as null, and the missing amount is appended after the dates as 0.0.
    QTest::newRow("no number anywhere, no amount")
        << jsonParse(R"({"id":"p","orderId":"o","order":"ORD-3","method":"CARD",)"
                     R"("status":"PENDING",)"
               + tail + "}")
        << uR"({"id":"p","orderId":"o","order":"ORD-3","method":"CARD","status":"PENDING",)"_s
            + QString::fromUtf8(tail) + uR"(,"amount":0.0})"_s;
}

void TestOrderRecords::serverPaymentNormalised()
{
    QFETCH(Json, server);
    QFETCH(QString, normalised);
    // Copied before the call, so that a change made to the input through shared data would show in
    // the comparison below.
    const Json before = server;
    const Json out = normalizeServerPayment(server);
    QCOMPARE(jsonDumpString(out), normalised);
    QCOMPARE(server, before); // the input is not changed
    const Payment payment = Payment::fromJson(out); // a normalised payment always reads
    // The number is present in the payment exactly when the normalised JSON has the key, which
    // would not hold if a null had been left there.
    QCOMPARE(payment.orderNumber.has_value(), out.contains("orderNumber"));
}

LAPIDOR_TEST_GUILESS_MAIN(TestOrderRecords)
} // namespace tst_order_records
#include "tst_order_records.moc"
