#include "core/state/async_value.h"
#include "core/platform/web_view_provider.h"
#include "core/state/providers.h"
#include "core/widgets/themed_label.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/presentation/preview_box.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"
#include "features/configurator/presentation/widgets/price_field.h"
#include "support/app_screen_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_web_view.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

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

class TestConfiguratorScreen : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    AppScreenFixture m_app;

    // The program at home, with the catalogue's stela models on the fake backend.
    void startApp(std::vector<Override> overrides = {})
    {
        m_app.init();
        Json items = Json::array();
        for (const QString &id : { u"m1"_s, u"m2"_s }) {
            items.push_back(Json { { "id", id.toStdString() }, { "code", ("ПВ-" + id).toStdString() },
                { "group", "monuments-single" }, { "name", ("Стела " + id).toStdString() },
                { "uom", "pcs" }, { "basePrice", 1500 }, { "images", Json::array() },
                { "createdAt", "2026-01-10T09:00:00.000Z" }, { "updatedAt", "2026-01-10T09:00:00.000Z" } });
        }
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(Json { { "items", items }, { "total", 2 }, { "page", 1 }, { "pages", 1 } }));
        AppScreenFixture::Options options;
        options.overrides = std::move(overrides);
        m_app.start(u"/home"_s, options);
    }
    CatalogConfiguratorScreen *screen() const
    {
        return m_app.view->findChild<CatalogConfiguratorScreen *>();
    }
    QString labelText(const QString &name) const
    {
        auto *label = screen()->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    std::unique_ptr<ConfiguratorModel> makeModel()
    {
        return std::make_unique<ConfiguratorModel>(*m_container);
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)) });
    }

    void cleanup()
    {
        m_container.reset();
        if (m_app.container)
            m_app.stop();
    }

    // Typing is written at once and told once, after the pause; Enter tells at once.
    void typingPause()
    {
        auto model = makeModel();
        QSignalSpy changed(model.get(), &ConfiguratorModel::changed);
        for (int i = 0; i < 3; ++i) {
            model->editText([](ConfiguratorState &s) { s.output.lastOrderNumber += u'x'; });
            m_clock->advance(std::chrono::milliseconds(100));
        }
        QCOMPARE(model->state().output.lastOrderNumber, u"xxx"_s);
        QCOMPARE(changed.size(), 0);
        m_clock->advance(std::chrono::milliseconds(250));
        QCOMPARE(changed.size(), 1);

        // A price field writes silently and tells once, when its own pause ends.
        model->write([](ConfiguratorState &s) { s.rates.installPriceText = u"100"_s; });
        QCOMPARE(changed.size(), 1);
        model->flushPrice();
        QCOMPARE(changed.size(), 2);
        m_clock->advance(std::chrono::milliseconds(500));
        QCOMPARE(changed.size(), 2);
    }

    // A failed reload keeps the last good list and only sets the failed flag; loading changes
    // nothing; the next good load clears the flag.
    void catalogueDataFollowsTheProviders()
    {
        auto model = makeModel();
        BlgWorkList works;
        works.truncated = true;
        works.works.insert(u"BLG-01"_s, stelaModel(u"w1"_s, u"services"_s));
        model->takeBlgWorks(AsyncValue<BlgWorkList>::data(works));
        const auto error = std::make_exception_ptr(std::runtime_error("boom"));
        model->takeBlgWorks(AsyncValue<BlgWorkList>::error(error));
        model->takeBlgWorks(AsyncValue<BlgWorkList>::loading());
        QVERIFY(model->state().catalog.blgWorksFailed);
        QVERIFY(model->state().catalog.blgWorksTruncated);
        QCOMPARE(model->state().catalog.blgWorks.keys(), QStringList { u"BLG-01"_s });

        MedallionPriceList prices;
        prices.prices.insert(u"М-01"_s, 45);
        model->takeMedallionPrices(AsyncValue<MedallionPriceList>::error(error));
        QVERIFY(model->state().catalog.medallionPricesFailed);
        model->takeMedallionPrices(AsyncValue<MedallionPriceList>::data(prices));
        QVERIFY(!model->state().catalog.medallionPricesFailed);
        QCOMPARE(model->state().catalog.medallionPrices.value(u"М-01"_s), 45.0);

        // Contours, forms and decor empty out when a state carries no value.
        model->takeDecorAssets(AsyncValue<QSet<QString>>::data({ u"cross"_s }));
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
        auto task = model->preselectModel(id, [clock, listFails]() -> QCoro::Task<QList<CatalogItem>> {
            co_await clock->delay(std::chrono::milliseconds(100));
            if (listFails)
                throw std::runtime_error("offline");
            co_return QList<CatalogItem> { stelaModel(u"m1"_s), stelaModel(u"m2"_s) };
        });
        if (userPicksFirst)
            model->applyPickedModel(stelaModel(u"m1"_s));
        m_clock->advance(std::chrono::milliseconds(100));
        runTask(std::move(task));
        QFETCH(QString, picked);
        QCOMPARE(model->state().model ? model->state().model->id : QString(), picked);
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
            QTest::qWait(50);
            QVERIFY(!screen()->model()->state().model);
        }
    }

    // The total and its VAT follow the design: the defaults without a model, the granite's
    // coefficient, a price typed by hand once the typing pauses; "В заказ" needs a total.
    void totalsFollowTheDesign()
    {
        startApp();
        m_app.router->push(u"/configurator"_s);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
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
        QCOMPARE(labelText(u"configurator-total"_s), u"650 BYN"_s);
        m_app.clock->advance(std::chrono::milliseconds(250));
        QCOMPARE(labelText(u"configurator-total"_s), u"750 BYN"_s);

        // Nothing priced: nothing to hand over.
        screen()->model()->update([](ConfiguratorState &s) {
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
        startApp({ webViewServiceProvider.overrideWithValue(std::shared_ptr<WebViewService>(web)) });
        m_app.router->push(u"/configurator"_s);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        FakeWebViewService::settle();
        FakeWebPage *page = web->lastPage();
        QVERIFY(page);
        page->finishLoad();
        FakeWebViewService::settle();
        QVERIFY(screen()->preview3d() && screen()->preview3d()->state()->ready());
        page->clearStatements();
        screen()->model()->update([](ConfiguratorState &s) { s.monument.stelaWidthCm = 70; });
        FakeWebViewService::settle();
        QCOMPARE(page->calls(),
            QStringList { u"window.setMonument(%1);"_s.arg(screen()->buildConfig().toJsonString()) });
        QVERIFY(screen()->buildConfig().toJsonString().contains(u"\"w\":70.0"_s));

        screen()->model()->update([](ConfiguratorState &s) { s.sections.monumentOn = false; });
        QVERIFY(!screen()->preview3d());
        QCOMPARE(labelText(u"configurator-preview-hint"_s), u"Включите «Памятник» для 3D-превью"_s);
        // Hidden, the application lets the kept page go.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(web->keepAlivesAlive(), 0);
    }

    // The preview takes 36 % of the window's height, within 220..360 px.
    void previewHeight_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("expected");
        QTest::newRow("small window") << 480 << 220;
        QTest::newRow("in between") << 800 << 288;
        QTest::newRow("tall window") << 1400 << 360;
    }
    void previewHeight()
    {
        QFETCH(int, window);
        QFETCH(int, expected);
        QCOMPARE(PreviewBox::heightFor(window), expected);
    }
};

QTEST_MAIN(TestConfiguratorScreen)
#include "tst_configurator_screen.moc"
