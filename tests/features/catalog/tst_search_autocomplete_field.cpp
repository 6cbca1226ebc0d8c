// The catalogue's search field as a real widget in a window: the search goes out at once,
// suggestions follow 300 ms of virtual time after the last keystroke and are chosen with the
// keyboard.

#include "core/state/providers.h"
#include "core/widgets/suggestion_popup.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/search_autocomplete_field.h"
#include "support/fake_clock.h"
#include "support/no_retry.h"
#include "support/widget_helpers.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_search_autocomplete_field {

using FieldSuggestion = SearchAutocompleteField::Suggestion;
using Type = SearchAutocompleteField::SuggestionType;
} // namespace tst_search_autocomplete_field
// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed and reopened around it. The test data below uses this list as a column type.
Q_DECLARE_METATYPE(QList<tst_search_autocomplete_field::FieldSuggestion>)
namespace tst_search_autocomplete_field {

namespace {

// Turns the completer's future into the task that a provider builder returns. The completer is
// taken by value so that it lives in the coroutine frame for as long as the wait lasts.
QCoro::Task<QStringList> whenReady(Completer<QStringList> completer)
{
    co_return co_await completer.future();
}

// The code doubles as the id, so items with equal names still count as different items.
CatalogItem item(const QString &name, const QString &code)
{
    CatalogItem item;
    item.id = code;
    item.code = code;
    item.name = name;
    return item;
}

// For "гр" the first two stones and the first material match, while "Габбро" and "мрамор" do not.
// Several expected lists below are counted from this.
const QStringList defaultStones { u"Гранит чёрный"_s, u"Дымовский гранит"_s, u"Габбро"_s };
const QStringList defaultMaterials { u"гранит"_s, u"мрамор"_s };

// A window with the field and a button to move the focus to. The stone names load only when
// the test says so when stonesLater is set.
struct Window
{
    // By default two items share a name under different codes, and a third has a name equal to its
    // code; the duplicate rules are tested with these. The stones argument has no effect when
    // stonesLater is set.
    explicit Window(QStringList stones = defaultStones, bool stonesLater = false,
        QList<CatalogItem> items = { item(u"Стела гранитная"_s, u"ST-1"_s),
            item(u"Стела гранитная"_s, u"ST-2"_s), item(u"GR-7"_s, u"GR-7"_s) })
        : clock(std::make_shared<FakeClock>())
    {
        using ListBuilder = FutureProvider<QStringList>::Builder;
        // The builder captures a copy of stonesReady, and completing the member later still
        // releases the coroutine that waits on that copy.
        std::vector<Override> overrides {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            catalogDistinctMaterialsProvider.overrideWithValue(defaultMaterials),
            stonesLater ? catalogDistinctStoneNamesProvider.overrideWith(
                              ListBuilder([c = stonesReady](Ref &) { return whenReady(c); }))
                        : catalogDistinctStoneNamesProvider.overrideWithValue(stones),
        };
        container = std::make_unique<ProviderContainer>(std::move(overrides), &noRetry);
        window = std::make_unique<QWidget>();
        window->resize(480, 500);
        auto *column = new QVBoxLayout(window.get());
        field = new SearchAutocompleteField(*container, window.get());
        // The field gets a callback, not a list, and the callback owns its own copy of the items.
        field->setLoadedItems([items] { return items; });
        column->addWidget(field);
        elsewhere = new QPushButton(u"Другое"_s, window.get());
        column->addWidget(elsewhere);
        column->addStretch();
        window->show();
        // Focus takes effect only in an active window, and the list is shown only while the field
        // has the focus, so activation has to come first.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        field->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
    ~Window()
    {
        // Releases a stone load that may still be waiting. The window then goes before the
        // container its field refers to, with events processed in between while the container
        // still exists.
        stonesReady.complete(QStringList());
        window.reset();
        QCoreApplication::processEvents();
        container.reset();
    }

    QLineEdit *edit() const { return field->lineEdit(); }
    SuggestionPopup *list() const { return field->popup(); }
    // Asks both the field's own state and the popup widget, so a disagreement between them counts
    // as not shown.
    bool listShown() const { return field->isListShown() && list()->isVisible(); }
    // Key presses carrying the text (QTest::keyClicks takes Latin-1 only).
    void type(const QString &text)
    {
        // One key press per character, delivered synchronously, so the text and the search signal
        // are up to date on return. Typing two characters therefore sends two searches.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit(), &release);
        }
    }

    std::shared_ptr<FakeClock> clock;
    Completer<QStringList> stonesReady;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    // The field and the button are children of window and are gone once it is reset.
    SearchAutocompleteField *field = nullptr;
    QPushButton *elsewhere = nullptr;
};

} // namespace

class TestSearchAutocompleteField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchAtOnceSuggestionsAfterThePause()
    {
        Window w;
        QSignalSpy searches(w.field, &SearchAutocompleteField::searchChanged);
        w.type(u"г"_s);
        // No clock advance has happened yet, so the search cannot depend on the pause that delays
        // the suggestions.
        QCOMPARE(searches.size(), 1);
        QCOMPARE(searches.last().at(0).toString(), u"г"_s);
        w.clock->advance(std::chrono::milliseconds(300));
        QVERIFY(!w.listShown()); // one character: no list

        w.type(u"р"_s);
        QCOMPARE(searches.last().at(0).toString(), u"гр"_s);
        // Stopping at 299 ms and then adding 1 ms pins the delay from both sides.
        w.clock->advance(std::chrono::milliseconds(299));
        QVERIFY(!w.listShown());
        w.clock->advance(std::chrono::milliseconds(1));
        QVERIFY(w.listShown());
        // Two stones, one material and one item name, since the two equal names give a single row.
        QCOMPARE(w.list()->items().size(), 4);
        // Floats 4 px under the field, as wide as it.
        const QRect fieldRect(w.field->mapTo(w.window.get(), QPoint(0, 0)), w.field->size());
        // QRect::bottom() is the last row inside the field, hence the extra 1 before the gap of 4.
        QCOMPARE(w.list()->geometry().top(), fieldRect.bottom() + 1 + 4);
        QCOMPARE(w.list()->width(), fieldRect.width());
        // Showing the list must not send a search of its own; the two keystrokes account for both.
        QCOMPARE(searches.size(), 2);
    }

    void suggestionsFor_data()
    {
        QTest::addColumn<QStringList>("stones");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<FieldSuggestion>>("expected");
        // Matching ignores case and also finds text inside a name, as in "Дымовский гранит". The
        // order is stones, materials, then item names.
        QTest::newRow("stones, materials, then one of two equal names")
            << defaultStones << u"ГР"_s
            << QList<FieldSuggestion> { { u"Гранит чёрный"_s, Type::stoneName },
                   { u"Дымовский гранит"_s, Type::stoneName }, { u"гранит"_s, Type::material },
                   { u"Стела гранитная"_s, Type::itemName } };
        // Latin "gr" matches only GR-7, because the other names are Cyrillic. It is offered once,
        // as a name and not again as a code.
        QTest::newRow("name equal to its code: one name")
            << defaultStones << u"gr"_s << QList<FieldSuggestion> { { u"GR-7"_s, Type::itemName } };
        QTest::newRow("codes") << defaultStones << u"st-"_s
                               << QList<FieldSuggestion> { { u"ST-1"_s, Type::itemCode }, { u"ST-2"_s, Type::itemCode } };
        QStringList nine;
        QList<FieldSuggestion> firstEight;
        for (int i = 1; i <= 9; ++i) {
            nine << u"Гранит %1"_s.arg(i);
            if (i <= 8)
                firstEight.append({ nine.last(), Type::stoneName });
        }
        // The text "гран" also matches a material and an item name, but the stones have already
        // filled all eight places.
        QTest::newRow("nine stones: the first eight, nothing after")
            << nine << u"гран"_s << firstEight;
    }

    void suggestionsFor()
    {
        QFETCH(QStringList, stones);
        QFETCH(QString, typed);
        QFETCH(QList<FieldSuggestion>, expected);
        Window w(stones);
        w.type(typed);
        w.clock->advance(std::chrono::milliseconds(300));
        QCOMPARE(w.field->suggestions(), expected);
        QVERIFY(w.listShown());
        // Checked before the loop, which indexes the popup's rows by the length of the expected
        // list.
        QCOMPARE(w.list()->items().size(), expected.size());
        const QHash<Type, QString> labels { { Type::stoneName, u"Тип камня"_s },
            { Type::material, u"Материал"_s }, { Type::itemName, u"Товар"_s }, { Type::itemCode, u"Артикул"_s } };
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(w.list()->items().at(i).title, expected.at(i).text);
            QCOMPARE(w.list()->items().at(i).subtitle, labels.value(expected.at(i).type));
        }
    }

    void itemChosenByKeyboardBecomesTheSearch()
    {
        Window w;
        QSignalSpy searches(w.field, &SearchAutocompleteField::searchChanged);
        QSignalSpy filters(w.field, &SearchAutocompleteField::filterSuggestionChosen);
        w.type(u"st"_s);
        w.clock->advance(std::chrono::milliseconds(300));
        QVERIFY(w.listShown());
        QTest::keyClick(w.edit(), Qt::Key_Down);
        QTest::keyClick(w.edit(), Qt::Key_Down);
        // The first Down selects row 0 (ST-1) and the second selects row 1 (ST-2).
        QCOMPARE(w.list()->currentIndex(), 1);
        QVERIFY(w.edit()->hasFocus()); // the list never takes the focus
        QTest::keyClick(w.edit(), Qt::Key_Return);
        QCOMPARE(w.edit()->text(), u"ST-2"_s);
        // Four is the length of "ST-2", so the cursor stands at the end, ready for more typing.
        QCOMPARE(w.edit()->cursorPosition(), 4);
        QVERIFY(!w.listShown());
        QCOMPARE(searches.last().at(0).toString(), u"ST-2"_s);
        QCOMPARE(filters.size(), 0);
    }

    void materialChosenByKeyboardBecomesAFilter()
    {
        Window w;
        QSignalSpy searches(w.field, &SearchAutocompleteField::searchChanged);
        QSignalSpy filters(w.field, &SearchAutocompleteField::filterSuggestionChosen);
        w.type(u"мр"_s);
        w.clock->advance(std::chrono::milliseconds(300));
        QCOMPARE(w.field->suggestions(), (QList<FieldSuggestion> { { u"мрамор"_s, Type::material } }));
        QTest::keyClick(w.edit(), Qt::Key_Down);
        QTest::keyClick(w.edit(), Qt::Key_Enter);
        QVERIFY(w.edit()->text().isEmpty());
        QVERIFY(!w.listShown());
        QCOMPARE(filters.size(), 1);
        QCOMPARE(filters.at(0).at(0).value<SearchSuggestionFilterKind>(), SearchSuggestionFilterKind::material);
        QCOMPARE(filters.at(0).at(1).toString(), u"мрамор"_s);
        // Choosing a material empties the field without announcing an empty search. The clear
        // button behaves differently and does send one.
        QCOMPARE(searches.size(), 2); // the two keystrokes only
    }

    // Leaving the field hides the list; coming back shows the stored suggestions again.
    void focusHidesAndShows()
    {
        Window w;
        w.type(u"гр"_s);
        w.clock->advance(std::chrono::milliseconds(300));
        QVERIFY(w.listShown());
        w.elsewhere->setFocus(Qt::TabFocusReason);
        QVERIFY(!w.listShown());
        // The clock is not advanced after the click, so the list can only come from suggestions
        // already stored.
        QTest::mouseClick(w.edit(), Qt::LeftButton);
        QVERIFY(w.listShown());
        QTest::keyClick(w.edit(), Qt::Key_Escape);
        QVERIFY(!w.listShown());
    }

    void clearButtonEmptiesAndSearches()
    {
        Window w;
        // Found by object name among the line edit's children; it is visible only while there is
        // text.
        auto *clear = w.edit()->findChild<QAction *>(u"search-clear"_s);
        QVERIFY(clear);
        QVERIFY(!clear->isVisible());
        QSignalSpy searches(w.field, &SearchAutocompleteField::searchChanged);
        w.type(u"гр"_s);
        QVERIFY(clear->isVisible());
        w.clock->advance(std::chrono::milliseconds(300));
        clear->trigger();
        QVERIFY(w.edit()->text().isEmpty());
        QVERIFY(!clear->isVisible());
        QVERIFY(!w.listShown());
        QCOMPARE(searches.last().at(0).toString(), QString());
        // No suggestion timer may be left running, or a list could still be worked out for text
        // that is gone.
        QCOMPARE(w.clock->pendingTimers(), 0);
    }

    // Stone names that arrive while the field has the focus are offered at once.
    void stonesArrivingLater()
    {
        // With the stones pending, the material and the item name are offered without them, so a
        // slow list does not hold up the rest.
        Window w(defaultStones, true);
        w.type(u"гр"_s);
        w.clock->advance(std::chrono::milliseconds(300));
        QCOMPARE(w.field->suggestions().first(), (FieldSuggestion { u"гранит"_s, Type::material }));
        w.stonesReady.complete(QStringList { u"Гранит красный"_s });
        // The completion passes through a coroutine, so the test waits for its effect. The new
        // stone makes three suggestions and goes to the front, without another keystroke or clock
        // advance.
        QVERIFY(waitUntil([&] { return w.field->suggestions().size() == 3; }));
        QCOMPARE(w.field->suggestions().first(), (FieldSuggestion { u"Гранит красный"_s, Type::stoneName }));
        QVERIFY(w.listShown());
    }
};

LAPIDOR_TEST_MAIN(TestSearchAutocompleteField)
} // namespace tst_search_autocomplete_field
#include "tst_search_autocomplete_field.moc"
