/*
 * Exercises BackendAuthClient over real HTTP against an in-process FakeBackend: sign-in, refresh,
 * registration by invite, invite lookup, closing, time limits and answer limits. Each test first
 * registers the replies for its routes, then calls the client, and compares both the result and,
 * where it matters, the requests the backend recorded. Most calls pass through outcome(), which
 * turns a result or a known exception into one line of text, so that successes and failures share
 * one "expected" column. Every test gets a fresh backend and client from init(), while tests of
 * the clock, size limits, provider or a dead port build their own client.
 */
#include "core/async/shared_future.h"
#include "core/auth/backend_auth_client.h"
#include "core/network/network_exception.h"
#include "core/utils/errors.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_backend_auth_client {

namespace {

Q_LOGGING_CATEGORY(lcSignIn, "lapidor.auth.test")

const QString post = QStringLiteral("POST");
const QString get = QStringLiteral("GET");

// Two fixed tokens for tests that don't care about their values; describe() shows them as "tokens
// acc-1 ref-1 slug=none". With a null slug the tenantSlug member is left out altogether rather
// than sent as null.
Json tokenAnswer(const char *slug = nullptr)
{
    Json answer { { "accessToken", "acc-1" }, { "refreshToken", "ref-1" } };
    if (slug)
        answer["tenantSlug"] = slug;
    return answer;
}

QString describe(const BackendTokens &tokens)
{
    // The slug is put in quotes so that an empty one reads slug="" and can't be mistaken for an
    // absent one, which reads slug=none. All three texts go into a single arg() call, so a token
    // that happened to contain "%2" would not be substituted again.
    return QStringLiteral("tokens %1 %2 slug=%3")
        .arg(tokens.accessToken, tokens.refreshToken,
            tokens.tenantSlug ? QLatin1Char('"') + *tokens.tenantSlug + QLatin1Char('"')
                              : QStringLiteral("none"));
}

// The result of a call of the client as one line, so that tables can name what they expect.
template <class T> QCoro::Task<QString> describeOutcome(QCoro::Task<T> task)
{
    // The task has to be awaited inside the try block, since its exception is rethrown at the
    // co_await. Exceptions other than the four types caught here pass through to the caller;
    // inviteInfoReadsTheAnswer, for one, catches TypeError itself.
    try {
        if constexpr (std::is_same_v<T, BackendTokens>) {
            co_return describe(co_await std::move(task));
        } else {
            // Calls without tokens to show, such as sendInviteVerification, have only "ok" to
            // report, so for them the test must look at the recorded request to learn more.
            co_await std::move(task);
            co_return QStringLiteral("ok");
        }
    } catch (const BackendAuthException &e) {
        co_return e.toString();
    } catch (const BackendTenantChoiceException &e) {
        QStringList choices;
        // Lists the choices in the order the exception holds them, so a table row also pins that
        // order: slugs b, a, c give "choice b=b, a=a, c=c".
        for (const TenantChoice &choice : e.choices())
            choices << choice.slug + QLatin1Char('=') + choice.name;
        co_return QStringLiteral("choice ") + choices.join(QStringLiteral(", "));
    } catch (const NetworkException &e) {
        // The kind appears as its number. Expected texts must be built with the same int() cast of
        // the enumerator, as the transport, close and time limit tests do.
        co_return QStringLiteral("NetworkException %1").arg(int(e.kind()));
    } catch (const FormatException &e) {
        co_return QStringLiteral("FormatException: ") + e.message();
    }
}

// Blocking form of describeOutcome() for tests that need just the final text. Tests that must act
// while a request is still pending wrap describeOutcome() in a SharedFuture instead.
template <class T> QString outcome(QCoro::Task<T> task)
{
    return runTask(describeOutcome(std::move(task)));
}

QByteArray bodyText(const RecordedRequest &request)
{
    return request.body;
}

// Collects the Qt messages logged while it lives.
class LogCapture
{
public:
    // Qt's message handler is a plain function pointer without user data, so the lines have to
    // live in a static member. For that reason only one capture may exist at a time: a second one
    // would clear the lines of the first.
    LogCapture()
    {
        s_lines.clear();
        // The handler replaced here is kept so that the destructor can put it back. Until then
        // messages go to the list only and are not passed on to it.
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const { return s_lines.join(QLatin1Char('\n')); }
    int count() const { return int(s_lines.size()); }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category goes in front of the message, so a line of this test begins with
        // "lapidor.auth.test: ".
        s_lines << QString::fromUtf8(context.category) + QStringLiteral(": ") + message;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// QtTest runs every private slot as a test, takes the rows for it from the slot of the same name
// ending in _data, and calls init() and cleanup() around each row. Routes and recorded requests
// therefore never carry over from one row to the next.
class TestBackendAuthClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        // The base URL gets a trailing slash on purpose, while the routes are registered as
        // "/api/...". The client must join the two without doubling the slash, or no route would
        // match.
        m_client = std::make_unique<BackendAuthClient>(m_backend->baseUrl() + QLatin1Char('/'));
    }
    void cleanup()
    {
        // A request the backend did not expect fails the test even when the client's result was
        // right, which catches stray or misdirected calls that a test did not look for itself.
        QVERIFY2(m_backend->unexpectedRequests().isEmpty(),
            qPrintable(m_backend->unexpectedRequests().join(QLatin1Char(' '))));
        // The client goes first, so that it is gone before the server it talks to.
        m_client.reset();
        m_backend.reset();
    }

    void loginSendsCredentialsAndReadsTokens_data();
    void loginSendsCredentialsAndReadsTokens();
    void loginWithTenantChoice_data();
    void loginWithTenantChoice();
    void tokenAnswers_data();
    void tokenAnswers();
    void registerAndVerificationSendTheirMembersAsGiven();
    void failedAnswers_data();
    void failedAnswers();
    void redirectIsNotFollowed();
    void inviteInfoRequestsTheCodeAsOnePathSegment_data();
    void inviteInfoRequestsTheCodeAsOnePathSegment();
    void inviteInfoReadsTheAnswer_data();
    void inviteInfoReadsTheAnswer();
    void transportFailuresAreNetworkExceptions();
    void closeEndsRequestsOnTheWire();
    void secretsInServerAnswersNeverReachTheLog();
    void providerFollowsTheBaseUrl();
    void signInHasATimeLimit_data();
    void signInHasATimeLimit();
    void answerLimits_data();
    void answerLimits();

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<BackendAuthClient> m_client;
};

void TestBackendAuthClient::loginSendsCredentialsAndReadsTokens_data()
{
    QTest::addColumn<QVariant>("slug"); // null: none
    QTest::addColumn<QByteArray>("expectedBody");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");

    // Bodies are compared byte for byte, so the order of the members and the lack of spaces are
    // part of what these rows expect.
    const QByteArray credentials = R"({"email":"ann@example.com","password":"p4ss"})";
    QTest::newRow("no slug, none back")
        << QVariant() << credentials << QByteArray(R"({"accessToken":"a","refreshToken":"r"})")
        << "tokens a r slug=none";
    // An empty slug is treated as no slug in the request, whose body equals that of the first row.
    // In the answer it is different: an empty tenantSlug from the server counts as present and is
    // reported as slug="".
    QTest::newRow("empty slug is not sent")
        << QVariant(QString()) << credentials
        << QByteArray(R"({"accessToken":"a","refreshToken":"r","tenantSlug":""})")
        << R"(tokens a r slug="")";
    // When the answer has null for the slug, the one sent with the sign-in is kept. The next row
    // shows the other side: a slug named by the server, "acme-hq", replaces the "acme" that was
    // sent.
    QTest::newRow("slug sent, none back")
        << QVariant(QStringLiteral("acme"))
        << QByteArray(R"({"email":"ann@example.com","password":"p4ss","tenantSlug":"acme"})")
        << QByteArray(R"({"accessToken":"a","refreshToken":"r","tenantSlug":null})")
        << R"(tokens a r slug="acme")";
    QTest::newRow("server names the slug")
        << QVariant(QStringLiteral("acme"))
        << QByteArray(R"({"email":"ann@example.com","password":"p4ss","tenantSlug":"acme"})")
        << QByteArray(R"({"accessToken":"a","refreshToken":"r","tenantSlug":"acme-hq"})")
        << R"(tokens a r slug="acme-hq")";
    QTest::newRow("requiresTenantChoice false")
        << QVariant() << credentials
        << QByteArray(R"({"requiresTenantChoice":false,"accessToken":"a","refreshToken":"r"})")
        << "tokens a r slug=none";
}

void TestBackendAuthClient::loginSendsCredentialsAndReadsTokens()
{
    QFETCH(QVariant, slug);
    QFETCH(QByteArray, expectedBody);
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    m_backend->on(post, "/api/auth/login", FakeReply::text(answer, 200, "application/json"));

    // A null variant becomes an optional without a value; anything else is passed on as text, so
    // the "acme" rows hand over an optional holding "acme".
    const std::optional<QString> tenantSlug
        = slug.isNull() ? std::nullopt : std::optional<QString>(slug.toString());
    QCOMPARE(outcome(m_client->login(
                 QStringLiteral("ann@example.com"), QStringLiteral("p4ss"), tenantSlug)),
        expected);

    const QList<RecordedRequest> requests = m_backend->requests();
    // The count is checked before any element is used: a failed QCOMPARE returns from the test, so
    // requests[0] is never read from an empty list. It also shows that one sign-in costs exactly
    // one request.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(bodyText(requests[0]), expectedBody);
    QCOMPARE(requests[0].header("content-type"), QByteArray("application/json"));
    // The credentials belong in the body alone; a sign-in must not carry a session from elsewhere
    // in its headers.
    QVERIFY(!requests[0].hasHeader("authorization"));
    QVERIFY(!requests[0].hasHeader("cookie"));
}

void TestBackendAuthClient::loginWithTenantChoice_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");

    // The 500 here comes from the client and not from the wire: the backend answers these rows
    // with status 200, but an answer that asks for a choice and offers none can't be used.
    const QString noTenants = QStringLiteral(
        "BackendAuthException(500): Backend asked for a tenant choice without tenants");
    QTest::newRow("element without slug dropped") << QByteArray(
        R"({"requiresTenantChoice":true,"tenants":[{"slug":"north","name":"Север"},{"name":"No slug"}]})")
                                                  << "choice north=Север";
    // A name that is empty, absent or not a text falls back to the slug, so the three tenants come
    // out as b=b, a=a and c=c. None of them is dropped, as only the slug is required.
    QTest::newRow("empty or missing name shows the slug") << QByteArray(
        R"({"requiresTenantChoice":true,"tenants":[{"slug":"b","name":""},{"slug":"a"},{"slug":"c","name":7}]})")
                                                          << "choice b=b, a=a, c=c";
    QTest::newRow("tenants missing") << QByteArray(R"({"requiresTenantChoice":true})") << noTenants;
    QTest::newRow("tenants not a list")
        << QByteArray(R"({"requiresTenantChoice":true,"tenants":{"slug":"a"}})") << noTenants;
    // Each element fails in its own way: a bare text, a null, an empty slug and a numeric slug.
    // With all four dropped the list is empty, which is the same failure as having no list.
    QTest::newRow("no usable tenant") << QByteArray(
        R"({"requiresTenantChoice":true,"tenants":["a",null,{"slug":""},{"slug":5}]})")
                                      << noTenants;
    // The request for a choice is looked at before the tokens, so tokens in the same answer are
    // ignored.
    QTest::newRow("choice wins over tokens") << QByteArray(
        R"({"requiresTenantChoice":true,"tenants":[{"slug":"a"}],"accessToken":"x","refreshToken":"y"})")
                                             << "choice a=a";
    // The text "true" is not the boolean, so the answer is read as an ordinary one and its tokens
    // are returned, whatever the tenants member says.
    QTest::newRow("only the JSON true asks") << QByteArray(
        R"({"requiresTenantChoice":"true","tenants":[{"slug":"a"}],"accessToken":"x","refreshToken":"y"})")
                                             << "tokens x y slug=none";
}

void TestBackendAuthClient::loginWithTenantChoice()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    m_backend->on(post, "/api/auth/login", FakeReply::text(answer, 200, "application/json"));

    QCOMPARE(
        outcome(m_client->login(QStringLiteral("ann@example.com"), QStringLiteral("p"))), expected);
}

void TestBackendAuthClient::tokenAnswers_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");

    // As with the tenant choice, the 500 is set by the client, for the backend replies 200. An
    // absent, an empty and a non-text token all lead to this one message.
    const QString missing
        = QStringLiteral("BackendAuthException(500): Backend auth tokens missing");
    // The three operations must agree on what a usable token pair is, so each gets the same three
    // rows; the prefix in the tag tells them apart in the test output.
    for (const QString &operation :
        { QStringLiteral("login"), QStringLiteral("refresh"), QStringLiteral("register") }) {
        const QByteArray tag = operation.toUtf8();
        QTest::newRow(tag + ": empty access token")
            << operation << QByteArray(R"({"accessToken":"","refreshToken":"r"})") << missing;
        QTest::newRow(tag + ": refresh token missing")
            << operation << QByteArray(R"({"accessToken":"a"})") << missing;
        QTest::newRow(tag + ": access token not a text")
            << operation << QByteArray(R"({"accessToken":12,"refreshToken":"r"})") << missing;
    }
    // Only the sign-in has a slug to fall back on.
    QTest::newRow("login: slug sent is the fallback")
        << "login" << QByteArray(R"({"accessToken":"a","refreshToken":"r"})")
        << R"(tokens a r slug="acme")";
    // A slug of the wrong type counts as absent here and doesn't spoil the tokens. Invite answers
    // are stricter: there a numeric role or unp ends in a TypeError.
    QTest::newRow("refresh: no fallback")
        << "refresh" << QByteArray(R"({"accessToken":"a","refreshToken":"r","tenantSlug":3})")
        << "tokens a r slug=none";
    QTest::newRow("register: server slug")
        << "register" << QByteArray(R"({"accessToken":"a","refreshToken":"r","tenantSlug":"s"})")
        << R"(tokens a r slug="s")";
}

void TestBackendAuthClient::tokenAnswers()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    const FakeReply reply = FakeReply::text(answer, 200, "application/json");
    // All three routes give the same reply, so the row's operation decides only which method is
    // called.
    m_backend->on(post, "/api/auth/login", reply);
    m_backend->on(post, "/api/auth/refresh", reply);
    m_backend->on(post, "/api/auth/register-with-invite", reply);

    QString result;
    // Any operation other than "login" and "refresh" ends up in registerWithInvite, so a row for a
    // fourth operation would need a branch of its own.
    if (operation == QLatin1String("login"))
        result = outcome(
            m_client->login(QStringLiteral("e"), QStringLiteral("p"), QStringLiteral("acme")));
    else if (operation == QLatin1String("refresh"))
        result = outcome(m_client->refresh(QStringLiteral("r0")));
    else
        result = outcome(m_client->registerWithInvite(QStringLiteral("LP-AAAA-BBBB"),
            QStringLiteral("e"), QStringLiteral("n"), QStringLiteral("p"), QStringLiteral("v")));
    QCOMPARE(result, expected);
}

// Makes three calls in a row and then checks their bodies by position, so the order of the calls
// and the indexes below must stay in step.
void TestBackendAuthClient::registerAndVerificationSendTheirMembersAsGiven()
{
    m_backend->on(post, "/api/auth/register-with-invite", FakeReply::json(tokenAnswer()));
    m_backend->on(post, "/api/auth/invite-email-verification", FakeReply::json(Json::object()));
    m_backend->on(post, "/api/auth/refresh", FakeReply::json(tokenAnswer()));

    // The caller trims and lower-cases; the client sends what it gets.
    QCOMPARE(outcome(m_client->registerWithInvite(QStringLiteral("LP-AB2C-9XYZ"),
                 QStringLiteral(" Ann@Example.com "), QStringLiteral(" Анна "),
                 QStringLiteral("p4ss"), QStringLiteral("v-1"))),
        QStringLiteral("tokens acc-1 ref-1 slug=none"));
    QCOMPARE(outcome(m_client->sendInviteVerification(
                 QStringLiteral("LP-AB2C-9XYZ"), QStringLiteral("ann@example.com"))),
        QStringLiteral("ok"));
    QCOMPARE(outcome(m_client->refresh(QStringLiteral("ref-0"))),
        QStringLiteral("tokens acc-1 ref-1 slug=none"));

    const QList<RecordedRequest> requests = m_backend->requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(bodyText(requests[0]),
        QStringLiteral(R"({"code":"LP-AB2C-9XYZ","email":" Ann@Example.com ","password":"p4ss",)"
                       R"("fullName":" Анна ","verificationToken":"v-1"})")
            .toUtf8());
    QCOMPARE(
        bodyText(requests[1]), QByteArray(R"({"code":"LP-AB2C-9XYZ","email":"ann@example.com"})"));
    QCOMPARE(bodyText(requests[2]), QByteArray(R"({"refreshToken":"ref-0"})"));
    for (const RecordedRequest &request : requests) {
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("authorization"));
    }
}

// The rows spell out how an error text is found: the first of message, detail and error that is a
// non-empty text, otherwise "HTTP" with the status. They also cover 2xx answers that can't be
// read, which count as failures too.
void TestBackendAuthClient::failedAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");

    const QByteArray json = "application/json";
    QTest::newRow("message") << 401 << QByteArray(R"({"message":"Неверный пароль"})") << json
                             << QStringLiteral("BackendAuthException(401): Неверный пароль");
    QTest::newRow("empty message, then detail")
        << 400 << QByteArray(R"({"message":"","detail":"Bad slug","error":"x"})") << json
        << "BackendAuthException(400): Bad slug";
    // A list and a null are passed over, not converted, so the search moves on from message and
    // detail to error and finds "Conflict".
    QTest::newRow("message not a text, then error")
        << 409 << QByteArray(R"({"message":["a"],"detail":null,"error":"Conflict"})") << json
        << "BackendAuthException(409): Conflict";
    QTest::newRow("no usable member") << 422 << QByteArray(R"({"status":"bad"})") << json
                                      << "BackendAuthException(422): HTTP 422";
    QTest::newRow("JSON list") << 403 << QByteArray(R"(["forbidden"])") << json
                               << "BackendAuthException(403): HTTP 403";
    // A body that isn't JSON is not quoted in the exception, which keeps whatever a proxy page
    // contains, here a token, out of messages and logs.
    QTest::newRow("HTML page") << 502
                               << QByteArray("<html><body>Bad Gateway token=abc</body></html>")
                               << QByteArray("text/html") << "BackendAuthException(502): HTTP 502";
    QTest::newRow("empty body") << 500 << QByteArray() << QByteArray()
                                << "BackendAuthException(500): HTTP 500";
    // The server's text is kept apart from the value after refreshToken, so the reason for the
    // failure stays readable while the token does not end up in the exception.
    QTest::newRow("secret in message")
        << 400 << QByteArray(R"({"message":"Rejected {\"refreshToken\": \"r-123\"}"})") << json
        << R"(BackendAuthException(400): Rejected {"refreshToken": "[REDACTED]"})";
    // Unreadable JSON and an empty body give the "Malformed" text, while valid JSON that is not an
    // object, as in the last row, gives "Unexpected response shape". In each case the exception
    // carries the status that was received, even though it is a success code.
    QTest::newRow("2xx not JSON") << 200 << QByteArray("OK") << QByteArray("text/plain")
                                  << "BackendAuthException(200): Malformed response from auth "
                                     "backend (HTTP 200)";
    QTest::newRow("2xx empty") << 204 << QByteArray() << QByteArray()
                               << "BackendAuthException(204): Malformed response from auth "
                                  "backend (HTTP 204)";
    QTest::newRow("2xx JSON list") << 201 << QByteArray("[]") << json
                                   << "BackendAuthException(201): Unexpected response shape "
                                      "from auth backend (HTTP 201)";
}

void TestBackendAuthClient::failedAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    // This call returns nothing on success, so an error that went unnoticed would show up plainly
    // as "ok" in the comparison.
    m_backend->on(
        post, "/api/auth/invite-email-verification", FakeReply::text(body, status, contentType));

    QCOMPARE(outcome(m_client->sendInviteVerification(QStringLiteral("c"), QStringLiteral("e"))),
        expected);
}

void TestBackendAuthClient::redirectIsNotFollowed()
{
    // Credentials must not travel to wherever an answer points.
    m_backend->on(post, "/api/auth/login",
        FakeReply::empty(307).withHeader(
            "Location", (m_backend->baseUrl() + "/elsewhere").toUtf8()));

    QCOMPARE(outcome(m_client->login(QStringLiteral("e"), QStringLiteral("secret"))),
        QStringLiteral("BackendAuthException(307): HTTP 307"));
    // Leaves time for a second request to arrive; without the wait the count could be taken before
    // a followed redirect had reached the backend.
    QTest::qWait(50);
    QCOMPARE(m_backend->requestCount(), 1);
}

// The code must stay a single path segment whatever characters it holds. Unencoded, a slash would
// split it, and "?" or "#" would cut off the rest as query or fragment.
void TestBackendAuthClient::inviteInfoRequestsTheCodeAsOnePathSegment_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("path");

    QTest::newRow("plain") << "LP-AB2C-9XYZ"
                           << "/api/invites/LP-AB2C-9XYZ";
    // The slashes become %2F while the dots stay as they are, so ".." is just part of the segment
    // and can't lead to another route.
    QTest::newRow("slash") << "LP/../auth"
                           << "/api/invites/LP%2F..%2Fauth";
    QTest::newRow("query and fragment") << "a?b#c"
                                        << "/api/invites/a%3Fb%23c";
    // The percent sign is itself encoded, giving "50%25%20off"; left alone, "% o" would be a
    // broken escape.
    QTest::newRow("percent and space") << "50% off"
                                       << "/api/invites/50%25%20off";
}

void TestBackendAuthClient::inviteInfoRequestsTheCodeAsOnePathSegment()
{
    QFETCH(QString, code);
    QFETCH(QString, path);
    // The pattern accepts any invite path, so a wrongly encoded code fails at the path comparison
    // below, where both texts are shown, and not merely for want of a route.
    m_backend->on(get, QRegularExpression(QStringLiteral("/api/invites/.*")),
        FakeReply::json({ { "valid", true } }));

    QCOMPARE(runTask(m_client->inviteInfo(code)).valid, true);

    const QList<RecordedRequest> requests = m_backend->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, get);
    QCOMPARE(requests[0].path, path);
    QCOMPARE(requests[0].header("accept"), QByteArray("application/json"));
    QVERIFY(!requests[0].hasHeader("authorization"));
}

void TestBackendAuthClient::inviteInfoReadsTheAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected"); // the fields, or the failure

    QTest::newRow("all fields")
        << QByteArray(R"({"valid":true,"reason":null,"type":"ORG","role":"MANAGER",)"
                      R"("organization":{"name":"Гранит","slug":"granit","unp":"190000001"}})")
        << "valid=1 reason=- type=ORG role=MANAGER name=Гранит slug=granit unp=190000001";
    // Only the JSON true makes an invite valid; the text "true" gives valid=0. An organization
    // that isn't an object is passed over without an error, leaving name, slug and unp empty.
    QTest::newRow("valid only when true")
        << QByteArray(R"({"valid":"true","reason":"expired","organization":"granit"})")
        << "valid=0 reason=expired type=- role=- name=- slug=- unp=-";
    QTest::newRow("empty") << QByteArray("{}")
                           << "valid=0 reason=- type=- role=- name=- slug=- unp=-";
    // A member of the wrong type inside a known structure is an error here, in contrast to valid
    // and organization in the row above, which fall back quietly.
    QTest::newRow("member of another type")
        << QByteArray(R"({"valid":true,"role":7})") << "TypeError";
    QTest::newRow("organisation member of another type")
        << QByteArray(R"({"valid":true,"organization":{"unp":190000001}})") << "TypeError";
}

void TestBackendAuthClient::inviteInfoReadsTheAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    m_backend->on(
        get, "/api/invites/LP-AB2C-9XYZ", FakeReply::text(answer, 200, "application/json"));

    // Shows an absent value as "-", so that it differs from an empty text in the result line.
    const auto text
        = [](const std::optional<QString> &value) { return value ? *value : QStringLiteral("-"); };
    QString result;
    // describeOutcome() has no form for InviteInfo and does not catch TypeError, so this test
    // builds its own line of text for both results.
    try {
        const InviteInfo info = runTask(m_client->inviteInfo(QStringLiteral("LP-AB2C-9XYZ")));
        result = QStringLiteral("valid=%1 reason=%2 type=%3 role=%4 name=%5 slug=%6 unp=%7")
                     .arg(int(info.valid))
                     .arg(text(info.reason), text(info.type), text(info.role), text(info.name),
                         text(info.slug), text(info.unp));
    } catch (const TypeError &) {
        result = QStringLiteral("TypeError");
    }
    QCOMPARE(result, expected);
}

void TestBackendAuthClient::transportFailuresAreNetworkExceptions()
{
    // A port that nobody listens on.
    QTcpServer server;
    // Listening without naming a port makes the system pick a free one. Closing the server
    // afterwards gives a local port where a connection is refused at once, so the test needs no
    // timeout.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    BackendAuthClient client(QStringLiteral("http://127.0.0.1:%1/api").arg(port));

    QCOMPARE(outcome(client.login(QStringLiteral("e"), QStringLiteral("p"))),
        QStringLiteral("NetworkException %1").arg(int(NetworkException::Kind::Socket)));
}

void TestBackendAuthClient::closeEndsRequestsOnTheWire()
{
    // The gate keeps the reply back, so the refresh is certain to be pending when the client is
    // closed.
    auto gate = std::make_shared<FakeGate>();
    m_backend->on(post, "/api/auth/refresh", FakeReply::json(tokenAnswer()).heldBy(gate));

    const auto first
        = SharedFuture<QString>::fromTask(describeOutcome(m_client->refresh(QStringLiteral("r"))));
    // Waiting until the gate holds one reply proves that the request has reached the backend;
    // closing earlier would test a request that was never sent.
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));

    m_client->close();
    // There is no event loop run between close() and this check, so close() has to finish pending
    // calls before it returns.
    QVERIFY(first.isDone());
    QCOMPARE(*first.peek(),
        QStringLiteral("NetworkException %1").arg(int(NetworkException::Kind::Client)));
    // A closed client stays closed: a new call fails with the same kind as the one that was
    // interrupted.
    QCOMPARE(outcome(m_client->refresh(QStringLiteral("r"))),
        QStringLiteral("NetworkException %1").arg(int(NetworkException::Kind::Client)));
    gate->open();
    // Still one request, so the refresh after close() was refused before it got to the network.
    QCOMPARE(m_backend->requestCount(), 1);
}

void TestBackendAuthClient::secretsInServerAnswersNeverReachTheLog()
{
    const QStringList secrets { QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig"),
        QStringLiteral("hunter2"), QStringLiteral("r-7f3a9c"), QStringLiteral("sk_live_42"),
        QStringLiteral("Zm9vOmJhcg") };
    // One reply for each of the three sign-ins below, in this order. They place the secrets
    // differently: as key=value and after "token:", in quoted and unquoted JSON members within a
    // text, and behind "Bearer".
    m_backend->onSequence(post, "/api/auth/login",
        {
            FakeReply::json({ { "message",
                                "Invalid credentials password=hunter2 for ann, token: "
                                "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig" } },
                401),
            FakeReply::json(
                { { "detail", R"(echo {"refresh_token": "r-7f3a9c", "api-key": sk_live_42})" } },
                400),
            FakeReply::json(
                { { "error", "Header Authorization: Bearer Zm9vOmJhcg rejected" } }, 403),
        });
    m_backend->on(post, "/api/auth/refresh",
        FakeReply::json(
            { { "message",
                R"(upstream said {"accessToken":"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig"})" } },
            502));

    // Created after the setup and before the first call, so it catches what the client itself logs
    // as well as the lines written here.
    LogCapture log;
    // As the session logs the failures of sign-in and of the session restore.
    for (int i = 0; i < 3; ++i) {
        try {
            runTask(m_client->login(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
            QFAIL("the sign-in should fail");
        } catch (const BackendAuthException &e) {
            // Both ways to the text are logged, what() here and toString() and message() next,
            // since a secret left in any one of them would reach the log.
            qCCritical(lcSignIn) << "Backend login failed" << e.what();
            // noquote() keeps QDebug from escaping the texts, so the search for secrets below sees
            // them as they are.
            qCCritical(lcSignIn).noquote()
                << "Backend login failed:" << e.toString() << e.message();
        }
    }
    try {
        runTask(m_client->refresh(QStringLiteral("old")));
        QFAIL("the refresh should fail");
    } catch (const BackendAuthException &e) {
        qCWarning(lcSignIn).noquote()
            << QStringLiteral("Backend refresh failed (%1); restoring offline session")
                   .arg(e.toString());
    }

    // Three sign-ins with two lines each and one line for the refresh make 7; the client may add
    // its own. Without this check an empty log would pass the search for secrets.
    QVERIFY(log.count() >= 7);
    const QString text = log.text();
    for (const QString &secret : secrets)
        QVERIFY2(!text.contains(secret), qPrintable(secret + QStringLiteral(" in: ") + text));
    // Also asks for the redacted form, to show that the message did get to the log and that only
    // the value was replaced, not the words around it.
    QVERIFY2(text.contains(QStringLiteral("Invalid credentials password=\"[REDACTED]\"")),
        qPrintable(text));
}

void TestBackendAuthClient::providerFollowsTheBaseUrl()
{
    m_backend->on(post, "/api/auth/refresh", FakeReply::json(tokenAnswer()));
    ProviderContainer container({ backendBaseUrlProvider.overrideWithValue(m_backend->baseUrl()) });

    const auto client = container.read(backendAuthClientProvider);
    // The URL is given without a trailing slash here and must come back the same from the client,
    // which shows that the override reached it.
    QCOMPARE(client->baseUrl(), m_backend->baseUrl());
    QCOMPARE(outcome(client->refresh(QStringLiteral("r"))),
        QStringLiteral("tokens acc-1 ref-1 slug=none"));
    // A second read has to return the same client, so that all users of the container share one.
    QCOMPARE(container.read(backendAuthClientProvider), client);
}

// The time limit has to cover the whole exchange. The last two rows deliver headers first, so a
// limit that ended with the arrival of the headers would let them hang.
void TestBackendAuthClient::signInHasATimeLimit_data()
{
    QTest::addColumn<QString>("stall");
    QTest::newRow("no answer at all") << "gate";
    QTest::newRow("headers with a length, then no body") << "length";
    QTest::newRow("headers announcing chunks, then none") << "chunked";
}

// The sign-in spinner turned for minutes on a server that sent its headers and then nothing.
void TestBackendAuthClient::signInHasATimeLimit()
{
    QFETCH(QString, stall);
    auto gate = std::make_shared<FakeGate>();
    const FakeReply reply = FakeReply::json(tokenAnswer()).stalled(stall, gate);
    m_backend->on(post, "/api/auth/login", reply);
    auto clock = std::make_shared<FakeClock>();
    // The client from init() has no FakeClock, so this test builds one whose time moves only when
    // the test advances it; thirty seconds pass without waiting for them.
    BackendAuthClient client(m_backend->baseUrl(), clock);

    const auto login = SharedFuture<QString>::fromTask(
        describeOutcome(client.login(QStringLiteral("e"), QStringLiteral("p"))));
    QVERIFY(m_backend->waitForRequests(1));
    QTest::qWait(20); // headers, if any, reach the client
    // Stops one millisecond short of the limit: at 29,999 ms the sign-in must still be pending,
    // and the single millisecond added below brings it to 30,000 ms and the timeout.
    clock->advance(std::chrono::milliseconds(29'999));
    // Gives a timeout that fired too early the chance to finish the task; without it the next
    // check could pass merely because nothing had been processed yet.
    QCoreApplication::processEvents();
    QVERIFY(!login.isDone());
    clock->advance(std::chrono::milliseconds(1));

    QVERIFY(waitUntil([&] { return login.isDone(); }));
    QCOMPARE(*login.peek(),
        QStringLiteral("NetworkException %1").arg(int(NetworkException::Kind::Timeout)));
    // Lets go of the held reply once the result is known, before cleanup() takes the backend down.
    gate->open();
}

void TestBackendAuthClient::answerLimits_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QString>("expected");

    const QByteArray tokens = R"({"accessToken":"acc-1","refreshToken":"ref-1"})";
    QTest::newRow("within the limit") << tokens << false << "tokens acc-1 ref-1 slug=none";
    // The tokens take 46 bytes, so with 100 spaces the body has 146, over the limit of 128. Spaces
    // after the object are valid JSON, so the size is the only thing wrong with it.
    QTest::newRow("over the limit by its length")
        << tokens + QByteArray(100, ' ') << false
        << "FormatException: Reply body is larger than the limit of 128 bytes";
    // The same 146 bytes in chunks, with no length announced. The client can't refuse this from
    // the headers and has to count the bytes as they come in.
    QTest::newRow("over the limit as it arrives")
        << tokens + QByteArray(100, ' ') << true
        << "FormatException: Reply body is larger than the limit of 128 bytes";
    // The byte 0xFF never occurs in UTF-8. The answer must be rejected as malformed, not accepted
    // with a replacement character inside the token.
    QTest::newRow("not UTF-8")
        << QByteArray("{\"accessToken\":\"acc-\xff\",\"refreshToken\":\"ref-1\"}") << false
        << "BackendAuthException(200): Malformed response from auth backend (HTTP 200)";
}

void TestBackendAuthClient::answerLimits()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, chunked);
    QFETCH(QString, expected);
    const FakeReply reply = FakeReply::text(body, 200, "application/json");
    m_backend->on(post, "/api/auth/refresh", chunked ? reply.inChunks() : reply);
    // Clock::system() is passed only to get to the third argument. The limit of 128 lies between
    // the 46 bytes of the plain answer and the 146 of the padded one.
    BackendAuthClient client(
        m_backend->baseUrl(), Clock::system(), HttpLimits { .maxBodyBytes = 128 });

    QCOMPARE(outcome(client.refresh(QStringLiteral("r"))), expected);
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included at
// the end, after the class and outside the namespace; without it the meta-object code would be
// missing when linking.
LAPIDOR_TEST_GUILESS_MAIN(TestBackendAuthClient)
} // namespace tst_backend_auth_client
#include "tst_backend_auth_client.moc"
