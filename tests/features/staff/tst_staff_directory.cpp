/*
 * Checks how active users are sorted, fetched and decoded for the staff directory, and which roles
 * get one. The sorting is fed from a compact text table, while the other tests read
 * staffDirectoryProvider from a container wired to a fake HTTP server and a fake secret store.
 * Each test and data row starts signed in as ADMIN; signing in again replaces the container. The
 * token in the store has to equal the one the server demands.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "features/staff/data/staff_providers.h"
#include "features/staff/domain/staff_directory.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_staff_directory {

namespace {

const QString usersPath = u"/api/users"_s;

// "id:name" pairs, comma separated: a compact form for the sort table.
QList<StaffEntry> entries(const QStringList &pairs)
{
    QList<StaffEntry> list;
    for (const QString &pair : pairs) {
        // Splits at the first colon, so "x:" gives the id x and an empty name. Without a colon
        // indexOf returns -1, and both the id and the name become the whole text.
        const qsizetype colon = pair.indexOf(u':');
        list.append({ pair.left(colon), pair.mid(colon + 1) });
    }
    return list;
}

QStringList ids(const QList<StaffEntry> &list)
{
    QStringList result;
    for (const StaffEntry &entry : list)
        result.append(entry.id);
    return result;
}

} // namespace

class TestStaffDirectory : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Built with the address of m_server, so it has to be released before the server.
    std::unique_ptr<ProviderContainer> m_container;

    void signIn(const QString &role)
    {
        auto secrets = std::make_shared<FakeSecureStore>();
        // Requests take their bearer token from the store, so it is filled before the container
        // exists.
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        // Copied into the lambda below, which may run after this function has returned.
        const AuthState session = signedInAs(role);
        // The fakes are passed as pointers to their interfaces, because each override has to match
        // the type its provider holds.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secrets)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
            authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
        });
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        signIn(u"ADMIN"_s);
    }

    void cleanup()
    {
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        m_container.reset();
        m_server.reset();
    }

    void sortsStaff_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("case ignored, nameless last") << QStringList { u"b:Борис"_s, u"x:"_s,
            u"a:анна"_s, u"c:Алла"_s } << QStringList { u"c"_s, u"a"_s, u"b"_s, u"x"_s };
        // Names compare by character code after case is levelled: ё is U+0451 and я is U+044F, so
        // Ёлкин follows Яшин. A Russian locale would put Ёлкин before Жуков.
        QTest::newRow("ё after я, no locale") << QStringList { u"e:Ёлкин"_s, u"y:Яшин"_s,
            u"z:Жуков"_s } << QStringList { u"z"_s, u"y"_s, u"e"_s };
        QTest::newRow("latin before cyrillic by code") << QStringList { u"r:Иван"_s, u"l:zed"_s,
            u"m:Alex"_s } << QStringList { u"m"_s, u"l"_s, u"r"_s };
        // With case ignored the shorter name is a prefix of the longer one and goes first,
        // although it was given second.
        QTest::newRow("prefix first")
            << QStringList { u"2:Анна Мария"_s, u"1:анна"_s } << QStringList { u"1"_s, u"2"_s };
        QTest::newRow("empty") << QStringList {} << QStringList {};
    }

    void sortsStaff()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, order);
        QCOMPARE(ids(sortStaff(entries(given))), order);
    }

    void listsActiveUsersSorted()
    {
        // Four of the nine items are dropped: the one without an id, the one with an empty id, the
        // string and the number. A blank, missing or null name keeps its user and reads as an
        // empty name.
        m_server->on(u"GET"_s, usersPath,
            FakeReply::json(Json {
                { "items",
                    Json::array({ Json { { "id", "u2" }, { "fullName", "  Борис Ким " } },
                        Json { { "id", "u3" }, { "fullName", "   " } },
                        Json { { "fullName", "Без id" } },
                        Json { { "id", "" }, { "fullName", "Пусто" } }, "u9", 7,
                        Json { { "id", "u4" } }, Json { { "id", "u5" }, { "fullName", nullptr } },
                        Json { { "id", "u1" }, { "fullName", "алла" }, { "role", "MANAGER" } } }) },
                { "total", 9 } }));
        const auto directory = m_container->read(staffDirectoryProvider);
        QVERIFY(directory);
        const QList<StaffEntry> listed = runTask(directory->list());
        QCOMPARE(listed.mid(0, 2),
            (QList<StaffEntry> { { u"u1"_s, u"алла"_s }, { u"u2"_s, u"Борис Ким"_s } }));
        QCOMPARE(listed.size(), 5);
        for (const StaffEntry &entry : listed.mid(2))
            QCOMPARE(entry.name, QString());
        // The order among nameless users is not part of the check, so their ids are sorted before
        // they are compared.
        QStringList nameless = ids(listed.mid(2));
        nameless.sort();
        QCOMPARE(nameless, (QStringList { u"u3"_s, u"u4"_s, u"u5"_s }));

        const QList<RecordedRequest> sent = m_server->requests(u"GET"_s, usersPath);
        // One request has to do: inactive users are left out by the query, and a large page size
        // stands in place of paging.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue(u"active"_s), std::optional(u"true"_s));
        QCOMPARE(sent[0].queryValue(u"pageSize"_s), std::optional(u"500"_s));
    }

    void readsOddAnswers_data()
    {
        // An empty answer marks the refused row; readsOddAnswers turns it into a 403 reply.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("no items") << QByteArray(R"({"total":0})") << u"empty"_s;
        QTest::newRow("items not a list") << QByteArray(R"({"items":{"id":"u1"}})") << u"empty"_s;
        // A mistyped user is skipped; the others stay.
        QTest::newRow("id a number")
            << QByteArray(R"({"items":[{"id":"u1","fullName":"А"},{"id":5}]})") << u"listed"_s;
        // A name of the wrong type drops its user, whereas a null name, as in
        // listsActiveUsersSorted, keeps it.
        QTest::newRow("name a list")
            << QByteArray(R"({"items":[{"id":"u1","fullName":["А"]}]})") << u"empty"_s;
        QTest::newRow("refused") << QByteArray() << u"403"_s;
    }

    void readsOddAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, outcome);
        m_server->on(u"GET"_s, usersPath,
            answer.isEmpty() ? FakeReply::json(Json { { "message", "Нет доступа" } }, 403)
                             : FakeReply::text(answer, 200, "application/json"));
        // Each way the call can end is folded into one word, so that a single column covers lists
        // and errors. A refusal becomes its status code as text, such as "403", and a decoding
        // error would show up in the comparison by its name.
        QString seen;
        try {
            seen = runTask(m_container->read(staffDirectoryProvider)->list()).isEmpty()
                ? u"empty"_s
                : u"listed"_s;
        } catch (const BackendApiException &error) {
            seen = QString::number(error.statusCode());
        } catch (const TypeError &) {
            seen = u"TypeError"_s;
        }
        QCOMPARE(seen, outcome);
    }

    // A session without a role is treated like a role that is not the owner's: the provider yields
    // null.
    void onlyOwnersGetDirectory_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("present");
        QTest::newRow("owner") << u"ADMIN"_s << true;
        QTest::newRow("manager") << u"MANAGER"_s << false;
        QTest::newRow("master") << u"MASTER"_s << false;
        QTest::newRow("no role") << QString() << false;
    }

    void onlyOwnersGetDirectory()
    {
        QFETCH(QString, role);
        QFETCH(bool, present);
        signIn(role);
        QCOMPARE(bool(m_container->read(staffDirectoryProvider)), present);
        // Reading the provider sends nothing, even for the owner; the request belongs to list().
        QCOMPARE(m_server->requestCount(), 0);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestStaffDirectory)
} // namespace tst_staff_directory
#include "tst_staff_directory.moc"
