/*
 * Runs the epitaph library screen inside an app fixture, with a fake backend and a fake clipboard.
 * A shared Library holds what the two routes answer; tests change it under its lock and then make
 * the screen read again by a click, an invalidation or a new state. The screen has two parts, the
 * category chips and the list, and the tests check that each loads, fails and retries without the
 * other. init fills the library and registers the routes, start() opens the screen and loaded()
 * waits for both parts.
 */
#include "core/platform/clipboard_service_provider.h"
#include "core/widgets/chip.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/page_header.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "features/templates/data/epitaph_providers.h"
#include "features/templates/presentation/epitaph_card.h"
#include "features/templates/presentation/epitaph_page.h"
#include "features/templates/presentation/epitaph_screen.h"
#include "support/app_screen_fixture.h"
#include "support/fake_clipboard.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_epitaphs {

namespace {

// The library as the server holds it; the fake answers from another thread.
struct Library
{
    // Guards the fields below. It must be free while a test waits for the screen, because the
    // routes take it to answer.
    std::mutex lock;
    // May hold elements that are not objects, to see how the screen copes with them.
    Json epitaphs = Json::array();
    FakeReply categories = FakeReply::json(Json::array());
    // While set, the list route answers with this HTTP status; the categories route does not look
    // at it.
    std::optional<int> listFailure;
};

// An empty text leaves the key out altogether, so the result is an epitaph without a text. The id
// is made from the text, so texts have to differ for ids to differ.
Json epitaph(const char *category, const char *text)
{
    Json json { { "id", std::string("e-") + text }, { "category", category }, { "lang", "ru" } };
    if (text[0] != '\0')
        json["text"] = text;
    return json;
}

// Marks the checked chip with a star, so one comparison covers the order, the counts and the
// choice, as in "Все *", "Маме (2)".
QStringList chipLabels(const EpitaphScreen *screen)
{
    QStringList labels;
    for (const Chip *chip : screen->chips())
        labels << chip->text() + (chip->isChecked() ? u" *"_s : QString());
    return labels;
}

} // namespace

class TestEpitaphs : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    std::shared_ptr<Library> m_library;
    std::shared_ptr<FakeClipboard> m_clipboard;

    void serveRoutes()
    {
        // The routes hold their own pointer, so the library lives as long as they do.
        const std::shared_ptr<Library> library = m_library;
        m_app.backend->on(u"GET"_s, u"/api/epitaph"_s, [library](const RecordedRequest &request) {
            std::lock_guard guard(library->lock);
            if (library->listFailure)
                return FakeReply::json(Json { { "message", "down" } }, *library->listFailure);
            // Without a category the list comes whole. Language and active are not filtered on
            // here; the tests check them in the recorded queries.
            const std::optional<QString> category = request.queryValue(u"category"_s);
            Json list = Json::array();
            for (const Json &item : library->epitaphs) {
                // Elements that are not objects are sent only when no category is asked for. The
                // is_object test comes first so that epitaphCategory is given objects only.
                if (!category || (item.is_object() && epitaphCategory(item) == *category))
                    list.push_back(item);
            }
            return FakeReply::json(list);
        });
        m_app.backend->on(
            u"GET"_s, u"/api/epitaph/categories"_s, [library](const RecordedRequest &) {
                std::lock_guard guard(library->lock);
                return library->categories;
            });
    }

    // Takes the options by value and adds the clipboard to the overrides a test has already put
    // in. The bare home page gives the tests a place to go to and come back from.
    void start(AppScreenFixture::Options options = {})
    {
        options.overrides.push_back(clipboardServiceProvider.overrideWithValue(
            std::shared_ptr<ClipboardService>(m_clipboard)));
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        m_app.start(u"/epitaph"_s, options);
    }

    // Looks the screen up anew each time, as navigation destroys and rebuilds it. Null while
    // another page is shown.
    EpitaphScreen *screen() const { return m_app.view->findChild<EpitaphScreen *>(); }

    // The screen once both its parts have settled.
    EpitaphScreen *loaded() const
    {
        // The list has settled when it is shown or its state is no longer Loading, and the bar
        // when it has chips or an error text. An error or an empty library therefore counts as
        // loaded too. The result is null on a timeout, so callers check it first.
        EpitaphScreen *shown = nullptr;
        const bool settled = waitUntil([&] {
            shown = screen();
            return shown
                && (shown->showsList() || shown->stateView()->state() != StateView::State::Loading)
                && (!shown->chips().isEmpty() || !shown->categoriesErrorText().isEmpty());
        });
        return settled ? shown : nullptr;
    }

    QList<RecordedRequest> listRequests() const
    {
        return m_app.requests(u"GET"_s, u"/api/epitaph"_s);
    }

    QList<RecordedRequest> categoryRequests() const
    {
        return m_app.requests(u"GET"_s, u"/api/epitaph/categories"_s);
    }

    // Needs the screen to exist. A card without a text adds an empty string, so positions match
    // the cards.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const EpitaphCard *card : screen()->cards())
            texts << card->text();
        return texts;
    }

    // Takes the lock itself, so it must not be called with the lock held. The change shows only
    // once the screen asks again.
    void setCategories(const Json &categories)
    {
        std::lock_guard guard(m_library->lock);
        m_library->categories = FakeReply::json(categories);
    }

private Q_SLOTS:
    void init()
    {
        // The fixture comes first because serveRoutes needs its backend, and the library before
        // the routes because they copy the pointer.
        m_app.init();
        m_library = std::make_shared<Library>();
        m_clipboard = std::make_shared<FakeClipboard>();
        // Two epitaphs in the first category and one in the second, so the number of cards, 3, 2
        // or 1, tells which choice is shown.
        m_library->epitaphs = Json::array({ epitaph("Маме", "Спи спокойно, родная наша мама"),
            epitaph("Отцу", "Папа, мы помним каждое твоё слово"),
            epitaph("Маме", "Мамочка, родная,\nты всегда в нашем сердце") });
        setCategories(Json::array({ { { "category", "Маме" }, { "count", 2 } },
            { { "category", "Отцу" }, { "count", 1 } } }));
        serveRoutes();
    }

    void cleanup()
    {
        // The container is missing when a test never got as far as start().
        if (m_app.container)
            m_app.stop();
    }

    // The list asks in the interface language, with the chosen category once a chip is
    // chosen; the screen's own texts follow the language too.
    void queryByLanguageAndCategory_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("all");
        QTest::newRow("ru") << QLocale(QLocale::Russian) << u"ru"_s << u"Шаблоны эпитафий"_s
                            << u"Все"_s;
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << u"nl"_s << u"Epitaafsjablonen"_s
                            << u"Alle"_s;
        QTest::newRow("en") << QLocale(QLocale::English) << u"en"_s << u"Epitaph templates"_s
                            << u"All"_s;
    }
    void queryByLanguageAndCategory()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, all);
        AppScreenFixture::Options options;
        options.locale = locale;
        start(options);
        EpitaphScreen *library = loaded();
        QVERIFY(library);
        QCOMPARE(library->header()->title(), title);
        QCOMPARE(chipLabels(library), QStringList({ all + u" *"_s, u"Маме (2)"_s, u"Отцу (1)"_s }));
        // Opening the screen must read the list once, not a second time when the categories
        // arrive.
        QCOMPARE(listRequests().size(), 1);
        // The whole query is compared in order, which also shows that no category is sent while
        // "all" is chosen.
        QCOMPARE(listRequests().first().query,
            (QList<QPair<QString, QString>> { { u"lang"_s, lang }, { u"active"_s, u"true"_s } }));
        QCOMPARE(shownTexts().size(), 3);

        // Chip 0 is "all", so chip 2 is the second category. The wait for one card needs the
        // filtered answer, as three were shown before.
        library->chips()[2]->click();
        QVERIFY(waitUntil([&] { return shownTexts().size() == 1; }));
        QCOMPARE(listRequests().last().query,
            (QList<QPair<QString, QString>> {
                { u"category"_s, u"Отцу"_s }, { u"lang"_s, lang }, { u"active"_s, u"true"_s } }));
        QCOMPARE(shownTexts(), QStringList { u"Папа, мы помним каждое твоё слово"_s });
        QCOMPARE(library->cards().first()->categoryText(), u"Отцу"_s);
    }

    // Chips: the server's categories in its order with their counts (none counts 0, fractions
    // cut), elements without a category skipped; choosing the chosen chip keeps it; "all"
    // goes back to every category; the choice outlives the screen and a refresh.
    void chips()
    {
        // Five elements leave three categories: 2.9 is cut to 2, a missing count becomes 0, and
        // both the object without a category and the bare text are skipped.
        setCategories(
            Json::array({ { { "category", "Маме" }, { "count", 2.9 } }, { { "count", 4 } }, "junk",
                { { "category", "Отцу" } }, { { "category", "Детям" }, { "count", 0 } } }));
        start();
        EpitaphScreen *library = loaded();
        QVERIFY(library);
        QCOMPARE(chipLabels(library),
            QStringList({ u"Все *"_s, u"Маме (2)"_s, u"Отцу (0)"_s, u"Детям (0)"_s }));

        Chip *mother = library->chips()[1];
        mother->click();
        QCOMPARE(chipLabels(library),
            QStringList({ u"Все"_s, u"Маме (2) *"_s, u"Отцу (0)"_s, u"Детям (0)"_s }));
        // A plain checkable button would switch off on the second click; here one chip has to stay
        // chosen.
        mother->click();
        QVERIFY(mother->isChecked());
        // The choice lives in the container and not in the screen, which is why it is still there
        // after leaving the page.
        QCOMPARE(m_app.container->read(epitaphCategoryProvider), std::optional(u"Маме"_s));
        QVERIFY(waitUntil([&] { return shownTexts().size() == 2; }));

        // Away and back: the chosen category is shown again, and asked for.
        m_app.router->go(u"/home"_s);
        // From here on the old screen and its chips are gone, so library is fetched again and
        // mother must not be used.
        QVERIFY(waitUntil([&] { return screen() == nullptr; }));
        m_app.router->go(u"/epitaph"_s);
        library = loaded();
        QVERIFY(library);
        QCOMPARE(chipLabels(library),
            QStringList({ u"Все"_s, u"Маме (2) *"_s, u"Отцу (0)"_s, u"Детям (0)"_s }));
        QCOMPARE(listRequests().last().queryValue(u"category"_s), std::optional(u"Маме"_s));

        // The bar's refresh reads both again and keeps the choice.
        const qsizetype listReads = listRequests().size();
        const qsizetype categoryReads = categoryRequests().size();
        requireChild<QToolButton>(library, u"epitaph-refresh"_s)->click();
        // Waiting for the requests alone is not enough: the bar has to show its four chips again
        // before chip 1 can be read.
        QVERIFY(waitUntil([&] {
            return listRequests().size() == listReads + 1
                && categoryRequests().size() == categoryReads + 1 && library->chips().size() == 4;
        }));
        QVERIFY(library->chips()[1]->isChecked());
        QCOMPARE(listRequests().last().queryValue(u"category"_s), std::optional(u"Маме"_s));

        // Choosing "all" empties the provider instead of storing a category of its own.
        library->chips()[0]->click();
        QVERIFY(!m_app.container->read(epitaphCategoryProvider).has_value());
        QVERIFY(waitUntil([&] { return shownTexts().size() == 3; }));
    }

    // A failed part shows its worded failure with its own retry; the other part keeps
    // working. A category field of the wrong kind fails the whole bar.
    void failuresStayInTheirPart_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<Json>("categories");
        QTest::addColumn<QString>("barText");
        // The first element is fine, yet no chip is shown for it either. An element without a
        // category is skipped, but one of the wrong kind is an error.
        QTest::newRow("category not a text")
            << QLocale(QLocale::Russian)
            << Json::array({ { { "category", "Маме" } }, { { "category", 5 } } })
            << u"Ошибка: Что-то пошло не так. Повторите попытку."_s;
        // A count given as text is an error, whereas a missing one counts as 0. Only the prefix
        // follows the interface language; the failure's wording is Russian in both rows.
        QTest::newRow("count not a number")
            << QLocale(QLocale::English)
            << Json::array({ { { "category", "Маме" }, { "count", "2" } } })
            << u"Error: Что-то пошло не так. Повторите попытку."_s;
    }
    void failuresStayInTheirPart()
    {
        QFETCH(QLocale, locale);
        QFETCH(Json, categories);
        QFETCH(QString, barText);
        setCategories(categories);
        {
            // The block ends before start(), so the lock is free when the route wants it.
            std::lock_guard guard(m_library->lock);
            m_library->listFailure = 503;
        }
        AppScreenFixture::Options options;
        options.locale = locale;
        start(options);
        EpitaphScreen *library = loaded();
        QVERIFY(library);
        QCOMPARE(library->categoriesErrorText(), barText);
        QVERIFY(library->chips().isEmpty());
        QCOMPARE(library->stateView()->state(), StateView::State::Error);
        const QString prefix = locale.language() == QLocale::English ? u"Error: "_s : u"Ошибка: "_s;
        QCOMPARE(library->stateView()->title(),
            prefix + u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s);
        // The user must see a worded message and not the name of the exception type.
        QVERIFY(!library->stateView()->title().contains(u"BackendApiException"_s));

        // The list's retry reads the list alone.
        {
            // The failure has to be lifted before the click, or the retry would meet it again.
            std::lock_guard guard(m_library->lock);
            m_library->listFailure.reset();
        }
        const qsizetype categoryReads = categoryRequests().size();
        library->stateView()->retryButton()->click();
        QVERIFY(waitUntil([&] { return library->showsList() && shownTexts().size() == 3; }));
        // Compared once the list has arrived, when a needless categories request from the same
        // click would probably have been recorded too.
        QCOMPARE(categoryRequests().size(), categoryReads);

        // The bar's retry reads the categories alone.
        setCategories(Json::array({ { { "category", "Маме" }, { "count", 2 } } }));
        const qsizetype listReads = listRequests().size();
        requireChild<QPushButton>(library, u"epitaph-categories-retry"_s)->click();
        // Two chips: "all" and the one category set above.
        QVERIFY(waitUntil([&] { return library->chips().size() == 2; }));
        QVERIFY(library->categoriesErrorText().isEmpty());
        QCOMPARE(listRequests().size(), listReads);
    }

    // The two kinds of failure differ only in the reason in the banner; what stays on screen is
    // the same for both.
    void failedReloadKeepsTheEpitaphs_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A reload that fails keeps the epitaphs on screen, the very cards, and says why above
    // them; the banner's retry reads them again and goes once they come.
    void failedReloadKeepsTheEpitaphs()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        start();
        EpitaphScreen *library = loaded();
        QVERIFY(library);
        QTRY_COMPARE(shownTexts().size(), 3);
        // The card pointers are kept for comparison after the failure: equal pointers mean the
        // cards were left alone, while equal texts could also come from rebuilt ones.
        const QList<EpitaphCard *> cards = library->cards();
        auto *failed = requireChild<ReloadFailureBanner>(library, u"epitaph-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        if (offline) {
            m_app.backend->stopListening();
        } else {
            std::lock_guard guard(m_library->lock);
            m_library->listFailure = 500;
        }
        // Makes the provider read again without any action on the screen, so the failure comes
        // while the epitaphs are shown.
        m_app.container->invalidate(epitaphListProvider);
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), u"Ошибка: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(library->cards(), cards);
        QVERIFY(library->showsList());
        QVERIFY(cards.first()->isVisible());

        if (offline)
            m_app.backend->startListening();
        {
            // One epitaph is removed along with the failure, so a successful reload can be told
            // from the kept cards: two instead of three.
            std::lock_guard guard(m_library->lock);
            m_library->listFailure.reset();
            m_library->epitaphs.erase(m_library->epitaphs.begin());
        }
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(shownTexts().size(), 2);
        QVERIFY(!failed->isVisible());
    }

    // Without a data source both parts say so in the interface language.
    void tenantMissing()
    {
        AppScreenFixture::Options options;
        options.locale = QLocale(QLocale::Dutch);
        // A null data source is what the providers see when no organisation is selected.
        options.overrides.push_back(epitaphDatasourceProvider.overrideWithValue(nullptr));
        start(options);
        EpitaphScreen *library = loaded();
        QVERIFY(library);
        QCOMPARE(library->categoriesErrorText(),
            u"Kan categorieën niet laden: geen organisatie geselecteerd. Meld u af en weer aan."_s);
        QCOMPARE(library->stateView()->title(),
            u"Kan epitafen niet laden: geen organisatie geselecteerd. Meld u af en weer aan."_s);
        // With no data source nothing may be sent; the message comes from the state alone.
        QVERIFY(listRequests().isEmpty());
    }

    // No epitaphs: the library's empty texts, not a failure.
    void emptyLibrary()
    {
        {
            std::lock_guard guard(m_library->lock);
            m_library->epitaphs = Json::array();
        }
        start();
        EpitaphScreen *library = loaded();
        QVERIFY(library);
        QCOMPARE(library->stateView()->state(), StateView::State::Empty);
        QCOMPARE(library->stateView()->title(), u"Шаблонов пока нет"_s);
        QCOMPARE(library->stateView()->text(),
            u"Библиотека эпитафий заполняется администратором организации"_s);
        // Nothing has failed, so there is nothing to retry.
        QVERIFY(library->stateView()->retryButton()->isHidden());
    }

    // Copying from the card and from the page puts the whole text on the clipboard and says
    // so; an epitaph without a text has no copy anywhere; elements that are not objects are
    // skipped; a refused copy is not reported as done.
    void cardsPagesAndCopy()
    {
        {
            std::lock_guard guard(m_library->lock);
            // Four elements of which two are objects, so two cards are expected. The second has a
            // category but no text.
            m_library->epitaphs = Json::array({ epitaph("Стихи",
                                                    "Ушла ты тихо, без прощанья,\nИ в доме стало "
                                                    "вдруг темней,\nНо свет твоей любви, "
                                                    "сиянье\nХранится в памяти детей"),
                "not an epitaph", epitaph("Детям", ""), 42 });
        }
        start();
        EpitaphScreen *library = loaded();
        QVERIFY(library);
        const QString poem = u"Ушла ты тихо, без прощанья,\nИ в доме стало вдруг темней,\nНо "
                             u"свет твоей любви, сиянье\nХранится в памяти детей"_s;
        QCOMPARE(shownTexts(), QStringList({ poem, QString() }));
        EpitaphCard *poemCard = library->cards()[0];
        EpitaphCard *bare = library->cards()[1];
        // The lines are known only after the card has been laid out, so the test waits for them
        // before counting.
        QVERIFY(waitUntil([&] { return !poemCard->shownLines().isEmpty(); }));
        // Four lines by the author, three on the card, the last one cut.
        QCOMPARE(poemCard->shownLines().size(), 3);
        QVERIFY(poemCard->shownLines().last().endsWith(u"…"_s));
        // A null button means it was never made, not that it is hidden.
        QVERIFY(!bare->copyButton());
        QCOMPARE(bare->categoryText(), u"Детям"_s);

        QCOMPARE(poemCard->copyButton()->toolTip(), u"Скопировать эпитафию"_s);
        poemCard->copyButton()->click();
        QCOMPARE(m_clipboard->text(), poem);
        QCOMPARE(latestSnackText(m_app.view.get()), u"Эпитафия скопирована в буфер обмена"_s);
        // The click on the copy button must not count as a click on the card, which would open the
        // page.
        QVERIFY(!library->openPage());

        // Clicks near the left edge at half height, on the card itself and not on its copy button.
        QTest::mouseClick(poemCard, Qt::LeftButton, {}, QPoint(24, poemCard->height() / 2));
        EpitaphPage *page = library->openPage();
        QVERIFY(page);
        QCOMPARE(page->header()->title(), u"Стихи"_s);
        QCOMPARE(page->textLabel()->text(), poem);
        QVERIFY(page->textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The clipboard still holds the poem from the card's copy. It is emptied first, so that an
        // empty clipboard after the refused copy shows nothing was written.
        m_clipboard->setText(QString());
        m_clipboard->setFailing(true);
        page->copyButton()->click();
        QCOMPARE(m_clipboard->text(), QString());
        QCOMPARE(latestSnackText(m_app.view.get()), u"Не удалось скопировать эпитафию"_s);
        m_clipboard->setFailing(false);
        page->copyButton()->click();
        QCOMPARE(m_clipboard->text(), poem);
        // Escape where the keyboard is: in the selectable text.
        QCOMPARE(page->focusProxy(), page->textLabel());
        QTest::keyClick(page->textLabel(), Qt::Key_Escape);
        // The page goes away after the key has been handled, so its end is waited for, and page
        // must not be used until it is set again.
        QVERIFY(waitUntil([&] { return library->openPage() == nullptr; }));

        QTest::mouseClick(bare, Qt::LeftButton, {}, QPoint(24, bare->height() / 2));
        page = library->openPage();
        QVERIFY(page);
        QCOMPARE(page->header()->title(), u"Детям"_s);
        // The page follows the card's rule: without a text there is nothing to copy.
        QVERIFY(!page->copyButton());
        QCOMPARE(page->textLabel()->text(), QString());
    }

    // Another user, another organisation or another language start the category from all;
    // a new language also reads both lists again, in that language. The same user and
    // organisation keep it.
    void resetOnUserOrganisationOrLanguage_data()
    {
        // The first column only selects the branch taken in the test; the second says whether the
        // chosen category must be dropped.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reset");
        QTest::newRow("another user") << u"user"_s << true;
        QTest::newRow("another organisation") << u"tenant"_s << true;
        QTest::newRow("another language") << u"language"_s << true;
        QTest::newRow("same session, new role") << u"role"_s << false;
    }
    void resetOnUserOrganisationOrLanguage()
    {
        QFETCH(QString, change);
        QFETCH(bool, reset);
        start();
        EpitaphScreen *library = loaded();
        QVERIFY(library);
        // A category is chosen first, since a reset could not be seen from "all".
        library->chips()[1]->click();
        QVERIFY(waitUntil([&] { return shownTexts().size() == 2; }));
        const qsizetype listReads = listRequests().size();
        const qsizetype categoryReads = categoryRequests().size();

        if (change == u"language") {
            m_app.container->read(localeProvider.notifier())->setState(QLocale(QLocale::English));
        } else {
            // Each branch changes one field of the state, so the outcome can be put down to that
            // field. In the role row the user and the organisation stay as they were.
            AuthState state = signedInAs(u"ADMIN"_s);
            if (change == u"user")
                state.user->id = u"u-2"_s;
            else if (change == u"tenant")
                state.tenantId = u"t-2"_s;
            else
                state.user->role = u"MANAGER"_s;
            m_app.container->read(authProvider.notifier())->setState(state);
        }
        // Read straight after the change with no waiting: the choice must already be reset when
        // the next reader asks for it.
        QCOMPARE(m_app.container->read(epitaphCategoryProvider).has_value(), !reset);

        if (change == u"language") {
            // Three cards mean that the list without a category has come; there were two while the
            // category was chosen.
            QVERIFY(waitUntil([&] {
                return categoryRequests().size() > categoryReads && shownTexts().size() == 3;
            }));
            // The language and the dropped category both change the query, yet they must lead to
            // one request and not two.
            QCOMPARE(listRequests().size(), listReads + 1);
            QCOMPARE(listRequests().last().queryValue(u"lang"_s), std::optional(u"en"_s));
            QVERIFY(!listRequests().last().queryValue(u"category"_s));
            // The same screen object is still in use, so its texts were changed in place.
            QCOMPARE(library->header()->title(), u"Epitaph templates"_s);
            QCOMPARE(chipLabels(library).first(), u"All *"_s);
        }
    }
};

LAPIDOR_TEST_MAIN(TestEpitaphs)
} // namespace tst_epitaphs
#include "tst_epitaphs.moc"
