/*
 * Tests the store behind the platform owner's screen without any widgets: its reads and writes go
 * through a real API client to a fake server, and the recorded requests or parsed results are
 * compared. The mapping of failures to user texts and the form's field rules are plain functions
 * and are called directly, with no server. Tests that need the store build their own Fixture, so
 * no requests or answers pass from one to another. Most cases are data rows, where a new case is a
 * new row.
 */
#include "core/network/backend_api_client.h"
#include "core/network/network_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "features/platform_owner/data/platform_owner_store.h"
#include "features/platform_owner/domain/organization_form_rules.h"
#include "features/platform_owner/domain/owner_error.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::StringLiterals;

namespace tst_platform_owner_store {

namespace {

// The members depend on each other in the order they are declared: the client needs the server's
// address and the secure store, and the owner needs the client. They are destroyed in reverse, so
// the server outlives its users.
struct Fixture
{
    FakeBackend server;
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<BackendApiClient> client;
    std::unique_ptr<PlatformOwnerStore> owner;

    Fixture()
    {
        // The token is stored before the client is built, so it is there however early the client
        // reads it.
        secure->set(storagekeys::backendAccessToken, u"A1"_s);
        client = std::make_shared<BackendApiClient>(
            server.baseUrl(), secure, std::make_shared<FakeClock>());
        owner = std::make_unique<PlatformOwnerStore>(client);
    }
};

// The text expected when a failure carries no usable message. The two literals join into one
// string, and the screen's test for a failed creation expects the same words.
QString fallback()
{
    return u"Не удалось выполнить действие. Проверьте соединение и обновите список перед повторной "
           u"попыткой."_s;
}

} // namespace

class TestPlatformOwnerStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only the JSON value true grants the right. The text "true", the number 1 and a missing
    // member all give false, and none of them may throw. The answers are raw text so that these
    // types reach the parser unchanged.
    void canManageIsTrueOnlyForJsonTrue_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray(R"({"manageOrganizations":true})") << true;
        QTest::newRow("false") << QByteArray(R"({"manageOrganizations":false})") << false;
        QTest::newRow("missing") << QByteArray("{}") << false;
        QTest::newRow("text") << QByteArray(R"({"manageOrganizations":"true"})") << false;
        QTest::newRow("number") << QByteArray(R"({"manageOrganizations":1})") << false;
    }
    void canManageIsTrueOnlyForJsonTrue()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, expected);
        Fixture f;
        f.server.on(u"GET"_s, u"/api/platform-access"_s, FakeReply::text(answer, 200, "application/json"));
        QCOMPARE(runTask(f.owner->canManage()), expected);
    }

    // The organisations come as t2, t1 and the names as Б, А, so sorting by either would break the
    // check.
    void listsKeepServerOrderAndOnlyOwnerInvitations()
    {
        Fixture f;
        f.server.on(u"GET"_s, u"/api/super-admin/tenants"_s,
            FakeReply::json(Json::array({ { { "id", "t2" }, { "name", "Б" } },
                { { "id", "t1" }, { "name", "А" } } })));
        // Four invitations go in and two come out: 0002 is of another type and 0003 has none, so
        // both are dropped, while 0001 and 0004 keep their order.
        f.server.on(u"GET"_s, u"/api/super-admin/invites"_s,
            FakeReply::json({ { "items",
                Json::array({ { { "type", "ORG" }, { "code", "LP-AAAA-0001" } },
                    { { "type", "STAFF" }, { "code", "LP-AAAA-0002" } },
                    { { "code", "LP-AAAA-0003" } },
                    { { "type", "ORG" }, { "code", "LP-AAAA-0004" } } }) } }));
        const QList<Json> organizations = runTask(f.owner->organizations());
        QCOMPARE(organizations.size(), 2);
        QCOMPARE(jsonString(organizations[0], "id"), u"t2"_s);
        const QList<Json> invites = runTask(f.owner->invites());
        QCOMPARE(invites.size(), 2);
        QCOMPARE(jsonString(invites[0], "code"), u"LP-AAAA-0001"_s);
        QCOMPARE(jsonString(invites[1], "code"), u"LP-AAAA-0004"_s);
    }

    // The two lists have different shapes: tenants is a bare array, while invitations sit in an
    // object under "items". An answer of the wrong shape must fail rather than pass for an empty
    // list.
    void malformedListsFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("tenants not a list")
            << u"/api/super-admin/tenants"_s << QByteArray(R"({"items":[]})");
        QTest::newRow("items missing") << u"/api/super-admin/invites"_s << QByteArray("{}");
        QTest::newRow("items not a list")
            << u"/api/super-admin/invites"_s << QByteArray(R"({"items":{}})");
    }
    void malformedListsFail()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        Fixture f;
        f.server.on(u"GET"_s, path, FakeReply::text(answer, 200, "application/json"));
        // The path also picks the call to make, so a row for a third address would need its own
        // branch here.
        if (path.endsWith(u"tenants"))
            QVERIFY_THROWS_EXCEPTION(std::exception, runTask(f.owner->organizations()));
        else
            QVERIFY_THROWS_EXCEPTION(std::exception, runTask(f.owner->invites()));
    }

    // The five calls run one after another, and the checks below find each request by its
    // position, so a call added in between shifts the indexes.
    void writesSendStrippedBodiesAndEncodedPaths()
    {
        Fixture f;
        // One answer serves each POST here. Its code matters only to issue, whose result is passed
        // on to send below; the slash in it tests the encoding of the path.
        f.server.on(u"POST"_s, QRegularExpression(u"/api/super-admin/.*"_s), FakeReply::json({ { "code", "LP-X/1" } }));
        f.server.on(u"DELETE"_s, QRegularExpression(u"/api/super-admin/.*"_s), FakeReply::empty(204));

        runTask(f.owner->create(u"  Камень-Юг "_s, u" 123456789 "_s));
        runTask(f.owner->provision(u"a/b?c"_s));
        const Json invite = runTask(f.owner->issue(u"123456789"_s, u" boss@south.by "_s, 14));
        runTask(f.owner->send(jsonString(invite, "code")));
        runTask(f.owner->revoke(u"LP-X/1"_s));

        const QList<RecordedRequest> requests = f.server.requests();
        QCOMPARE(requests.size(), 5);
        QCOMPARE(requests[0].path, u"/api/super-admin/tenants"_s);
        QCOMPARE(requests[0].json(),
            Json({ { "name", "Камень-Юг" }, { "slug", "123456789" }, { "unp", "123456789" } }));
        // Unencoded, the slash in a/b?c would add a path segment and the question mark would start
        // a query; they must arrive as %2F and %3F.
        QCOMPARE(requests[1].path, u"/api/super-admin/tenants/a%2Fb%3Fc/provision"_s);
        // A call with nothing to say still sends an empty JSON object, not an empty body; send
        // does the same.
        QCOMPARE(requests[1].json(), Json::object());
        QCOMPARE(requests[2].json(),
            Json({ { "tenantSlug", "123456789" }, { "email", "boss@south.by" }, { "expiresInDays", 14 } }));
        // The comparison above would also accept 14.0, since Json compares numbers by value, so
        // the integer type is checked on its own.
        QVERIFY(requests[2].json()["expiresInDays"].is_number_integer());
        QCOMPARE(requests[3].path, u"/api/super-admin/invites/LP-X%2F1/send"_s);
        QCOMPARE(requests[3].json(), Json::object());
        QCOMPARE(requests[4].method, u"DELETE"_s);
        QCOMPARE(requests[4].path, u"/api/super-admin/invites/LP-X%2F1"_s);
    }

    // Status 0 stands for a failure that is not an answer of the backend. For 401 and 403 the body
    // is ignored; for other statuses a message counts if it is a text or a list of texts, and a
    // number, a missing message, a body that is not JSON or a bare list gives the fallback.
    void ownerErrorTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        const QString noRight = u"Нет права управлять организациями. Войдите в аккаунт владельца."_s;
        QTest::newRow("not a backend failure") << 0 << QString() << fallback();
        QTest::newRow("401") << 401 << u"{\"message\":\"x\"}"_s << noRight;
        QTest::newRow("403 whatever the body") << 403 << u"{\"message\":\"Запрещено\"}"_s << noRight;
        QTest::newRow("message text") << 409 << u"{\"message\":\"УНП занят\"}"_s << u"УНП занят"_s;
        QTest::newRow("message list") << 400 << u"{\"message\":[\"Первое\",\"Второе\"]}"_s
                                      << u"Первое\nВторое"_s;
        QTest::newRow("message number") << 400 << u"{\"message\":5}"_s << fallback();
        QTest::newRow("no message") << 500 << u"{}"_s << fallback();
        QTest::newRow("not JSON") << 502 << u"Bad gateway"_s << fallback();
        QTest::newRow("JSON list") << 400 << u"[\"x\"]"_s << fallback();
    }
    void ownerErrorTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // ownerError takes an exception_ptr, so the failure is wrapped directly, with no throw and
        // catch.
        const std::exception_ptr failure = status == 0
            ? std::make_exception_ptr(NetworkException(NetworkException::Kind::Socket, u"down"_s))
            : std::make_exception_ptr(BackendApiException(status, body));
        QCOMPARE(ownerError(failure), expected);
    }

    // The rows sit on both sides of each limit: 1 and 90 days pass while 0 and 91 fail, and nine
    // digits pass while eight and ten fail. Blanks around a value are ignored, so "  Я " counts as
    // one character and is too short.
    void formRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("days 1") << u"days"_s << u"1"_s << true;
        QTest::newRow("days 90") << u"days"_s << u"90"_s << true;
        QTest::newRow("days 0") << u"days"_s << u"0"_s << false;
        QTest::newRow("days 91") << u"days"_s << u"91"_s << false;
        QTest::newRow("days text") << u"days"_s << u"две"_s << false;
        QTest::newRow("days fraction") << u"days"_s << u"1.5"_s << false;
        QTest::newRow("unp 9 with blanks") << u"unp"_s << u" 123456789 "_s << true;
        QTest::newRow("unp 8") << u"unp"_s << u"12345678"_s << false;
        QTest::newRow("unp 10") << u"unp"_s << u"1234567890"_s << false;
        // Nine Arabic-Indic digits: Unicode counts them as digits, so a check built on
        // QChar::isDigit would let them through. Only 0 to 9 may pass.
        QTest::newRow("unp other digits") << u"unp"_s << u"١٢٣٤٥٦٧٨٩"_s << false;
        QTest::newRow("name 1 after strip") << u"name"_s << u"  Я "_s << false;
        QTest::newRow("name 2") << u"name"_s << u"Ян"_s << true;
        QTest::newRow("email") << u"email"_s << u" boss@south.by "_s << true;
        QTest::newRow("email no dot") << u"email"_s << u"boss@south"_s << false;
        QTest::newRow("email two at") << u"email"_s << u"a@b@c.by"_s << false;
        QTest::newRow("email inner blank") << u"email"_s << u"a b@c.by"_s << false;
    }
    void formRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        std::optional<QString> error;
        // A field name other than these three falls through to the email rule, so a row for a new
        // field needs a branch of its own.
        if (field == u"days")
            error = inviteDaysError(text);
        else if (field == u"unp")
            error = organizationUnpError(text);
        else if (field == u"name")
            error = organizationNameError(text);
        else
            error = ownerEmailError(text);
        // The rules return a text for a bad value and nothing for a good one, so valid means no
        // error. The wording is not checked here.
        QCOMPARE(!error.has_value(), valid);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestPlatformOwnerStore)
} // namespace tst_platform_owner_store
#include "tst_platform_owner_store.moc"
