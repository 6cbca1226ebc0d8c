/*
 * Tests the audit log from query building and event wording up to the complete screen, which runs
 * against a fake backend and a fake clock. Before the first test the process is put into a fixed
 * time zone, because the expected day bounds depend on it. The pure tests call the data source,
 * the filters and the event type directly; the screen tests register replies, create the screen,
 * act on its widgets and then inspect both the display and the recorded requests. Tests that
 * expect an error instead of the organisation notice first swap in a container with a tenant.
 */
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "features/audit/data/audit_backend_datasource.h"
#include "features/audit/data/audit_providers.h"
#include "features/audit/domain/audit_page.h"
#include "features/audit/presentation/audit_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/sign_in_session.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_audit {

namespace {

const QString auditPath = u"/api/audit"_s;

// Returns the first value under the key, or nothing when the key is absent, so a parameter that
// was left out can be told from one sent with an empty value.
std::optional<QString> param(const QueryParams &params, const QString &key)
{
    for (const auto &[name, value] : params)
        if (name == key)
            return value;
    return std::nullopt;
}

// The number serves as event id and entity id alike, so a leak of the raw id into the display can
// be searched for by its value.
Json auditEvent(const char *action, const char *entity, int id)
{
    return Json { { "id", "ev-" + std::to_string(id) }, { "action", action }, { "entity", entity },
        { "entityId", std::to_string(id) }, { "summary", "Изменено" },
        { "user", { { "fullName", "Анна" } } }, { "createdAt", "2024-05-10T08:30:00Z" } };
}

// Reports two events per page as the total whatever the list holds: three pages give 6. With an
// empty list the total still says 2, so the empty states below depend on the events and not on the
// total.
Json pageOf(int page, int pages, Json events)
{
    return Json { { "events", std::move(events) }, { "total", pages * 2 }, { "pages", pages },
        { "page", page } };
}

} // namespace

class TestAudit : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Handed to the container as well, so advancing it here moves the time that the screen's
    // delays and cool-downs go by.
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    // Refers to the container, which is therefore declared earlier and destroyed later.
    std::unique_ptr<AuditScreen> m_screen;

    // The log is not cleared within a test, so checks on new requests compare with a count taken
    // beforehand.
    QList<RecordedRequest> auditRequests() const { return m_server->requests(u"GET"_s, auditPath); }
    // The state view is part of the screen even while the list is displayed; it is hidden then, so
    // tests ask for its visibility and not for its existence.
    StateView *state() const { return requireChild<StateView>(m_screen.get(), u"audit-state"_s); }
    // What the state view says in place of the list: its title, or its text when it has none.
    QString message() const
    {
        return state()->title().isEmpty() ? state()->text() : state()->title();
    }
    // The loading state uses the same view, so it is excluded here: otherwise a wait would end on
    // the spinner, before any message is there.
    bool messageShown() const { return state()->isVisible() && state()->state() != StateView::State::Loading; }
    // A widget that does not exist counts as not shown, which lets waits begin before the screen
    // has built it.
    bool shown(const QString &name) const
    {
        auto *widget = m_screen->findChild<QWidget *>(name);
        return widget && widget->isVisible();
    }

private Q_SLOTS:
    // Runs before the test functions and their data functions, so the local dates built in the
    // rows already use this zone.
    void initTestCase()
    {
        // UTC+3 all year round: the day bounds below are fixed.
        qputenv("TZ", "Europe/Minsk");
        // Makes the C library pick up the changed variable; a zone it has already loaded could
        // otherwise stay in use.
        tzset();
    }

    // Each test gets its own server, clock and container. No tenant is set, so a failed load shows
    // the organisation notice unless the test builds a container with one.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, u"A1"_s);
        m_clock = std::make_shared<FakeClock>();
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(m_clock),
        });
    }

    // Takes the parts down from the outside in: the screen uses the container, whose providers use
    // the server.
    void cleanup()
    {
        m_screen.reset();
        m_container.reset();
        m_server.reset();
    }

    void queryBoundsAreUtcDays_data()
    {
        QTest::addColumn<std::optional<DateTime>>("from");
        QTest::addColumn<std::optional<DateTime>>("to");
        QTest::addColumn<QString>("sentFrom");
        QTest::addColumn<QString>("sentTo");
        // Local midnight on 10 May is 21:00 UTC on 9 May. The end of 17 May is 23:59:59.999 local
        // time, which is 20:59:59.999 UTC the same day.
        QTest::newRow("local midnight and end of day")
            << std::optional(DateTime::local(2024, 5, 10)) << std::optional(DateTime::local(2024, 5, 17))
            << u"2024-05-09T21:00:00.000Z"_s << u"2024-05-17T20:59:59.999Z"_s;
        // The time 14:05 is discarded in favour of the end of that day, so events later on the
        // chosen day are still included.
        QTest::newRow("to picked mid-day still ends the local day")
            << std::optional<DateTime>() << std::optional(DateTime::local(2024, 5, 17, 14, 5))
            << QString() << u"2024-05-17T20:59:59.999Z"_s;
        // 22:00 UTC on 31 December is already 01:00 on 1 January locally. The start is sent as the
        // very instant given, while the end is stretched to the close of 1 January, 20:59:59.999
        // UTC.
        QTest::newRow("a UTC value counts by its local day")
            << std::optional(DateTime::utc(2024, 12, 31, 22)) << std::optional(DateTime::utc(2024, 12, 31, 22))
            << u"2024-12-31T22:00:00.000Z"_s << u"2025-01-01T20:59:59.999Z"_s;
    }

    void queryBoundsAreUtcDays()
    {
        QFETCH(std::optional<DateTime>, from);
        QFETCH(std::optional<DateTime>, to);
        QFETCH(QString, sentFrom);
        QFETCH(QString, sentTo);
        const QueryParams params = AuditBackendDatasource::query(std::nullopt, from, 1, to);
        // A missing bound reads as an empty text here, which is how the rows write a bound that is
        // not sent.
        QCOMPARE(param(params, u"from"_s).value_or(QString()), sentFrom);
        QCOMPARE(param(params, u"to"_s).value_or(QString()), sentTo);
    }

    void queryPagingAndEntity_data()
    {
        QTest::addColumn<std::optional<QString>>("entity");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("sentEntity");
        QTest::addColumn<QString>("sentPage");
        // Pages count from 1, so 0 and negative numbers are raised to 1 before they are sent.
        QTest::newRow("page 0") << std::optional<QString>() << 0 << QString() << u"1"_s;
        QTest::newRow("page -3") << std::optional<QString>(u"order"_s) << -3 << u"order"_s << u"1"_s;
        // An empty entity means no filter, the same as none at all; the page number 4 passes
        // through unchanged.
        QTest::newRow("empty entity") << std::optional<QString>(u""_s) << 4 << QString() << u"4"_s;
    }

    void queryPagingAndEntity()
    {
        QFETCH(std::optional<QString>, entity);
        QFETCH(int, page);
        QFETCH(QString, sentEntity);
        QFETCH(QString, sentPage);
        const QueryParams params = AuditBackendDatasource::query(entity, std::nullopt, page, std::nullopt);
        QCOMPARE(param(params, u"entity"_s).value_or(QString()), sentEntity);
        QCOMPARE(param(params, u"page"_s), std::optional(sentPage));
        QCOMPARE(param(params, u"pageSize"_s), std::optional(u"50"_s));
        // Open bounds are left out of the query altogether, not sent as empty values.
        QVERIFY(!param(params, u"from"_s) && !param(params, u"to"_s));
    }

    // The date picked last wins: if it would turn the range around, the other end moves to the
    // same day. The entity filter is not affected.
    void pickedDatesKeepTheRangeOrdered()
    {
        const AuditFilters base { u"order"_s, DateTime::local(2024, 5, 10), DateTime::local(2024, 5, 17) };
        // 20 May lies after the old end, 17 May, so the end moves along and the range becomes a
        // single day.
        const AuditFilters start = auditFiltersWithStart(base, DateTime::local(2024, 5, 20));
        QCOMPARE(start.from, std::optional(DateTime::local(2024, 5, 20)));
        QCOMPARE(start.to, std::optional(DateTime::local(2024, 5, 20)));
        QCOMPARE(start.entity, std::optional(u"order"_s));
        // The mirror case: 1 May lies before the old start, 10 May, so the start is pulled back to
        // it.
        const AuditFilters end = auditFiltersWithEnd(base, DateTime::local(2024, 5, 1));
        QCOMPARE(end.from, std::optional(DateTime::local(2024, 5, 1)));
        QCOMPARE(end.to, std::optional(DateTime::local(2024, 5, 1)));
        // An explicit none clears; a missing argument keeps.
        const AuditFilters cleared = base.copyWith({ .to = std::optional<DateTime>() });
        QVERIFY(!cleared.to);
        QCOMPARE(cleared.from, base.from);
    }

    // Russian participles agree with the noun, so there is a row for each gender and for the
    // plural. The rest cover other spellings of known names and the fallbacks for unknown ones.
    void eventTitlesReadAsRussian_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("title");
        QTest::newRow("masculine") << u"DELETE"_s << u"customer"_s << u"Удалён клиент"_s;
        QTest::newRow("feminine") << u"UPDATE"_s << u"catalog_item"_s
                                  << u"Изменена позиция каталога"_s;
        QTest::newRow("neuter") << u"CREATE"_s << u"lead"_s << u"Создано обращение"_s;
        QTest::newRow("plural") << u"UPDATE"_s << u"settings"_s << u"Изменены настройки"_s;
        QTest::newRow("order") << u"CREATE"_s << u"order"_s << u"Создан заказ"_s;
        // Case and word separators do not matter: "CatalogItem" finds the same noun as
        // "catalog_item", and "delete" the same verb as "DELETE".
        QTest::newRow("camel case and lower action")
            << u"delete"_s << u"CatalogItem"_s << u"Удалена позиция каталога"_s;
        QTest::newRow("plural kind") << u"UPDATE"_s << u"orders"_s << u"Изменён заказ"_s;
        // An unknown kind becomes the general word for a record, and the verb takes that word's
        // feminine form.
        QTest::newRow("unknown kind") << u"CREATE"_s << u"widget_x"_s << u"Создана запись"_s;
        // Without a known verb the noun follows a neutral heading; when the noun is unknown too,
        // the heading stands alone.
        QTest::newRow("unknown action") << u"ARCHIVE"_s << u"order"_s << u"Событие: заказ"_s;
        QTest::newRow("nothing known") << u"PURGE"_s << u"thing"_s << u"Событие"_s;
        QTest::newRow("missing both") << QString() << QString() << u"Событие"_s;
    }
    void eventTitlesReadAsRussian()
    {
        QFETCH(QString, action);
        QFETCH(QString, entity);
        // The id is present in each case so that the last check can prove the title does not fall
        // back to it.
        Json json { { "entityId", "c-99" } };
        // A null text leaves the field out of the JSON entirely, which tests a missing field and
        // not an empty one.
        if (!action.isNull())
            json["action"] = action.toStdString();
        if (!entity.isNull())
            json["entity"] = entity.toStdString();
        const AuditEvent event = AuditEvent::fromJson(json);
        QTEST(event.title(), "title");
        QVERIFY(!event.title().contains(u"c-99"_s));
    }

    void eventCardTexts()
    {
        // The full name consists of blanks and must be treated as missing, so the e-mail address
        // takes its place.
        const AuditEvent updated = AuditEvent::fromJson(Json { { "action", "UPDATE" },
            { "entity", "order" }, { "entityId", "42" }, { "user", { { "fullName", "  " } } },
            { "userEmail", "a@b.by" }, { "createdAt", "2024-05-10T08:30:00Z" } });
        QCOMPARE(updated.who, std::optional(u"a@b.by"_s));
        // The time appears as the server sent it, 08:30 UTC, and is not shifted to the 11:30 of
        // the local zone.
        QCOMPARE(updated.when(), u"10.05.2024 08:30"_s);
        // An action that is not text is dropped instead of converted, and without any user data
        // there is nobody to name.
        const AuditEvent bare = AuditEvent::fromJson(Json { { "entityId", "7" }, { "action", 5 } });
        QVERIFY(!bare.action);
        QVERIFY(!bare.who);
    }

    // Walks one screen through paging, refreshing, the entity filter and the date picker. The
    // steps build on each other: the request counts and the active filters carry over from one to
    // the next.
    void screenFiltersPagesAndRefreshes()
    {
        // Echoes the requested page of three, with event numbers derived from it, but answers any
        // entity filter with an empty page. The filter step can therefore wait for the empty
        // message.
        m_server->on(u"GET"_s, auditPath, [](const RecordedRequest &request) {
            const int page = request.queryValue(u"page"_s).value_or(u"1"_s).toInt();
            if (request.queryValue(u"entity"_s))
                return FakeReply::json(pageOf(1, 1, Json::array()));
            return FakeReply::json(pageOf(page, 3,
                Json::array({ auditEvent("CREATE", "customer", page * 10), auditEvent("DELETE", "order", page * 10 + 1) })));
        });
        m_screen = std::make_unique<AuditScreen>(*m_container);
        m_screen->resize(720, 560);
        m_screen->show();
        QVERIFY(waitUntil([&] { return shown(u"audit-pager-text"_s); }));
        // Page, page count and total: three pages of two events make 6.
        QCOMPARE(requireChild<QLabel>(m_screen.get(), u"audit-pager-text"_s)->text(), u"1 / 3 (6)"_s);
        QCOMPARE(m_screen->findChildren<QWidget *>(u"audit-event"_s).size(), 2);
        const QList<ElidedLabel *> titles
            = m_screen->findChildren<ElidedLabel *>(u"audit-event-title"_s);
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles.at(0)->fullText(), u"Создан клиент"_s);
        QCOMPARE(titles.at(1)->fullText(), u"Удалён заказ"_s);
        // Neither the raw action nor an id such as #10, from page 1 times 10, may appear in the
        // labels.
        for (const QString &text : labelTexts(m_screen.get()))
            QVERIFY2(!text.contains(u"CREATE"_s) && !text.contains(u"#10"_s), qPrintable(text));
        auto *prev = requireChild<QToolButton>(m_screen.get(), u"audit-prev"_s);
        auto *next = requireChild<QToolButton>(m_screen.get(), u"audit-next"_s);
        QVERIFY(!prev->isEnabled());
        QVERIFY(next->isEnabled());
        renderToPng(m_screen.get(), SignInSession::outputDir(u"audit"_s) + u"/audit_screen.png"_s);

        next->click();
        next->click(); // the second tap lands on the spinner or page 2: never two steps ahead
        // The label keeps its object while loading, so the text is checked together with its
        // visibility.
        QVERIFY(waitUntil([&] { return requireChild<QLabel>(m_screen.get(), u"audit-pager-text"_s)->text().startsWith(u"2 /"_s) && shown(u"audit-pager-text"_s); }));
        QCOMPARE(auditRequests().last().queryValue(u"page"_s), std::optional(u"2"_s));

        // Two taps on refresh within 500 ms: one request.
        const int before = int(auditRequests().size());
        auto *refresh = requireChild<QToolButton>(m_screen.get(), u"audit-refresh"_s);
        refresh->click();
        QVERIFY(waitUntil([&] { return refresh->isEnabled(); }));
        // The button is enabled again, so it is the cool-down that has to swallow this tap; the
        // fake clock has not moved since the first one.
        refresh->click();
        // Real time, so that a second request, if one had been started, would have reached the
        // server by now.
        QTest::qWait(100);
        QCOMPARE(int(auditRequests().size()), before + 1);
        // Ends the cool-down exactly at its limit of 500 ms, after which the next tap must send a
        // request again.
        m_clock->advance(500ms);
        QVERIFY(waitUntil([&] { return refresh->isEnabled(); }));
        refresh->click();
        QVERIFY(waitUntil([&] { return int(auditRequests().size()) == before + 2; }));

        // Two quick edits of the entity: one request with the trimmed text, back on page 1.
        auto *entity = requireChild<QLineEdit>(m_screen.get(), u"audit-entity"_s);
        QVERIFY(waitUntil([&] { return refresh->isEnabled(); }));
        // Counted after the refresh has finished, so no late request of the previous step slips
        // into the comparison.
        const int beforeEntity = int(auditRequests().size());
        QTest::keyClicks(entity, u" ord"_s);
        // 200 ms is too short for the first edit to be sent. The second edit starts the wait
        // afresh, and 300 ms after it a single request goes out with the whole text.
        m_clock->advance(200ms);
        QTest::keyClicks(entity, u"er "_s);
        m_clock->advance(300ms);
        QVERIFY(waitUntil([&] { return messageShown(); }));
        QCOMPARE(int(auditRequests().size()), beforeEntity + 1);
        QCOMPARE(auditRequests().last().queryValue(u"entity"_s), std::optional(u"order"_s));
        QCOMPARE(auditRequests().last().queryValue(u"page"_s), std::optional(u"1"_s));
        // The field itself is rewritten to the trimmed text, so it shows what was really searched
        // for.
        QCOMPARE(entity->text(), u"order"_s);
        // With a filter set, an empty page means that nothing matched; the wording for a log
        // without any events is another one and is checked in emptyLogAndTenantNotice.
        QCOMPARE(message(), u"Событий не найдено"_s);

        // The start picker sets "from" to the picked local midnight.
        m_clock->advance(1s);
        // A real mouse event is needed, as a line edit has no click() of its own and the picker
        // opens on the press or release.
        QTest::mouseClick(requireChild<QLineEdit>(m_screen.get(), u"audit-from"_s), Qt::LeftButton);
        QVERIFY(m_screen->datePicker());
        auto *calendar = m_screen->datePicker()->findChild<QCalendarWidget *>();
        calendar->setSelectedDate(QDate(2024, 5, 10));
        requireChild<QPushButton>(m_screen->datePicker(), u"audit-date-ok"_s)->click();
        // Waits for the parameter and not for a request count, since the entity filter stays
        // active and the screen goes on showing the same empty message.
        QVERIFY(waitUntil([&] { return auditRequests().last().queryValue(u"from"_s).has_value(); }));
        QCOMPARE(auditRequests().last().queryValue(u"from"_s), std::optional(u"2024-05-09T21:00:00.000Z"_s));
        // The field shows the local day, although the request carries 21:00 UTC of the day before.
        QCOMPARE(requireChild<QLineEdit>(m_screen.get(), u"audit-from"_s)->text(), u"2024-05-10"_s);
    }

    void emptyLogAndTenantNotice()
    {
        // The first load gets the empty page, and the refresh that follows gets the failure.
        m_server->onSequence(u"GET"_s, auditPath,
            { FakeReply::json(pageOf(1, 1, Json::array())), FakeReply::json(Json { { "message", "x" } }, 500) });
        m_screen = std::make_unique<AuditScreen>(*m_container);
        m_screen->resize(720, 560);
        m_screen->show();
        QVERIFY(waitUntil([&] { return messageShown(); }));
        // No filter is set, so an empty page is explained as a log that is not being kept, not as
        // a search without results.
        QCOMPARE(message(), u"Журнал пока не ведётся: события мутаций не записываются"_s);
        QVERIFY(!shown(u"audit-pager-text"_s));
        requireChild<QToolButton>(m_screen.get(), u"audit-refresh"_s)->click();
        // No session here, so no tenant: the failure shows the tenant notice, not an error.
        QVERIFY(waitUntil([&] { return message().startsWith(u"Не удалось определить организацию"_s); }));
        QCOMPARE(state()->state(), StateView::State::Empty);
        QVERIFY(!state()->retryButton()->isVisible());
    }

    void failedRefreshKeepsTheLog_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A refresh that fails keeps the page of the log on screen, the very rows, and says why
    // above them; the banner's retry reads it again and goes once it comes.
    void failedRefreshKeepsTheLog()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        // The argument is evaluated before the assignment drops the old container, so the
        // signed-in store can still be read from it. The tenant turns failures into errors with a
        // reason instead of the organisation notice.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(m_container->read(secureStorageProvider)),
            clockProvider.overrideWithValue(m_clock),
            currentTenantIdProvider.overrideWithValue(std::optional<QString>(u"t-1"_s)),
        });
        m_server->on(u"GET"_s, auditPath,
            FakeReply::json(pageOf(1, 1,
                Json::array(
                    { auditEvent("CREATE", "customer", 1), auditEvent("DELETE", "order", 2) }))));
        m_screen = std::make_unique<AuditScreen>(*m_container);
        m_screen->resize(720, 560);
        m_screen->show();
        QTRY_COMPARE(m_screen->findChildren<QWidget *>(u"audit-event"_s).size(), 2);
        // Keeps the widget pointers themselves: comparing them later proves that the rows stayed
        // in place and were not rebuilt with equal content.
        const QList<QWidget *> rows = m_screen->findChildren<QWidget *>(u"audit-event"_s);
        // The banner exists from the start and is merely hidden, so the same pointer serves
        // before, during and after the failure.
        auto *failed = requireChild<ReloadFailureBanner>(m_screen.get(), u"audit-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        // Either the connection fails or the server answers with an error; both must leave the
        // list alone and differ just in the reason given.
        if (offline)
            m_server->stopListening();
        else
            m_server->onSequence(
                u"GET"_s, auditPath, { FakeReply::json(Json { { "message", "сбой" } }, 500) });
        requireChild<QToolButton>(m_screen.get(), u"audit-refresh"_s)->click();
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), u"Не удалось загрузить журнал: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(m_screen->findChildren<QWidget *>(u"audit-event"_s), rows);
        QVERIFY(rows.first()->isVisible());
        // The full-size state view must stay hidden, because the banner reports the failure while
        // there are rows to keep.
        QVERIFY(!state()->isVisible());

        // The container holds the base URL it was given at the start, so the retry depends on the
        // server coming back at that address.
        if (offline)
            m_server->startListening();
        // The new page has one event instead of two, so the change in the number of rows shows
        // that the retry brought fresh data.
        m_server->on(u"GET"_s, auditPath,
            FakeReply::json(pageOf(1, 1, Json::array({ auditEvent("UPDATE", "order", 7) }))));
        // Well past the 500 ms cool-down of a refresh, so the retry cannot be taken for a repeated
        // tap.
        m_clock->advance(1s);
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(m_screen->findChildren<QWidget *>(u"audit-event"_s).size(), 1);
        QVERIFY(!failed->isVisible());
    }

    // When the very first load fails there are no rows to keep, so the state view reports the
    // error with its own retry button instead of the banner.
    void failureReadsAsRussianWithARetry()
    {
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(m_container->read(secureStorageProvider)),
            clockProvider.overrideWithValue(m_clock),
            currentTenantIdProvider.overrideWithValue(std::optional<QString>(u"t-1"_s)),
        });
        // The replies are used up in order: the first load fails, and the retry gets one event.
        m_server->onSequence(u"GET"_s, auditPath,
            { FakeReply::json(Json { { "message", "secret detail" } }, 500),
                FakeReply::json(pageOf(1, 1, Json::array({ auditEvent("UPDATE", "order", 7) }))) });
        m_screen = std::make_unique<AuditScreen>(*m_container);
        m_screen->resize(720, 560);
        m_screen->show();
        QVERIFY(waitUntil([&] { return messageShown(); }));
        QCOMPARE(state()->state(), StateView::State::Error);
        QCOMPARE(state()->title(), u"Не удалось загрузить журнал"_s);
        // The server's message and the status code stay out of the text, whatever the answer
        // contained.
        for (const char *raw : { "secret", "Exception", "500" })
            QVERIFY2(!state()->text().contains(QLatin1String(raw)), qPrintable(state()->text()));
        QVERIFY(state()->retryButton()->isVisible());

        state()->retryButton()->click();
        QVERIFY(waitUntil([&] { return m_screen->findChildren<QWidget *>(u"audit-event"_s).size() == 1; }));
        QVERIFY(!state()->isVisible());
        // One request for the failed load and one for the retry: the screen neither repeats a
        // failed load by itself nor sends the retry twice.
        QCOMPARE(auditRequests().size(), 2);
    }
};

LAPIDOR_TEST_MAIN(TestAudit)
} // namespace tst_audit
#include "tst_audit.moc"
