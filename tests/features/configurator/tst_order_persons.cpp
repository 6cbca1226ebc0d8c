/*
 * Checks how a customer's deceased, reached through an order, become the persons of a design. The
 * domain tests are data-driven and call the free functions directly: splitting names, formatting
 * dates, building place keys, ordering and preselecting. The dialog tests register fake replies,
 * start the app, open the dialog, choose an order by its number, read the tick boxes and submit,
 * then look at the persons in the model's state. Replies must be registered before the request
 * that needs them, and the dialog must be open before its buttons or ticks are looked up, so the
 * steps are separated by waits.
 */
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/order_persons.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/customers/domain/deceased.h"
#include "support/app_screen_fixture.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_persons {

namespace {

// An empty day means no date at all; anything else becomes midnight UTC of that day, so 2001-11-03
// turns into 2001-11-03T00:00:00.000Z.
std::optional<DateTime> isoDay(const QString &day)
{
    if (day.isEmpty())
        return std::nullopt;
    return DateTime::parse(day + u"T00:00:00.000Z"_s);
}

// An empty died leaves the death date unset, and omitted place arguments stay nullopt, which is
// not the same input as a blank string; the place key tests use both.
Deceased person(const QString &id, const QString &name, const QString &died,
    const std::optional<QString> &cemetery = {}, const std::optional<QString> &section = {},
    const std::optional<QString> &row = {}, const std::optional<QString> &place = {})
{
    Deceased d;
    d.id = id;
    // Same customer as the default of orderJson, so an order built without an explicit customer
    // leads to these persons.
    d.customerId = u"c1"_s;
    d.fullName = name;
    d.deathDate = isoDay(died);
    d.cemetery = cemetery;
    d.section = section;
    d.row = row;
    d.place = place;
    return d;
}

// Keeps the order of the list, since the display order is the thing compared.
QStringList idsOf(const QList<Deceased> &list)
{
    QStringList ids;
    for (const Deceased &d : list)
        ids.append(d.id);
    return ids;
}

// A QSet iterates in no fixed order, so the ids are sorted before they can be compared with a
// literal list.
QStringList sortedIds(const QSet<QString> &set)
{
    QStringList ids(set.begin(), set.end());
    ids.sort();
    return ids;
}

// The family of the examples: A died 2001, B 1999 at a place, C 2010 at the same place
// written in other letter case with blanks around it.
QList<Deceased> family()
{
    // A has only a cemetery and a section, both different from the others. B and C reduce to the
    // same key, северное|3|12|4, once blanks and letter case are dropped, so ticking B brings C
    // along but never A.
    return { person(u"a"_s, u"Ковалёв Николай Петрович"_s, u"2001-11-03"_s, u"Восточное"_s, u"7"_s),
        person(u"b"_s, u"Ковалёв Пётр Семёнович"_s, u"1999-06-17"_s, u"Северное"_s, u"3"_s, u"12"_s, u"4"_s),
        person(u"c"_s, u"Ковалёва Анна Ильинична"_s, u"2010-01-25"_s, u"  СЕВЕРНОЕ "_s, u"3"_s, u" 12"_s, u"4"_s) };
}

Json deceasedJson(const Deceased &d)
{
    Json json = d.toJson();
    return json;
}

// The deceasedId and customer keys are left out entirely when their arguments are nullopt, which
// gives an order made for nobody in particular or one without a customer name.
Json orderJson(const QString &id, const QString &number, const QString &status,
    const std::optional<QString> &deceasedId, const std::optional<QString> &customerName,
    const QString &customerId = u"c1"_s)
{
    Json json { { "id", id }, { "orderNumber", number }, { "customerId", customerId },
        { "status", status }, { "createdAt", "2026-01-10T10:00:00.000Z" },
        { "updatedAt", "2026-01-10T10:00:00.000Z" } };
    if (deceasedId)
        json["deceasedId"] = *deceasedId;
    if (customerName)
        json["customer"] = Json { { "id", customerId }, { "fullName", *customerName },
            { "createdAt", "2025-01-10T10:00:00.000Z" }, { "updatedAt", "2025-01-10T10:00:00.000Z" } };
    return json;
}

// Everything fits on one page: total is the size of the array and pages is 1, so a reader of the
// reply has no further page to ask for.
Json ordersPage(const Json &orders)
{
    return Json { { "orders", orders }, { "page", 1 }, { "pageSize", 20 },
        { "total", orders.size() }, { "pages", 1 } };
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, if there is one. The helpers stand above that section so that they are not run as
// tests themselves.
class TestOrderPersons : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;

    // The configurator over the fake backend with these open orders (NEW) and deceased by
    // customer id; a status or customer missing from the maps fails.
    void startApp(const Json &newOrders, const QMap<QString, QList<Deceased>> &deceased)
    {
        m_app.init();
        // The routes are in place before start, so requests made while the screen comes up already
        // find a reply. The catalog is empty because these tests need no items.
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(Json { { "items", Json::array() }, { "total", 0 }, { "page", 1 }, { "pages", 1 } }));
        // The orders are captured by value because the handler is still called after this function
        // has returned. A status other than NEW gets an empty page, so each order appears once
        // even if several statuses are queried.
        m_app.backend->on(u"GET"_s, u"/api/orders"_s, [newOrders](const RecordedRequest &request) {
            if (request.queryValue(u"status"_s) == u"NEW"_s)
                return FakeReply::json(ordersPage(newOrders));
            return FakeReply::json(ordersPage(Json::array()));
        });
        for (auto it = deceased.cbegin(); it != deceased.cend(); ++it) {
            Json list = Json::array();
            for (const Deceased &d : it.value())
                list.push_back(deceasedJson(d));
            // The customer id "broken" is a switch: its list is ignored and the reply is a 403
            // with a message, which is how failureTexts makes the second request fail.
            m_app.backend->on(u"GET"_s, u"/api/customers/"_s + it.key() + u"/deceased"_s,
                it.key() == u"broken"_s ? FakeReply::json(Json { { "message", "Нет доступа" } }, 403)
                                        : FakeReply::json(list));
        }
        m_app.start(u"/configurator"_s, {});
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        screen()->finishBuild();
    }

    // Null until the screen exists, which is what startApp waits on.
    CatalogConfiguratorScreen *screen() const
    {
        return m_app.view->findChild<CatalogConfiguratorScreen *>();
    }
    // Searched from the window rather than the view, by object name. Null means the dialog is not
    // there, and the tests wait for that as the sign that it has closed.
    InWindowDialog *dialog() const
    {
        return m_app.view->window()->findChild<InWindowDialog *>(u"order-persons-dialog"_s);
    }
    QPushButton *button(const QString &name) const
    {
        return requireChild<QPushButton>(dialog(), name);
    }
    // Fetched anew on each call, because choosing another order replaces the boxes. Tests index
    // into this list in display order.
    QList<QCheckBox *> ticks() const
    {
        return dialog()->findChildren<QCheckBox *>(u"order-persons-tick"_s);
    }
    // Puts text, tick and enabled state into one string for comparison: a ticked box reads
    // "Персона 4 [x]", an unticked and disabled one "Персона 5 [ ] off".
    QStringList tickTexts() const
    {
        QStringList texts;
        for (QCheckBox *tick : ticks())
            texts.append(tick->text() + (tick->isChecked() ? u" [x]"_s : u" [ ]"_s)
                + (tick->isEnabled() ? QString() : u" off"_s));
        return texts;
    }
    // A hidden or absent label counts as no message, so waiting for a text also waits until the
    // user could see it.
    QString message() const
    {
        auto *label = dialog()->findChild<QLabel *>(u"order-persons-message"_s);
        return label && label->isVisible() ? label->text() : QString();
    }
    void openDialog()
    {
        requireChild<QPushButton>(screen(), u"persons-from-order"_s)->click();
        QVERIFY(waitUntil([this] { return dialog() != nullptr; }));
    }
    // Waits for a visible tile with this number, since the orders arrive asynchronously, then
    // activates it from the keyboard with Return.
    void chooseOrder(const QString &number)
    {
        QVERIFY(waitUntil([&] {
            for (ListTile *tile : dialog()->findChildren<ListTile *>(u"order-persons-order"_s))
                if (tile->title() == number && tile->isVisible())
                    return true;
            return false;
        }));
        for (ListTile *tile : dialog()->findChildren<ListTile *>(u"order-persons-order"_s)) {
            if (tile->title() == number) {
                tile->setFocus();
                QTest::keyClick(tile, Qt::Key_Return);
                // Leaves at once, so the remaining tile pointers are not touched after the choice
                // has been handled.
                return;
            }
        }
    }
    // Reads the model again on each call, so a wait condition built on it notices a later change.
    const PersonsState &persons() const { return screen()->model()->state().persons; }

    std::optional<QCoro::Task<void>> m_task;

private Q_SLOTS:
    void cleanup()
    {
        // The domain tests never start the app, so there is nothing to stop after them.
        if (m_app.container)
            m_app.stop();
        m_task.reset();
    }

    // ---- Domain ----

    void nameSplits_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("three words") << u"Иванов Иван Иванович"_s << QStringList { u"Иванов"_s, u"Иван"_s, u"Иванович"_s };
        QTest::newRow("two words") << u"Иванов Иван"_s << QStringList { u"Иванов"_s, u"Иван"_s, QString() };
        // The first word is the surname and the second the first name; whatever follows goes to
        // the patronymic as a whole, so four words still fill three fields.
        QTest::newRow("four words") << u"Оглы Мамед Гусейн Оглы"_s << QStringList { u"Оглы"_s, u"Мамед"_s, u"Гусейн Оглы"_s };
        QTest::newRow("one word") << u"Иванов"_s << QStringList { u"Иванов"_s, QString(), QString() };
        // Tabs and runs of blanks separate words just as a single blank does, and blanks at the
        // ends yield no empty parts.
        QTest::newRow("extra blanks") << u"  Иванов \t Иван   Ильич  "_s << QStringList { u"Иванов"_s, u"Иван"_s, u"Ильич"_s };
        QTest::newRow("blank") << u"   "_s << QStringList { QString(), QString(), QString() };
    }
    void nameSplits()
    {
        QFETCH(QString, fullName);
        QFETCH(QStringList, parts);
        Deceased d = person(u"x"_s, fullName, QString());
        const PersonPrefill prefill = personPrefillOf(d);
        // The inner parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas of the list would otherwise split the macro's arguments.
        QCOMPARE((QStringList { prefill.surname, prefill.firstName, prefill.patronymic }), parts);
    }

    // The day and month as held, two digits each; no zone conversion.
    void dayTexts_data()
    {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("padded") << u"1961-03-05T00:00:00.000Z"_s << u"05.03.1961"_s;
        // Half an hour before midnight UTC must stay on the 31st; formatting in the local zone
        // would show 01.01.2021 on a machine east of Greenwich.
        QTest::newRow("late in the day, utc") << u"2020-12-31T23:30:00.000Z"_s << u"31.12.2020"_s;
        // 00:30 at +03:00 is 21:30 UTC on the previous day, hence the last day of 2019.
        QTest::newRow("an offset is read into utc") << u"2020-01-01T00:30:00+03:00"_s << u"31.12.2019"_s;
    }
    void dayTexts()
    {
        QFETCH(QString, iso);
        QFETCH(QString, text);
        // The empty row is passed as nullopt, so it tests a missing date and not the parsing of an
        // empty text.
        const std::optional<DateTime> date = iso.isEmpty() ? std::nullopt : std::optional(DateTime::parse(iso));
        QCOMPARE(dayText(date), text);
    }

    // Birth and death differ in day, month and year, so swapped fields or a swapped day and month
    // would show.
    void prefillDates()
    {
        Deceased d = person(u"x"_s, u"Иванов Иван"_s, u"2020-02-03"_s);
        d.birthDate = isoDay(u"1950-05-12"_s);
        const PersonPrefill prefill = personPrefillOf(d);
        QCOMPARE(prefill.born, u"12.05.1950"_s);
        QCOMPARE(prefill.died, u"03.02.2020"_s);
    }

    void placeKeys_data()
    {
        QTest::addColumn<Deceased>("deceased");
        QTest::addColumn<QString>("key");
        // The cemetery is trimmed and lowercased, then joined with section, row and place by bars.
        QTest::newRow("full") << person(u"x"_s, u"x"_s, {}, u" Северное "_s, u"3"_s, u"12"_s, u"4"_s) << u"северное|3|12|4"_s;
        // A missing section and a blank row both become the word null, so the parts keep their
        // positions and place 3 cannot be mistaken for row 3.
        QTest::newRow("only a place") << person(u"x"_s, u"x"_s, {}, u"Северное"_s, {}, u" "_s, u"3"_s) << u"северное|null|null|3"_s;
        // Without a cemetery there is no key even when section, row and place are all known, as
        // the same numbers may occur in any cemetery.
        QTest::newRow("no cemetery") << person(u"x"_s, u"x"_s, {}, {}, u"3"_s, u"12"_s, u"4"_s) << QString();
        QTest::newRow("blank cemetery") << person(u"x"_s, u"x"_s, {}, u"  "_s, u"3"_s) << QString();
        QTest::newRow("cemetery alone") << person(u"x"_s, u"x"_s, {}, u"Северное"_s, u""_s) << QString();
    }
    void placeKeys()
    {
        QFETCH(Deceased, deceased);
        QFETCH(QString, key);
        // An absent key is compared as an empty string, so an empty expected value in the rows
        // above stands for no key.
        QCOMPARE(placeKey(deceased).value_or(QString()), key);
    }

    void orderAndPreselection_data()
    {
        QTest::addColumn<QList<Deceased>>("list");
        QTest::addColumn<QString>("orderDeceased");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("preselected");
        // The order's own deceased comes first, the others follow by death date: A in 2001, then C
        // in 2010. C is ticked too because it shares B's place.
        QTest::newRow("order made for B") << family() << u"b"_s << QStringList { u"b"_s, u"a"_s, u"c"_s }
                                          << QStringList { u"b"_s, u"c"_s };
        // With no deceased named by the order, the list is purely by death date and only its first
        // person is ticked; C stays unticked although it lies at B's place.
        QTest::newRow("no deceased on the order") << family() << QString() << QStringList { u"b"_s, u"a"_s, u"c"_s }
                                                  << QStringList { u"b"_s };
        // An id that matches nobody gives the same result as no id.
        QTest::newRow("deceased not among them") << family() << u"z"_s << QStringList { u"b"_s, u"a"_s, u"c"_s }
                                                 << QStringList { u"b"_s };
        // A moves to the front ahead of the earlier B. Nobody shares A's key, so A alone is
        // ticked.
        QTest::newRow("order's deceased without a place") << family() << u"a"_s
                                                          << QStringList { u"a"_s, u"b"_s, u"c"_s } << QStringList { u"a"_s };
        // The only dated person leads although its name is not first; the two undated ones follow
        // by name, Абрамов (x) before Яковлев (y), against their input order.
        QList<Deceased> undated = { person(u"y"_s, u"Яковлев"_s, {}), person(u"x"_s, u"Абрамов"_s, {}),
            person(u"d"_s, u"Дмитриев"_s, u"2005-01-01"_s) };
        QTest::newRow("without death dates last, by name") << undated << QString()
                                                           << QStringList { u"d"_s, u"x"_s, u"y"_s } << QStringList { u"d"_s };
        QTest::newRow("empty") << QList<Deceased>() << u"b"_s << QStringList() << QStringList();
        QList<Deceased> six;
        // The number is padded to two digits, giving death years 2001 to 2006, so p1 to p6 are
        // already in date order.
        for (int i = 1; i <= 6; ++i)
            six.append(person(u"p%1"_s.arg(i), u"Персона %1"_s.arg(i), u"20%1-01-01"_s.arg(i, 2, 10, QChar(u'0')),
                u"Северное"_s, u"3"_s, u"12"_s, u"4"_s));
        // All six share a place but at most four are ticked. They are taken in display order, p5,
        // p1, p2, p3, so the order's own person is not pushed out by earlier deaths; the expected
        // ids are listed sorted.
        QTest::newRow("six at one place") << six << u"p5"_s
                                          << QStringList { u"p5"_s, u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s, u"p6"_s }
                                          << QStringList { u"p1"_s, u"p2"_s, u"p3"_s, u"p5"_s };
    }
    void orderAndPreselection()
    {
        QFETCH(QList<Deceased>, list);
        QFETCH(QString, orderDeceased);
        QFETCH(QStringList, order);
        QFETCH(QStringList, preselected);
        const std::optional<QString> id = orderDeceased.isEmpty() ? std::nullopt : std::optional(orderDeceased);
        const QList<Deceased> ordered = orderPersonsOrder(id, list);
        QCOMPARE(idsOf(ordered), order);
        // The preselection receives the list already ordered, because both the fallback to the
        // first person and the cut at four go by that order.
        QCOMPARE(sortedIds(preselectedPersons(id, ordered)), preselected);
    }

    // ---- The dialog and the filling ----

    // B, A, C with B and C ticked; the result follows the display order, and the persons of
    // the design take the names and dates.
    void ticksAndSubmit()
    {
        QList<Deceased> graves = family();
        // Index 1 is B, the person the first order is made for; the birth date gives its subtitle
        // and prefill both ends of the life span.
        graves[1].birthDate = isoDay(u"1905-02-20"_s);
        // The second order has no customer name, so its tile falls back to the status text,
        // "Новый".
        startApp(Json::array({ orderJson(u"o1"_s, u"ORD-7"_s, u"NEW"_s, u"b"_s, u"Ковалёва Ирина"_s),
                     orderJson(u"o2"_s, u"ORD-8"_s, u"NEW"_s, {}, {}, u"c2"_s) }),
            { { u"c1"_s, graves }, { u"c2"_s, {} } });
        openDialog();
        QCOMPARE(dialog()->title(), u"Усопшие из заказа"_s);
        QVERIFY(waitUntil([this] { return dialog()->findChildren<ListTile *>(u"order-persons-order"_s).size() == 2; }));
        QStringList subtitles;
        for (ListTile *tile : dialog()->findChildren<ListTile *>(u"order-persons-order"_s))
            subtitles.append(tile->title() + u": "_s + tile->subtitle());
        QCOMPARE(subtitles, (QStringList { u"ORD-7: Ковалёва Ирина"_s, u"ORD-8: Новый"_s }));
        // Nothing can be submitted while an order is still being chosen.
        QVERIFY(!button(u"order-persons-submit"_s)->isVisible());

        chooseOrder(u"ORD-7"_s);
        QVERIFY(waitUntil([this] { return ticks().size() == 3; }));
        QCOMPARE(dialog()->title(), u"Персоны на стеле · ORD-7"_s);
        QCOMPARE(tickTexts(), (QStringList { u"Ковалёв Пётр Семёнович [x]"_s, u"Ковалёв Николай Петрович [ ]"_s,
                                  u"Ковалёва Анна Ильинична [x]"_s }));
        // The line joins the mark for the order's own deceased, the life dates and the cemetery.
        // All labels are scanned for the exact text.
        bool subtitleShown = false;
        for (QLabel *label : dialog()->findChildren<QLabel *>())
            subtitleShown |= label->text() == u"в заказе · 20.02.1905 — 17.06.1999 · Северное"_s;
        QVERIFY(subtitleShown);
        QCOMPARE(button(u"order-persons-submit"_s)->text(), u"Подставить (2)"_s);

        button(u"order-persons-submit"_s)->click();
        // Waits for both the closed dialog and the filled second person, so the checks below do
        // not depend on which happens first.
        QVERIFY(waitUntil([this] { return dialog() == nullptr && persons().person2.surname == u"Ковалёва"_s; }));
        QCOMPARE(persons().personCount, 2);
        // B was second in the server's list but first on display, and so becomes person 1.
        QCOMPARE((QStringList { persons().person1.surname, persons().person1.firstName, persons().person1.patronymic,
                     persons().person1.born, persons().person1.died }),
            (QStringList { u"Ковалёв"_s, u"Пётр"_s, u"Семёнович"_s, u"20.02.1905"_s, u"17.06.1999"_s }));
        QCOMPARE(persons().person2.died, u"25.01.2010"_s);
    }

    // Six at one place: four ticked, the rest disabled until one is unticked; "Другой заказ"
    // forgets the ticks, and a customer without deceased leaves "Подставить (0)" disabled.
    void limitOfFourAndOtherOrder()
    {
        QList<Deceased> six;
        for (int i = 1; i <= 6; ++i)
            six.append(person(u"p%1"_s.arg(i), u"Персона %1"_s.arg(i), u"20%1-01-01"_s.arg(i, 2, 10, QChar(u'0')),
                u"Северное"_s, u"3"_s, u"12"_s, u"4"_s));
        startApp(Json::array({ orderJson(u"o1"_s, u"ORD-1"_s, u"NEW"_s, u"p1"_s, u"Клиент"_s),
                     orderJson(u"o2"_s, u"ORD-2"_s, u"NEW"_s, {}, u"Без усопших"_s, u"c2"_s) }),
            { { u"c1"_s, six }, { u"c2"_s, {} } });
        openDialog();
        chooseOrder(u"ORD-1"_s);
        QVERIFY(waitUntil([this] { return ticks().size() == 6; }));
        // The order is for p1, so the display runs p1 to p6 and the first four are ticked;
        // skipping three shows both sides of the limit.
        QCOMPARE(tickTexts().mid(3), (QStringList { u"Персона 4 [x]"_s, u"Персона 5 [ ] off"_s, u"Персона 6 [ ] off"_s }));
        // Unticking p2 leaves three, which frees the disabled boxes. Ticking p6 makes four again,
        // so p5, still unticked, is disabled once more.
        ticks().at(1)->click();
        QCOMPARE(button(u"order-persons-submit"_s)->text(), u"Подставить (3)"_s);
        QVERIFY(ticks().at(5)->isEnabled());
        ticks().at(5)->click();
        QVERIFY(!ticks().at(4)->isEnabled());

        button(u"order-persons-other"_s)->click();
        QCOMPARE(dialog()->title(), u"Усопшие из заказа"_s);
        chooseOrder(u"ORD-2"_s);
        QVERIFY(waitUntil([this] { return message() == u"У клиента заказа нет усопших — добавьте их в карточке клиента"_s; }));
        QCOMPARE(button(u"order-persons-submit"_s)->text(), u"Подставить (0)"_s);
        QVERIFY(!button(u"order-persons-submit"_s)->isEnabled());

        // Cancelling changes nothing in the design.
        button(u"order-persons-cancel"_s)->click();
        QVERIFY(waitUntil([this] { return dialog() == nullptr; }));
        // One person with an empty surname is the state the design started with.
        QCOMPARE(persons().personCount, 1);
        QVERIFY(persons().person1.surname.isEmpty());
    }

    void failureTexts_data()
    {
        QTest::addColumn<bool>("ordersFail");
        QTest::addColumn<QString>("text");
        QTest::newRow("orders") << true << u"Заказы не загрузились: Нет доступа"_s; // the server's refusal
        // Both failures carry the same message from the server, but only the orders text repeats
        // it; this one is fixed.
        QTest::newRow("deceased") << false << u"Усопшие клиента не загрузились"_s;
    }
    void failureTexts()
    {
        QFETCH(bool, ordersFail);
        QFETCH(QString, text);
        startApp(Json::array({ orderJson(u"o1"_s, u"ORD-1"_s, u"NEW"_s, {}, u"Клиент"_s, u"broken"_s) }),
            { { u"broken"_s, {} } });
        if (ordersFail) {
            // Replaced only after the app has started, so the start itself succeeds and the
            // refusal meets the request for the dialog's orders.
            m_app.backend->clearRoutes();
            m_app.backend->on(u"GET"_s, u"/api/orders"_s, FakeReply::json(Json { { "message", "Нет доступа" } }, 403));
        }
        openDialog();
        if (!ordersFail)
            chooseOrder(u"ORD-1"_s);
        QVERIFY(waitUntil([&] { return message() == text; }));
        // Going back to another order is offered only once one has been chosen, so the button is
        // missing when the orders themselves failed.
        QCOMPARE(button(u"order-persons-other"_s)->isVisible(), !ordersFail);
        QVERIFY(!button(u"order-persons-submit"_s)->isVisible() || !button(u"order-persons-submit"_s)->isEnabled());
    }

    // Four persons and two returned: the reduction is asked; persons 1 and 2 keep their
    // portraits. Three returned after a reduction: person 3 comes back from its snapshot.
    void fillingWithReductionAndSnapshot()
    {
        startApp(Json::array({ orderJson(u"o1"_s, u"ORD-1"_s, u"NEW"_s, u"b"_s, u"Клиент"_s) }),
            { { u"c1"_s, family() } });
        // Starts from four persons, where extraPersons[0] is person 3. The values set on it must
        // survive being dropped and restored; the portrait of person 1 must survive the filling.
        screen()->model()->update([](ConfiguratorState &s) {
            applyPersonCount(s, 4);
            s.persons.person1.portraitBytes = "p1";
            s.persons.extraPersons[0].portraitBytes = "p3";
            s.persons.extraPersons[0].dx = 0.3;
        });
        openDialog();
        chooseOrder(u"ORD-1"_s);
        QVERIFY(waitUntil([this] { return ticks().size() == 3; }));
        button(u"order-persons-submit"_s)->click();
        // The question is a second dialog of the same class, so it is told apart by its title.
        InWindowDialog *question = nullptr;
        QVERIFY(waitUntil([&] {
            for (InWindowDialog *d : m_app.view->window()->findChildren<InWindowDialog *>())
                if (d->title() == u"Уменьшить число персон?"_s)
                    question = d;
            return question != nullptr;
        }));
        // The text must name persons 3 and 4, the ones that would go when four are reduced to two.
        QVERIFY(question->text().contains(u"3"_s));
        QVERIFY(question->text().contains(u"4"_s));
        QPushButton *go = nullptr;
        for (QPushButton *b : question->findChildren<QPushButton *>())
            if (b->text() == u"Продолжить"_s)
                go = b;
        QVERIFY(go);
        go->click();
        // The count drops only after the question is confirmed. Surnames then come from the order
        // while the portrait set above stays.
        QVERIFY(waitUntil([this] { return persons().personCount == 2; }));
        QCOMPARE(persons().person1.surname, u"Ковалёв"_s);
        QCOMPARE(persons().person1.portraitBytes, QByteArray("p1"));
        QCOMPARE(persons().person2.surname, u"Ковалёва"_s);

        // Three returned: person 3 back from its snapshot with its portrait, texts replaced.
        ConfiguratorState state = screen()->model()->state();
        Deceased third = family().at(0);
        third.birthDate = isoDay(u"1931-04-12"_s);
        // Calls the domain function directly on a copy of the state, so the model is left alone.
        // The copy carries the snapshot taken by the reduction above, and growing from two to
        // three persons draws on it.
        fillPersonsFromOrder(state, { personPrefillOf(family().at(1)), personPrefillOf(family().at(2)), personPrefillOf(third) });
        QCOMPARE(state.persons.personCount, 3);
        QCOMPARE(state.persons.extraPersons.at(0).portraitBytes, QByteArray("p3"));
        QCOMPARE(state.persons.extraPersons.at(0).dx, 0.3);
        QCOMPARE(state.persons.extraPersons.at(0).surname, u"Ковалёв"_s);
        QCOMPARE(state.persons.extraPersons.at(0).born, u"12.04.1931"_s);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
LAPIDOR_TEST_MAIN(TestOrderPersons)
} // namespace tst_order_persons
#include "tst_order_persons.moc"
