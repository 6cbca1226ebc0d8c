/*
 * Checks the rules for invite codes, the roles a user may grant, and how invites are built, read
 * from backend answers, issued and revoked. Most tests call plain functions with table rows: a
 * `_data` slot supplies the rows and Qt Test runs the slot of the same base name once for each.
 * The last two go through `BackendInvitesStore` and a real `BackendApiClient` to a fake backend,
 * which records the requests so that paths, headers and bodies can be compared. Their access token
 * comes from a fake secure store and their time from a fake clock, both set up within the test.
 */
#include "core/auth/invite_info.h"
#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/errors.h"
#include "features/auth/data/backend_invites_store.h"
#include "features/auth/domain/backend_roles.h"
#include "features/auth/domain/invite_code.h"
#include "features/auth/domain/tenant_invite.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QSet>
#include <QTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_invites {

// Several slots share their name with the function they test. Inside the class the plain name
// finds the slot, so those calls need the `lapidor::` prefix.
class TestInvites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalizeInviteCode_data();
    void normalizeInviteCode();
    void isInviteCodeShape_data();
    void isInviteCodeShape();
    void generatedCodesUseTheWholeAlphabetAndNothingElse();
    void grantableBackendRoles_data();
    void grantableBackendRoles();
    void buildInviteMakesASevenDayLocalRecord();
    void inviteFromBackend_data();
    void inviteFromBackend();
    void issueSendsTheInviteAndReadsTheAnswer_data();
    void issueSendsTheInviteAndReadsTheAnswer();
    void revokeDeletesTheNormalisedCode();
};

// The rule behind the rows: keep ASCII letters and digits, in capitals, and set the hyphens only
// if exactly 10 characters starting with LP remain. "lp abcd 1234" becomes "LPABCD1234" and then
// "LP-ABCD-1234"; anything else stays without hyphens.
void TestInvites::normalizeInviteCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("typed with spaces") << "lp abcd 1234"
                                       << "LP-ABCD-1234";
    QTest::newRow("canonical") << "LP-ABCD-1234"
                               << "LP-ABCD-1234";
    QTest::newRow("no separators") << "lpabcd1234"
                                   << "LP-ABCD-1234";
    QTest::newRow("8 characters, no prefix added") << "abcd1234"
                                                   << "ABCD1234";
    // Hyphens that were typed are removed as well, and with 11 characters left none are put back.
    QTest::newRow("11 characters left without hyphens") << "LP-ABCD-12345"
                                                        << "LPABCD12345";
    QTest::newRow("10 characters, other prefix") << "XP-ABCD-1234"
                                                 << "XPABCD1234";
    // An en dash and an em dash, as text editors like to insert them, are dropped like other
    // separators.
    QTest::newRow("dashes and surrounding blanks") << " lp–ab2c—9xyz\n"
                                                   << "LP-AB2C-9XYZ";
    // Р, А, В and С are Cyrillic here. They are dropped, not mapped to their Latin twins, so just
    // six characters survive and the result can't pass for a code.
    QTest::newRow("Cyrillic look-alikes dropped") << "LР-АВ2С-9XYZ"
                                                  << "L29XYZ";
    QTest::newRow("empty") << ""
                           << "";
}

void TestInvites::normalizeInviteCode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(lapidor::normalizeInviteCode(text), expected);
}

// The shape check is strict and repairs nothing, so text typed by a user has to go through
// `normalizeInviteCode` first.
void TestInvites::isInviteCodeShape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("code") << "LP-AB2C-9XYZ" << true;
    // I, L, O, 0 and 1 never occur in generated codes, yet the check accepts them.
    QTest::newRow("any capital or digit") << "LP-IL01-OOOO" << true;
    QTest::newRow("lower case") << "lp-ab2c-9xyz" << false;
    QTest::newRow("third group") << "LP-AB2C-9XYZ-1234" << false;
    QTest::newRow("short group") << "LP-AB2-9XYZ" << false;
    QTest::newRow("other prefix") << "XP-AB2C-9XYZ" << false;
    QTest::newRow("no hyphens") << "LPAB2C9XYZ" << false;
    // A regular expression that ends in a plain `$` would let this through, since `$` also matches
    // before a final line break.
    QTest::newRow("trailing line break") << "LP-AB2C-9XYZ\n" << false;
    QTest::newRow("leading space") << " LP-AB2C-9XYZ" << false;
    QTest::newRow("Cyrillic letter") << "LP-AB2С-9XYZ" << false;
    QTest::newRow("empty") << "" << false;
}

void TestInvites::isInviteCodeShape()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(lapidor::isInviteCodeShape(text), expected);
}

void TestInvites::generatedCodesUseTheWholeAlphabetAndNothingElse()
{
    // 1600 draws from 31 symbols: each one shows up about 50 times, so a symbol that never
    // shows is left out of the draw (the odds of chance are below 1e-20).
    const QString alphabet = QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZ23456789");
    QSet<QChar> seen;
    for (int i = 0; i < 200; ++i) {
        const QString code = generateInviteCode();
        QVERIFY2(lapidor::isInviteCodeShape(code), qPrintable(code));
        // A generated code is already canonical: normalising it must change nothing, or look-ups
        // would ask for a different code.
        QCOMPARE(lapidor::normalizeInviteCode(code), code);
        // Skips the "LP-" prefix; without the middle hyphen the two groups of four make 8 symbols.
        QString symbols = code.mid(3);
        symbols.remove(QLatin1Char('-'));
        QCOMPARE(symbols.size(), 8);
        for (const QChar c : symbols) {
            QVERIFY2(alphabet.contains(c), qPrintable(code));
            seen.insert(c);
        }
    }
    // Every symbol seen was checked to be in the alphabet, so equal sizes mean that the two sets
    // are the same.
    QCOMPARE(seen.size(), alphabet.size());
}

// The lists are compared in order, so the sequence from ADMIN down to VIEWER is part of what is
// tested.
void TestInvites::grantableBackendRoles_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("expected");

    const QStringList all { "ADMIN", "MANAGER", "FOREMAN", "WORKER", "ACCOUNTANT", "VIEWER" };
    QTest::newRow("admin, any case") << "admin" << all;
    // A manager may grant the own role but not ADMIN.
    QTest::newRow("manager") << "MANAGER"
                             << QStringList { "MANAGER", "FOREMAN", "WORKER", "ACCOUNTANT",
                                    "VIEWER" };
    QTest::newRow("accountant") << "ACCOUNTANT"
                                << QStringList { "FOREMAN", "WORKER", "ACCOUNTANT", "VIEWER" };
    // A foreman can't grant ACCOUNTANT, which stands between WORKER and VIEWER in the full list.
    QTest::newRow("foreman") << "FOREMAN" << QStringList { "FOREMAN", "WORKER", "VIEWER" };
    // A partner can't pass on the own role, only VIEWER.
    QTest::newRow("partner") << "PARTNER" << QStringList { "VIEWER" };
    QTest::newRow("viewer") << "viewer" << QStringList { "VIEWER" };
    // An unknown role may grant nothing, and neither may an empty one.
    QTest::newRow("unknown") << "USER" << QStringList {};
    QTest::newRow("empty") << "" << QStringList {};
}

void TestInvites::grantableBackendRoles()
{
    QFETCH(QString, role);
    QFETCH(QStringList, expected);
    QStringList codes;
    // Each entry pairs a role code with a label; only the codes are compared.
    for (const auto &[code, label] : lapidor::grantableBackendRoles(role))
        codes << code;
    QCOMPARE(codes, expected);
}

void TestInvites::buildInviteMakesASevenDayLocalRecord()
{
    // The day before clocks go forward under the European Union's rule. In such a zone the seven
    // days cross the change, and adding calendar days would come out an hour short.
    const DateTime now = DateTime::local(2026, 3, 28, 12, 0);
    const TenantInvite invite = buildInvite(QStringLiteral("user-1"),
        QStringLiteral("  Ann@Example.COM "), QStringLiteral("  new foreman "), now,
        QStringLiteral("FOREMAN"), QStringLiteral("tenant-1"));
    QVERIFY(lapidor::isInviteCodeShape(invite.code));
    // The address is trimmed and put in lower case, while the note is only trimmed.
    QCOMPARE(invite.email, std::optional<QString>(QStringLiteral("ann@example.com")));
    QCOMPARE(invite.note, std::optional<QString>(QStringLiteral("new foreman")));
    // Exactly 604,800 s, also across the change to summer time.
    QCOMPARE(invite.expiresAt.differenceMilliseconds(invite.createdAt), qint64(604'800'000));
    // Compares the text, so the order of members counts as well. The e-mail is set on the record
    // but has no member in its JSON. The expiry is filled in from the record because its local
    // clock time depends on the machine's time zone.
    QCOMPARE(QString::fromUtf8(jsonDump(invite.toJson())),
        QStringLiteral(
            R"({"code":"%1","tenantId":"tenant-1","role":"FOREMAN",)"
            R"("createdAt":"2026-03-28T12:00:00.000","expiresAt":"%2","maxUses":1,)"
            R"("usedCount":0,"revoked":false,"note":"new foreman","createdBy":"user-1"})")
            .arg(invite.code, invite.expiresAt.toIso8601()));

    // Blank text for e-mail and note counts as none, the same as the creator passed as
    // `std::nullopt`.
    const TenantInvite bare = buildInvite(std::nullopt, QStringLiteral("  "), QStringLiteral(" \n"),
        now, QStringLiteral("VIEWER"), QStringLiteral("tenant-1"));
    QCOMPARE(bare.email, std::nullopt);
    QCOMPARE(bare.note, std::nullopt);
    const Json json = bare.toJson();
    // Values that aren't set are left out of the JSON, not written as null.
    QVERIFY(!json.contains("note"));
    QVERIFY(!json.contains("createdBy"));
    QVERIFY(!json.contains("email"));
}

void TestInvites::inviteFromBackend_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");

    // now = 2026-01-15T09:00:00.000Z
    QTest::newRow("full")
        << QByteArray(R"({"code":"LP-AB2C-9XYZ","tenantSlug":"granit","role":"WORKER",)"
                      R"("createdAt":"2026-01-10T08:00:00Z","expiresAt":"2026-01-17T08:00:00Z",)"
                      R"("usedAt":"2026-01-11T08:00:00Z","revokedAt":null,"note":"n",)"
                      R"("email":"w@example.com","createdBy":"x"})")
        << "LP-AB2C-9XYZ granit WORKER 2026-01-10T08:00:00.000Z 2026-01-17T08:00:00.000Z "
           "max=1 used=1 revoked=0 note=n by=- email=w@example.com";
    // Missing text becomes empty, a missing role becomes USER, and both dates fall back to the
    // given time.
    QTest::newRow("missing members")
        << QByteArray("{}")
        << "'' '' USER 2026-01-15T09:00:00.000Z 2026-01-15T09:00:00.000Z max=1 used=0 revoked=0 "
           "note=- by=- email=-";
    // A string that isn't a date falls back to the given time just as null does; it is no error.
    QTest::newRow("revoked, unreadable dates")
        << QByteArray(R"({"role":"VIEWER","createdAt":"yesterday","expiresAt":null,)"
                      R"("usedAt":null,"revokedAt":"2026-01-12T00:00:00Z"})")
        << "'' '' VIEWER 2026-01-15T09:00:00.000Z 2026-01-15T09:00:00.000Z max=1 used=0 revoked=1 "
           "note=- by=- email=-";
    // A member of the wrong JSON type raises `TypeError`, unlike a missing one. The next row shows
    // the same for a date given as a number.
    QTest::newRow("code of another type") << QByteArray(R"({"code":123})") << "TypeError";
    QTest::newRow("date of another type")
        << QByteArray(R"({"expiresAt":1700000000000})") << "TypeError";
}

void TestInvites::inviteFromBackend()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    // Keeps a value that isn't set ("-") apart from one that is empty (''), which would look alike
    // in the joined text.
    const auto text = [](const std::optional<QString> &value) {
        return !value ? QStringLiteral("-") : value->isEmpty() ? QStringLiteral("''") : *value;
    };
    QString result;
    try {
        const TenantInvite invite
            = lapidor::inviteFromBackend(jsonParse(answer), DateTime::utc(2026, 1, 15, 9));
        // Folds the whole record into one line to compare with the row, with times in UTC so that
        // the machine's time zone doesn't matter.
        result = QStringList { text(invite.code), text(invite.tenantId), text(invite.role),
            invite.createdAt.toUtc().toIso8601(), invite.expiresAt.toUtc().toIso8601(),
            QStringLiteral("max=%1").arg(invite.maxUses),
            QStringLiteral("used=%1").arg(invite.usedCount),
            QStringLiteral("revoked=%1").arg(int(invite.revoked)),
            QStringLiteral("note=") + text(invite.note),
            QStringLiteral("by=") + text(invite.createdBy),
            QStringLiteral("email=") + text(invite.email) }
                     .join(QLatin1Char(' '));
    } catch (const TypeError &) {
        result = QStringLiteral("TypeError");
    }
    QCOMPARE(result, expected);
}

void TestInvites::issueSendsTheInviteAndReadsTheAnswer_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QByteArray>("expectedBody");

    // An empty note is left out of the body, whereas an empty e-mail is sent as null, as the next
    // row shows.
    QTest::newRow("without note")
        << ""
        << " Ann@Example.com"
        << QByteArray(R"({"role":"MANAGER","email":"ann@example.com","expiresInDays":7})");
    QTest::newRow("with note, without e-mail")
        << "for the new shop"
        << ""
        << QByteArray(
               R"({"role":"MANAGER","email":null,"expiresInDays":7,"note":"for the new shop"})");
}

void TestInvites::issueSendsTheInviteAndReadsTheAnswer()
{
    QFETCH(QString, note);
    QFETCH(QString, email);
    QFETCH(QByteArray, expectedBody);

    FakeBackend backend;
    // The token has to match the one put into the secure store below, so the test also covers that
    // the client reads it from there.
    backend.requireBearerToken(QStringLiteral("acc-1"));
    // The answer differs from the local record in code and tenant, which shows which of the two
    // the result is taken from.
    backend.on(QStringLiteral("POST"), "/api/invites/staff",
        FakeReply::json(
            { { "code", "LP-SRV2-CODE" }, { "tenantSlug", "granit" }, { "role", "MANAGER" },
                { "createdAt", "2026-01-15T09:00:00Z" }, { "expiresAt", "2026-01-22T09:00:00Z" },
                { "email", "ann@example.com" } },
            201));
    auto store = std::make_shared<FakeSecureStore>();
    store->set(storagekeys::backendAccessToken, QStringLiteral("acc-1"));
    auto clock = std::make_shared<FakeClock>();
    BackendInvitesStore invites(
        std::make_shared<BackendApiClient>(backend.baseUrl(), store, clock), clock);

    // The local record has a generated code of its own, but the body compared below doesn't carry
    // it.
    const TenantInvite local = buildInvite(QStringLiteral("u1"), email, note, clock->now(),
        QStringLiteral("MANAGER"), QStringLiteral("tenant-1"));
    const TenantInvite issued = runTask(invites.issue(local, QStringLiteral("key-1")));

    const QList<RecordedRequest> requests = backend.requests();
    // Must hold before `requests[0]` is read, and shows that one issue makes one request.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].body, expectedBody);
    // The issue's own key, which its retry repeats.
    QCOMPARE(requests[0].header("Idempotency-Key"), QByteArray("key-1"));
    // The server chooses the code.
    QCOMPARE(issued.code, QStringLiteral("LP-SRV2-CODE"));
    // Comes from "tenantSlug" in the answer and replaces the "tenant-1" of the local record.
    QCOMPARE(issued.tenantId, QStringLiteral("granit"));
    QCOMPARE(issued.expiresAt, DateTime::utc(2026, 1, 22, 9));
    QVERIFY(backend.unexpectedRequests().isEmpty());
}

void TestInvites::revokeDeletesTheNormalisedCode()
{
    FakeBackend backend;
    // Only canonical codes are registered, so a request with the text as typed would not find its
    // answer.
    backend.on(QStringLiteral("DELETE"), "/api/invites/LP-AB2C-9XYZ", FakeReply::empty(204));
    backend.on(QStringLiteral("DELETE"), "/api/invites/LP-GONE-0000",
        FakeReply::json({ { "message", "Invite not found" } }, 404));
    auto store = std::make_shared<FakeSecureStore>();
    store->set(storagekeys::backendAccessToken, QStringLiteral("acc-1"));
    auto clock = std::make_shared<FakeClock>();
    BackendInvitesStore invites(
        std::make_shared<BackendApiClient>(backend.baseUrl(), store, clock), clock);

    // The slash is dropped along with the blanks; left in, it would split the path into one more
    // segment.
    runTask(invites.revoke(QStringLiteral(" lp ab2c/9xyz ")));
    QCOMPARE(backend.requests().size(), 1);

    // Failures pass through as the REST client raised them.
    try {
        runTask(invites.revoke(QStringLiteral("LP-GONE-0000")));
        // Reached only if no exception came, so a revoke that silently swallows the 404 fails
        // here.
        QFAIL("revoke should fail");
    } catch (const BackendApiException &e) {
        QCOMPARE(e.statusCode(), 404);
        // The body arrives as the server sent it, so callers can still read the message in it.
        QCOMPARE(e.body(), QStringLiteral(R"({"message":"Invite not found"})"));
    }
    // Nothing left of the code: no request to "/invites/".
    QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(invites.revoke(QStringLiteral("—/ "))));
    // Still the one successful call and the 404: the empty code was refused before a request was
    // made.
    QCOMPARE(backend.requests().size(), 2);
    QVERIFY(backend.unexpectedRequests().isEmpty());
}

// Nothing here needs a window, so the variant without a GUI is enough.
LAPIDOR_TEST_GUILESS_MAIN(TestInvites)
} // namespace tst_invites
#include "tst_invites.moc"
