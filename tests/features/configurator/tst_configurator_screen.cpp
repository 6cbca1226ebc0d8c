/*
 * Tests the configurator from several sides: the bare model driven by a fake clock, the screen
 * alone in a window with its catalogue data handed in, the screen inside the running program
 * against a fake backend, and the preview's height rule. Before each test, init() makes a fresh
 * clock and container, which makeModel() and loneScreen() build on; startApp() starts the app
 * fixture, which has a clock of its own, so advancing one clock doesn't move the other. Screen
 * tests act through clicks, keys or model updates and then read the model's state, the labels or
 * the statements that reached the fake web page. Much of the screen's work comes on later turns of
 * the event loop, so the tests wait for a condition or settle the fake web service before they
 * check.
 */
#include "core/platform/web_view_provider.h"
#include "core/router/app_router.h"
#include "core/router/screen_registry.h"
#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/chip.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/nav_destination.h"
#include "core/widgets/page_header.h"
#include "core/widgets/themed_label.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/form_catalog_sheet.h"
#include "features/configurator/presentation/preview_box.h"
#include "features/configurator/presentation/stela_form_editor_screen.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"
#include "features/configurator/presentation/widgets/price_field.h"
#include "support/app_screen_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_web_view.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <stdexcept>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_configurator_screen {

namespace {

// A four-cornered outline with the given extra keys.
Json formEntry(const Json &extra = Json::object())
{
    // The points run from y 0 to y 1 and narrow towards y 1. The third one, (0.4, 1.0), is what
    // formCataloguePick looks for at index 2.
    Json entry { { "pts",
        Json::array({ { -0.5, 0.0 }, { 0.5, 0.0 }, { 0.4, 1.0 }, { -0.4, 1.0 } }) } };
    // Extra keys are assigned, not merely added, so an extra "pts" would replace the outline. With
    // the default empty object the loop does nothing.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry[it.key()] = it.value();
    return entry;
}

// Makes a catalogue item whose code and name both carry the id: "m2" gives "ПВ-m2" and "Стела m2",
// the same pattern as the items startApp() serves. The default group matches those items as well;
// the works list in catalogueDataFollowsTheProviders passes its own.
CatalogItem stelaModel(const QString &id, const QString &group = u"monuments-single"_s)
{
    CatalogItem item;
    item.id = id;
    item.code = u"ПВ-"_s + id;
    item.group = group;
    item.name = u"Стела "_s + id;
    item.basePrice = 1500;
    return item;
}

} // namespace

// Watches for the first frame of the configurator screen and notes what it showed then.
class ConfiguratorFirstFrameWatch final : public QObject
{
public:
    // The order counts: previewComesAfterTheFirstFrame takes the first four as the parts present
    // once the build has ended. The last, "person-block-2", appears only when a second person is
    // counted, so a new part of the build belongs before it and the count of four must grow with
    // it.
    inline static const QStringList laterPartNames { u"engraving-block"_s, u"fence-section"_s,
        u"plot-card"_s, u"rates-card"_s, u"person-block-2"_s };

    explicit ConfiguratorFirstFrameWatch(const FakeWebViewService *web)
        : m_web(web)
    {
        // A filter on the application sees the events of its widgets before they do, so the watch
        // needs no screen to exist yet. It has to be in place before the route is pushed, or the
        // first paint could pass unseen. Qt drops the filter when this object is destroyed.
        qApp->installEventFilter(this);
    }

    bool painted = false;
    // Stays -1 until a frame is seen, so "no frame yet" can't be mistaken for the 0 views the test
    // expects.
    int viewsAtFirstFrame = -1;
    bool placeholderShown = false;
    // The parts below the stela that were built by the first frame.
    QStringList laterParts;

protected:
    // Returns false on every path, so the watched events go on to their receivers. As the filter
    // runs before the paint is handled, the notes describe the screen just as its first frame is
    // about to be drawn. Once painted is set, later paints are passed by and the notes stay as
    // they were.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (painted || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        // The first paint may reach a child of the screen or a widget elsewhere in the program.
        // Climbing the parents tells which: a chain that ends without meeting
        // "configurator-screen" records nothing, and the watch goes on.
        for (auto *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
            if (w->objectName() != u"configurator-screen"_s)
                continue;
            painted = true;
            viewsAtFirstFrame = m_web->viewsCreated();
            auto *placeholder = w->findChild<QWidget *>(u"configurator-preview-placeholder"_s);
            // isVisible() also requires the parents to be shown, so a placeholder inside a hidden
            // box would count as not shown.
            placeholderShown = placeholder && placeholder->isVisible();
            for (const QString &name : laterPartNames) {
                // Looks for existence, not visibility: a part that was built but kept hidden would
                // be listed too.
                if (w->findChild<QWidget *>(name))
                    laterParts << name;
            }
            break;
        }
        return false;
    }

private:
    const FakeWebViewService *m_web;
};

// QtTest runs the private slots as tests, and a slot whose name ends in _data fills the rows for
// the slot it is named after. init() and cleanup() run around each row, so rows don't share a
// clock, a container or a running app.
class TestConfiguratorScreen : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    // Serves the tests that work on a bare model. It is made for every test, even those that start
    // the app and never touch it.
    std::unique_ptr<ProviderContainer> m_container;
    // Stays unstarted in tests that don't call startApp(); cleanup() tells by its container.
    AppScreenFixture m_app;

    // The program at home, with the catalogue's stela models on the fake backend.
    // With a gate, the photo is a path on the backend, held there until the gate opens.
    void startApp(std::vector<Override> overrides = {}, QString photo = {},
        std::shared_ptr<FakeGate> photoGate = {})
    {
        // Comes first, since the routes below are registered on the backend right after it. They
        // in turn are registered before start(), so that the answers are ready when the app asks.
        m_app.init();
        if (photoGate) {
            // The held reply is an empty 404, so even after the gate opens no picture arrives;
            // what matters is that the request stays pending. The path is then given the backend's
            // origin, because the items carry the photo as a full address.
            m_app.backend->on(u"GET"_s, photo, FakeReply::empty(404).heldBy(photoGate));
            photo = m_app.backend->origin() + photo;
        }
        // Both items get the same photo, or an empty image list when none was given. The "total"
        // of 2 in the reply below is written by hand and has to keep step with the ids in this
        // loop.
        Json items = Json::array();
        for (const QString &id : { u"m1"_s, u"m2"_s }) {
            items.push_back(Json { { "id", id.toStdString() },
                { "code", ("ПВ-" + id).toStdString() }, { "group", "monuments-single" },
                { "name", ("Стела " + id).toStdString() }, { "uom", "pcs" }, { "basePrice", 1500 },
                { "images",
                    photo.isEmpty() ? Json::array() : Json::array({ photo.toStdString() }) },
                { "createdAt", "2026-01-10T09:00:00.000Z" },
                { "updatedAt", "2026-01-10T09:00:00.000Z" } });
        }
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(
                Json { { "items", items }, { "total", 2 }, { "page", 1 }, { "pages", 1 } }));
        AppScreenFixture::Options options;
        options.overrides = std::move(overrides);
        // Starting at home leaves each test to open the configurator itself, by push or go, and
        // gives a pushed page somewhere to return to.
        m_app.start(u"/home"_s, options);
    }
    CatalogConfiguratorScreen *screen() const
    {
        // Null while the configurator isn't open. The tests use that both to wait for the page to
        // come and to see that it has gone.
        return m_app.view->findChild<CatalogConfiguratorScreen *>();
    }
    QString labelText(const QString &name) const
    {
        // The screen must be open, as its pointer is used unchecked. A missing label gives the
        // same empty string as a blank one.
        auto *label = screen()->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    InWindowDialog *leaveDialog() const
    {
        return m_app.view->findChild<InWindowDialog *>(u"configurator-leave-dialog"_s);
    }
    // The shell's destination of a section in the navigation shown at this width.
    NavDestination *visibleDestination(const QString &section) const
    {
        // The same section may have a destination in more than one navigation, so the name is
        // matched only by its ending, such as "-orders", and the visible one is taken.
        for (auto *destination : m_app.view->findChildren<NavDestination *>()) {
            if (destination->objectName().endsWith(QStringLiteral("-") + section)
                && destination->isVisible())
                return destination;
        }
        // qFail records the failure but doesn't end the calling test, so the nullptr below still
        // goes back to the caller.
        QTest::qFail("no visible destination", __FILE__, __LINE__);
        return nullptr;
    }

    // The model is built on m_container and so has to be gone before cleanup() resets it. The
    // tests keep it in a local variable, which is destroyed when the test function returns, an
    // early return after a failed check included.
    std::unique_ptr<ConfiguratorModel> makeModel()
    {
        return std::make_unique<ConfiguratorModel>(*m_container);
    }

    // The screen alone, its catalogue data given, the form catalogue holding forms.
    struct LoneScreen
    {
        // Members are destroyed in reverse order: the screen first, then the router, then the
        // container. The screen was constructed from the other two and the router from the
        // container, so this order of declaration must be kept.
        std::unique_ptr<ProviderContainer> container;
        std::unique_ptr<AppRouter> router;
        std::unique_ptr<CatalogConfiguratorScreen> screen;
    };
    // Builds and shows the screen without the shell or a backend. The catalogue providers are
    // overridden with ready values, so there is no list to wait for; everything but the forms is
    // empty, which leaves the form catalogue as the one thing a test varies.
    LoneScreen loneScreen(const QMap<QString, Json> &forms)
    {
        LoneScreen lone;
        lone.container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith(
                [] { return std::make_shared<FixedAuth>(signedInAs(u"ADMIN"_s)); }),
            configuratorModelsProvider.overrideWithValue(QList<CatalogItem> {}),
            medallionPricesProvider.overrideWithValue(MedallionPriceList {}),
            blgWorksProvider.overrideWithValue(BlgWorkList {}),
            stelaContoursProvider.overrideWithValue(QMap<QString, Json> {}),
            stelaFormsProvider.overrideWithValue(forms),
            decorAssetsProvider.overrideWithValue(QSet<QString> {}),
        });
        // The registry is empty: the screen takes a router, but here no page is opened through it.
        lone.router
            = std::make_unique<AppRouter>(*lone.container, std::make_shared<ScreenRegistry>());
        lone.screen = std::make_unique<CatalogConfiguratorScreen>(
            *lone.container, *lone.router, std::nullopt);
        lone.screen->resize(800, 900);
        // Shown but not yet exposed or active on return; a test that needs either waits for it.
        lone.screen->show();
        return lone;
    }

private Q_SLOTS:
    void init()
    {
        // A new clock for each test keeps time advanced in one from carrying over into the next.
        // It is made before the container, which is given it as an override.
        m_clock = std::make_shared<FakeClock>();
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)) });
    }

    void cleanup()
    {
        // QtTest calls this after a failed test too, so a run that stopped halfway still has its
        // app stopped. Tests that never started the app have no container in the fixture, and
        // stop() is skipped for them.
        m_container.reset();
        if (m_app.container)
            m_app.stop();
    }

    // Typing is written at once and told once, after the pause; Enter tells at once.
    void typingPause()
    {
        auto model = makeModel();
        QSignalSpy changed(model.get(), &ConfiguratorModel::changed);
        // The edits fall at 0, 100 and 200 ms and the clock ends at 300. The text is already "xxx"
        // but nothing has been told, because each edit begins the pause anew.
        for (int i = 0; i < 3; ++i) {
            model->editText([](ConfiguratorState &s) { s.output.lastOrderNumber += u'x'; });
            m_clock->advance(std::chrono::milliseconds(100));
        }
        QCOMPARE(model->state().output.lastOrderNumber, u"xxx"_s);
        QCOMPARE(changed.size(), 0);
        // Brings the clock to 550 ms, 350 after the last edit. The pause has ended, and the three
        // edits come out as one signal.
        m_clock->advance(std::chrono::milliseconds(250));
        QCOMPARE(changed.size(), 1);

        // A price field writes silently and tells once, when its own pause ends.
        model->write([](ConfiguratorState &s) { s.rates.installPriceText = u"100"_s; });
        QCOMPARE(changed.size(), 1);
        // Stands for the end of the price field's own pause: write() left the signal count at 1,
        // and this call raises it to 2.
        model->flushPrice();
        QCOMPARE(changed.size(), 2);
        // Runs well past the typing pause to show that neither the write nor the flush left a
        // second signal waiting.
        m_clock->advance(std::chrono::milliseconds(500));
        QCOMPARE(changed.size(), 2);
    }

    // Changes made in a batch, nested ones too, are told once, when the outer batch ends; a
    // batch that changed nothing tells nothing.
    void batchTellsOnce()
    {
        auto model = makeModel();
        QSignalSpy changed(model.get(), &ConfiguratorModel::changed);
        // batch() returns whether it told of a change, so an empty one gives false.
        QVERIFY(!model->batch([] {}));
        QCOMPARE(changed.size(), 0);

        // Starts as true so that the later check for false proves the nested batch really returned
        // it.
        bool inner = true;
        // The update, the nested batch and the price flush would each tell by themselves outside a
        // batch. Here the signal count is still 0 at the end of the body. The nested batch returns
        // false although it changed the decor, since telling is left to the outer one.
        const bool told = model->batch([&] {
            model->update([](ConfiguratorState &s) { s.output.lastOrderNumber = u"1"_s; });
            inner = model->batch(
                [&] { model->takeDecorAssets(AsyncValue<QSet<QString>>::data({ u"cross"_s })); });
            model->flushPrice();
            // A failing QCOMPARE returns only from this lambda; the test function itself goes on
            // with the checks below.
            QCOMPARE(changed.size(), 0);
        });
        QVERIFY(told);
        QVERIFY(!inner);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model->state().output.lastOrderNumber, u"1"_s);
        QCOMPARE(model->state().catalog.decorAssets, QSet<QString> { u"cross"_s });

        // Shows that the batch has fully ended: a plain update tells at once again, taking the
        // count from 1 to 2.
        model->update([](ConfiguratorState &s) { s.output.lastOrderNumber = u"2"_s; });
        QCOMPARE(changed.size(), 2);
    }

    // A failed reload keeps the last good list and only sets the failed flag; loading changes
    // nothing; the next good load clears the flag.
    void catalogueDataFollowsTheProviders()
    {
        auto model = makeModel();
        BlgWorkList works;
        // Set so that the checks can tell a kept list from a fresh one: the truncated mark has to
        // survive the error and the loading state along with the entries.
        works.truncated = true;
        works.works.insert(u"BLG-01"_s, stelaModel(u"w1"_s, u"services"_s));
        model->takeBlgWorks(AsyncValue<BlgWorkList>::data(works));
        const auto error = std::make_exception_ptr(std::runtime_error("boom"));
        model->takeBlgWorks(AsyncValue<BlgWorkList>::error(error));
        // Loading comes after the error on purpose: it must neither clear the failed flag nor
        // empty the list.
        model->takeBlgWorks(AsyncValue<BlgWorkList>::loading());
        QVERIFY(model->state().catalog.blgWorksFailed);
        QVERIFY(model->state().catalog.blgWorksTruncated);
        QCOMPARE(model->state().catalog.blgWorks.keys(), QStringList { u"BLG-01"_s });

        MedallionPriceList prices;
        prices.prices.insert(u"М-01"_s, 45);
        // Here the error comes first, with no earlier prices to keep, and the good load after it
        // has to clear the flag.
        model->takeMedallionPrices(AsyncValue<MedallionPriceList>::error(error));
        QVERIFY(model->state().catalog.medallionPricesFailed);
        model->takeMedallionPrices(AsyncValue<MedallionPriceList>::data(prices));
        QVERIFY(!model->state().catalog.medallionPricesFailed);
        QCOMPARE(model->state().catalog.medallionPrices.value(u"М-01"_s), 45.0);

        // Contours, forms and decor empty out when a state carries no value.
        model->takeDecorAssets(AsyncValue<QSet<QString>>::data({ u"cross"_s }));
        // Unlike works and prices, the decor set doesn't keep its last value: this error carries
        // none, so the "cross" taken just before is gone.
        model->takeDecorAssets(AsyncValue<QSet<QString>>::error(error));
        QVERIFY(model->state().catalog.decorAssets.isEmpty());
    }

    // The route's id picks the model once the list loads: blank or unknown ids pick nothing,
    // and a model the user picked meanwhile stays.
    void preselection_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("userPicksFirst");
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<QString>("picked");
        QTest::newRow("known id, spaces around") << u"  m2 "_s << false << false << u"m2"_s;
        QTest::newRow("blank id") << u"   "_s << false << false << QString();
        QTest::newRow("unknown id") << u"m9"_s << false << false << QString();
        QTest::newRow("the list fails") << u"m2"_s << false << true << QString();
        QTest::newRow("the user was quicker") << u"m2"_s << true << false << u"m1"_s;
    }

    void preselection()
    {
        QFETCH(QString, id);
        QFETCH(bool, userPicksFirst);
        QFETCH(bool, listFails);
        auto model = makeModel();
        auto clock = m_clock;
        // The list is handed over as a function that answers after 100 ms of fake time. That
        // leaves a gap in which the test can let the user pick first or make the list fail.
        auto task
            = model->preselectModel(id, [clock, listFails]() -> QCoro::Task<QList<CatalogItem>> {
                  co_await clock->delay(std::chrono::milliseconds(100));
                  if (listFails)
                      throw std::runtime_error("offline");
                  co_return QList<CatalogItem> { stelaModel(u"m1"_s), stelaModel(u"m2"_s) };
              });
        // The pick falls while the list is still on its way. When "m2" then turns up in the list,
        // "m1" has to stay.
        if (userPicksFirst)
            model->applyPickedModel(stelaModel(u"m1"_s));
        m_clock->advance(std::chrono::milliseconds(100));
        // Runs the task to its end before anything is checked; advancing the clock only lets the
        // delay inside it finish.
        runTask(std::move(task));
        QFETCH(QString, picked);
        QCOMPARE(model->state().model ? model->state().model->id : QString(), picked);
        // The generation counts picks. It is 1 also in the row where the user was quicker, which
        // shows that the late list didn't apply a second model over the first.
        QCOMPARE(model->state().sections.modelGeneration, picked.isEmpty() ? 0 : 1);
    }

    // The route's extra value preselects a model only when it is a text naming one.
    void routePreselection_data()
    {
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QString>("model");
        QTest::newRow("an id") << QVariant(u"m2"_s) << u"Стела m2"_s;
        QTest::newRow("not a text") << QVariant(42) << QString();
        QTest::newRow("blank") << QVariant(u"  "_s) << QString();
        QTest::newRow("unknown") << QVariant(u"m9"_s) << QString();
    }

    void routePreselection()
    {
        QFETCH(QVariant, extra);
        QFETCH(QString, model);
        startApp();
        m_app.router->push(u"/configurator"_s, extra);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        if (!model.isEmpty()) {
            QVERIFY(waitUntil([&] { return screen()->model()->state().model.has_value(); }));
            QCOMPARE(screen()->model()->state().model->name, model);
        } else {
            // There is no event to wait for when nothing should be picked, so a short real-time
            // wait gives the list a chance to arrive before the model is found still unset.
            QTest::qWait(50);
            QVERIFY(!screen()->model()->state().model);
        }
    }

    // A model with a photo offers its form editor; the editor opens over the screen and, once
    // closed, leaves the screen working.
    void formEditorOverTheScreen()
    {
        // No gate is given, so the photo's address goes into the items unchanged and no route is
        // set up for it. Having a photo address is enough for the form button to show.
        startApp({}, u"http://127.0.0.1:9/photo.jpg"_s);
        m_app.router->push(u"/configurator"_s, QVariant(u"m1"_s));
        QVERIFY(waitUntil([this] { return screen() && screen()->model()->state().model; }));
        auto *edit = screen()->findChild<QPushButton *>(u"model-form-edit"_s);
        QVERIFY(edit);
        // The button is found first and its visibility awaited after, because it can exist while
        // still hidden.
        QVERIFY(waitUntil([edit] { return edit->isVisible(); }));
        QCOMPARE(edit->text(), u"Разметить форму"_s);
        QTest::mouseClick(edit, Qt::LeftButton);
        // Searched from the window, as the editor lies over the screen. The search finds hidden
        // children as well, so a null result after close() means the editor has left the window's
        // tree, not merely been hidden.
        auto editor = [this] { return m_app.view->window()->findChild<StelaFormEditorScreen *>(); };
        QVERIFY(waitUntil([&] { return editor() != nullptr; }));
        editor()->close();
        QVERIFY(waitUntil([&] { return editor() == nullptr; }));
        QVERIFY(screen()->model()->state().model);
    }

    // Closed while its photo is still on the way, the editor leaves no load waiting for it.
    void formEditorClosedBeforeItsPhoto()
    {
        auto gate = std::make_shared<FakeGate>();
        startApp({}, u"/media/held.jpg"_s, gate);
        m_app.router->push(u"/configurator"_s, QVariant(u"m1"_s));
        QVERIFY(waitUntil([this] { return screen() && screen()->model()->state().model; }));
        auto *edit = screen()->findChild<QPushButton *>(u"model-form-edit"_s);
        QVERIFY(waitUntil([edit] { return edit && edit->isVisible(); }));
        QTest::mouseClick(edit, Qt::LeftButton);
        auto editor = [this] { return m_app.view->window()->findChild<StelaFormEditorScreen *>(); };
        // Waits for the editor and also for a request held at the gate. Without the second
        // condition the editor could be closed before its load had begun, and the test would prove
        // nothing.
        QVERIFY(waitUntil([&] { return editor() != nullptr && gate->waiting() > 0; }));
        editor()->close();
        QVERIFY(waitUntil([&] { return editor() == nullptr; }));
        // Taken while the gate is still shut. Opening it first would let the load finish by itself
        // and hide one that had outlived the editor.
        const QStringList left = lapidor::test::tasksLeftAfterWaiting(std::chrono::milliseconds(2000));
        gate->open();
        // Only the editor's own load counts as a failure. The message lists every task left, to
        // help when it does fail.
        QVERIFY2(!left.contains(u"stela form editor load"_s), qPrintable(left.join(u", "_s)));
    }

    // The total and its VAT follow the design: the defaults without a model, the granite's
    // coefficient, a price typed by hand once the typing pauses; "В заказ" needs a total.
    void totalsFollowTheDesign()
    {
        startApp();
        m_app.router->push(u"/configurator"_s);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        // Builds the lower parts now instead of on later turns, so that the rate field looked up
        // below is there without waiting.
        screen()->finishBuild();
        QCOMPARE(labelText(u"configurator-total"_s), u"434 BYN"_s);
        QCOMPARE(labelText(u"configurator-vat"_s), u"Итого (в т.ч. НДС 75 BYN)"_s);
        QVERIFY(screen()->toOrderButton()->isEnabled());

        auto *labrador = screen()->findChild<QPushButton *>(u"granite-labrador"_s);
        QVERIFY(labrador);
        labrador->click();
        QCOMPARE(labelText(u"configurator-total"_s), u"650 BYN"_s);

        auto *install = screen()->findChild<PriceField *>(u"rate-field-2"_s);
        QVERIFY(install);
        install->edit()->setFocus();
        QTest::keyClicks(install->edit(), u"100"_s);
        // The text is in the field but the pause hasn't ended, so the total still leaves the 100
        // out.
        QCOMPARE(labelText(u"configurator-total"_s), u"650 BYN"_s);
        // The app's own clock has to be advanced here; m_clock isn't connected to the running
        // program. After the pause the 100 is added: 650 + 100 = 750.
        m_app.clock->advance(std::chrono::milliseconds(250));
        QCOMPARE(labelText(u"configurator-total"_s), u"750 BYN"_s);

        // Nothing priced: nothing to hand over.
        screen()->model()->update([](ConfiguratorState &s) {
            // Both have to go to reach a total of 0: with only the monument off, the installation
            // price of 100 would still count.
            s.sections.monumentOn = false;
            s.rates.installPriceText.clear();
        });
        QCOMPARE(labelText(u"configurator-total"_s), u"0 BYN"_s);
        QVERIFY(!screen()->toOrderButton()->isEnabled());
        QCOMPARE(labelText(u"configurator-preview-hint"_s), u"Включите «Памятник» для 3D-превью"_s);
    }

    // The preview holds the live 3D view while the monument is on; each refresh hands it the
    // design, and the page hears only of what changed.
    void previewFollowsTheDesign()
    {
        auto web = std::make_shared<FakeWebViewService>();
        startApp(
            { webViewServiceProvider.overrideWithValue(std::shared_ptr<WebViewService>(web)) });
        m_app.router->push(u"/configurator"_s);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        // The view comes on a later turn of the event loop, so there is no page to fetch until the
        // service has settled.
        FakeWebViewService::settle();
        FakeWebPage *page = web->lastPage();
        QVERIFY(page);
        page->finishLoad();
        FakeWebViewService::settle();
        QVERIFY(screen()->preview3d() && screen()->preview3d()->state()->ready());
        // Drops what was sent while the page loaded, so that the list compared below holds only
        // what the width change caused.
        page->clearStatements();
        screen()->model()->update([](ConfiguratorState &s) { s.monument.stelaWidthCm = 70; });
        FakeWebViewService::settle();
        // Compares the whole list, so a repeated or additional statement fails the test as surely
        // as a missing one.
        QCOMPARE(page->calls(),
            QStringList {
                u"window.setMonument(%1);"_s.arg(screen()->buildConfig().toJsonString()) });
        QVERIFY(screen()->buildConfig().toJsonString().contains(u"\"w\":70.0"_s));

        // The view toggle: the catalogue view, once, and the tooltip names the way back.
        page->clearStatements();
        auto *studio = screen()->findChild<QToolButton *>(u"configurator-studio-view"_s);
        // isVisibleTo() asks whether the button would show if the screen did, so the answer
        // doesn't depend on the state of the window.
        QVERIFY(studio && studio->isVisibleTo(screen()));
        QCOMPARE(studio->toolTip(), u"Каталожный вид"_s);
        studio->click();
        FakeWebViewService::settle();
        QCOMPARE(page->calls(), QStringList { u"window.setStudio(true);"_s });
        QVERIFY(studio->isChecked());
        QCOMPARE(studio->toolTip(), u"Обычный вид (двор)"_s);

        // The view is gone as soon as update() returns, so no settling is needed before the
        // checks.
        screen()->model()->update([](ConfiguratorState &s) { s.sections.monumentOn = false; });
        QVERIFY(!screen()->preview3d());
        QVERIFY(!studio->isVisibleTo(screen()));
        QCOMPARE(labelText(u"configurator-preview-hint"_s), u"Включите «Памятник» для 3D-превью"_s);
        // Hidden, the application lets the kept page go.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        // Both signals are emitted by hand and the application's real state doesn't change. Active
        // follows Hidden so that listeners aren't left behaving as if the program were still
        // hidden.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(web->keepAlivesAlive(), 0);
    }

    // Opening the configurator puts the screen on screen first, the preview's box standing
    // empty: the web view, whose engine blocks the UI thread as it starts, comes on the turn
    // after that frame. Switched off and on again, the box makes its view at once, on the one
    // kept-alive page.
    void previewComesAfterTheFirstFrame()
    {
        auto web = std::make_shared<FakeWebViewService>();
        startApp(
            { webViewServiceProvider.overrideWithValue(std::shared_ptr<WebViewService>(web)) });
        // Created before the push so that no frame can slip by.
        ConfiguratorFirstFrameWatch frame(web.get());
        m_app.router->push(u"/configurator"_s);
        QVERIFY(waitUntil([&] { return frame.painted; }));
        // 0 and not -1: a frame was seen, and no web view had been created by then.
        QCOMPARE(frame.viewsAtFirstFrame, 0);
        QVERIFY(frame.placeholderShown);
        QVERIFY(!screen()->preview3d());
        // Its top only: what lies below comes on later turns, the persons 2..4 when counted.
        QCOMPARE(frame.laterParts, QStringList());
        // The granite buttons belong to the top part, so they exist already while the build as a
        // whole isn't finished.
        QVERIFY(screen()->findChild<QWidget *>(u"granite-labrador"_s));
        QVERIFY(!screen()->isBuilt());
        // Set up before the event loop gets another turn, or the signal could be sent before
        // anyone counts it.
        QSignalSpy built(screen(), &CatalogConfiguratorScreen::built);

        FakeWebViewService::settle();
        QVERIFY(waitUntil([this] { return screen()->isBuilt(); }));
        QCOMPARE(built.size(), 1);
        // Takes the first four names; the fifth, the second person's block, is checked apart
        // because finishing the build alone doesn't create it.
        for (const QString &name : ConfiguratorFirstFrameWatch::laterPartNames.mid(0, 4))
            QVERIFY2(screen()->findChild<QWidget *>(name), qPrintable(name));
        QVERIFY(!screen()->findChild<QWidget *>(u"person-block-2"_s));
        // The second block is there and visible as soon as the update returns, with no further
        // turn of the loop.
        screen()->model()->update([](ConfiguratorState &s) { applyPersonCount(s, 2); });
        QVERIFY(requireChild<QWidget>(screen(), u"person-block-2"_s)->isVisible());
        QCOMPARE(web->viewsCreated(), 1);
        QVERIFY(screen()->preview3d());
        QVERIFY(
            !screen()->findChild<QWidget *>(u"configurator-preview-placeholder"_s)->isVisible());
        FakeWebPage *page = web->lastPage();
        QVERIFY(page);
        page->finishLoad();
        FakeWebViewService::settle();
        QVERIFY(screen()->preview3d()->state()->ready());
        // Asks only that the design is among the statements, since others may be sent while the
        // page is loading.
        QVERIFY(page->calls().contains(
            u"window.setMonument(%1);"_s.arg(screen()->buildConfig().toJsonString())));

        screen()->model()->update([](ConfiguratorState &s) { s.sections.monumentOn = false; });
        QVERIFY(!screen()->preview3d());
        // No settling between switching on and the next check: this time the view has to exist at
        // once, not on a later turn.
        screen()->model()->update([](ConfiguratorState &s) { s.sections.monumentOn = true; });
        QVERIFY(screen()->preview3d());
        FakeWebViewService::settle();
        QCOMPARE(web->keepAlivesCreated(), 1);
        // The same page pointer and a keep-alive count of 1 show that the new view took over the
        // loaded page.
        QCOMPARE(web->lastPage(), page);
    }

    // "Каталог форм…" is offered exactly while the form catalogue holds something.
    void formCatalogueChip_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::newRow("no forms") << false;
        QTest::newRow("one form") << true;
    }

    void formCatalogueChip()
    {
        QFETCH(bool, offered);
        LoneScreen lone = loneScreen(
            offered ? QMap<QString, Json> { { u"Арка"_s, formEntry() } } : QMap<QString, Json> {});
        QVERIFY(QTest::qWaitForWindowExposed(lone.screen.get()));
        auto *chip = requireChild<Chip>(lone.screen.get(), u"form-catalog"_s);
        // QTEST compares the value with the current row's "offered" column.
        QTEST(chip->isVisibleTo(lone.screen.get()), "offered");
        QCOMPARE(chip->text(), u"Каталог форм…"_s);
    }

    // A picked form is laid over the stela shown: its points, safe top, the shape "model" and
    // the height from its aspect; its ratios and the contours map are left alone and the works'
    // overrides reset. A dismissed sheet or a form of two points changes nothing.
    void formCataloguePick_data()
    {
        QTest::addColumn<QString>("how"); // click, keys, escape
        QTest::addColumn<int>("cell");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("safeTop");
        // The stela is 60 cm wide, so aspect 2 gives a height of 120.
        QTest::newRow("click: aspect 2") << u"click"_s << 0 << true << 120.0 << 0.6;
        // Aspect 3 would give 3 × 60 = 180, which is held to 160. This form's safeTop is the text
        // "0.5", not a number, so it isn't taken and the value stays 0.78. Cell 1 is "Высокая",
        // counted in the sorted order.
        QTest::newRow("keys: aspect 3 clamped") << u"keys"_s << 1 << true << 160.0 << 0.78;
        // The height of 100 and safeTop of 0.78 are the values the design opens with, so this row
        // and the next check that nothing was touched.
        QTest::newRow("escape") << u"escape"_s << 0 << false << 100.0 << 0.78;
        QTest::newRow("two points only") << u"click"_s << 2 << false << 100.0 << 0.78;
    }

    void formCataloguePick()
    {
        QFETCH(QString, how);
        QFETCH(int, cell);
        QFETCH(bool, applied);
        // Ordered by name: "Арка", "Высокая", "Две точки"; a value that is no object is left out.
        LoneScreen lone = loneScreen({
            { u"Высокая"_s, formEntry({ { "aspect", 3.0 }, { "safeTop", "0.5" } }) },
            { u"Арка"_s,
                formEntry({ { "aspect", 2.0 }, { "safeTop", 0.6 }, { "tumbaWR", 3 },
                    { "cvetnikLR", 1 } }) },
            { u"Две точки"_s,
                Json { { "pts", Json::array({ { -0.5, 0 }, { 0.5, 0 } }) }, { "aspect", 2.0 } } },
            { u"Битая"_s, Json::array({ 1, 2 }) },
        });
        CatalogConfiguratorScreen *screen = lone.screen.get();
        // Key presses below go to the application's focus widget, which exists only while a window
        // is active.
        screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen));
        // Gives the works an override to lose; without it, an emptied map couldn't be told from
        // one that was never filled.
        screen->model()->update(
            [](ConfiguratorState &s) { s.works.workQty.insert(u"BLG-01"_s, 3); });
        auto *chip = requireChild<Chip>(screen, u"form-catalog"_s);
        QTest::mouseClick(chip, Qt::LeftButton);

        // The sheet and the chip share the name "form-catalog", so the type asked for is what
        // tells them apart.
        auto *sheet = requireChild<BottomSheet>(screen->window(), u"form-catalog"_s);
        auto *body = requireChild<FormCatalogSheet>(sheet, u"form-catalog-sheet"_s);
        QCOMPARE(body->title()->text(), u"Каталог форм стелы"_s);
        QStringList names;
        for (FormCatalogCell *c : body->cells())
            names.append(c->accessibleName());
        QCOMPARE(names, (QStringList { u"Арка"_s, u"Высокая"_s, u"Две точки"_s }));
        // The arrow keys start from the first cell, so they mustn't be sent before the focus has
        // arrived there.
        QTRY_VERIFY(body->cells().first()->hasFocus());
        if (how == u"click"_s) {
            QTest::mouseClick(body->cells().at(cell), Qt::LeftButton);
        } else if (how == u"keys"_s) {
            for (int i = 0; i < cell; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            QCOMPARE(QApplication::focusWidget(), body->cells().at(cell));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QTRY_VERIFY(!screen->window()->findChild<BottomSheet *>(u"form-catalog"_s));
        QTRY_COMPARE(
            screen->model()->state().monument.stelaShape, applied ? u"model"_s : u"flat"_s);
        // Handles what is still queued, then carries out the pending deleteLater() calls, so that
        // the chip lookups at the end don't find widgets that are already due to go.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const ConfiguratorState &s = screen->model()->state();
        QCOMPARE(s.monument.contourPts.has_value(), applied);
        // Index 2 is the third point of formEntry(), the outline used by both rows that apply a
        // form.
        if (applied)
            QCOMPARE(s.monument.contourPts->at(2), QPointF(0.4, 1.0));
        QTEST(s.monument.stelaHeightCm, "height");
        QTEST(s.monument.safeTop, "safeTop");
        QCOMPARE(s.monument.stelaWidthCm, 60.0);
        // "Арка" carries "tumbaWR" 3 and "cvetnikLR" 1, so this width and the length below would
        // be the place to notice if picking a form began to read them.
        QCOMPARE(s.monument.tumbaWidthCm, 60.0); // ratios are not read
        QCOMPARE(s.monument.cvetnikLengthCm, 100.0);
        QVERIFY(s.catalog.contours.isEmpty());
        // The entry for BLG-01 must be gone after a pick and still there after Escape or the
        // two-point form.
        QCOMPARE(s.works.workQty.isEmpty(), applied);
        // "По модели" comes with the outline; the catalogue chip stays in the row.
        auto *shapes = requireChild<Chip>(screen, u"form-catalog"_s)->parentWidget();
        QCOMPARE(shapes->findChild<Chip *>(u"model"_s) != nullptr, applied);
    }

    // A changed design is never dropped silently: back, Escape and another destination ask
    // first; "Остаться" keeps the design, leaving drops it and goes where the user chose.
    void leavingAChangedDesignAsks_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("landing");
        QTest::newRow("another destination") << u"nav"_s << u"/orders"_s;
        QTest::newRow("back button") << u"back"_s << u"/home"_s;
        QTest::newRow("Escape") << u"escape"_s << u"/home"_s;
    }
    void leavingAChangedDesignAsks()
    {
        QFETCH(QString, way);
        QFETCH(QString, landing);
        startApp();
        m_app.router->push(u"/configurator"_s);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        auto *labrador = screen()->findChild<QPushButton *>(u"granite-labrador"_s);
        QVERIFY(labrador);
        // Changing the granite is what makes the design count as changed. The total of 650 then
        // serves as its mark: seeing it again after staying proves that the choice was kept.
        labrador->click();
        QCOMPARE(labelText(u"configurator-total"_s), u"650 BYN"_s);

        // Used twice, so the screen and its back button are looked up afresh on each call and not
        // kept from the first round.
        const auto leave = [&] {
            if (way == u"nav")
                QTest::mouseClick(visibleDestination(u"orders"_s), Qt::LeftButton);
            else if (way == u"back")
                QTest::mouseClick(
                    screen()->findChild<PageHeader *>()->backButton(), Qt::LeftButton);
            else
                QTest::keyClick(screen(), Qt::Key_Escape);
        };
        leave();
        QVERIFY(waitUntil([this] { return leaveDialog() != nullptr; }));
        QCOMPARE(leaveDialog()->title(), u"Выйти из конструктора?"_s);
        QCOMPARE(leaveDialog()->text(),
            u"Памятник не сохраняется: выбранная модель, размеры, надписи и цены будут потеряны."_s);
        // "Остаться" is where the dialog opens, and what Enter does.
        auto *stay = requireChild<QPushButton>(leaveDialog(), u"configurator-leave-stay"_s);
        // The key below is sent straight to this button, so the focus is checked separately; only
        // that shows that Enter would land here for a user.
        QVERIFY(waitUntil([stay] { return stay->hasFocus(); }));
        QTest::keyClick(stay, Qt::Key_Return);
        QVERIFY(waitUntil([this] { return leaveDialog() == nullptr; }));
        QVERIFY(screen());
        QCOMPARE(m_app.router->location(), u"/configurator"_s);
        QCOMPARE(labelText(u"configurator-total"_s), u"650 BYN"_s);

        // Staying once doesn't switch the question off: the same way out has to ask again.
        leave();
        QVERIFY(waitUntil([this] { return leaveDialog() != nullptr; }));
        QTest::mouseClick(requireChild<QPushButton>(leaveDialog(), u"configurator-leave-confirm"_s),
            Qt::LeftButton);
        // The screen has to be gone before the location is compared, as leaving takes some turns
        // of the event loop.
        QVERIFY(waitUntil([this] { return screen() == nullptr; }));
        QCOMPARE(m_app.router->location(), landing);
    }

    // Choosing the configurator's own destination again keeps the page and its design.
    void choosingTheOpenDestinationKeepsTheDesign()
    {
        startApp();
        m_app.router->go(u"/configurator"_s);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        // The pointer is kept so that the later comparison can tell the same page from a new one
        // opened in its place.
        CatalogConfiguratorScreen *open = screen();
        requireChild<QPushButton>(open, u"granite-labrador"_s)->click();
        QTest::mouseClick(visibleDestination(u"configurator"_s), Qt::LeftButton);
        // Nothing is expected to happen, so there is no condition to wait on; the short wait gives
        // a dialog or a page change the time to appear.
        QTest::qWait(20);
        QVERIFY(!leaveDialog());
        QCOMPARE(screen(), open);
        QCOMPARE(labelText(u"configurator-total"_s), u"650 BYN"_s);
    }

    // A design as it opened, a model preselected for it included, leaves without a question.
    void leavingAFreshDesignAsksNothing_data()
    {
        QTest::addColumn<QVariant>("extra");
        QTest::newRow("fresh") << QVariant();
        QTest::newRow("model preselected") << QVariant(u"m1"_s);
    }
    void leavingAFreshDesignAsksNothing()
    {
        QFETCH(QVariant, extra);
        startApp();
        m_app.router->go(u"/configurator"_s, extra);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        // The preselected model changes the state after the page opens. Leaving before it arrives
        // would only repeat the fresh case.
        if (extra.isValid())
            QVERIFY(waitUntil([this] { return screen()->model()->state().model.has_value(); }));
        QTest::mouseClick(visibleDestination(u"orders"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return screen() == nullptr; }));
        QCOMPARE(m_app.router->location(), u"/orders"_s);
        QVERIFY(!leaveDialog());
    }

    // The preview takes 36 % of the window's height, within 220..360 px.
    void previewHeight_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("expected");
        // 36 % of 480 is 172.8, raised to the lower limit of 220; 800 gives exactly 288; 1400
        // gives 504, cut to 360.
        QTest::newRow("small window") << 480 << 220;
        QTest::newRow("in between") << 800 << 288;
        QTest::newRow("tall window") << 1400 << 360;
    }
    void previewHeight()
    {
        QFETCH(int, window);
        QFETCH(int, expected);
        // Called on the class itself, so the rule is tested without building a box or a window.
        QCOMPARE(PreviewBox::heightFor(window), expected);
    }
};

// The moc include below has to stay after the class: the Q_OBJECT class is defined in a .cpp file,
// so its generated code must be compiled where the definition is visible.
LAPIDOR_TEST_MAIN(TestConfiguratorScreen)
} // namespace tst_configurator_screen
#include "tst_configurator_screen.moc"
