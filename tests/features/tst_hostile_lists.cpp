// Every list the newer features read from the server, against one hostile answer each: a
// mistyped record among valid ones, a repeated id, a record without an id (null or missing)
// and, where the record has one, a negative count. Valid records survive, in order, once; a
// record without an id stays unless nothing could use it without one.

#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "features/audit/data/audit_backend_datasource.h"
#include "features/audit/domain/audit_page.h"
#include "features/leads/data/backend_lead_rotation_store.h"
#include "features/leads/data/backend_leads_store.h"
#include "features/leads/data/conversation_stores.h"
#include "features/notifications/data/staff_notifications_store.h"
#include "features/payroll/data/backend_payroll_store.h"
#include "features/platform_owner/data/platform_owner_store.h"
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

namespace tst_hostile_lists {

namespace {

using Client = std::shared_ptr<BackendApiClient>;

// One store's list: the answer the server gives and how the store's reading is summed up.
struct HostileList
{
    // Becomes the name of the data row, so it is what a failure report shows.
    const char *name;
    QString path; // of the GET, as the server sees it
    // The whole body of the reply, including the envelope that this endpoint wraps its records in.
    Json answer;
    // Builds the store on the given client, runs its reading to the end and puts the outcome into
    // one string. The clock is for the stores that ask for one; the others leave the parameter
    // unnamed.
    std::function<QString(Client, std::shared_ptr<FakeClock>)> read;
    // Shows survivors, order and chosen values at once. An empty part before a colon is a record
    // that was kept without an id.
    QString expected;
};

// "id" of each record, joined with ",".
template <typename Records, typename Id> QString idsOf(const Records &records, Id id)
{
    // The id function may add further fields, and mostly does, so that the first of two twins can
    // be told from the second. Records without an id still take a place: "p1:o1", ":o1" and
    // "p3:o2" join to "p1:o1,:o1,p3:o2".
    QStringList ids;
    for (const auto &record : records)
        ids << id(record);
    return ids.join(u',');
}

// Wraps a list in the envelope that many of these endpoints use. A braced list of records arrives
// here as a JSON array, because Json makes an object only of elements that are pairs beginning
// with a string.
Json items(Json list)
{
    return Json { { "items", std::move(list) } };
}

// A valid lead unless the arguments spoil it. The id is Json and not text so that null can be
// passed.
Json lead(Json id, const char *name, Json extra = Json::object())
{
    Json document { { "id", std::move(id) }, { "contactName", name },
        { "receivedAt", "2024-03-01T10:00:00Z" } };
    // Keys in extra replace those above or are added to them. The default is an empty object
    // because update accepts objects and would throw on null.
    document.update(extra);
    return document;
}

// The same pattern for a site visit: valid by default, with one field at a time made wrong through
// extra.
Json visit(Json id, const char *name, Json extra = Json::object())
{
    Json document { { "id", std::move(id) }, { "contactName", name }, { "surveyor", "Пётр" },
        { "plannedAt", "2024-03-01T10:00:00" } };
    document.update(extra);
    return document;
}

// A paid payment dated inside March 2024, the span that the payments reading asks for. An extra
// status replaces "PAID", which is how p2 gets an array there.
Json payment(Json id, const char *orderId, Json extra = Json::object())
{
    Json document { { "id", std::move(id) }, { "orderId", orderId }, { "amount", 100 },
        { "status", "PAID" }, { "paidAt", "2024-03-05T10:00:00" } };
    document.update(extra);
    return document;
}

// The two ends of the month for the payroll readings. The dated records of those rows lie between
// them, so a record missing from the result was not left out for its date.
const DateTime marchFirst = DateTime::local(2024, 3, 1);
const DateTime aprilFirst = DateTime::local(2024, 4, 1);

// Builds the whole table anew at each call. Both test functions use it and refer to an entry by
// its position, so the order must not depend on anything that changes between calls.
std::vector<HostileList> hostileLists()
{
    return {
        { "payroll payments", u"/api/payroll/payments"_s,
            items({ payment("p1", "o1"), payment("p2", "o1", { { "status", Json::array() } }),
                payment("p1", "o9"), payment(nullptr, "o1"), Json { { "orderId", "o1" } },
                payment("p3", "o2") }),
            [](Client client, auto) {
                // p2 goes because of its status, and the second p1 because the id has been seen.
                // One of the two records without an id is expected back; the last of them has
                // nothing but an orderId.
                const auto list
                    = runTask(BackendPayrollStore(client).payments(marchFirst, aprilFirst));
                // The order id tells the twins apart: p1:o1 is the first, and p1:o9 would mean
                // that the later one had won.
                return idsOf(list, [](const PayrollPayment &p) { return p.id + u':' + p.orderId; });
            },
            // The payment without an id is still paid.
            u"p1:o1,:o1,p3:o2"_s },
        { "payroll visits", u"/api/payroll/visits"_s,
            items({ Json { { "id", "v1" }, { "completedAt", "2024-03-02T10:00:00" },
                        { "surveyor", "Пётр" } },
                Json {
                    { "id", "v2" }, { "completedAt", "2024-03-02T10:00:00" }, { "surveyor", 5 } },
                Json { { "id", "v1" }, { "completedAt", "2024-03-09T10:00:00" },
                    { "surveyor", "Другой" } },
                Json { { "id", nullptr }, { "completedAt", "2024-03-02T10:00:00" } },
                Json { { "id", "v3" }, { "completedAt", "2024-03-03T10:00:00" },
                    { "surveyor", "Анна" } } }),
            [](Client client, auto) {
                // v2 goes for its numeric surveyor. The second v1 is dated 9 March, still inside
                // the month, so it is the repeated id that removes it.
                const auto list
                    = runTask(BackendPayrollStore(client).visits(marchFirst, aprilFirst));
                // A visit with neither id nor surveyor comes out as a lone ":", which is the
                // middle entry of the expected text.
                return idsOf(list, [](const PayrollVisit &v) { return v.id + u':' + v.surveyor; });
            },
            u"v1:Пётр,:,v3:Анна"_s },
        { "payroll managers", u"/api/payroll/managers"_s,
            Json { { "managers",
                Json { { "o1", Json { { "id", "m1" }, { "name", "Мария" } } },
                    { "o2", Json { { "id", Json::array() }, { "name", "Пётр" } } },
                    { "", Json { { "id", "m3" } } },
                    { "o3", Json { { "id", "m2" }, { "name", "Анна" } } } } } },
            [](Client client, auto) {
                // This answer is an object keyed by order id, so a key can't repeat. The array as
                // an id removes o2 and the empty key is dropped. o3 comes back although just o1
                // and o2 were asked for.
                const auto managers
                    = runTask(BackendPayrollStore(client).managers({ u"o1"_s, u"o2"_s }));
                QStringList keys = managers.keys();
                // Sorted so that the comparison doesn't depend on the order in which the container
                // gives its keys.
                keys.sort();
                return keys.join(u',');
            },
            u"o1,o3"_s },
        { "payroll sheet", u"/api/payroll/sheet"_s,
            Json { { "users",
                Json::array({ Json { { "userId", "u1" }, { "name", "Мария" },
                                  { "rows",
                                      Json::array({ Json { { "id", "r1" }, { "component", "sale" },
                                                        { "amountKop", 1000 } },
                                          Json { { "id", "r2" }, { "component", "sale" },
                                              { "amountKop", "много" } },
                                          Json { { "id", "r1" }, { "component", "kp" },
                                              { "amountKop", 5 } },
                                          Json {
                                              { "component", "kp" }, { "amountKop", 300 } } }) } },
                    Json { { "userId", 7 },
                        { "rows",
                            Json::array({ Json { { "id", "r9" }, { "component", "sale" } } }) } },
                    Json { { "userId", "u2" }, { "name", "Анна" },
                        { "rows",
                            Json::array({ Json { { "id", "r3" }, { "component", "rop" },
                                { "amountKop", 200 } } }) } } }) } },
            [](Client client, auto) {
                // Rows are nested in users here. The user with the numeric userId is dropped along
                // with r9, while for u1 just the mistyped r2 and the second r1 go.
                const auto lines = runTask(BackendPayrollStore(client).lumAccruals(u"2024-03"_s));
                // The reading can come back without a value. "none" keeps that apart from an empty
                // list, which would give an empty string.
                return lines ? idsOf(*lines,
                           [](const Accrual &line) {
                               // Amounts come back as a hundredth of amountKop: 1000 gives 10 and
                               // 300 gives 3. The row without an id gets one made from its user,
                               // u1-1; the 1 isn't its place in the raw list, where it has index
                               // 3.
                               return line.id + u':' + QString::number(line.amount);
                           })
                             : u"none"_s;
            },
            u"r1:10,u1-1:3,r3:2"_s },
        { "approved payroll month", u"/api/payroll/month/2024-03"_s,
            Json { { "data",
                Json { { "ym", "2024-03" }, { "approvedByName", "Мария" },
                    { "accruals",
                        Json::array({ Json { { "id", "a1" }, { "kind", "sale" }, { "amount", 10 } },
                            Json { { "id", "a2" }, { "kind", "sale" }, { "userName", 5 } },
                            Json { { "id", "a1" }, { "kind", "kp" }, { "amount", 99 } },
                            Json { { "id", nullptr }, { "kind", "sale" } },
                            Json {
                                { "id", "a3" }, { "kind", "manual" }, { "amount", 1 } } }) } } } },
            [](Client client, auto) {
                // The path ends in the month, so the argument must be the same 2024-03 or the
                // request would miss the route. a2 goes for its numeric userName, and the line
                // with a null id isn't kept.
                const auto month = runTask(BackendPayrollStore(client).approved(u"2024-03"_s));
                return month ? idsOf(month->accruals,
                           [](const Accrual &line) {
                               // Amounts are taken as sent here, so 10 stays 10, unlike in the
                               // sheet. Printing them also shows that both a1 lines are there,
                               // with 10 and 99.
                               return line.id + u':' + QString::number(line.amount);
                           })
                             : u"none"_s;
            },
            // An approved month is what was approved: a repeated line id stays (two payments
            // without an id both give "sale_").
            u"a1:10,a1:99,a3:1"_s },
        { "staff profiles", u"/api/staff"_s,
            items({ Json { { "id", "s1" }, { "fullName", "Анна" } },
                Json { { "id", "s2" }, { "fullName", Json::array() } },
                Json { { "id", "s1" }, { "fullName", "Другая" } },
                Json { { "id", nullptr }, { "fullName", "Никто" } },
                Json { { "fullName", "Тоже никто" } }, "s4" }),
            [](Client client, auto) {
                // The bare string "s4" is no record and leaves no profile. The rest come back in
                // the order of their names, not in the server's.
                const auto list = runTask(BackendStaffAdmin(client).listAll());
                return idsOf(list, [](const StaffProfile &p) { return p.id + u':' + p.fullName; });
            },
            // A mistyped name reads as none here: the profile stays, sorted last. Of a repeated
            // id the later profile stays; profiles without an id stay, each one.
            u"s1:Другая,:Никто,:Тоже никто,s2:"_s },
        { "staff directory", u"/api/users"_s,
            items({ Json { { "id", "u1" }, { "fullName", "Борис" } },
                Json { { "id", "u2" }, { "fullName", 12 } },
                Json { { "id", "u1" }, { "fullName", "Двойник" } },
                Json { { "id", nullptr }, { "fullName", "Никто" } },
                Json { { "id", "u3" }, { "fullName", "Анна" } } }),
            [](Client client, auto) {
                // Stricter than the profiles: a numeric name or a null id drops the entry, and the
                // first u1 stays, not the later one. Sorting by name puts u3 (Анна) before u1
                // (Борис).
                const auto list = runTask(BackendStaffDirectory(client).list());
                return idsOf(list, [](const StaffEntry &e) { return e.id + u':' + e.name; });
            },
            u"u3:Анна,u1:Борис"_s },
        { "work days", u"/api/timesheet/month"_s,
            Json { { "days",
                Json::array(
                    { Json { { "userId", "u1" }, { "date", "2024-03-01" }, { "userName", "Анна" } },
                        Json { { "userId", "u1" }, { "date", "2024-03-02" },
                            { "userName", Json::object() } },
                        Json { { "userId", "u1" }, { "date", "2024-03-01" },
                            { "userName", "Двойник" } },
                        Json { { "userId", nullptr }, { "date", "2024-03-03" } },
                        Json { { "userId", "u2" }, { "date", "2024-03-01" },
                            { "userName", "Борис" } } }) } },
            [](Client client, auto) {
                // A day has no id field of its own, so a twin is a second record with the same
                // user and date. Three records share 1 March: two of u1, of which the first stays,
                // and one of u2, which is no repeat.
                const auto days = runTask(BackendWorkTimeStore(client).monthDays(u"2024-03"_s));
                // The id is put together from both parts, as in u1_2024-03-01. A day without a
                // user can't have one and is left out.
                return idsOf(days, [](const WorkDay &d) { return d.id() + u':' + d.userName; });
            },
            u"u1_2024-03-01:Анна,u2_2024-03-01:Борис"_s },
        { "timesheet approvals", u"/api/timesheet/approvals"_s,
            Json { { "approvals",
                Json::array({ Json { { "userId", "u1" }, { "minutes", 480 } },
                    Json { { "userId", "u2" }, { "minutes", "много" } },
                    Json { { "userId", "u1" }, { "minutes", 10 } },
                    Json { { "userId", nullptr }, { "minutes", 60 } },
                    Json { { "userId", "u3" }, { "minutes", -120 } } }) } },
            [](Client client, auto) {
                // u2 goes because its minutes are text. u3 has a readable but negative number, so
                // the record stays and its -120 becomes 0.
                const auto list
                    = runTask(BackendWorkTimeStore(client).approvals(u"2024-03"_s, QString()));
                return idsOf(list, [](const WorkTimeApproval &a) {
                    // With the minutes in the text, the 480 shows that the first u1 stayed, as the
                    // second would give 10.
                    return a.userId + u':' + QString::number(a.minutes);
                });
            },
            // An approval without a user still says the month is approved.
            u"u1:480,:60,u3:0"_s },
        { "training lessons", u"/api/training/lessons"_s,
            Json::array({ Json { { "id", "l1" }, { "title", "Камень" } },
                Json { { "id", "l2" }, { "title", 5 } },
                Json { { "id", "l1" }, { "title", "Двойник" } },
                Json { { "id", nullptr }, { "title", "Без id" } }, "l4" }),
            [](Client client, auto) {
                // The answer is a plain array without an envelope. The string "l4" is dropped, as
                // there is no object to read, and the second l1 goes as a repeat.
                const auto list = runTask(TrainingStore(client).lessons());
                return idsOf(list, [](const TrainingLesson &l) { return l.id + u':' + l.title; });
            },
            // Training reads leniently: a mistyped title is an empty one.
            u"l1:Камень,l2:,:Без id"_s },
        { "training results", u"/api/training/results"_s,
            Json::array({ Json { { "id", "t1" }, { "kind", "test" }, { "score", 8 } },
                Json { { "id", "t1" }, { "kind", "drill" }, { "score", 1 } },
                Json { { "kind", "test" }, { "score", 3 } },
                Json { { "id", "t2" }, { "kind", "drill" }, { "score", 5 } } }),
            [](Client client, auto) {
                // The twin differs in kind and score alike, so t1:test8 can come from the first
                // record alone. A result without an id is still an attempt and stays.
                const auto list = runTask(TrainingStore(client).results());
                return idsOf(list, [](const TrainingResult &r) {
                    // Kind and score are written together, so test with 8 gives "test8".
                    return r.id + u':' + r.kind + QString::number(r.score);
                });
            },
            u"t1:test8,:test3,t2:drill5"_s },
        { "leads", u"/api/leads"_s,
            items({ lead("l1", "Анна", { { "budgetKopecks", 5000 } }),
                lead("l2", "Борис", { { "stage", Json::array() } }), lead("l1", "Двойник"),
                lead(nullptr, "Никто"), lead("l3", "Вера", { { "budgetKopecks", -100 } }) }),
            [](Client client, std::shared_ptr<FakeClock> clock) {
                // l2 goes because its stage is an array. l3 stays, since a negative budget is a
                // well-typed number and costs the lead just that one value.
                const auto list
                    = runTask(BackendLeadsStore(client, { u"m1"_s, u"Мария"_s }, clock).recent());
                return idsOf(list, [](const Lead &l) {
                    // The budget is optional. -100 ends up as no budget at all, shown as "-", the
                    // same as for the lead that was sent without one; a 0 here would mean
                    // something else.
                    return l.id + u':' + l.contactName + u':'
                        + (l.budgetKopecks ? QString::number(*l.budgetKopecks) : u"-"_s);
                });
            },
            u"l1:Анна:5000,:Никто:-,l3:Вера:-"_s },
        { "conversations", u"/api/messaging/conversations"_s,
            items({ Json { { "id", "c1" }, { "displayName", "Анна" }, { "unreadCount", 2 } },
                Json { { "id", "c2" }, { "unreadCount", "много" } },
                Json { { "id", "c1" }, { "displayName", "Двойник" } },
                Json { { "id", nullptr }, { "displayName", "Никто" } },
                Json { { "id", "c3" }, { "displayName", "Вера" }, { "unreadCount", -5 } } }),
            [](Client client, std::shared_ptr<FakeClock> clock) {
                // Text as an unread count drops c2, while the -5 of c3 is of the right type and is
                // raised to 0.
                const auto list = runTask(BackendConversationsStore(client, clock).recent());
                return idsOf(list, [](const Conversation &c) {
                    // Comes out as the display name for these records. The one with a null id has
                    // no count in the answer and gets 0, so its part reads ":Никто:0".
                    return c.id + u':' + c.titleFallback() + u':' + QString::number(c.unreadCount);
                });
            },
            u"c1:Анна:2,:Никто:0,c3:Вера:0"_s },
        { "chat messages", u"/api/messaging/conversations/c1/messages"_s,
            items({ Json { { "id", "m1" }, { "text", "Здравствуйте" } },
                Json { { "id", "m2" }, { "text", "?" }, { "channel", 7 } },
                Json { { "id", "m1" }, { "text", "Двойник" } }, Json { { "text", "Без id" } },
                Json { { "id", "m3" }, { "text", "Да" } } }),
            [](Client client, std::shared_ptr<FakeClock> clock) {
                // The conversation id is part of the path, so the argument has to match the c1 in
                // it. m2 goes for its numeric channel although its text is readable.
                const auto list = runTask(BackendMessagesStore(client, clock).history(u"c1"_s));
                // The message without an id keeps its place between m1 and m3, so the order of the
                // talk isn't changed by the missing id.
                return idsOf(list, [](const ChatMessage &m) { return m.id + u':' + m.text; });
            },
            u"m1:Здравствуйте,:Без id,m3:Да"_s },
        { "site visits", u"/api/site-visits"_s,
            items({ visit("v1", "Анна"), visit("v2", "Борис", { { "status", 5 } }),
                visit("v1", "Двойник"), visit(nullptr, "Никто"), visit("v3", "Вера") }),
            [](Client client, std::shared_ptr<FakeClock> clock) {
                // The lead id isn't in the path of the route, so this entry checks how the list is
                // read and not how it is narrowed. The numeric status removes v2.
                const auto list = runTask(
                    site_visits::BackendSiteVisitsStore(client, u"u1"_s, clock).ofLead(u"l1"_s));
                return idsOf(list,
                    [](const site_visits::SiteVisit &v) { return v.id + u':' + v.contactName; });
            },
            u"v1:Анна,:Никто,v3:Вера"_s },
        // A photo is part of its visit: a mistyped one leaves the visit out, as any mistyped
        // value of it does; the photos of a readable visit are kept once each.
        { "visit photos", u"/api/site-visits"_s,
            items(Json::array(
                { visit("v1", "Анна",
                      { { "photos",
                          Json::array({ Json { { "id", "f1" }, { "angle", "OVERALL" },
                                            { "fileKey", "k1" } },
                              Json { { "id", "f1" }, { "angle", "LEFT" }, { "fileKey", "k9" } },
                              Json {
                                  { "id", nullptr }, { "angle", "OVERALL" }, { "fileKey", "k0" } },
                              Json { { "id", "f3" }, { "angle", "LEFT" },
                                  { "fileKey", "k3" } } }) } }),
                    visit("v2", "Борис",
                        { { "photos",
                            Json::array({ Json { { "id", "f2" }, { "angle", "OVERALL" },
                                { "chunks", "два" } } }) } }) })),
            [](Client client, std::shared_ptr<FakeClock> clock) {
                // Two levels are tested at once. The second f1 and the photo with a null id are
                // dropped from v1, whereas the text in "chunks" costs v2 the whole visit.
                const auto list = runTask(
                    site_visits::BackendSiteVisitsStore(client, u"u1"_s, clock).ofLead(u"l1"_s));
                return idsOf(list, [](const site_visits::SiteVisit &v) {
                    // The inner call lists the photos after "=". The comma separates both visits
                    // and photos, so f3:k3 in the expected text is the second photo of v1 and not
                    // another visit.
                    return v.id + u'=' + idsOf(v.photos, [](const site_visits::VisitPhoto &p) {
                        // k1 and not k9 shows that the first f1 was kept. A photo without a file
                        // key would print nothing after the colon.
                        return p.id + u':' + p.fileKey.value_or(QString());
                    });
                });
            },
            u"v1=f1:k1,f3:k3"_s },
        { "rotation members", u"/api/leads/rotation"_s,
            items({ Json { { "uid", "u1" }, { "data", Json { { "name", "Анна" } } } },
                Json { { "uid", "u2" },
                    { "data", Json { { "name", "Борис" }, { "weight", "тяжёлый" } } } },
                Json { { "uid", "u1" }, { "data", Json { { "name", "Двойник" } } } },
                Json { { "uid", nullptr }, { "data", Json { { "name", "Никто" } } } },
                Json { { "uid", "u3" }, { "data", Json { { "name", "Вера" } } } } }),
            [](Client client, auto) {
                // The id is "uid" here and the other fields sit one level down in "data". A
                // mistyped weight inside still drops the whole member u2. A member without a uid
                // is left out, as is the second u1.
                const auto list = runTask(BackendLeadRotationStore(client).list());
                return idsOf(list, [](const RotationMember &m) { return m.uid + u':' + m.name; });
            },
            u"u1:Анна,u3:Вера"_s },
        { "staff notices", u"/api/staff-notifications/mine"_s,
            Json { { "items",
                       Json::array({ Json { { "id", "n1" }, { "title", "Новый лид" } },
                           Json { { "id", "n2" }, { "title", Json::object() } },
                           Json { { "id", "n1" }, { "title", "Двойник" } },
                           Json { { "id", nullptr }, { "title", "Без id" } },
                           Json { { "id", "n3" }, { "title", "Выезд" } } }) },
                { "unread", -4 } },
            [](Client client, auto) {
                // The list comes with a counter beside it, and both are read from one answer. The
                // notice with a null id is dropped, and so is n2 with an object for a title.
                const auto list = runTask(StaffNotificationsStore(client).mine());
                // The unread count is added to the text so that one comparison covers it too: -4
                // must come out as 0, not as the number of notices kept.
                return idsOf(list.items, [](const StaffNotice &n) { return n.id + u':' + n.title; })
                    + u" unread="_s + QString::number(list.unread);
            },
            u"n1:Новый лид,n3:Выезд unread=0"_s },
        { "audit events", u"/api/audit"_s,
            Json { { "events",
                       Json::array({ Json { { "id", "e1" }, { "summary", "Создан" } },
                           Json { { "id", "e1" }, { "summary", "Двойник" } },
                           Json { { "summary", "Без id" } }, "e3",
                           Json { { "id", 42 }, { "summary", "Числом" } } }) },
                { "total", -7 }, { "pages", -1 }, { "page", 0 } },
            [](Client client, auto) {
                // The datasource hands over the raw answer and AuditPage does the reading, so the
                // two are run together. The call sets no filters and asks for page 1.
                const AuditPage page
                    = AuditPage::fromJson(runTask(AuditBackendDatasource(client).list(
                        std::nullopt, std::nullopt, 1, std::nullopt)));
                // The numbers are pulled into range: total -7 becomes 0, while pages -1 and page 0
                // both become 1, so there is still a page to stand on.
                return idsOf(page.events, [](const AuditEvent &e) {
                    // A numeric id reads as its digits, which gives "42:Числом". The string "e3"
                    // has neither id nor summary and gives the lone ":". The repeated e1 is still
                    // dropped.
                    return e.id + u':' + e.summary.value_or(QString());
                }) + u" total=%1 pages=%2 page=%3"_s.arg(page.total).arg(page.pages).arg(page.page);
            },
            // An event without an id, and an element that is no object, still take a row.
            u"e1:Создан,:Без id,:,42:Числом total=0 pages=1 page=1"_s },
        { "organisations", u"/api/super-admin/tenants"_s,
            Json::array({ Json { { "id", "t1" }, { "name", "Гранит" } }, "t2",
                Json { { "id", "t1" }, { "name", "Двойник" } },
                Json { { "id", nullptr }, { "name", "Без id" } },
                Json { { "id", "t3" }, { "name", "Мрамор" } } }),
            [](Client client, auto) {
                // The records stay Json instead of becoming a type of their own. "t2" is a string
                // and is dropped; the record with a null id stays, and the second t1 goes.
                const auto list = runTask(PlatformOwnerStore(client).organizations());
                return idsOf(list, [](const Json &o) {
                    // A missing, null or otherwise unusable field prints as nothing, so the null
                    // id leaves ":Без id".
                    return jsonNonEmptyText(o, "id").value_or(QString()) + u':'
                        + jsonNonEmptyText(o, "name").value_or(QString());
                });
            },
            u"t1:Гранит,:Без id,t3:Мрамор"_s },
        { "owner invitations", u"/api/super-admin/invites"_s,
            items({ Json { { "code", "A1" }, { "type", "ORG" } }, 5,
                Json { { "code", "A1" }, { "type", "ORG" }, { "email", "twin@x.by" } },
                Json { { "code", nullptr }, { "type", "ORG" } },
                Json { { "code", "B2" }, { "type", "ORG" } } }),
            [](Client client, auto) {
                // "code" takes the place of the id. The number 5 is no record and goes, while the
                // invitation with a null code stays and shows up as the empty part in "A1,,B2".
                const auto list = runTask(PlatformOwnerStore(client).invites());
                return idsOf(list, [](const Json &i) {
                    // The twin of A1 is the one with an email, so a "+" in the result would mean
                    // that the later record had been kept.
                    return jsonNonEmptyText(i, "code").value_or(QString())
                        + (i.contains("email") ? u"+"_s : QString());
                });
            },
            u"A1,,B2"_s },
    };
}

} // namespace

// One data-driven test runs for the whole table, so a new list is covered by adding an entry to
// hostileLists() and needs no new function.
class TestHostileLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsTheValidRecordsOnce_data()
    {
        // The row carries the position of an entry, not the entry itself with its function
        // objects; the test looks it up again.
        QTest::addColumn<int>("index");
        const std::vector<HostileList> lists = hostileLists();
        for (std::size_t i = 0; i < lists.size(); ++i)
            QTest::newRow(lists[i].name) << int(i);
    }

    void keepsTheValidRecordsOnce()
    {
        QFETCH(int, index);
        // at() checks the range, so an index beyond the table throws instead of reading past its
        // end.
        const HostileList list = hostileLists().at(std::size_t(index));
        // New for each row, as are the secrets, the clock and the client below, so nothing a store
        // has done carries over to the next.
        FakeBackend server;
        // The single route of this row. A reading that asks for another path doesn't get the
        // prepared answer.
        server.on(u"GET"_s, list.path, FakeReply::json(list.answer));
        auto secrets = std::make_shared<FakeSecureStore>();
        // Gives the client an access token to find in its secret storage, as after signing in.
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        auto clock = std::make_shared<FakeClock>();
        auto client = std::make_shared<BackendApiClient>(server.baseUrl(), secrets, clock);

        // A mismatch ends the test here, so the request check below is reached just when the list
        // itself is right.
        QCOMPARE(list.read(client, clock), list.expected);
        // A matching list isn't enough: a request outside the route fails the row too, and the
        // message lists what was asked for.
        QVERIFY2(server.unexpectedRequests().isEmpty(),
            qPrintable(server.unexpectedRequests().join(u'\n')));
    }
};

// The stores need no widgets, so this test runs without a GUI application.
LAPIDOR_TEST_GUILESS_MAIN(TestHostileLists)
} // namespace tst_hostile_lists
#include "tst_hostile_lists.moc"
