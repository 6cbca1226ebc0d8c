// Every list of the server that shows names and texts, against one huge text: what is kept is
// cut where the record is read, at the same limit everywhere, and never inside a grapheme
// cluster (a family emoji sits across the limit).

#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "features/audit/data/audit_backend_datasource.h"
#include "features/audit/domain/audit_page.h"
#include "features/customers/domain/customer.h"
#include "features/leads/data/backend_lead_rotation_store.h"
#include "features/leads/data/backend_leads_store.h"
#include "features/leads/data/conversation_stores.h"
#include "features/notifications/data/staff_notifications_store.h"
#include "features/payroll/data/backend_payroll_store.h"
#include "features/shifts/data/backend_work_time_store.h"
#include "features/site_visits/data/backend_site_visits_store.h"
#include "features/staff/data/backend_staff_admin.h"
#include "features/staff/data/backend_staff_directory.h"
#include "features/training/data/training_store.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_outside_texts {

namespace {

using Client = std::shared_ptr<BackendApiClient>;

// Man, woman, girl joined by U+200D: one picture of 8 UTF-16 units, from 996 to 1004.
const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
// 996 + 8 + 400,000 = 401,004 UTF-16 units, about 800 kB once in UTF-8. A cut counted in bare
// units would show here: at 1000, for example, it would keep the man, a joiner and half of the
// woman's surrogate pair. The constants of this block are initialised in the order written, so
// family has to stay above this line.
const QString huge = QString(996, u'ж') + family + QString(400'000, u'я');
// What a line keeps of it: the letters before the family, which would not fit whole.
const QString kept = QString(996, u'ж');

// QString holds UTF-16 while the JSON value takes UTF-8, which is what toStdString() gives.
// Lengths therefore differ on the wire: each Cyrillic letter is two bytes there but one unit in
// the texts compared at the end.
Json hugeJson()
{
    return Json(huge.toStdString());
}

// One row of the table: a canned answer and the code that reads it back. The test installs the
// answer at path, calls read with a client bound to the fake server, and expects every string
// returned to equal kept. A read that returns several strings therefore checks several fields
// against one answer.
struct HugeText
{
    // Used as the row's name in the test output, so it should differ from row to row.
    const char *name;
    QString path; // of the GET, as the server sees it; empty when nothing is fetched
    // Sent as it stands for a GET of path; left null when path is empty, since no route is
    // installed then.
    Json answer;
    // The texts read.
    std::function<QStringList(Client, std::shared_ptr<FakeClock>)> read;
};

// Wraps one record as {"items": [record]}, the envelope several of the lists below share. Answers
// of another shape, such as the bare array of lessons or the "days" of the timesheet, are written
// out in their own rows.
Json items(Json element)
{
    return Json { { "items", Json::array({ std::move(element) }) } };
}

// Bounds handed to the payroll query; the visit in that row is completed on 2 March 2024, which
// lies between them.
const DateTime marchFirst = DateTime::local(2024, 3, 1);
const DateTime aprilFirst = DateTime::local(2024, 4, 1);

// Builds the whole table afresh at each call, huge answers included. Rows are found again by
// position, so the order must be the same every time. To cover another list, add a row whose
// answer has hugeJson() in the field under test and whose read returns that field as the
// application's own record holds it, with no trimming in between.
std::vector<HugeText> hugeTexts()
{
    return {
        { "staff profile", u"/api/staff"_s,
            items(Json { { "id", "s1" }, { "fullName", hugeJson() } }),
            [](Client client, auto) {
                // The name is copied into the list within this one expression, so nothing refers
                // to the fetched records after they are gone.
                return QStringList { runTask(BackendStaffAdmin(client).listAll()).at(0).fullName };
            } },
        { "staff member", u"/api/users"_s,
            items(Json { { "id", "u1" }, { "fullName", hugeJson() } }),
            [](Client client, auto) {
                return QStringList { runTask(BackendStaffDirectory(client).list()).at(0).name };
            } },
        { "lesson title", u"/api/training/lessons"_s,
            Json::array({ Json { { "id", "l1" }, { "title", hugeJson() } } }),
            [](Client client, auto) {
                return QStringList { runTask(TrainingStore(client).lessons()).at(0).title };
            } },
        { "notice title and body", u"/api/staff-notifications/mine"_s,
            items(Json { { "id", "n1" }, { "title", hugeJson() }, { "body", hugeJson() } }),
            [](Client client, auto) {
                // Copied into a local because two fields are read from it after the fetched result
                // has been destroyed. Title and body are both huge, so a limit missing from either
                // one fails the row.
                const StaffNotice notice
                    = runTask(StaffNotificationsStore(client).mine()).items.at(0);
                return QStringList { notice.title, notice.body };
            } },
        { "payroll surveyor", u"/api/payroll/visits"_s,
            items(Json { { "id", "v1" }, { "completedAt", "2024-03-02T10:00:00" },
                { "surveyor", hugeJson() } }),
            [](Client client, auto) {
                // The surveyor is plain text inside the visit record here, not a staff record of
                // its own, so the staff rows above do not cover it.
                return QStringList { runTask(
                    BackendPayrollStore(client).visits(marchFirst, aprilFirst))
                                         .at(0)
                                         .surveyor };
            } },
        { "payroll manager", u"/api/payroll/managers"_s,
            Json { { "managers",
                Json { { "o1", Json { { "id", "m1" }, { "name", hugeJson() } } } } } },
            [](Client client, auto) {
                // This answer is an object keyed by the ids asked for, not an array. The "o1" in
                // the answer, in the request and in the lookup must agree, or the huge name is not
                // the one read.
                return QStringList {
                    runTask(BackendPayrollStore(client).managers({ u"o1"_s })).value(u"o1"_s).name
                };
            } },
        { "work day person", u"/api/timesheet/month"_s,
            Json { { "days",
                Json::array({ Json { { "userId", "u1" }, { "date", "2024-03-01" },
                    { "userName", hugeJson() } } }) } },
            [](Client client, auto) {
                // The month asked for, "2024-03", matches the day in the answer, 2024-03-01.
                return QStringList {
                    runTask(BackendWorkTimeStore(client).monthDays(u"2024-03"_s)).at(0).userName
                };
            } },
        { "rotation member", u"/api/leads/rotation"_s,
            items(Json { { "uid", "u1" }, { "data", Json { { "name", hugeJson() } } } }),
            [](Client client, auto) {
                // The name sits one level down, under "data", beside the "uid" of the record.
                return QStringList { runTask(BackendLeadRotationStore(client).list()).at(0).name };
            } },
        { "lead contact", u"/api/leads"_s,
            items(Json { { "id", "l1" }, { "contactName", hugeJson() },
                { "receivedAt", "2024-03-01T10:00:00Z" } }),
            [](Client client, std::shared_ptr<FakeClock> clock) {
                // The signed-in person passed to the store has a short name; only the contact's
                // name from the answer is huge and compared.
                return QStringList { runTask(
                    BackendLeadsStore(client, { u"m1"_s, u"Мария"_s }, clock).recent())
                                         .at(0)
                                         .contactName };
            } },
        { "conversation title", u"/api/messaging/conversations"_s,
            items(Json { { "id", "c1" }, { "displayName", hugeJson() } }),
            [](Client client, std::shared_ptr<FakeClock> clock) {
                // The answer gives no text but displayName, so the title compared here can only
                // come from that field.
                return QStringList {
                    runTask(BackendConversationsStore(client, clock).recent()).at(0).titleFallback()
                };
            } },
        { "site visit contact", u"/api/site-visits"_s,
            items(Json { { "id", "v1" }, { "contactName", hugeJson() }, { "surveyor", "Пётр" },
                { "plannedAt", "2024-03-01T10:00:00" } }),
            [](Client client, std::shared_ptr<FakeClock> clock) {
                // The surveyor in the answer is deliberately short and is not returned; the row is
                // about the contact's name alone.
                return QStringList { runTask(
                    site_visits::BackendSiteVisitsStore(client, u"u1"_s, clock).ofLead(u"l1"_s))
                                         .at(0)
                                         .contactName };
            } },
        { "audit summary", u"/api/audit"_s,
            Json {
                { "events", Json::array({ Json { { "id", "e1" }, { "summary", hugeJson() } } }) } },
            [](Client client, auto) {
                // The datasource hands on JSON, and AuditPage::fromJson turns it into records.
                // Both steps are run because the text is looked at only after the second.
                const AuditPage page
                    = AuditPage::fromJson(runTask(AuditBackendDatasource(client).list(
                        std::nullopt, std::nullopt, 1, std::nullopt)));
                // A summary lost on the way becomes an empty string, which differs from kept and
                // fails the comparison instead of reading an empty optional.
                return QStringList { page.events.at(0).summary.value_or(QString()) };
            } },
        // Customers, orders, catalogue items, tasks and payments share one field reader.
        { "customer name, address and notes", QString(), Json(),
            [](Client, auto) {
                // The record is parsed straight from a document, without client or server, which
                // is why this row has no path.
                const Json document { { "id", "c1" }, { "fullName", hugeJson() },
                    { "address", hugeJson() }, { "notes", hugeJson() },
                    { "createdAt", "2024-01-01T00:00:00Z" },
                    { "updatedAt", "2024-01-01T00:00:00Z" } };
                const Customer customer = Customer::fromJson(document);
                // Three fields of one record; an absent address or notes turns into an empty
                // string and so fails too.
                return QStringList { customer.fullName, customer.address.value_or(QString()),
                    customer.notes.value_or(QString()) };
            } },
    };
}

} // namespace

// Qt Test calls cutWhereRead_data() once, then cutWhereRead() for each row it added, so a failure
// names the list concerned and the other rows still run.
class TestOutsideTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A row carries only its position in the table, an int, which needs no metatype for HugeText.
    // The test looks the entry up again by that number.
    void cutWhereRead_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<HugeText> texts = hugeTexts();
        for (std::size_t i = 0; i < texts.size(); ++i)
            QTest::newRow(texts[i].name) << int(i);
    }

    void cutWhereRead()
    {
        QFETCH(int, index);
        // Taken by value: the table is a temporary and is destroyed at the end of this statement.
        const HugeText text = hugeTexts().at(std::size_t(index));
        FakeBackend server;
        if (!text.path.isEmpty())
            server.on(u"GET"_s, text.path, FakeReply::json(text.answer));
        // The token is stored before the client exists, so the client's first request already
        // finds it.
        auto secrets = std::make_shared<FakeSecureStore>();
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        auto clock = std::make_shared<FakeClock>();
        auto client = std::make_shared<BackendApiClient>(server.baseUrl(), secrets, clock);

        // The route has to be installed by now, since read sends its request and waits for the
        // result inside this call.
        const QStringList read = text.read(client, clock);
        // Without this check an empty list would skip the loop below and the row would pass with
        // nothing compared.
        QVERIFY(!read.isEmpty());
        for (const QString &shown : read)
            QCOMPARE(shown, kept);
        // Also catches a reader that asks for something besides its one route; the message lists
        // those requests one per line. For the customer row no route exists, so any request at all
        // counts.
        QVERIFY2(server.unexpectedRequests().isEmpty(),
            qPrintable(server.unexpectedRequests().join(u'\n')));
    }
};

// The class is declared in a .cpp, so its moc output has to be included after it, as the last line
// does; without that the meta-object would be undefined at link time.
LAPIDOR_TEST_GUILESS_MAIN(TestOutsideTexts)
} // namespace tst_outside_texts
#include "tst_outside_texts.moc"
