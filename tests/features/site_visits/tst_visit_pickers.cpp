/*
 * Drives the visit estimate screen and the two visit picker dialogs against a fake HTTP backend,
 * and checks what they show, what they send and what they hand back. Test data goes into
 * VisitsServer as JSON visits, start() then brings up the app and a host widget, and the screen or
 * dialog opened in that host is read through its widgets' object names. Results return by two
 * paths: the estimate's finished signal fills m_answer, while a picker's coroutine writes through
 * a pointer to a local of the test. The clock is pinned to one noon, so the expected periods and
 * dates are constants. Request records are read under the mutex that the request handler takes
 * too.
 */
#include "core/async/detached.h"
#include "core/state/container.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/domain/burial_place.h"
#include "features/site_visits/presentation/visit_estimate_screen.h"
#include "features/site_visits/presentation/visit_pickers.h"
#include "support/app_screen_fixture.h"
#include "support/qtest_json.h"
#include "support/site_visits_listing.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::site_visits;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_visit_pickers {

namespace {

// Thursday 15 January 2026, noon.
const DateTime now = DateTime::local(2026, 1, 15, 12, 0);

// Builds a visit as the listing returns it. The id also ends the contact name, so a row title can
// be traced to its visit; the default checklist records nothing, which gives a visit with 0 works.
Json visitDocument(const QString &id, const QString &status, const DateTime &at,
    const QString &phone, const VisitChecklist &checklist = {})
{
    return Json { { "id", id.toStdString() }, { "contactName", u"Клиент "_s + id },
        { "phone", phone.toStdString() }, { "surveyor", "Олег" },
        { "plannedAt", at.toIso8601().toStdString() }, { "durationMin", 60 }, { "zone", "CITY" },
        { "status", status.toStdString() }, { "statusLog", Json::array() },
        { "checklist", checklist.toMap() } };
}

// Full demolition with waste removal, a strip foundation and 35 m carried by hand: four works.
VisitChecklist worksChecklist()
{
    // The estimate turns this into the lines demolition-full, waste, foundation-strip and carry.
    // Waste removal is a line of its own beside the demolition, and the distance becomes the carry
    // line's quantity, 35.
    VisitChecklist checklist;
    checklist.demolition = DemolitionScope::full;
    checklist.wasteRemoval = true;
    checklist.foundation = FoundationProposal::strip;
    checklist.vehicleAccess = VehicleAccess::toPath;
    checklist.carryDistanceM = 35;
    return checklist;
}

// A price list entry of the catalog. The id is what a matched estimate line posts as
// catalogItemId, and the price prefills that line's field: 12.5 is shown there as "12.50".
Json serviceItem(const QString &id, const QString &name, double price, const QString &uom)
{
    return Json { { "id", id }, { "code", u"SV-"_s + id }, { "group", "services" },
        { "name", name }, { "uom", uom }, { "basePrice", price },
        { "attributes",
            Json { { "isService", true }, { "serviceCategory", "installation" },
                { "priceType", "fixed" } } },
        { "createdAt", "2026-01-01T00:00:00.000Z" }, { "updatedAt", "2026-01-02T00:00:00.000Z" } };
}

// The server's visits, what periods it was asked for and the order lines it took.
struct VisitsServer : SiteVisitsListing
{
    QList<Json> posted; // every order line asked for, accepted or not
    // The default -1 matches no line, since indexes start at 0.
    int refuseLine = -1; // the index among posted lines refused once

    // Adds the order line route to the listing's own. The handler keeps a pointer to this object,
    // so the object has to outlive the backend's use of it; cleanup() stops the app first for that
    // reason.
    void serve(FakeBackend &server)
    {
        serveList(server);
        server.on(u"POST"_s, u"/api/orders/o1/items"_s, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            posted.append(request.json());
            // The line was appended just above, so size minus one is its own index. With
            // refuseLine = 1 the second request gets the 400; the same line sent again lands at
            // index 2 and is accepted, which is how a refusal happens once.
            if (posted.size() - 1 == refuseLine)
                return FakeReply::json(Json { { "message", "Позиция отклонена" } }, 400);
            return FakeReply::json(
                Json { { "id", u"item-%1"_s.arg(posted.size()) }, { "orderId", "o1" },
                    { "catalogItemId", "x" }, { "code", "X" }, { "name", "Работа" },
                    { "uom", "pcs" }, { "qty", "1" }, { "unitPrice", "1" }, { "totalPrice", "1" } },
                201);
        });
    }

    // Catalog ids in order of arrival. A refused line is in the list as well, so a line that was
    // refused and then sent again appears twice.
    QStringList postedItems()
    {
        std::lock_guard lock(mutex);
        QStringList ids;
        for (const Json &line : std::as_const(posted))
            ids << asString(line["catalogItemId"]);
        return ids;
    }
};

// A row painted as the same row beside it with that leading icon would be.
QImage paintedWith(ListTile *row, const QString &icon)
{
    // The twin shares the row's parent, so it inherits the same style, font and palette, and it
    // takes the same geometry because images of different sizes never compare equal. It lives on
    // the stack and leaves the parent again when this function returns, so later searches for rows
    // don't meet it.
    ListTile twin(row->title(), row->parentWidget());
    twin.setSubtitle(row->subtitle());
    twin.setTrailingText(row->trailingText());
    twin.setLeadingIcon(icon);
    twin.setGeometry(row->geometry());
    return twin.grab().toImage();
}

// Compares in both directions. Matching the expected icon alone would prove nothing if both icons
// painted alike, for instance both as blank; differing from the other one shows that the icon
// really makes a difference in the picture.
bool paintsIcon(ListTile *row, const QString &icon, const QString &other)
{
    const QImage shown = row->grab().toImage();
    return shown == paintedWith(row, icon) && shown != paintedWith(row, other);
}

} // namespace

// Runs each test with a server, host widget and app session of its own, made in init() and start()
// and taken down in cleanup(). A test adds its visits and route overrides around start(), but
// before it opens the screen or picker that loads them.
class TestVisitPickers : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    std::unique_ptr<VisitsServer> m_server;
    std::unique_ptr<QWidget> m_host;
    // The screen is a child of m_host, yet some tests delete it midway to open another. The
    // QPointer turns null on its own then, so the delete in cleanup() can't hit a dead object.
    QPointer<VisitEstimateScreen> m_estimate;
    // The outer optional tells whether finished was emitted, the inner one is the value it
    // carried. Two lines added give an outer value holding 2; no answer so far leaves the outer
    // one empty.
    std::optional<std::optional<int>> m_answer; // set once the estimate answered

    // Needs init() to have run. Without a sign-in the visits store provider yields a null store,
    // which is the state the pickers meet when nobody is signed in.
    void start(bool signedIn = true)
    {
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        if (!signedIn)
            options.overrides.push_back(
                siteVisitsStoreProvider.overrideWithValue(std::shared_ptr<SiteVisitsStore>()));
        m_app.start(u"/home"_s, options);
        // The host is really shown because isVisible() on a dialog or button inside it is true
        // only while its ancestors are visible too.
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 900);
        m_host->show();
    }

    // Opens the screen for order "o1", the id in the route VisitsServer listens on. Without a
    // phone the order gets no customer at all. It returns once the progress widget is gone, so the
    // caller finds the rows, the message or the failure in place.
    VisitEstimateScreen *openEstimate(const std::optional<QString> &phone)
    {
        Order order;
        order.id = u"o1"_s;
        if (phone) {
            order.customer = Customer {};
            order.customer->phone = phone;
        }
        m_estimate = new VisitEstimateScreen(*m_app.container, order, m_host.get());
        // Connected before the screen is shown, so an answer can't slip by before anyone listens.
        connect(m_estimate, &VisitEstimateScreen::finished, this,
            [this](std::optional<int> added) { m_answer = added; });
        m_estimate->resize(m_host->size());
        m_estimate->show();
        waitUntil([this] { return !m_estimate->findChild<QWidget *>(u"estimate-progress"_s); });
        return m_estimate;
    }

    ListTile *estimateRow(const QString &id)
    {
        return requireChild<ListTile>(m_estimate, u"estimate-visit-"_s + id);
    }

    // Collects the rows' ids in the order of the object tree, with the prefix cut off:
    // "estimate-visit-A" gives "A". Rows with another prefix are passed over.
    QStringList rowOrder(const QWidget *root, const QString &prefix) const
    {
        QStringList ids;
        for (ListTile *row : root->findChildren<ListTile *>())
            if (row->objectName().startsWith(prefix))
                ids << row->objectName().mid(prefix.size());
        return ids;
    }

    // A missing label gives an empty string, the same as a label without text, so a comparison
    // with a non-empty text fails cleanly instead of crashing on null.
    QString message(const QWidget *root, const QString &name) const
    {
        const auto *label = root->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    QString snackText() const { return latestSnackText(m_host.get()); }

    QPushButton *addButton() { return requireChild<QPushButton>(m_estimate, u"estimate-add"_s); }

    QLineEdit *price(const QString &code)
    {
        return requireChild<QLineEdit>(m_estimate, u"estimate-price-"_s + code);
    }

    // A dialog is opened from a coroutine and may not exist yet when the test asks for it, so this
    // polls until it is there and visible. The result is null if none with that name turned up,
    // which callers check first.
    InWindowDialog *dialog(const QString &name)
    {
        InWindowDialog *found = nullptr;
        waitUntil([&] {
            found = m_host->findChild<InWindowDialog *>(name);
            return found && found->isVisible();
        });
        return found;
    }

    // The dialog's list once loaded: its rows, or its message.
    bool loaded(InWindowDialog *shown)
    {
        return waitUntil(
            [shown] { return !shown->findChild<QWidget *>(u"visit-picker-progress"_s); });
    }

    // Serves the given services as a single page. The list is captured by value because the
    // handler runs on later requests, after the caller's temporary list is gone.
    void serveServices(const QList<Json> &services)
    {
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s, [services](const RecordedRequest &) {
            Json items = Json::array();
            for (const Json &item : services)
                items.push_back(item);
            return FakeReply::json(Json {
                { "items", items }, { "total", services.size() }, { "page", 1 }, { "pages", 1 } });
        });
    }

private Q_SLOTS:
    // The backend is reached through m_app, so the fixture comes up first and the routes follow.
    // QtTest uses one object for all tests and data rows, hence the reset of the previous answer.
    // The price list covers demolition and the strip foundation but neither waste nor carrying, so
    // those two works start without a service and without a price.
    void init()
    {
        m_app.init(now);
        m_server = std::make_unique<VisitsServer>();
        m_server->serve(*m_app.backend);
        m_answer.reset();
        serveServices({ serviceItem(u"dem"_s, u"Демонтаж полный с основанием"_s, 150, u"pcs"_s),
            serviceItem(u"fnd"_s, u"Фундамент ленточный"_s, 12.5, u"mtr"_s) });
    }

    // The order matters. The screen and host go first, because the screen was built on the app's
    // container; then the app stops; the server goes last, since the backend's handler points into
    // it.
    void cleanup()
    {
        delete m_estimate;
        m_host.reset();
        m_app.stop();
        m_server.reset();
    }

    // ---- The estimate ----

    // The done visits of the half year, the customer's first; the icon marks the customer's.
    void estimateListsDoneVisits_data()
    {
        QTest::addColumn<QString>("phone"); // empty: an order without a customer
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("icons");
        // The phone is written in the local form, 8 (029) 111-22-33, while visit A holds
        // +375291112233; the two must count as the same number. A is then put first although it is
        // five days older than B.
        QTest::newRow("the customer's first")
            << u"8 (029) 111-22-33"_s << QStringList { u"A"_s, u"B"_s }
            << QStringList { u"person_pin"_s, u"place"_s };
        QTest::newRow("no phone: newest first") << QString() << QStringList { u"B"_s, u"A"_s }
                                                << QStringList { u"place"_s, u"place"_s };
    }

    void estimateListsDoneVisits()
    {
        QFETCH(QString, phone);
        QFETCH(QStringList, order);
        QFETCH(QStringList, icons);
        m_server->add(visitDocument(u"A"_s, u"DONE"_s, DateTime::local(2026, 1, 5, 10, 0),
            u"+375291112233"_s, worksChecklist()));
        m_server->add(visitDocument(
            u"B"_s, u"DONE"_s, DateTime::local(2026, 1, 10, 10, 0), u"+375447778899"_s));
        // The customer's own visit and the latest of the three, but merely planned, so it must not
        // appear in either data row.
        m_server->add(visitDocument(
            u"C"_s, u"PLANNED"_s, DateTime::local(2026, 1, 12, 10, 0), u"+375291112233"_s));
        start();
        openEstimate(phone.isEmpty() ? std::nullopt : std::optional<QString>(phone));
        QCOMPARE(rowOrder(m_estimate, u"estimate-visit-"_s), order);
        // The second icon handed to paintsIcon is the opposite of the expected one, so a row
        // marked for the wrong customer fails.
        for (qsizetype i = 0; i < order.size(); ++i)
            QVERIFY2(paintsIcon(estimateRow(order[i]), icons[i],
                         icons[i] == u"place"_s ? u"person_pin"_s : u"place"_s),
                qPrintable(order[i]));
        QCOMPARE(estimateRow(u"A"_s)->subtitle(), u"05.01.2026 · Олег"_s);
        QCOMPARE(estimateRow(u"A"_s)->trailingText(), u"4 раб."_s);
        QCOMPARE(estimateRow(u"B"_s)->trailingText(), u"0 раб."_s);
        {
            // The lock has a block of its own so that it is released before the test goes on with
            // the screen; the request handler takes the same mutex.
            std::lock_guard lock(m_server->mutex);
            // 15,552,000 seconds are 180 days back and 86,400 are one day ahead of the pinned
            // noon. The list holds a single entry, so this also proves that the period was asked
            // for once.
            QCOMPARE(m_server->periods,
                QStringList { now.addSeconds(-15'552'000).toIso8601() + u'|'
                    + now.addSeconds(86'400).toIso8601() });
        }
        QCOMPARE(m_estimate->title(), u"Выезд для сметы"_s);
        // B has an empty checklist. Its row can still be opened, and the works page explains why
        // it has no lines.
        Q_EMIT estimateRow(u"B"_s)->activated();
        QCOMPARE(m_estimate->title(), u"Работы по выезду"_s);
        QCOMPARE(message(m_estimate, u"estimate-message"_s),
            u"По чек-листу дополнительных работ нет: демонтажа, фундамента, подъёмника и проноса "
            u"замерщик не отметил."_s);
    }

    // Walks through three outcomes of one load on fresh screens: a server error, no connection and
    // an empty list. The first two share the failure view and differ in its text, the third is a
    // plain message.
    void estimateLoadFailureAndEmptyList()
    {
        start();
        m_app.backend->on(
            u"GET"_s, u"/api/site-visits"_s, FakeReply::json(Json { { "message", "Сбой" } }, 500));
        openEstimate(std::nullopt);
        auto *failed = requireChild<StateView>(m_estimate, u"estimate-failed"_s);
        QCOMPARE(failed->title(), u"Выезды не загрузились"_s);
        // A server failure says so; its detail goes to the log.
        QVERIFY2(failed->text().startsWith(u"Сервер временно не может выполнить запрос."_s),
            qPrintable(failed->text()));
        // isVisibleTo() ignores whether the ancestors are on screen, so this tests that the button
        // itself was hidden.
        QVERIFY(!failed->retryButton()->isVisibleTo(failed)); // no retry on this screen
        delete m_estimate;
        // Offline the page says that it is the connection.
        m_app.backend->stopListening();
        openEstimate(std::nullopt);
        QCOMPARE(requireChild<StateView>(m_estimate, u"estimate-failed"_s)->text(),
            u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s);
        delete m_estimate;
        // The backend has to listen again before the last case, or the empty list would be
        // reported as a lost connection.
        m_app.backend->startListening();
        m_app.backend->on(
            u"GET"_s, u"/api/site-visits"_s, FakeReply::json(Json { { "items", Json::array() } }));
        openEstimate(std::nullopt);
        QCOMPARE(message(m_estimate, u"estimate-message"_s),
            u"Выполненных выездов за полгода нет. Работы по участку появятся после выезда с "
            u"заполненным чек-листом."_s);
    }

    // Lines with their quantity, service and price; going back and picking again resets them.
    void estimateLinesOfAVisit()
    {
        m_server->add(visitDocument(u"A"_s, u"DONE"_s, DateTime::local(2026, 1, 5, 10, 0),
            u"+375291112233"_s, worksChecklist()));
        start();
        openEstimate(std::nullopt);
        Q_EMIT estimateRow(u"A"_s)->activated();
        QCOMPARE(requireChild<QCheckBox>(m_estimate, u"estimate-line-demolition-full"_s)->text(),
            u"Демонтаж полный · 1 шт"_s);
        QCOMPARE(requireChild<QCheckBox>(m_estimate, u"estimate-line-carry"_s)->text(),
            u"Ручной пронос до участка · 35 м"_s);
        // A whole price is shown without decimals and a fractional one with two, so 150 stays
        // "150" and 12.5 becomes "12.50". Waste has no service in the price list and its field
        // starts empty.
        QCOMPARE(price(u"demolition-full"_s)->text(), u"150"_s);
        QCOMPARE(price(u"foundation-strip"_s)->text(), u"12.50"_s);
        QCOMPARE(price(u"waste"_s)->text(), QString());
        QCOMPARE(message(m_estimate, u"estimate-service-demolition-full"_s),
            u"Прайс: Демонтаж полный с основанием"_s);
        QCOMPARE(message(m_estimate, u"estimate-service-waste"_s), u"В прайсе нет — своя строка"_s);
        QCOMPARE(addButton()->text(), u"Добавить в смету (4)"_s);

        // Two edits that going back must discard: an overwritten price and an unticked line, which
        // takes the button's count from 4 to 3.
        price(u"demolition-full"_s)->setText(u"99"_s);
        requireChild<QCheckBox>(m_estimate, u"estimate-line-waste"_s)->setChecked(false);
        QCOMPARE(addButton()->text(), u"Добавить в смету (3)"_s);
        QCOMPARE(
            m_estimate->findChild<PageHeader *>()->backButton()->toolTip(), u"К списку выездов"_s);
        // On the works page the header's button leads back to the list of visits. It doesn't close
        // the screen, so no answer may have arrived.
        QTest::mouseClick(m_estimate->findChild<PageHeader *>()->backButton(), Qt::LeftButton);
        QCOMPARE(m_estimate->title(), u"Выезд для сметы"_s);
        QVERIFY(!m_answer);
        Q_EMIT estimateRow(u"A"_s)->activated();
        // Picking the visit again builds the lines afresh from its checklist and the price list:
        // 150 instead of 99, waste ticked, four lines in the count.
        QCOMPARE(price(u"demolition-full"_s)->text(), u"150"_s);
        QVERIFY(requireChild<QCheckBox>(m_estimate, u"estimate-line-waste"_s)->isChecked());
        QCOMPARE(addButton()->text(), u"Добавить в смету (4)"_s);
    }

    // Refusals before anything is sent.
    void estimateRefusesBeforeSending_data()
    {
        QTest::addColumn<bool>("untickAll");
        QTest::addColumn<QString>("notice");
        // Carrying has no price either, but it comes after waste, so the notice names the first
        // line that lacks one.
        QTest::newRow("a line without a price")
            << false << u"Укажите цену: «Вывоз мусора после демонтажа»"_s;
        QTest::newRow("nothing ticked") << true << u"Ничего не отмечено"_s;
    }

    // With the lines left as they open, waste is ticked and unpriced, which gives the first
    // notice. With everything unticked the missing prices no longer matter and the second notice
    // comes instead.
    void estimateRefusesBeforeSending()
    {
        QFETCH(bool, untickAll);
        QFETCH(QString, notice);
        m_server->add(visitDocument(u"A"_s, u"DONE"_s, DateTime::local(2026, 1, 5, 10, 0),
            u"+375291112233"_s, worksChecklist()));
        start();
        openEstimate(std::nullopt);
        Q_EMIT estimateRow(u"A"_s)->activated();
        if (untickAll) {
            for (QCheckBox *box : m_estimate->findChildren<QCheckBox *>())
                box->setChecked(false);
            QCOMPARE(addButton()->text(), u"Добавить в смету (0)"_s);
        }
        QTest::mouseClick(addButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return snackText() == notice; }));
        // Looked at after the notice has appeared, when the press has been handled; the priced
        // lines must not have been sent ahead of the refusal.
        QVERIFY(m_server->postedItems().isEmpty());
        QVERIFY(!m_answer);
    }

    // A comma price is read as a decimal; the screen closes with the count.
    void estimateAddsTheTickedLines()
    {
        m_server->add(visitDocument(u"A"_s, u"DONE"_s, DateTime::local(2026, 1, 5, 10, 0),
            u"+375291112233"_s, worksChecklist()));
        start();
        openEstimate(std::nullopt);
        Q_EMIT estimateRow(u"A"_s)->activated();
        // Unticks the two works that have a service, leaving waste and carrying, whose prices are
        // typed by hand.
        requireChild<QCheckBox>(m_estimate, u"estimate-line-demolition-full"_s)->setChecked(false);
        requireChild<QCheckBox>(m_estimate, u"estimate-line-foundation-strip"_s)->setChecked(false);
        price(u"waste"_s)->setText(u"12,5"_s);
        // Spaces around a price are ignored: " 2 " is sent as 2.0.
        price(u"carry"_s)->setText(u" 2 "_s);
        QTest::mouseClick(addButton(), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return m_answer.has_value(); }));
        QCOMPARE(*m_answer, std::optional<int>(2));
        std::lock_guard lock(m_server->mutex);
        QCOMPARE(m_server->posted.size(), 2);
        // A work without a service is sent under an id made from its code, "custom:visit-waste",
        // with the code in capitals. The notes keep the visit's date and the reason for the work.
        QCOMPARE(asString(m_server->posted[0]["catalogItemId"]), u"custom:visit-waste"_s);
        QCOMPARE(m_server->posted[0]["unitPrice"].get<double>(), 12.5);
        QCOMPARE(asString(m_server->posted[0]["code"]), u"VISIT-WASTE"_s);
        QCOMPARE(asString(m_server->posted[0]["notes"]), u"Выезд 05.01.2026: демонтаж с вывозом"_s);
        QCOMPARE(m_server->posted[1]["quantity"].get<double>(), 35.0);
        QCOMPARE(m_server->posted[1]["unitPrice"].get<double>(), 2.0);
    }

    // The second of three lines is refused: the notice counts what went in, and a second press
    // sends only the lines not added, each reaching the server once in all.
    void estimateRetriesOnlyTheLinesNotAdded()
    {
        // Three works in the order demolition, waste, foundation. Waste is the one at index 1 that
        // gets refused, so there is a line before it that went in and a line after it that is
        // still to come.
        VisitChecklist checklist;
        checklist.demolition = DemolitionScope::full;
        checklist.wasteRemoval = true;
        checklist.foundation = FoundationProposal::strip;
        m_server->add(visitDocument(
            u"A"_s, u"DONE"_s, DateTime::local(2026, 1, 5, 10, 0), u"+375291112233"_s, checklist));
        m_server->refuseLine = 1;
        start();
        openEstimate(std::nullopt);
        Q_EMIT estimateRow(u"A"_s)->activated();
        // Waste has no service, and without a typed price the press would stop at the notice
        // before anything is sent.
        price(u"waste"_s)->setText(u"40"_s);
        QTest::mouseClick(addButton(), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return snackText().startsWith(u"Добавлено"_s); }));
        QCOMPARE(snackText(), u"Добавлено 1 из 3: Позиция отклонена"_s);
        QVERIFY(!m_answer);
        QVERIFY(addButton()->isEnabled());
        // The line that went in was unticked by the screen, which leaves waste and foundation.
        // That is what keeps the second press from adding the demolition twice.
        QCOMPARE(addButton()->text(), u"Добавить в смету (2)"_s);
        QVERIFY(
            !requireChild<QCheckBox>(m_estimate, u"estimate-line-demolition-full"_s)->isChecked());

        QTest::mouseClick(addButton(), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return m_answer.has_value(); }));
        // The answer counts both presses: one line from the first and two from the second.
        QCOMPARE(*m_answer, std::optional<int>(3));
        // The first press sent dem and waste and stopped at the refusal, so fnd isn't third. The
        // second press sent waste again and then fnd. Waste is listed twice because the refused
        // attempt is recorded too.
        QCOMPARE(m_server->postedItems(),
            (QStringList { u"dem"_s, u"custom:visit-waste"_s, u"custom:visit-waste"_s, u"fnd"_s }));
    }

    // ---- The pickers ----

    // Only done visits of the half year, tomorrow's included; a reason disables its row.
    void doneVisitPickerOffersDoneVisits()
    {
        // Tomorrow at 9:00 is still within the period, which ends one day after the pinned noon.
        m_server->add(visitDocument(
            u"T"_s, u"DONE"_s, DateTime::local(2026, 1, 16, 9, 0), u"+375291112233"_s));
        // 167 days before the pinned date, so inside the 180 days.
        m_server->add(visitDocument(
            u"O"_s, u"DONE"_s, DateTime::local(2025, 8, 1, 9, 0), u"+375291112233"_s));
        m_server->add(visitDocument(
            u"P"_s, u"PLANNED"_s, DateTime::local(2026, 1, 14, 9, 0), u"+375291112233"_s));
        m_server->add(visitDocument(
            u"F"_s, u"FAILED"_s, DateTime::local(2026, 1, 13, 9, 0), u"+375291112233"_s));
        start();
        // The outer optional is set when the picker's coroutine has finished, the inner one holds
        // the visit picked, if there was one.
        std::optional<std::optional<SiteVisit>> picked;
        // The coroutine gets what it needs as parameters, not captures. Parameters are kept in the
        // coroutine's frame, while the lambda and its captures would be gone after this statement,
        // long before the dialog is answered. The out pointer refers to a local, so the test waits
        // for it to be set before it ends.
        launchDetached(
            [](QWidget *host, ProviderContainer &container,
                std::optional<std::optional<SiteVisit>> *out) -> QCoro::Task<void> {
                *out = co_await pickDoneVisit(
                    host, container, [](const SiteVisit &visit) { return u"к "_s + visit.id; },
                    [](const SiteVisit &visit) -> std::optional<QString> {
                        if (visit.id == u"O"_s)
                            return u"Размеры участка в выезде не записаны"_s;
                        return std::nullopt;
                    });
            }(m_host.get(), *m_app.container, &picked),
            u"test done visit"_s);
        InWindowDialog *shown = dialog(u"done-visit-picker"_s);
        QVERIFY(shown);
        QCOMPARE(shown->title(), u"Участок из выезда"_s);
        QVERIFY(loaded(shown));
        QCOMPARE(rowOrder(shown, u"done-visit-"_s), (QStringList { u"T"_s, u"O"_s }));
        auto *tomorrow = requireChild<ListTile>(shown, u"done-visit-T"_s);
        auto *old = requireChild<ListTile>(shown, u"done-visit-O"_s);
        QCOMPARE(tomorrow->title(), u"16.01.2026 · Клиент T"_s);
        // The subtitle comes from the first callback, unless the second one returns a reason; then
        // the reason takes its place and the row is disabled, as for O below.
        QCOMPARE(tomorrow->subtitle(), u"к T"_s);
        QCOMPARE(old->subtitle(), u"Размеры участка в выезде не записаны"_s);
        QVERIFY(!old->isEnabled());
        // A click on the disabled row must neither pick nor close. The dialog staying visible
        // shows that, and the next click on the other row gives the result.
        QTest::mouseClick(old, Qt::LeftButton);
        QVERIFY(shown->isVisible());
        QTest::mouseClick(tomorrow, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
        QVERIFY(picked->has_value());
        QCOMPARE((*picked)->id, u"T"_s);
    }

    // What a picker says when it has no rows; it offers only "Отмена".
    void pickerMessages_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // The status plays no part here, as no request is sent; the text is the same as for an
        // empty list.
        QTest::newRow("nobody signed in")
            << false << 200 << u"Выполненных выездов за полгода нет"_s;
        QTest::newRow("no done visits") << true << 200 << u"Выполненных выездов за полгода нет"_s;
        // The failure says why under it.
        QTest::newRow("server failure")
            << true << 500
            << u"Выезды не загрузились\nСервер временно не может выполнить запрос. Повторите "
               u"попытку позже."_s;
    }

    void pickerMessages()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, text);
        // The server does have a visit, but a planned one, so the message must come from having no
        // done visits and not from an empty reply.
        m_server->add(visitDocument(
            u"P"_s, u"PLANNED"_s, DateTime::local(2026, 1, 14, 9, 0), u"+375291112233"_s));
        if (status != 200)
            m_app.backend->on(u"GET"_s, u"/api/site-visits"_s,
                FakeReply::json(Json { { "message", "Сбой" } }, status));
        start(signedIn);
        launchDetached(showVisitPlacePicker(m_host.get(), *m_app.container, std::nullopt, {}),
            u"test place picker"_s);
        InWindowDialog *shown = dialog(u"visit-place-picker"_s);
        QVERIFY(shown);
        QVERIFY(loaded(shown));
        QCOMPARE(message(shown, u"visit-picker-message"_s), text);
        // Buttons that are hidden in this state may still exist as children, so they are filtered
        // by visibility before counting.
        QList<QPushButton *> visible;
        for (QPushButton *button : shown->findChildren<QPushButton *>())
            if (button->isVisible())
                visible << button;
        QCOMPARE(visible.size(), 1);
        QCOMPARE(visible.first()->text(), u"Отмена"_s);
        // Signed out, the list of requests must be empty; signed in, at least one must have been
        // made, also when it failed.
        QCOMPARE(m_app.requests(u"GET"_s, u"/api/site-visits"_s).isEmpty(), !signedIn);
        QTest::mouseClick(visible.first(), Qt::LeftButton);
        // Waiting for the dialog to be gone lets the cancelled picker finish before cleanup()
        // destroys its host.
        QVERIFY(waitUntil([&] { return !m_host->findChild<InWindowDialog *>(); }));
    }

    // The place picker lists what each visit recorded and shows the changes before handing over
    // the whole place; "Назад" goes back without asking the server again.
    void placePickerShowsTheChanges()
    {
        // Four done visits, one for each way a place can be recorded: R has burial fields and an
        // account number, N an account number alone, A a free text address, E nothing.
        VisitChecklist account;
        account.plotAccountNumber = u"12-3-7"_s;
        Json recorded = visitDocument(
            u"R"_s, u"DONE"_s, DateTime::local(2026, 1, 10, 9, 0), u"+375291112233"_s, account);
        recorded["burial"] = Json { { "cemetery", "Северное" }, { "section", "12" } };
        recorded["address"] = "Северное кладбище";
        m_server->add(recorded);
        m_server->add(visitDocument(
            u"N"_s, u"DONE"_s, DateTime::local(2026, 1, 12, 9, 0), u"+375447778899"_s, account));
        m_server->add(visitDocument(
            u"E"_s, u"DONE"_s, DateTime::local(2026, 1, 11, 9, 0), u"+375447778899"_s));
        Json parsed = visitDocument(
            u"A"_s, u"DONE"_s, DateTime::local(2026, 1, 13, 9, 0), u"+375447778899"_s);
        // There are no burial fields here, so the place has to be read out of the text: cemetery
        // "Восточное", section "4", row "2".
        parsed["address"] = "Восточное, уч. 4, ряд 2";
        m_server->add(parsed);
        start();
        BurialPlace current;
        current.cemetery = u"Северное"_s;
        current.section = u"11"_s;
        std::optional<std::optional<BurialPlace>> chosen;
        launchDetached(
            [](QWidget *host, ProviderContainer &container, BurialPlace place,
                std::optional<std::optional<BurialPlace>> *out) -> QCoro::Task<void> {
                *out = co_await showVisitPlacePicker(host, container, u"80291112233"_s, place);
            }(m_host.get(), *m_app.container, current, &chosen),
            u"test place picker"_s);
        InWindowDialog *shown = dialog(u"visit-place-picker"_s);
        QVERIFY(shown);
        QVERIFY(loaded(shown));
        // R comes first because its phone matches 80291112233 in another notation, although it is
        // the oldest. The others follow newest first: the 13th, the 12th, the 11th.
        QCOMPARE(
            rowOrder(shown, u"place-visit-"_s), (QStringList { u"R"_s, u"A"_s, u"N"_s, u"E"_s }));
        QCOMPARE(
            requireChild<ListTile>(shown, u"place-visit-R"_s)->subtitle(), u"Северное кладбище"_s);
        QCOMPARE(requireChild<ListTile>(shown, u"place-visit-A"_s)->subtitle(),
            u"Восточное, уч. 4, ряд 2"_s);
        QCOMPARE(
            requireChild<ListTile>(shown, u"place-visit-N"_s)->subtitle(), u"Только номер учёта"_s);
        auto *nothing = requireChild<ListTile>(shown, u"place-visit-E"_s);
        QCOMPARE(nothing->subtitle(), u"В выезде место не записано"_s);
        QVERIFY(!nothing->isEnabled());

        QTest::mouseClick(requireChild<ListTile>(shown, u"place-visit-R"_s), Qt::LeftButton);
        QCOMPARE(shown->title(), u"Подставить место?"_s);
        QStringList lines;
        for (QLabel *label : shown->findChildren<QLabel *>(u"visit-place-change"_s))
            lines << label->text();
        // Fields that stay the same are left out: the cemetery is "Северное" on both sides. The
        // section shows old and new value, while the account number, empty until now, shows just
        // the new one.
        QCOMPARE(lines, (QStringList { u"Участок: 11 → 12"_s, u"Номер учёта участка: 12-3-7"_s }));
        QCOMPARE(message(shown, u"visit-place-note"_s),
            u"Поля формы заполнятся — проверьте и нажмите «Сохранить»."_s);
        // Going back and choosing another visit must drop the first choice; the place handed over
        // in the end is A's, with nothing of R's in it.
        QTest::mouseClick(requireChild<QPushButton>(shown, u"visit-place-back"_s), Qt::LeftButton);
        QCOMPARE(shown->title(), u"Место из выезда"_s);
        QTest::mouseClick(requireChild<ListTile>(shown, u"place-visit-A"_s), Qt::LeftButton);
        QTest::mouseClick(requireChild<QPushButton>(shown, u"visit-place-apply"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return chosen.has_value(); }));
        BurialPlace expected;
        expected.cemetery = u"Восточное"_s;
        expected.section = u"4"_s;
        expected.row = u"2"_s;
        QCOMPARE(**chosen, expected);
        std::lock_guard lock(m_server->mutex);
        // One recorded period for the whole walk there and back, so the list was kept and not
        // loaded again.
        QCOMPARE(m_server->periods.size(), 1);
    }

    // The visit records just an account number, and the form already has that same one, so the
    // comparison comes out empty. The dialog then says so and disables the apply button, leaving
    // the form untouched.
    void placePickerWithNothingToChange()
    {
        VisitChecklist account;
        account.plotAccountNumber = u"12-3-7"_s;
        m_server->add(visitDocument(
            u"N"_s, u"DONE"_s, DateTime::local(2026, 1, 12, 9, 0), u"+375447778899"_s, account));
        start();
        BurialPlace current;
        current.plotAccountNumber = u"12-3-7"_s;
        launchDetached(showVisitPlacePicker(m_host.get(), *m_app.container, std::nullopt, current),
            u"test place picker"_s);
        InWindowDialog *shown = dialog(u"visit-place-picker"_s);
        QVERIFY(shown);
        QVERIFY(loaded(shown));
        QTest::mouseClick(requireChild<ListTile>(shown, u"place-visit-N"_s), Qt::LeftButton);
        QCOMPARE(
            message(shown, u"visit-place-same"_s), u"В карточке уже то же место — менять нечего"_s);
        QVERIFY(!requireChild<QPushButton>(shown, u"visit-place-apply"_s)->isEnabled());
        // Escape has to close the dialog from the second page too, not merely from the list.
        QTest::keyClick(shown, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !m_host->findChild<InWindowDialog *>(); }));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here, after
// the class is complete.
LAPIDOR_TEST_MAIN(TestVisitPickers)
} // namespace tst_visit_pickers
#include "tst_visit_pickers.moc"
