// The walk of the surveyors' visits: a visit planned, confirmed and worked on site, a done
// visit's works into an order, its place and plot into the forms that take them, and the
// routes' offline map.

#include "walkthrough.h"

#include "core/router/app_router.h"
#include "core/widgets/chip.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/tile_map_view.h"
#include "features/site_visits/presentation/site_visits_screen.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_walkthrough_site_visits {

using lapidor::site_visits::SiteVisitsScreen;

// Drives the application's own window the way a user would: taps widgets found by object name,
// waits for what they bring up, and reads the development backend to see what was stored. Qt Test
// runs the private slots in the order declared, and each signs in and goes to its starting page by
// route. The first carries one visit from planned to on site by the id read off its row. It stops
// there, so the two slots after it pick from other done visits. The window, the location and the
// camera answers are inherited.
class TestWalkthroughSiteVisits : public Walkthrough
{
    Q_OBJECT

public:
    TestWalkthroughSiteVisits()
        : Walkthrough(u"site-visits"_s)
    { }

private:
    // The visit's row on the day page opens its sheet; `key` picks a row of the sheet.
    void pickInVisitSheet(const QString &visitId, const QString &key)
    {
        // The row is looked up again for the tap, and so is the sheet's row, so no pointer is kept
        // across a rebuild of the list.
        QTRY_VERIFY(shown<ListTile>(u"visit-"_s + visitId));
        tap(shown<ListTile>(u"visit-"_s + visitId));
        QTRY_VERIFY(shown<ListTile>(key));
        tap(shown<ListTile>(key));
    }

    QString backendVisitStatus(const QString &visitId)
    {
        // The visit may come wrapped in "data" or bare, and both are read the same way. An answer
        // that is no object gives a null string, which fails the caller's comparison instead of
        // throwing from value().
        const Json visit = backendJson(u"/site-visits/"_s + visitId);
        const Json data = visit.is_object() && visit.contains("data") ? visit.at("data") : visit;
        return data.is_object() ? QString::fromStdString(data.value("status", std::string()))
                                : QString();
    }

private Q_SLOTS:
    // From the installation calendar: a visit planned on the first day with free time, confirmed,
    // checked in on site, its checklist filled and a photo of the plot added.
    void planAndWorkASiteVisit()
    {
        QVERIFY(m_window);
        signedIn();
        // A check that fails inside signedIn() returns from that helper only, so the failure has
        // to be asked for here, or the slot would go on without a session.
        if (QTest::currentTestFailed())
            return;
        router().go(u"/scheduler"_s);
        QTRY_VERIFY(shown<QToolButton>(u"scheduler-visits"_s));
        tap(shown<QToolButton>(u"scheduler-visits"_s));
        QTRY_VERIFY(shown<SiteVisitsScreen>());
        SiteVisitsScreen *day = shown<SiteVisitsScreen>();
        QTRY_VERIFY(shown<QWidget>(u"visits-list"_s) || shown<QWidget>(u"visits-empty"_s));
        shot(u"visits-day"_s);

        // Tomorrow or the next day the surveyor works: today may be over.
        const QString surveyor = u"Андрей Ничипорук"_s;
        Chip *start = nullptr;
        // The day is moved on before the form is opened, so the first pass plans for tomorrow, the
        // third for three days ahead, and the seventh is the last. A pass that finds a free start
        // leaves the loop with the form still open and the surveyor filled in, and the steps below
        // go on in it.
        for (int tries = 0; tries < 7 && !start; ++tries) {
            tap(requireChild<QToolButton>(day, u"visits-next-day"_s));
            tap(requireChild<QPushButton>(day, u"visits-plan"_s));
            QTRY_VERIFY(shown<QWidget>(u"plan-visit-form"_s));
            auto *form = shown<QWidget>(u"plan-visit-form"_s);
            auto *who = requireChild<QLineEdit>(form, u"plan-visit-surveyor"_s);
            who->setFocus();
            typeText(who, surveyor);
            tap(requireChild<QPushButton>(form, u"plan-visit-search"_s));
            // The search ends in one of two ways, and waiting for either keeps a day without free
            // time from running into the timeout. A null start afterwards therefore means that
            // this day has none.
            QTRY_VERIFY(shown<QWidget>(u"plan-visit-none"_s)
                || shownStartingWith<Chip>(u"plan-visit-start-"_s));
            start = shownStartingWith<Chip>(u"plan-visit-start-"_s);
            if (!start) {
                for (QPushButton *button :
                    shown<InWindowDialog>(u"plan-visit-dialog"_s)->findChildren<QPushButton *>())
                    if (button->isVisible() && button->text() == u"Отмена"_s)
                        tap(button);
                // The old form has to be gone before the next pass, whose wait for a form under
                // the same name would otherwise be met by this one.
                QTRY_VERIFY(!shown<QWidget>(u"plan-visit-form"_s));
            }
        }
        QVERIFY2(start, "no day of the week ahead has free time");
        auto *form = shown<QWidget>(u"plan-visit-form"_s);
        const auto fill = [form](const QString &key, const QString &text) {
            auto *field = requireChild<QLineEdit>(form, key);
            field->setFocus();
            typeText(field, text);
        };
        const QString client = u"Тамара Лукашевич"_s;
        fill(u"plan-visit-name"_s, client);
        fill(u"plan-visit-phone"_s, u"+375 29 555-12-34"_s);
        fill(u"plan-visit-cemetery"_s, u"Северное кладбище"_s);
        fill(u"plan-visit-section"_s, u"12"_s);
        fill(u"plan-visit-row"_s, u"4"_s);
        fill(u"plan-visit-place"_s, u"7"_s);
        tap(start);
        // Read off the chip before the form is sent: the notice is compared with this time, and
        // the chip may be gone with the form by then.
        const QString time = start->text();
        shown<QScrollArea>(u"dialog-scroll"_s)->ensureWidgetVisible(start);
        shot(u"plan-visit"_s);
        tap(shown<QPushButton>(u"plan-visit-submit"_s));
        QTRY_COMPARE(noticeText(), u"Выезд запланирован на "_s + time);

        ListTile *row = nullptr;
        // The pointer is cleared at the start of every poll, so a tile seen in an earlier one and
        // since deleted is not kept. The client's name tells the new visit from the others; of
        // several tiles with that title the last one found is taken.
        QTRY_VERIFY(([&] {
            row = nullptr;
            for (ListTile *tile : day->findChildren<ListTile *>())
                if (tile->isVisible() && tile->title() == client)
                    row = tile;
            return row != nullptr;
        }()));
        // The rest of the row's object name is the backend's id: "visit-42" gives "42". The later
        // steps find the row and ask the backend by it.
        const QString visitId = row->objectName().mid(QStringLiteral("visit-").size());
        QCOMPARE(backendVisitStatus(visitId), u"PLANNED"_s);
        shot(u"visit-planned"_s);

        // Confirmed, then on site where the device stands.
        pickInVisitSheet(visitId, u"visit-sheet-status-confirmed"_s);
        QTRY_COMPARE(noticeText(), u"«"_s + client + u"»: Подтверждён"_s);
        QCOMPARE(backendVisitStatus(visitId), u"CONFIRMED"_s);
        m_location->position = GeoPosition { 53.9747, 27.6118 };
        QTRY_VERIFY(shown<ListTile>(u"visit-"_s + visitId));
        tap(shown<ListTile>(u"visit-"_s + visitId));
        QTRY_VERIFY(shown<ListTile>(u"visit-sheet-status-onsite"_s));
        shot(u"visit-sheet"_s);
        tap(shown<ListTile>(u"visit-sheet-status-onsite"_s));
        QTRY_COMPARE(noticeText(), u"«"_s + client + u"»: На месте"_s);
        QCOMPARE(backendVisitStatus(visitId), u"ONSITE"_s);

        // The checklist, every required answer given.
        pickInVisitSheet(visitId, u"visit-sheet-checklist"_s);
        QTRY_VERIFY(shown<QWidget>(u"visit-checklist-screen"_s));
        auto *checklist = shown<QWidget>(u"visit-checklist-screen"_s);
        for (const auto &[key, text] :
            { std::pair { u"cl-length"_s, u"220"_s }, std::pair { u"cl-width"_s, u"120"_s } }) {
            auto *field = requireChild<QLineEdit>(checklist, key);
            field->setFocus();
            typeText(field, text);
        }
        // Entries are the starts of chips' object names. One ending in a dash takes the first chip
        // of that question, whichever answer it is; "cl-Ограда есть-Нет" goes on into the answer
        // and so picks that one. A prefix with no chip fails below and is itself the message.
        for (const QString &prefix :
            { u"cl-CemeteryType-"_s, u"cl-Ограда есть-Нет"_s, u"cl-SoilSettlement-"_s,
                u"cl-SoilType-"_s, u"cl-FoundationProposal-"_s, u"cl-bare"_s,
                u"cl-DemolitionScope-"_s, u"cl-VehicleAccess-"_s, u"cl-Нужен подъёмник-Нет"_s }) {
            Chip *chip = nullptr;
            for (Chip *candidate : checklist->findChildren<Chip *>())
                if (!chip && candidate->objectName().startsWith(prefix))
                    chip = candidate;
            QVERIFY2(chip, qPrintable(prefix));
            tap(chip);
        }
        QTRY_VERIFY(
            !requireChild<QLabel>(checklist, u"cl-missing-text"_s)->text().contains(u"длина"_s));
        shot(u"visit-checklist"_s);
        tap(requireChild<QPushButton>(checklist, u"cl-save"_s));
        QTRY_COMPARE(noticeText(), u"Чек-лист сохранён — можно отметить «Выполнен»"_s);

        // A photo of the plot from the foot end, from the camera.
        const QString photo = m_dir.filePath(u"plot-photo.png"_s);
        // QFile::copy() does not overwrite and returns false when the target exists, so a picture
        // left by an earlier run is removed first. Having none to remove is no failure, hence the
        // unchecked result.
        QFile::remove(photo);
        QVERIFY(QFile::copy(
            repositoryDir().filePath(u"devserver/photos/monument-straight-grey.png"_s), photo));
        // Queued before the camera is chosen, because the answer must be waiting when the app asks
        // for a picture.
        m_camera->queueAnswer(PickedFile::onDisk(photo, u"image/png"_s));
        pickInVisitSheet(visitId, u"visit-sheet-photos"_s);
        QTRY_VERIFY(shown<QWidget>(u"visit-photos-screen"_s));
        auto *photos = shown<QWidget>(u"visit-photos-screen"_s);
        tap(requireChild<QToolButton>(photos, u"vp-shoot-FROM_FOOT"_s));
        QTRY_VERIFY(shown<ListTile>(u"vp-source-camera"_s));
        tap(shown<ListTile>(u"vp-source-camera"_s));
        QTRY_COMPARE(noticeText(), u"Фото «От ног» сохранено"_s);
        QTRY_VERIFY(shownStartingWith<ListTile>(u"vp-photo-"_s));
        QTRY_VERIFY(picturesSettled(photos));
        shot(u"visit-photo"_s);
        tap(requireChild<QToolButton>(photos, u"page-back"_s));
        QTRY_VERIFY(!shown<QWidget>(u"visit-photos-screen"_s));
        const Json stored = backendJson(u"/site-visits/"_s + visitId);
        const Json data
            = stored.is_object() && stored.contains("data") ? stored.at("data") : stored;
        // Exactly one photo is right because the visit was made in this slot and one picture was
        // taken for it. The whole visit is the message on failure.
        QVERIFY2(data.is_object() && data["photos"].is_array() && data["photos"].size() == 1,
            data.dump().c_str());
        QCOMPARE(data["checklist"].value("plotLengthCm", 0), 220);
        tap(requireChild<QToolButton>(day, u"page-back"_s));
        QTRY_VERIFY(!shown<SiteVisitsScreen>());
    }

    // "Из выезда" on an order's page: a done visit's works go into the order as priced lines.
    void addAVisitsWorksToAnOrder()
    {
        QVERIFY(m_window);
        signedIn();
        if (QTest::currentTestFailed())
            return;
        const auto [orderId, linesBefore] = backendOrder(u"NEW"_s);
        QVERIFY2(!orderId.isEmpty(), "the backend has no new order");
        router().go(u"/orders/"_s + orderId);
        QTRY_VERIFY(shown<QPushButton>(u"order-from-visit"_s));
        shown<QScrollArea>(u"order-detail-scroll"_s)
            ->ensureWidgetVisible(shown<QPushButton>(u"order-from-visit"_s));
        tap(shown<QPushButton>(u"order-from-visit"_s));
        QTRY_VERIFY(shownStartingWith<ListTile>(u"estimate-visit-"_s));
        shot(u"estimate-visits"_s);
        ListTile *withWorks = nullptr;
        // A trailing text starting with "0 " is a visit with no works to propose, which would
        // leave no lines to add; one starting with "10 " passes. The first row that qualifies is
        // kept.
        for (ListTile *row : m_window->findChildren<ListTile *>())
            if (!withWorks && row->isVisible() && row->objectName().startsWith(u"estimate-visit-"_s)
                && !row->trailingText().startsWith(u"0 "_s))
                withWorks = row;
        QVERIFY2(withWorks, "no done visit proposes works");
        tap(withWorks);

        // The lines the price list prices, as proposed.
        QTRY_VERIFY(shown<QPushButton>(u"estimate-add"_s));
        int checked = 0;
        // A line and its price field share a code, the end of both object names. Lines with a
        // price are ticked and the rest unticked whatever their state was, so the count equals the
        // number of lines sent to the order. With three lines of which two are priced, it is 2 and
        // the order must grow by 2.
        for (QCheckBox *line : m_window->findChildren<QCheckBox *>()) {
            if (!line->isVisible() || !line->objectName().startsWith(u"estimate-line-"_s))
                continue;
            const QString code = line->objectName().mid(QStringLiteral("estimate-line-").size());
            auto *price = shown<QLineEdit>(u"estimate-price-"_s + code);
            if (price && !price->text().isEmpty()) {
                line->setChecked(true);
                ++checked;
            } else {
                line->setChecked(false);
            }
        }
        QVERIFY2(checked > 0, "no line of the visit is priced");
        shot(u"estimate-lines"_s);
        tap(shown<QPushButton>(u"estimate-add"_s));
        QTRY_VERIFY(!shown<QWidget>(u"visit-estimate-screen"_s));
        QTRY_COMPARE(backendLineCount(orderId), linesBefore + checked);
        QTRY_COMPARE(noticeText(), u"В смету добавлено строк: "_s + QString::number(checked));
        shot(u"estimate-added"_s);
        // Its notice would stay over the next pages for its few seconds.
        if (SnackBar *notice = SnackBar::current(m_window.get()))
            notice->dismiss();
    }

    // A done visit's place into a new deceased person's form, and its plot into the configurator.
    void takeAVisitsPlaceAndPlot()
    {
        QVERIFY(m_window);
        signedIn();
        if (QTest::currentTestFailed())
            return;
        const Json customers = backendJson(u"/customers?page=1&pageSize=5"_s);
        QString customerId;
        // The list is accepted under any of three keys, and its first customer's id is taken.
        // There is no break, so a later key that also holds a non-empty array would win.
        for (const char *key : { "customers", "items", "data" })
            if (customers.is_object() && customers.contains(key) && customers[key].is_array()
                && !customers[key].empty())
                customerId = QString::fromStdString(customers[key][0].value("id", std::string()));
        QVERIFY2(!customerId.isEmpty(), customers.dump().c_str());
        router().go(u"/customers/"_s + customerId + u"/deceased/create"_s);
        QTRY_VERIFY(shown<QPushButton>(u"deceased-form-from-visit"_s));
        tap(shown<QPushButton>(u"deceased-form-from-visit"_s));
        QTRY_VERIFY(shownStartingWith<ListTile>(u"place-visit-"_s));
        ListTile *withPlace = nullptr;
        for (ListTile *row : m_window->findChildren<ListTile *>())
            if (!withPlace && row->isVisible() && row->objectName().startsWith(u"place-visit-"_s)
                && row->isEnabled())
                withPlace = row;
        QVERIFY(withPlace);
        shot(u"visit-place-picker"_s);
        tap(withPlace);
        QTRY_VERIFY(shown<QPushButton>(u"visit-place-apply"_s));
        shot(u"visit-place-changes"_s);
        tap(shown<QPushButton>(u"visit-place-apply"_s));
        QTRY_VERIFY(!shown<QWidget>(u"visit-place-picker"_s));
        // Which visit was picked is not fixed, so the check asks for some cemetery and not for a
        // certain name.
        QTRY_VERIFY(!shown<QLineEdit>(u"deceased-form-cemetery"_s)->text().isEmpty());
        shot(u"deceased-place-from-visit"_s);

        router().go(u"/configurator"_s);
        QTRY_VERIFY(shown<QPushButton>(u"plot-from-visit"_s));
        auto *plotButton = shown<QPushButton>(u"plot-from-visit"_s);
        for (QScrollArea *area : m_window->findChildren<QScrollArea *>())
            if (area->isVisible() && area->isAncestorOf(plotButton))
                area->ensureWidgetVisible(plotButton, 0, 200);
        tap(plotButton);
        QTRY_VERIFY(shownStartingWith<ListTile>(u"done-visit-"_s));
        ListTile *sized = nullptr;
        // The picker's cancel row shares the "done-visit-" start and is left out by name, or the
        // tap could land on it and no visit would be taken.
        for (ListTile *row : m_window->findChildren<ListTile *>())
            if (!sized && row->isVisible() && row->objectName().startsWith(u"done-visit-"_s)
                && row->isEnabled() && row->objectName() != u"done-visit-cancel"_s)
                sized = row;
        QVERIFY(sized);
        shot(u"done-visit-picker"_s);
        tap(sized);
        QTRY_VERIFY(!shown<QWidget>(u"done-visit-picker"_s));
        QTRY_VERIFY(shown<QLabel>(u"plot-visit-text"_s)
            && !shown<QLabel>(u"plot-visit-text"_s)->text().isEmpty());
        // The card grew with the sizes: scrolled to once its layout has settled.
        auto *visitText = shown<QLabel>(u"plot-visit-text"_s);
        QScrollArea *page = nullptr;
        for (QScrollArea *area : m_window->findChildren<QScrollArea *>())
            if (area->isVisible() && area->isAncestorOf(visitText))
                page = area;
        QVERIFY(page);
        // Every poll scrolls again and then measures, as the card may still be growing. The
        // label's rectangle is mapped into the viewport's coordinates and has to lie wholly
        // inside: in a viewport 600 high, a label at 580 that is 40 high reaches 619 and is tried
        // again. A label taller than the viewport could not pass.
        QTRY_VERIFY(([&] {
            page->ensureWidgetVisible(visitText, 0, 120);
            const QRect shownAt(visitText->mapTo(page->viewport(), QPoint()), visitText->size());
            return page->viewport()->rect().contains(shownAt);
        }()));
        shot(u"configurator-plot-from-visit"_s);
    }

    // The routes screen's offline map draws the development backend's tiles.
    void routesOfflineMapShowsTiles()
    {
        QVERIFY(m_window);
        signedIn();
        if (QTest::currentTestFailed())
            return;
        router().go(u"/tasks/routes"_s);
        QTRY_VERIFY(shown<QToolButton>(u"routes-offline-map"_s));
        tap(shown<QToolButton>(u"routes-offline-map"_s));
        QTRY_VERIFY(shown<TileMapView>(u"offline-map-view"_s));
        TileMapView *map = shown<TileMapView>(u"offline-map-view"_s);
        // Drawn once no part of the view is the grey of a missing tile.
        const auto tiled = [map] {
            // Samples every eighth pixel both ways: a view of 400 by 300 gives 50 columns by 38
            // rows, 1900 samples, and a single grey one fails the poll. The mask drops the alpha
            // byte, so 0xFFE0E0E0 compares as 0xE0E0E0. The test on the total keeps an empty grab
            // from counting as drawn.
            const QImage image = map->grab().toImage();
            qsizetype grey = 0;
            qsizetype all = 0;
            for (int y = 0; y < image.height(); y += 8)
                for (int x = 0; x < image.width(); x += 8, ++all)
                    grey += (image.pixel(x, y) & 0xFFFFFF) == 0xE0E0E0;
            return all > 0 && grey == 0;
        };
        QTRY_VERIFY(tiled());
        // A view without grey does not tell where its picture came from; the server's own output
        // must show that tiles were requested from it.
        QVERIFY(m_serverOutput.contains("/tiles/"));
        QVERIFY(!shown<QWidget>(u"offline-map-hint"_s));
        shot(u"routes-offline-map"_s);
        // Several pages name their arrow "page-back", so it is looked up inside the map's own
        // screen.
        tap(requireChild<QToolButton>(shown<QWidget>(u"offline-map-screen"_s), u"page-back"_s));
        QTRY_VERIFY(!shown<TileMapView>(u"offline-map-view"_s));
    }
};

LAPIDOR_TEST_MAIN(TestWalkthroughSiteVisits)
} // namespace tst_walkthrough_site_visits

#include "tst_walkthrough_site_visits.moc"
