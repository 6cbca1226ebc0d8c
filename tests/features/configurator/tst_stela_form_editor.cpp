/*
 * Drives the stela form editor with mouse events in a shown window, over a 1000 × 1000 photo that
 * a fake backend serves. open() wires the fakes held in the fixture's fields into a new provider
 * container and puts the page over a plain window. The tests then tap, drag, save and close, and
 * read the outcome from the page, the dialog, the snack bar or the stores. The shared store has to
 * be chosen before open(), because the sync is built from it there. Time comes from a fake clock,
 * so a long press needs no real waiting.
 */
#include "core/async/shared_future.h"
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/network_image.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/presentation/stela_form_editor_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fake_stela_forms.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_stela_form_editor {

namespace {

// The fill is needed because QImage leaves the pixels of a new image uninitialised. The buffer
// writes straight into bytes, so they hold the encoded picture once save() returns.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0x80, 0x80));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Takes doubles, so whole numbers such as 0 and 1 enter the JSON as floating-point values, which
// matters where entries are compared as text.
Json pairs(std::initializer_list<std::pair<double, double>> points)
{
    Json list = Json::array();
    for (const auto &[x, y] : points)
        list.push_back(Json::array({ x, y }));
    return list;
}

// A server store whose removals fail, as without rights.
class RefusingSharedStore final : public SharedStelaFormStore
{
public:
    QMap<QString, Json> forms;
    QCoro::Task<QMap<QString, Json>> loadAll() override { co_return QMap<QString, Json>(forms); }
    QCoro::Task<Json> save(QString code, Json entry) override
    {
        forms.insert(code, entry);
        co_return Json::object();
    }
    QCoro::Task<Json> remove(QString) override
    {
        throw std::runtime_error("403");
        // Never reached, but it makes this function a coroutine: the exception is kept in the task
        // and comes out where the caller awaits it, not at the call itself.
        co_return Json::object();
    }
};

// A server store whose saves wait until the test lets them through.
class HeldSharedStore final : public SharedStelaFormStore
{
public:
    // Completed by the test; until then a save() stays suspended on it.
    Completer<void> gate;
    int saves = 0;
    QCoro::Task<QMap<QString, Json>> loadAll() override { co_return QMap<QString, Json> {}; }
    QCoro::Task<Json> save(QString, Json) override
    {
        // Counted before the wait, so a test that sees 1 here knows the save has begun and is held
        // at the gate.
        ++saves;
        // As a named local the future lives in the coroutine's frame and so outlasts the
        // suspension.
        const SharedFuture<void> open = gate.future();
        co_await open;
        co_return Json::object();
    }
    QCoro::Task<Json> remove(QString) override { co_return Json::object(); }
};

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for each data row of
// entries(), so every case starts with new stores, a new clock and a new image folder.
class TestStelaFormEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<MemoryLocalStelaForms> m_local;
    // Kept by its base type so that a test can put its own store here after init() and before
    // open().
    std::shared_ptr<SharedStelaFormStore> m_shared;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    // Turns null by itself when the page is destroyed, which is how the tests see that it has
    // closed.
    QPointer<StelaFormEditorScreen> m_editor;

    // Opens the editor for code over a 1000 × 1000 photo, with these contours.
    void open(const QString &code, QMap<QString, Json> contours)
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, u"token-1"_s);
        auto loader = std::make_shared<NetworkImageLoader>(
            m_backend->baseUrl(), store, m_clock, m_dir->filePath(u"images"_s));
        auto sync = memoryStelaFormsSync(m_local, m_shared, m_clock);
        // On a second open() in one test this replaces the container before the old window goes,
        // so the earlier page must be gone by then. leaveAsksOnce() waits for that.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            networkImageLoaderProvider.overrideWithValue(loader),
            stelaContoursProvider.overrideWithValue(contours),
            stelaFormsSyncProvider.overrideWithValue(sync),
        });
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 900);
        m_window->show();
        m_editor = new StelaFormEditorScreen(
            *m_container, code, m_backend->origin() + u"/photos/stela.png"_s);
        openPageOver(m_window.get(), m_editor);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Also stops on an error, so a failed load shows up in the next check instead of using up
        // the wait.
        QVERIFY(waitUntil([this] { return m_editor->isLoaded() || m_editor->errorText(); }));
        QVERIFY(m_editor->isLoaded());
    }

    // The shift is added after the conversion, so it counts in canvas pixels whatever the scale of
    // the photo. That lets the tests aim at the tap limits, which are in pixels too.
    QPoint at(QPointF photoPoint, QPointF shift = {}) const
    {
        return (m_editor->toCanvas(photoPoint) + shift).toPoint();
    }

    // Searches under the window, not the page, and gives null while no dialog is open, so it
    // serves for waiting on both opening and closing.
    InWindowDialog *dialog() const { return m_window->findChild<InWindowDialog *>(); }

    // Finds the button by its exact text in the open dialog; a missing dialog or button fails the
    // test.
    void press(const QString &buttonText)
    {
        InWindowDialog *open = dialog();
        QVERIFY(open);
        for (QPushButton *button : open->findChildren<QPushButton *>()) {
            if (button->text() == buttonText) {
                QTest::mouseClick(button, Qt::LeftButton);
                // Leaves at once, as the click may close the dialog and with it the remaining
                // buttons of the list.
                return;
            }
        }
        QFAIL(qPrintable(u"no button "_s + buttonText));
    }

    // Empty when no snack bar is up, so a test can wait for the text to become non-empty.
    QString notice() const
    {
        SnackBar *bar = SnackBar::current(m_window.get());
        return bar ? bar->text() : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_backend = std::make_unique<FakeBackend>();
        // With sides of 1000 pixels a box fraction reads directly as a photo coordinate: 0.36 is
        // 360.
        m_backend->on(u"GET"_s, u"/photos/stela.png"_s, FakeReply::text(pngOf(1000, 1000), 200, "image/png"));
        m_clock = std::make_shared<FakeClock>();
        m_local = std::make_shared<MemoryLocalStelaForms>();
        // The default for tests that don't bring their own store; saveWritesTheEntry() casts back
        // to this type.
        m_shared = std::make_shared<FixedSharedStelaFormStore>();
    }

    void cleanup()
    {
        // The page goes first, while the container it was given still exists. If it has closed
        // already the pointer is null and the delete does nothing; otherwise its parent drops it,
        // so the window won't delete it again.
        delete m_editor;
        m_window.reset();
        m_container.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // The outline: a smooth node of level 4 is 7 points; levels 9 and 10 cut at the same place.
    void curveSampling()
    {
        const QList<QPointF> triangle { { 0, 0 }, { 100, 0 }, { 50, 100 } };
        // Seven points for the smooth node and one for each of the two sharp ones make 9.
        QCOMPARE(StelaFormEditorScreen::curve(triangle, { 4, 0, 0 }).size(), 9);
        QCOMPARE(StelaFormEditorScreen::curve(triangle, { 0, 0, 0 }), triangle);
        const QList<QPointF> nine = StelaFormEditorScreen::curve(triangle, { 9, 0, 0 });
        const QList<QPointF> ten = StelaFormEditorScreen::curve(triangle, { 10, 0, 0 });
        QCOMPARE(nine.first(), ten.first());
        // The last node is (50, 100) and the first is the origin, so a cut 0.45 of the way lies at
        // (22.5, 45).
        QCOMPARE(nine.first(), QPointF(50 * 0.45, 100 * 0.45)); // towards the last node
        // The family is the code without its last part, and a code of two parts has none.
        QCOMPARE(StelaFormEditorScreen::familyOf(u"ABC-12-3"_s).value_or(QString()), u"ABC-12"_s);
        QVERIFY(!StelaFormEditorScreen::familyOf(u"ABC-12"_s));
    }

    void entries_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Json>("entry");
        QTest::addColumn<QPointF>("firstNode");
        QTest::addColumn<int>("count");
        // In an entry x runs from -0.5 to 0.5 across the box and y from 0 at its bottom to 1 at
        // its top. The first of "nodes", (0, 1), is thus the middle of the top edge: (500, 100).
        // The first of "pts" would give (200, 900), so the expected value also shows that "nodes"
        // wins.
        const Json boxed { { "pts", pairs({ { -0.5, 0 }, { 0.5, 0 }, { 0, 1 } }) },
            { "nodes", pairs({ { 0, 1 }, { 0.5, 0 }, { -0.5, 0 } }) },
            { "box", Json::array({ 0.2, 0.1, 0.8, 0.9 }) } };
        QTest::newRow("own entry") << u"PM-1"_s << boxed << QPointF(500, 100) << 3;
        QTest::newRow("family entry for ABC-12-3") << u"ABC-12-3"_s << boxed << QPointF(500, 100) << 3;
        Json noBox = boxed;
        noBox.erase("box");
        // Without a box the nodes can't be placed on the photo, so the entry's three give way to
        // the square's four.
        QTest::newRow("no box: the square") << u"PM-1"_s << noBox << QPointF(360, 100) << 4;
    }

    // Nodes come from the entry on the photo, or the fallback square.
    void entries()
    {
        QFETCH(QString, code);
        QFETCH(Json, entry);
        QFETCH(QPointF, firstNode);
        QFETCH(int, count);
        // Stores the entry under the family code alone, so the editor has to fall back from
        // ABC-12-3 to ABC-12.
        const QString key = code == u"ABC-12-3"_s ? u"ABC-12"_s : code;
        open(code, { { key, entry } });
        QCOMPARE(m_editor->nodes().size(), count);
        QCOMPARE(m_editor->nodes().first(), firstNode);
        // Filling in the nodes on load doesn't count as an edit.
        QVERIFY(!m_editor->isDirty());
    }

    // Tap selects within 15 px, inserts within 16 px of an edge; a drag moves a node; a long
    // press removes only above 4 nodes.
    void gestures()
    {
        open(u"PM-1"_s, {});
        QWidget *canvas = m_editor->canvas();
        // A copy of the starting corners, clockwise from the top left; it keeps their places and
        // old indexes while the editor's own list changes.
        const QList<QPointF> square = m_editor->nodes();

        // A shift of (10, 10) is about 14.1 px away, just inside the limit of 15.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at(square.at(2), { 10, 10 }));
        QCOMPARE(m_editor->selected().value_or(-1), 2);

        // Halfway along the top edge, 12 px above it.
        const QPointF top = (square.at(0) + square.at(1)) / 2;
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at(top, { 0, -12 }));
        QCOMPARE(m_editor->nodes().size(), 5);
        // The new node goes between corners 0 and 1, so it takes index 1 and the later corners
        // move up by one.
        QCOMPARE(m_editor->selected().value_or(-1), 1);
        QVERIFY(m_editor->isDirty());

        // Far from everything: nothing.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at(QPointF(500, 350)));
        QCOMPARE(m_editor->nodes().size(), 5);

        // A drag from a node moves it to where the pointer lets go.
        const QPoint from = at(square.at(2));
        // This corner was index 2 in the copy and is index 3 in the editor since the insertion.
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, from + QPoint(20, 10));
        // Both moves are given from the same start, so the node must end at (40, 30) and not at
        // the sum of the steps, (60, 40).
        QTest::mouseMove(canvas, from + QPoint(40, 30));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(40, 30));
        // Compared on the canvas, since the pointer's place is in whole canvas pixels.
        QCOMPARE(at(m_editor->nodes().at(3)), from + QPoint(40, 30));
        QCOMPARE(m_editor->selected().value_or(-1), 3);

        // Long press: five nodes lose one; four keep all.
        for (int expected : { 4, 4 }) {
            QTest::mousePress(canvas, Qt::LeftButton, {}, at(m_editor->nodes().at(0)));
            // Fires the long press while the button is still down. The release point below is
            // worked out afterwards, so it lies on whichever node is first by then.
            m_clock->advance(std::chrono::milliseconds(500));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(m_editor->nodes().at(0)));
            QCOMPARE(m_editor->nodes().size(), expected);
        }
        QVERIFY(!m_editor->selected());
    }

    // The fallback square saved unchanged on a 1000 × 1000 photo, counter-clockwise.
    void saveWritesTheEntry()
    {
        open(u"PM-1"_s, {});
        QSignalSpy saved(m_editor.data(), &StelaFormEditorScreen::savedAndClosed);
        QTest::mouseClick(m_editor->findChild<QPushButton *>(u"stela-editor-save"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return saved.size() == 1; }));
        // The editor's order reversed, starting from the bottom left corner.
        const Json square = pairs({ { -0.5, 0 }, { 0.5, 0 }, { 0.5, 1 }, { -0.5, 1 } });
        Json expected = Json::object();
        expected["pts"] = square;
        expected["nodes"] = square;
        expected["sm"] = Json::array({ 0, 0, 0, 0 });
        // Height over width of the outline: 500 / 280 = 1.7857, rounded to three places.
        expected["aspect"] = 1.786;
        expected["safeTop"] = 0.98;
        expected["figured"] = true;
        expected["box"] = Json::array({ 0.36, 0.1, 0.64, 0.6 });
        const auto *shared = static_cast<FixedSharedStelaFormStore *>(m_shared.get());
        // Compared as text, so the way numbers are written counts as well as their values.
        QCOMPARE(jsonDumpString(shared->forms().value(u"PM-1"_s)), jsonDumpString(expected));
        // The page goes away after the signal; the notice belongs to the window and can still be
        // read.
        QVERIFY(waitUntil([this] { return !m_editor; }));
        QCOMPARE(notice(), u"Форма сохранена для всей организации"_s);
    }

    // Leaving with unsaved nodes asks once; staying keeps the page; confirming closes it.
    void leaveAsksOnce()
    {
        open(u"PM-1"_s, {});
        m_editor->close(); // nothing changed: goes at once
        QVERIFY(waitUntil([this] { return !m_editor; }));

        open(u"PM-1"_s, {});
        QWidget *canvas = m_editor->canvas();
        // Moving a node makes the page dirty but keeps the count, hence the 4 in the dialog's
        // text.
        const QPoint from = at(m_editor->nodes().at(0));
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, from + QPoint(30, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(30, 0));
        m_editor->close();
        // The second call comes before the first has been answered and must not open another
        // dialog.
        m_editor->close();
        QVERIFY(waitUntil([this] { return dialog() != nullptr; }));
        QCOMPARE(m_window->findChildren<InWindowDialog *>().size(), 1);
        QCOMPARE(dialog()->title(), u"Выйти без сохранения?"_s);
        QCOMPARE(dialog()->text(),
            u"Разметка контура (узлов: 4) не сохранена. Она нигде больше не хранится — при выходе её "
            "придётся расставлять заново."_s);
        press(u"Остаться"_s);
        QVERIFY(waitUntil([this] { return dialog() == nullptr; }));
        QVERIFY(m_editor && m_editor->isVisible());

        // Staying must not use up the question: a later close has to ask again.
        m_editor->close();
        QVERIFY(waitUntil([this] { return dialog() != nullptr; }));
        press(u"Выйти и потерять разметку"_s);
        QVERIFY(waitUntil([this] { return !m_editor; }));
    }

    // Closing while a save runs does not ask; the save ends on its own without the page.
    void closeDuringSave()
    {
        auto held = std::make_shared<HeldSharedStore>();
        // Has to come before open(), which builds the sync from this field. The local pointer
        // keeps the concrete type for the gate and the counter.
        m_shared = held;
        open(u"PM-1"_s, {});
        QWidget *canvas = m_editor->canvas();
        const QPoint from = at(m_editor->nodes().at(0));
        // The drag leaves unsaved nodes, so a close outside a save would ask here.
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, from + QPoint(-30, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(-30, 0));
        QTest::mouseClick(m_editor->findChild<QPushButton *>(u"stela-editor-save"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return held->saves == 1; }));
        QVERIFY(!m_editor->findChild<QPushButton *>(u"stela-editor-save"_s)->isEnabled());
        m_editor->close();
        QVERIFY(waitUntil([this] { return !m_editor; }));
        QVERIFY(!dialog());
        held->gate.complete();
        // Lets work queued by the opened gate run before the local store is checked.
        QCoreApplication::processEvents();
        QVERIFY(m_local->forms().empty()); // pushed, so gone from the device
    }

    // A reset of a stored form that the server would not remove says so, and the nodes go back
    // to the catalogue's contour.
    void resetWhenTheServerRefuses()
    {
        auto refusing = std::make_shared<RefusingSharedStore>();
        // The form is in the server store alone, while open() gets no contours. The editor
        // therefore shows the four-node square, and four nodes are what the reset returns to.
        refusing->forms.insert(u"PM-1"_s, Json { { "pts", pairs({ { -0.5, 0 }, { 0.5, 0 }, { 0, 1 } }) } });
        m_shared = refusing;
        open(u"PM-1"_s, {});
        QTest::mouseClick(m_editor->findChild<QPushButton *>(u"stela-editor-reset"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return dialog() != nullptr; }));
        QCOMPARE(dialog()->title(), u"Сбросить разметку?"_s);
        QVERIFY(dialog()->text().startsWith(u"Сохранённая ручная разметка модели будет удалена у всей организации, а узлы (4)"_s));
        press(u"Сбросить"_s);
        QVERIFY(waitUntil([this] { return !notice().isEmpty(); }));
        QCOMPARE(notice(), u"Форма не удалена в организации (нет связи или доступа) — повторите сброс позже"_s);
        QCOMPARE(m_editor->nodes().size(), 4);
        // The notice asks the user to try again, so the button must stay usable.
        QVERIFY(m_editor->findChild<QPushButton *>(u"stela-editor-reset"_s)->isEnabled());
    }
};

LAPIDOR_TEST_MAIN(TestStelaFormEditor)
} // namespace tst_stela_form_editor
#include "tst_stela_form_editor.moc"
