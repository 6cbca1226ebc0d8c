/*
 * Checks the screen that lists catalogue models by whether their stela form is marked. The tests
 * replace the model and contour providers with fixed values or with ones that throw, open the
 * screen on a container built from them, and find chips, rows, buttons and messages by object
 * name. A model counts as marked when its own code or its family's has an outline of at least 3
 * points. The screen loads asynchronously, so each test first waits for something visible and only
 * then compares the rest.
 */
#include "core/widgets/chip.h"
#include "core/widgets/lazy_column.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/presentation/stela_forms_screen.h"
#include "support/fake_clock.h"
#include "support/no_retry.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_stela_forms_screen {

namespace {

// The id is "id-" plus the code, and the names of rows and buttons are built from it, which is why
// the lookups below contain "id-". Without a photo the image list stays empty.
CatalogItem model(const QString &code, bool photo = true)
{
    CatalogItem item;
    item.id = u"id-"_s + code;
    item.code = code;
    item.group = u"monuments-single"_s;
    item.name = u"Стела "_s + code;
    if (photo)
        item.images = { u"https://example.test/"_s + code + u".png"_s };
    return item;
}

// Makes a zigzag, for example (0, 0), (0.1, 1), (0.2, 0) for 3 points. The tests depend on the
// number of points, not on the shape.
Json outline(int points)
{
    Json pts = Json::array();
    for (int i = 0; i < points; ++i)
        pts.push_back(Json::array({ i * 0.1, i % 2 }));
    return Json { { "pts", pts } };
}

} // namespace

// Each case opens its own container and screen, and cleanup() takes both down again.
class TestStelaFormsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProviderContainer> m_container;
    // Declared after the container it refers to, so it is also destroyed before it.
    std::unique_ptr<StelaFormsScreen> m_screen;

    // Takes the list by value and adds the clock, so a test names just the providers it cares
    // about.
    void open(std::vector<Override> overrides)
    {
        overrides.push_back(clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())));
        m_container = std::make_unique<ProviderContainer>(std::move(overrides), noRetry);
        m_screen = std::make_unique<StelaFormsScreen>(*m_container);
        m_screen->resize(800, 900);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    }

    Chip *chip(const QString &name) const { return m_screen->findChild<Chip *>(name); }

    // Null when the list has no row for the model; the tests use this both to wait for a row and
    // to see that one is filtered out.
    QWidget *row(const QString &code) const
    {
        return m_screen->findChild<QWidget *>(u"stela-form-id-"_s + code);
    }

    // The row must exist, so wait for it or check it first.
    QString subtitle(const QString &code) const
    {
        return row(code)->findChild<QLabel *>(u"stela-form-subtitle"_s)->text();
    }

    // Null when the row offers no editing, as for a model without a photo.
    QPushButton *button(const QString &code) const
    {
        return m_screen->findChild<QPushButton *>(u"stela-form-edit-id-"_s + code);
    }

    // Gives empty text for a hidden label as well as a missing one, so leftover text in a hidden
    // label doesn't count as shown.
    QString visibleText(const QString &name) const
    {
        auto *label = m_screen->findChild<QLabel *>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

private Q_SLOTS:
    void cleanup()
    {
        // The screen was given a reference to the container and so has to go first.
        m_screen.reset();
        m_container.reset();
    }

    // All marked: the first chip on, counting 0, and the message.
    void everyModelMarked()
    {
        // The contour is stored under PM-11 and the model is PM-11-1, so it is marked through its
        // family.
        open({ configuratorModelsProvider.overrideWithValue(QList<CatalogItem> { model(u"PM-11-1"_s) }),
            stelaContoursProvider.overrideWithValue(QMap<QString, Json> { { u"PM-11"_s, outline(3) } }) });
        QVERIFY(waitUntil([this] { return !visibleText(u"stela-forms-message"_s).isEmpty(); }));
        QCOMPARE(visibleText(u"stela-forms-message"_s), u"Все модели размечены."_s);
        QVERIFY(chip(u"stela-forms-missing"_s)->isChecked());
        QCOMPARE(chip(u"stela-forms-missing"_s)->text(), u"Не размечены: 0"_s);
        QCOMPARE(chip(u"stela-forms-all"_s)->text(), u"Все модели: 1"_s);
    }

    // Rows by their marks: family entries count, fewer than 3 points do not, no photo no button.
    void rows()
    {
        const QList<CatalogItem> models { model(u"PM-11-1"_s), model(u"PM-20-1"_s, false),
            model(u"PM-30-1"_s, false), model(u"PM-40-1"_s) };
        // PM-11-1 is marked through its family and PM-30-1 by its own 4 points. PM-20-1 has no
        // outline and PM-40-1 only 2 points, which leaves 2 unmarked.
        open({ configuratorModelsProvider.overrideWithValue(models),
            stelaContoursProvider.overrideWithValue(QMap<QString, Json> { { u"PM-11"_s, outline(3) },
                { u"PM-30-1"_s, outline(4) }, { u"PM-40-1"_s, outline(2) } }) });
        QVERIFY(waitUntil([this] { return row(u"PM-20-1"_s) != nullptr; }));
        QCOMPARE(chip(u"stela-forms-missing"_s)->text(), u"Не размечены: 2"_s);
        // Marked, so the filter that is on at the start hides it.
        QVERIFY(!row(u"PM-11-1"_s));
        QCOMPARE(subtitle(u"PM-20-1"_s), u"Форма не размечена, нет фото"_s);
        QVERIFY(!button(u"PM-20-1"_s));
        QCOMPARE(subtitle(u"PM-40-1"_s), u"Форма не размечена"_s);
        QCOMPARE(button(u"PM-40-1"_s)->text(), u"Разметить"_s);
        QVERIFY(visibleText(u"stela-forms-message"_s).isEmpty());

        QTest::mouseClick(chip(u"stela-forms-all"_s), Qt::LeftButton);
        // The list fills again after the click, so the newly included row has to be waited for.
        QVERIFY(waitUntil([this] { return row(u"PM-11-1"_s) != nullptr; }));
        QVERIFY(!m_screen->onlyMissing());
        QCOMPARE(subtitle(u"PM-11-1"_s), u"Форма размечена"_s);
        QCOMPARE(button(u"PM-11-1"_s)->text(), u"Поправить"_s);
        QCOMPARE(subtitle(u"PM-30-1"_s), u"Форма размечена"_s);
        // A marked form doesn't bring the button back: without a photo there is nothing to edit
        // over.
        QVERIFY(!button(u"PM-30-1"_s));
        // Reads the label directly, whether or not it shows. With the filter off its text is the
        // one for an empty catalogue, although four models are listed.
        QCOMPARE(m_screen->findChild<QLabel *>(u"stela-forms-message"_s)->text(),
            u"В каталоге нет моделей памятников."_s);
    }

    void failures_data()
    {
        // With both providers failing, the expected text is the one about the models, so that
        // error takes precedence.
        QTest::addColumn<bool>("modelsFail");
        QTest::addColumn<bool>("contoursFail");
        QTest::addColumn<QString>("text");
        // Each says why.
        QTest::newRow("models first")
            << true << true << u"Не удалось загрузить модели каталога: нет каталога"_s;
        QTest::newRow("contours") << false << true << u"Не удалось прочитать формы стел: нет контуров"_s;
    }

    void failures()
    {
        QFETCH(bool, modelsFail);
        QFETCH(bool, contoursFail);
        QFETCH(QString, text);
        std::vector<Override> overrides;
        if (modelsFail)
            overrides.push_back(configuratorModelsProvider.overrideWith(
                [](Ref &) -> QCoro::Task<QList<CatalogItem>> {
                    // The co_return after the throw makes the lambda a coroutine, so the error
                    // arrives through the task as a failed load would, not from the call itself.
                    throw StateError(u"нет каталога"_s);
                    co_return QList<CatalogItem> {};
                }));
        else
            overrides.push_back(configuratorModelsProvider.overrideWithValue(QList<CatalogItem> { model(u"A-1"_s) }));
        if (contoursFail)
            overrides.push_back(stelaContoursProvider.overrideWith(
                [](Ref &) -> QCoro::Task<QMap<QString, Json>> {
                    throw StateError(u"нет контуров"_s);
                    co_return QMap<QString, Json> {};
                }));
        open(std::move(overrides));
        // Waits for the whole text to match, since the error appears only after the providers have
        // run.
        QVERIFY(waitUntil([&] { return visibleText(u"stela-forms-error"_s) == text; }));
    }
};

LAPIDOR_TEST_MAIN(TestStelaFormsScreen)
} // namespace tst_stela_forms_screen
#include "tst_stela_forms_screen.moc"
