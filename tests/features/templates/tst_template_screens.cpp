/*
 * Drives the engraving template library, card and form as a user would, against a fake server, and
 * checks what is shown, sent and stored. Before a test runs, init() fills the server's list and
 * registers the routes; the test then starts the app at a location, waits for a screen through one
 * of the load helpers and works on widgets found by object name. Results are read from the
 * recorded requests, the router's location, the latest notice, the filters provider or the offline
 * database. The server's list is shared with the route handlers under a lock, so a test can
 * replace it while the app runs. Replies or cache rows that the first page depends on have to be
 * in place before the app starts.
 */
#include "core/offline/database/app_database.h"
#include "core/utils/json.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "core/widgets/switch_button.h"
#include "features/home/presentation/home_tile.h"
#include "features/templates/data/template_providers.h"
#include "features/templates/presentation/engraving_templates_screen.h"
#include "features/templates/presentation/template_card.h"
#include "features/templates/presentation/template_detail_screen.h"
#include "features/templates/presentation/template_form_rules.h"
#include "features/templates/presentation/template_form_screen.h"
#include "features/templates/presentation/template_previews.h"
#include "support/app_screen_fixture.h"
#include "support/qtest_json.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_template_screens {

namespace {

// Fields not set here, such as the tags and the active flag, keep the defaults of the type. Tests
// count on them: editSendsAllSevenKeys expects an empty tag list and detailShows expects the
// status "Активен". An absent imageUrl and an empty one are different inputs, and
// standardTemplates() has one of each.
EngravingTemplate sample(const QString &id, TemplateCategory category, const QString &name,
    std::optional<QString> text = std::nullopt, std::optional<QString> imageUrl = std::nullopt,
    bool popular = false, qint64 sortOrder = 0)
{
    EngravingTemplate made;
    made.id = id;
    made.category = category;
    made.name = name;
    made.text = std::move(text);
    made.imageUrl = std::move(imageUrl);
    made.popular = popular;
    made.sortOrder = sortOrder;
    // A fixed moment instead of the current time, so the JSON is the same in every run.
    made.createdAt = DateTime::utc(2026, 1, 10, 9);
    made.updatedAt = made.createdAt;
    return made;
}

// Tests rely on the order and on the details: t1 has a text, a picture and the popular mark, t2
// has an empty address, t3 has none at all. Just one name contains "кре", and no template is in
// the frame category, which the search and empty-state tests need.
QList<EngravingTemplate> standardTemplates()
{
    return {
        sample(u"t1"_s, TemplateCategory::epitaph, u"Помним и скорбим"_s,
            u"Светлая память\nживёт в наших сердцах"_s, u"https://media.invalid/e.png"_s, true, 1),
        sample(u"t2"_s, TemplateCategory::ornament, u"Виноградная лоза"_s, std::nullopt, QString(),
            false, 2),
        sample(u"t3"_s, TemplateCategory::cross, u"Крест православный"_s, std::nullopt,
            std::nullopt, false, 3),
    };
}

// The library as the server answers it: category and name search as sent.
FakeReply templateList(const QList<EngravingTemplate> &templates, const RecordedRequest &request)
{
    // A parameter missing from the request gives no value and then filters nothing. With both
    // present a template has to pass both. An empty RecordedRequest therefore yields the whole
    // list, which loadFailureOffersRetry uses.
    const std::optional<QString> category = request.queryValue(u"category"_s);
    const std::optional<QString> search = request.queryValue(u"search"_s);
    Json list = Json::array();
    for (const EngravingTemplate &stored : templates) {
        // The request carries the category's name, not the enum value, so the stored category is
        // turned into its name before comparing.
        if (category && templateCategoryName(stored.category) != *category)
            continue;
        // Case does not matter: the search "кре" finds "Крест православный".
        if (search && !stored.name.contains(*search, Qt::CaseInsensitive))
            continue;
        list.push_back(stored.toJson());
    }
    return FakeReply::json(list);
}

} // namespace

// Qt Test runs all the test functions on a single object, so the members outlive each test and
// whatever a test changes in them has to be renewed in init().
class TestTemplateScreens : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;

    // The templates the server holds; handlers read a copy made under the lock.
    std::shared_ptr<std::mutex> m_lock = std::make_shared<std::mutex>();
    // The handlers copy the shared pointers, not the list. They see a later serve() without being
    // registered again, and the list and its lock live as long as a handler holds them.
    std::shared_ptr<QList<EngravingTemplate>> m_stored
        = std::make_shared<QList<EngravingTemplate>>();

    // Replaces the whole list. A screen already open learns of it when it next asks the server, so
    // a test has to trigger a reload afterwards, as emptyStates does with the refresh button.
    void serve(QList<EngravingTemplate> templates)
    {
        std::lock_guard guard(*m_lock);
        *m_stored = std::move(templates);
    }

    // The write routes answer without changing the stored list: after a POST, PUT or DELETE a new
    // GET still returns what serve() set. Tests of writing check the recorded request and the
    // app's reaction instead.
    void serveRoutes()
    {
        const auto lock = m_lock;
        const auto stored = m_stored;
        // Copies the list and releases the lock on return, so a reply is built from one consistent
        // state and serve() is not held up while it is built.
        const auto snapshot = [lock, stored] {
            std::lock_guard guard(*lock);
            return *stored;
        };
        m_app.backend->on(
            u"GET"_s, u"/api/engraving/templates"_s, [snapshot](const RecordedRequest &request) {
                return templateList(snapshot(), request);
            });
        // The expression below matches this path too and would look for a template whose id is
        // "popular", hence a reply of its own.
        m_app.backend->on(
            u"GET"_s, u"/api/engraving/templates/popular"_s, FakeReply::json(Json::array()));
        m_app.backend->on(u"GET"_s, QRegularExpression(u"/api/engraving/templates/([^/]+)"_s),
            [snapshot](const RecordedRequest &request) {
                // The copy returned by snapshot() lives until the loop ends, so the reference to
                // the element stays valid inside it.
                for (const EngravingTemplate &stored : snapshot()) {
                    if (stored.id == request.captures.value(0))
                        return FakeReply::json(stored.toJson());
                }
                return FakeReply::json(Json { { "message", "not found" } }, 404);
            });
        m_app.backend->on(
            u"POST"_s, u"/api/engraving/templates"_s, [](const RecordedRequest &request) {
                // Echoes the body and adds what a server assigns itself: the id and both times.
                Json made = request.json();
                made["id"] = "new-1";
                made["createdAt"] = "2026-01-15T12:00:00.000Z";
                made["updatedAt"] = "2026-01-15T12:00:00.000Z";
                return FakeReply::json(made, 201);
            });
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"/api/engraving/templates/([^/]+)"_s),
            [snapshot](const RecordedRequest &request) {
                for (const EngravingTemplate &stored : snapshot()) {
                    if (stored.id != request.captures.value(0))
                        continue;
                    // Starts from the stored template and overwrites just the keys that were sent.
                    // A key the form leaves out, such as the active flag, comes back with its
                    // stored value.
                    Json merged = stored.toJson();
                    const Json changes = request.json();
                    for (const auto &[key, value] : changes.items())
                        merged[key] = value;
                    return FakeReply::json(merged);
                }
                return FakeReply::json(Json { { "message", "not found" } }, 404);
            });
        // Answers 204 for whichever id is asked, known or not. A test that needs a refusal
        // registers its own reply for the path.
        m_app.backend->on(u"DELETE"_s, QRegularExpression(u"/api/engraving/templates/([^/]+)"_s),
            FakeReply::empty(204));
    }

    // The first page loads as soon as the app is up, so a test's own replies and templates are set
    // before this call.
    void start(const QString &location, AppScreenFixture::Options options = {})
    {
        m_app.start(location, options);
    }

    // Dialogs, menu entries and notices are searched from the top-level window, so the tests do
    // not depend on which page is their parent.
    QWidget *window() const { return m_app.view->window(); }

    // Null while another page is shown or the screen is not built yet, so polling callers test the
    // pointer first.
    EngravingTemplatesScreen *library() const
    {
        return m_app.view->findChild<EngravingTemplatesScreen *>();
    }

    // The library once it shows templates or its empty view.
    EngravingTemplatesScreen *loadedLibrary() const
    {
        // The screen is looked up again on each poll because it may not exist when waiting starts.
        // On a timeout the result is null and the caller checks it with QVERIFY; that macro leaves
        // the function without a value on failure, so it cannot be used in a helper that returns
        // one.
        EngravingTemplatesScreen *screen = nullptr;
        const bool shown = waitUntil([&] {
            screen = library();
            return screen && (!screen->shownNames().isEmpty() || !screen->emptyText().isEmpty());
        });
        return shown ? screen : nullptr;
    }

    // Waits for the menu button as well as the body, since askToDelete() opens the menu right
    // after.
    TemplateDetailScreen *loadedDetail() const
    {
        TemplateDetailScreen *screen = nullptr;
        const bool shown = waitUntil([&] {
            screen = m_app.view->findChild<TemplateDetailScreen *>();
            return screen && screen->body() && screen->menuButton()->isVisibleTo(screen);
        });
        return shown ? screen : nullptr;
    }

    // Ready means that loading has ended, not that it succeeded: a form whose template failed to
    // load is returned too. failedLoadCannotBeSaved depends on that, and offlineEditIsQueued waits
    // for isLoaded() in addition.
    TemplateFormScreen *readyForm() const
    {
        TemplateFormScreen *screen = nullptr;
        const bool shown = waitUntil([&] {
            screen = m_app.view->findChild<TemplateFormScreen *>();
            return screen && !screen->isLoading();
        });
        return shown ? screen : nullptr;
    }

    // Read from the running app's container, so this is the very state the library screen works
    // with.
    TemplateFilters filters() const { return m_app.container->read(templateFiltersProvider); }

    // Tests take last() of this list, which needs at least one entry, so they call it after the
    // library has loaded from the server.
    QList<RecordedRequest> listRequests() const
    {
        return m_app.requests(u"GET"_s, u"/api/engraving/templates"_s);
    }

    // Hidden dialogs are passed over, because one that has been closed may still be in the widget
    // tree. That makes the helper fit for waiting both until a dialog opens and until it is gone.
    InWindowDialog *dialogNamed(const QString &name) const
    {
        for (InWindowDialog *dialog : window()->findChildren<InWindowDialog *>(name))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // The card's delete question, opened through its menu.
    InWindowDialog *askToDelete(TemplateDetailScreen *screen) const
    {
        // The menu has to be open before its delete entry can be found and clicked.
        screen->openMenu();
        QTest::mouseClick(
            requireChild<QWidget>(window(), u"template-detail-actions-delete"_s), Qt::LeftButton);
        // The outcome of the wait is not used: if the dialog never appeared, the lookup after it
        // returns null and the caller's QVERIFY fails.
        waitUntil([this] { return dialogNamed(u"template-delete-dialog"_s); });
        return dialogNamed(u"template-delete-dialog"_s);
    }

    // invalidFieldsBlockTheSave reads the error labels right after this call without waiting, so
    // the form has to check its fields within the click itself.
    void saveForm(TemplateFormScreen *form)
    {
        requireChild<BusyButton>(form, u"template-form-save"_s)->click();
    }

    // The same database the app writes to, so the tests see its queue and cache directly.
    std::shared_ptr<AppDatabase> database() const
    {
        return m_app.container->read(appDatabaseProvider);
    }

private Q_SLOTS:
    // Runs before every test function and every data row. The fixture comes first because
    // serveRoutes() needs its backend, and serve() undoes a list left by the previous test.
    void init()
    {
        m_app.init();
        serve(standardTemplates());
        serveRoutes();
    }

    void cleanup()
    {
        // The tests of the plain rules and of the quote text never start the app, so there may be
        // nothing to stop.
        if (m_app.container)
            m_app.stop();
    }

    // ---- Form rules ----

    void fieldRules_data()
    {
        // The field column picks the rule function that fieldRules() calls. An empty error column
        // means that the input is accepted.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("error");
        const QString nameMissing = u"Введите название"_s;
        const QString badAddress = u"Укажите корректный http(s)-адрес"_s;
        const QString notWhole = u"Введите целое число"_s;
        QTest::newRow("name") << u"name"_s << u" Роза "_s << QString();
        QTest::newRow("name of blanks") << u"name"_s << u"   "_s << nameMissing;
        // 504 characters in all, but 500 once the blanks are cut off: the limit applies to the
        // trimmed text.
        QTest::newRow("text of 500 with blanks around")
            << u"text"_s << u"  "_s + QString(500, u'я') + u"  "_s << QString();
        QTest::newRow("text of 501")
            << u"text"_s << QString(501, u'я') << u"Текст не должен превышать 500 символов"_s;
        // The address is optional, and blanks alone count as no address.
        QTest::newRow("no address") << u"image"_s << u"  "_s << QString();
        QTest::newRow("https") << u"image"_s << u"https://cdn.example.org/rose.png"_s << QString();
        // The scheme is recognised in upper case as well.
        QTest::newRow("http upper case")
            << u"image"_s << u"HTTP://EXAMPLE.ORG/A.PNG"_s << QString();
        QTest::newRow("ftp") << u"image"_s << u"ftp://example.org/a.png"_s << badAddress;
        QTest::newRow("no scheme") << u"image"_s << u"example.org/a.png"_s << badAddress;
        // Nothing stands between the second and the third slash, so the scheme is fine but the
        // host is empty.
        QTest::newRow("no host") << u"image"_s << u"https:///a.png"_s << badAddress;
        QTest::newRow("script") << u"image"_s << u"javascript:alert(1)"_s << badAddress;
        QTest::newRow("empty order") << u"sort"_s << QString() << QString();
        QTest::newRow("order 7") << u"sort"_s << u"7"_s << QString();
        // A sign is part of a whole number, so both -3 and +4 pass.
        QTest::newRow("signed orders") << u"sort"_s << u"-3"_s << QString();
        QTest::newRow("plus sign") << u"sort"_s << u"+4"_s << QString();
        // The entire text has to be a number; leading digits are not enough.
        QTest::newRow("letters") << u"sort"_s << u"7a"_s << notWhole;
        QTest::newRow("fraction") << u"sort"_s << u"2.5"_s << notWhole;
        // Twenty digits, while the largest signed 64-bit number, 9223372036854775807, has
        // nineteen. A value that does not fit gets the same message as letters do.
        QTest::newRow("beyond 64 bits") << u"sort"_s << u"99999999999999999999"_s << notWhole;
    }
    void fieldRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(QString, error);
        std::optional<QString> result;
        // The last branch takes any name but the first three, so a misspelt field in a row would
        // be checked as a sort order.
        if (field == u"name"_s)
            result = templateNameError(input);
        else if (field == u"text"_s)
            result = templateTextError(input);
        else if (field == u"image"_s)
            result = templateImageUrlError(input);
        else
            result = templateSortOrderError(input);
        // No error and an empty message look the same here, which lets the table use an empty
        // string for accepted input.
        QCOMPARE(result.value_or(QString()), error);
    }

    // ---- Form ----

    // A new template: trimmed texts, none for empty ones, the order as a whole number (0 when
    // empty), active; the form closes with its notice.
    void createSendsWhatTheFormHolds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sortOrder");
        // A Json column can demand null itself, as the second row does: a text of blanks is sent
        // as null, not as an empty string.
        QTest::addColumn<Json>("sentText");
        QTest::addColumn<int>("sentOrder");
        QTest::newRow("trimmed") << u"  Помним  "_s << u"7"_s << Json("Помним") << 7;
        QTest::newRow("blanks only, no order") << u"   "_s << QString() << Json(nullptr) << 0;
    }
    void createSendsWhatTheFormHolds()
    {
        QFETCH(QString, text);
        QFETCH(QString, sortOrder);
        QFETCH(Json, sentText);
        QFETCH(int, sentOrder);
        start(u"/templates/create"_s);
        TemplateFormScreen *form = readyForm();
        QVERIFY(form);
        auto *category = requireChild<QComboBox>(form, u"template-form-category"_s);
        QCOMPARE(category->currentText(), u"Эпитафии"_s);
        // The index follows the order of the combo box: 0 is "Эпитафии", and 4 has to arrive in
        // the request as "flowers". Reordering the categories means changing the numbers here and
        // in unsavedChangesAskBeforeLeaving.
        category->setCurrentIndex(4);
        typeText(requireChild<QLineEdit>(form, u"template-form-name"_s), u"  Роза "_s);
        requireChild<QPlainTextEdit>(form, u"template-form-text"_s)->setPlainText(text);
        // retypeText replaces what the field holds, while typeText adds to it. An empty string
        // therefore clears the field, which is the "no order" case and has to be sent as 0.
        retypeText(requireChild<QLineEdit>(form, u"template-form-sort-order"_s), sortOrder);
        QLineEdit *tag = requireChild<QLineEdit>(form, u"template-form-tags-input"_s);
        typeText(tag, u"цветы"_s);
        // Return turns the typed text into a tag.
        QTest::keyClick(tag, Qt::Key_Return);
        saveForm(form);
        // The request runs asynchronously. Once the notice is there the answer has been handled,
        // so the requests can be counted.
        QVERIFY(waitUntil([this] { return latestSnackText(window()) == u"Шаблон создан"_s; }));
        const QList<RecordedRequest> posts
            = m_app.requests(u"POST"_s, u"/api/engraving/templates"_s);
        QCOMPARE(posts.size(), 1);
        // The whole body is compared, so a key too many fails the test just like a missing one.
        QCOMPARE(posts.first().json(),
            Json({ { "category", "flowers" }, { "name", "Роза" }, { "text", sentText },
                { "imageUrl", nullptr }, { "tags", Json::array({ "цветы" }) }, { "popular", false },
                { "sortOrder", sentOrder }, { "active", true } }));
        // The notice may come before the page changes, so the location is waited for too.
        QVERIFY(waitUntil([this] { return m_app.router->location() == u"/templates"_s; }));
    }

    // Nothing is sent while a field breaks its rule; each field shows its message.
    void invalidFieldsBlockTheSave()
    {
        // The name is left untouched and so breaks its rule as well. All three messages are
        // expected at once: the check must not stop at the first bad field.
        start(u"/templates/create"_s);
        TemplateFormScreen *form = readyForm();
        QVERIFY(form);
        typeText(
            requireChild<QLineEdit>(form, u"template-form-image-url"_s), u"ftp://a.org/x.png"_s);
        retypeText(requireChild<QLineEdit>(form, u"template-form-sort-order"_s), u"семь"_s);
        saveForm(form);
        // The label for a field's message is named after the field with "-error" added.
        const auto errorOf = [form](const QString &key) {
            return requireChild<QLabel>(form, key + u"-error"_s)->text();
        };
        QCOMPARE(errorOf(u"template-form-name"_s), u"Введите название"_s);
        QCOMPARE(errorOf(u"template-form-image-url"_s), u"Укажите корректный http(s)-адрес"_s);
        QCOMPARE(errorOf(u"template-form-sort-order"_s), u"Введите целое число"_s);
        // Gives a request that the click had wrongly set off a chance to go out before the list is
        // checked to be empty.
        QCoreApplication::processEvents();
        QVERIFY(m_app.requests(u"POST"_s, u"/api/engraving/templates"_s).isEmpty());
        QVERIFY(!form->isSaving());
    }

    // The text field takes no 501st character, typed or pasted.
    void textStopsAtItsLimit()
    {
        start(u"/templates/create"_s);
        TemplateFormScreen *form = readyForm();
        QVERIFY(form);
        auto *text = requireChild<QPlainTextEdit>(form, u"template-form-text"_s);
        text->setFocus();
        // With 499 characters in place, "b" is the 500th and is taken, "c" would be the 501st and
        // is dropped.
        text->insertPlainText(QString(499, u'а'));
        QTest::keyClicks(text, "bc");
        QCOMPARE(text->toPlainText(), QString(499, u'а') + u"b"_s);
        // Inserting at the front of a full text must drop the new characters, not push old ones
        // off the end. The length would be 500 in both cases, so the beginning is checked as well.
        text->moveCursor(QTextCursor::Start);
        text->insertPlainText(u"xyz"_s);
        QCOMPARE(text->toPlainText().size(), 500);
        QVERIFY(text->toPlainText().startsWith(u"аааа"_s));
    }

    // Editing sends the seven keys of the form in order, never the active flag, even without
    // a change; the card is read again.
    void editSendsAllSevenKeys()
    {
        start(u"/templates/t1/edit"_s);
        TemplateFormScreen *form = readyForm();
        QVERIFY(form);
        QCOMPARE(
            requireChild<QLineEdit>(form, u"template-form-name"_s)->text(), u"Помним и скорбим"_s);
        QCOMPARE(requireChild<QLineEdit>(form, u"template-form-sort-order"_s)->text(), u"1"_s);
        QVERIFY(requireChild<Switch>(form, u"template-form-popular"_s)->isChecked());
        // Filling the fields from the loaded template must not count as a change.
        QVERIFY(!form->isDirty());
        saveForm(form);
        QVERIFY(waitUntil([this] { return latestSnackText(window()) == u"Шаблон обновлен"_s; }));
        const QList<RecordedRequest> puts
            = m_app.requests(u"PUT"_s, u"/api/engraving/templates/t1"_s);
        QCOMPARE(puts.size(), 1);
        // The active flag, the id and the times are missing on purpose: the comparison covers the
        // whole body, so sending any of them would fail here.
        QCOMPARE(puts.first().json(),
            Json({ { "category", "epitaph" }, { "name", "Помним и скорбим" },
                { "text", "Светлая память\nживёт в наших сердцах" },
                { "imageUrl", "https://media.invalid/e.png" }, { "tags", Json::array() },
                { "popular", true }, { "sortOrder", 1 } }));
        // Closed without asking.
        QVERIFY(!dialogNamed(u"template-form-leave-dialog"_s));
        // The app was started on the form itself, with no page pushed before it, yet saving has to
        // end in the library.
        QVERIFY(waitUntil([this] { return m_app.router->location() == u"/templates"_s; }));
    }

    // The form counts as changed while a field, the category, the switch or the tag list
    // differs from what it opened with; back asks then, and only then.
    void unsavedChangesAskBeforeLeaving()
    {
        // The form is pushed on top of the library so that the back button has a page to return
        // to.
        start(u"/templates"_s);
        QVERIFY(loadedLibrary());
        m_app.router->push(u"/templates/t2/edit"_s);
        TemplateFormScreen *form = readyForm();
        QVERIFY(form);
        QVERIFY(!form->isDirty());
        // snapshot() keeps what the form opened with, values() what it holds now.
        QCOMPARE(form->snapshot(), form->values());

        auto *popular = requireChild<Switch>(form, u"template-form-popular"_s);
        // t2 is not popular, so the first click switches it on.
        popular->click();
        QVERIFY(form->isDirty());
        requireChild<QToolButton>(form, u"template-form-back"_s)->click();
        QVERIFY(waitUntil([this] { return dialogNamed(u"template-form-leave-dialog"_s); }));
        InWindowDialog *dialog = dialogNamed(u"template-form-leave-dialog"_s);
        QCOMPARE(dialog->title(), u"Выйти без сохранения?"_s);
        QCOMPARE(dialog->text(), u"Изменения в шаблоне не сохранены и будут потеряны."_s);
        // Staying closes the dialog and leaves both the page and the edits as they were.
        requireChild<QPushButton>(dialog, u"template-form-leave-stay"_s)->click();
        QVERIFY(waitUntil([this] { return !dialogNamed(u"template-form-leave-dialog"_s); }));
        QCOMPARE(m_app.router->location(), u"/templates/t2/edit"_s);

        // Back to what it opened with: unchanged again.
        popular->click();
        // This also proves that staying kept the first change: had the switch been reset, the
        // second click would have made the form differ again.
        QVERIFY(!form->isDirty());
        // A tag added, then removed.
        QLineEdit *tag = requireChild<QLineEdit>(form, u"template-form-tags-input"_s);
        typeText(tag, u"лоза"_s);
        QTest::keyClick(tag, Qt::Key_Return);
        QVERIFY(form->isDirty());
        // t2 has no tags, so the one just added is at position 0, which gives the chip its name.
        // The signal is emitted directly in place of a click on the chip's delete mark.
        Q_EMIT requireChild<Chip>(form, u"chip-0"_s)->deleteRequested();
        QVERIFY(!form->isDirty());
        // The category counts too.
        requireChild<QComboBox>(form, u"template-form-category"_s)->setCurrentIndex(2);
        QVERIFY(form->isDirty());
        // t2 is an ornament, which is index 1 in the combo box; index 2 was the change and 1
        // restores it.
        requireChild<QComboBox>(form, u"template-form-category"_s)->setCurrentIndex(1);
        QVERIFY(!form->isDirty());

        // With everything restored, the same button leaves at once.
        requireChild<QToolButton>(form, u"template-form-back"_s)->click();
        QVERIFY(waitUntil([this] { return m_app.router->location() == u"/templates"_s; }));
        QVERIFY(!dialogNamed(u"template-form-leave-dialog"_s));
    }

    // Tags are trimmed; a repeated tag or blanks add nothing and stay in the field; deleting
    // one of two equal tags removes one.
    void tagsEditor()
    {
        start(u"/templates/create"_s);
        TemplateFormScreen *form = readyForm();
        QVERIFY(form);
        QLineEdit *tag = requireChild<QLineEdit>(form, u"template-form-tags-input"_s);
        typeText(tag, u"  мрамор  "_s);
        QTest::keyClick(tag, Qt::Key_Return);
        QCOMPARE(form->values().tags, QStringList { u"мрамор"_s });
        // An accepted tag empties the field. Text that stays there, as in the two steps below, is
        // the sign of a refused one.
        QCOMPARE(tag->text(), QString());
        typeText(tag, u"мрамор"_s);
        QTest::keyClick(tag, Qt::Key_Return);
        QCOMPARE(form->values().tags, QStringList { u"мрамор"_s });
        QCOMPARE(tag->text(), u"мрамор"_s);
        retypeText(tag, u"   "_s);
        QTest::keyClick(tag, Qt::Key_Return);
        QCOMPARE(form->values().tags, QStringList { u"мрамор"_s });
        QCOMPARE(tag->text(), u"   "_s);
        // A refusal is silent: no notice is shown for a repeated tag or for blanks.
        QVERIFY(latestSnackText(window()).isEmpty());
    }

    // A template that could not be loaded is not saved over with blank values.
    void failedLoadCannotBeSaved()
    {
        // The answer is set before the start, because the form asks for its template as soon as it
        // opens.
        m_app.backend->on(u"GET"_s, u"/api/engraving/templates/t9"_s,
            FakeReply::json(Json { { "message", "boom" } }, 500));
        start(u"/templates/t9/edit"_s);
        TemplateFormScreen *form = readyForm();
        QVERIFY(form);
        QVERIFY(
            waitUntil([form] { return latestSnackText(form).startsWith(u"Ошибка загрузки: "_s); }));
        // The user gets the app's own wording; the server's message must not show through.
        QVERIFY(!latestSnackText(form).contains(u"boom"_s));
        QVERIFY(!requireChild<BusyButton>(form, u"template-form-save"_s)->isEnabled());
        // Return in a field is a second way to submit, which a disabled button alone does not rule
        // out.
        QTest::keyClick(requireChild<QLineEdit>(form, u"template-form-name"_s), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(m_app.requests(u"PUT"_s, u"/api/engraving/templates/t9"_s).isEmpty());
    }

    // Offline, an edit of a cached template is queued and lands in the cache.
    void offlineEditIsQueued()
    {
        const EngravingTemplate cached = standardTemplates().at(1);
        // Without a connection the cache is the one place the form can load from, so the template
        // is written there through prepare. The entity type and id are the key under which the
        // test reads the row again below.
        start(u"/templates/t2/edit"_s,
            { .online = false, .prepare = [cached](ProviderContainer &container) {
                 runTask(container.read(appDatabaseProvider)
                             ->upsertCachedEntity(u"engraving_template"_s, cached.id,
                                 jsonDumpString(cached.toJson())));
             } });
        TemplateFormScreen *form = readyForm();
        QVERIFY(form);
        // readyForm() would also return a form whose load had failed, and such a form cannot be
        // saved.
        QVERIFY(waitUntil([form] { return form->isLoaded(); }));
        requireChild<Switch>(form, u"template-form-popular"_s)->click();
        saveForm(form);
        QVERIFY(waitUntil([this] { return latestSnackText(window()) == u"Шаблон обновлен"_s; }));
        const QList<OfflineQueueData> queued = runTask(database()->getPendingOperations());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().operation, u"UPDATE"_s);
        // The payload is stored as JSON text. Both defaults lead to false, so a missing payload
        // value or a missing key fails the test like a wrong value does.
        QCOMPARE(
            jsonParse(queued.first().payload.value_or(QString()).toUtf8()).value("popular", false),
            true);
        // The cached row has to carry the edit already, before the queued operation is sent, so
        // that reading offline shows the new state.
        const std::optional<CachedEntity> row
            = runTask(database()->getCachedEntity(u"engraving_template"_s, u"t2"_s));
        QVERIFY(row);
        QVERIFY(EngravingTemplate::fromJson(jsonParse(row->jsonData.toUtf8())).popular);
        // Not a single request reached the server, for loading or for saving.
        QVERIFY(m_app.backend->requests().isEmpty());
    }

    // ---- Library ----

    // Three characters within 400 ms make one search with the whole text; emptying the field
    // searches for nothing again.
    void searchWaitsForQuiet()
    {
        start(u"/templates"_s);
        EngravingTemplatesScreen *screen = loadedLibrary();
        QVERIFY(screen);
        int changes = 0;
        // Counts changes of the filters, not keystrokes, which shows how many searches the typing
        // caused.
        const auto subscription = m_app.container->listen(templateFiltersProvider,
            [&](const TemplateFilters *, const TemplateFilters &) { ++changes; });
        QLineEdit *field = screen->searchField();
        field->setFocus();
        typeText(field, u"к"_s);
        // On the test's clock the keys fall at 0, 150 and 300 ms, and each one starts the 400 ms
        // wait anew. At 699 ms nothing has happened, at 700 ms the search is set. A wait that ran
        // from the first key would end at 400 ms and make the check for zero changes fail.
        m_app.clock->advance(150ms);
        typeText(field, u"р"_s);
        m_app.clock->advance(150ms);
        typeText(field, u"е"_s);
        m_app.clock->advance(399ms);
        QCOMPARE(changes, 0);
        m_app.clock->advance(1ms);
        QCOMPARE(changes, 1);
        QCOMPARE(filters().search, std::optional<QString>(u"кре"_s));
        // The filter changes with the clock, but the list comes from the server and has to be
        // waited for.
        QVERIFY(waitUntil(
            [&] { return screen->shownNames() == QStringList { u"Крест православный"_s }; }));
        QCOMPARE(listRequests().last().queryValue(u"search"_s), std::optional<QString>(u"кре"_s));

        retypeText(field, QString());
        m_app.clock->advance(400ms);
        // Emptying the field removes the search instead of setting it to an empty string, and the
        // request then carries no search parameter.
        QVERIFY(!filters().search.has_value());
        QVERIFY(waitUntil([&] { return screen->shownNames().size() == 3; }));
        QVERIFY(!listRequests().last().queryValue(u"search"_s).has_value());
    }

    // A category chip narrows the library; tapping it again returns to "Все".
    void categoryChips()
    {
        start(u"/templates"_s);
        EngravingTemplatesScreen *screen = loadedLibrary();
        QVERIFY(screen);
        auto *all = requireChild<Chip>(screen, u"templates-chip-all"_s);
        auto *cross = requireChild<Chip>(screen, u"templates-chip-cross"_s);
        QVERIFY(all->isChecked());
        cross->click();
        // Read straight after the click with the clock standing still: a chip takes effect at
        // once, unlike typing.
        QCOMPARE(filters().category, std::optional(TemplateCategory::cross));
        QVERIFY(waitUntil(
            [&] { return screen->shownNames() == QStringList { u"Крест православный"_s }; }));
        QCOMPARE(
            listRequests().last().queryValue(u"category"_s), std::optional<QString>(u"cross"_s));
        // templateList() ignores this parameter, so its absence would not show in the list and the
        // request itself is checked.
        QCOMPARE(listRequests().last().queryValue(u"active"_s), std::optional<QString>(u"true"_s));
        QVERIFY(cross->isChecked() && !all->isChecked());
        // No chip for "Все" is pressed here; clearing the category must check it again by itself.
        cross->click();
        QVERIFY(!filters().category.has_value());
        QVERIFY(all->isChecked() && !cross->isChecked());
        QVERIFY(waitUntil([&] { return screen->shownNames().size() == 3; }));
    }

    // A search that finds nothing offers to reset the filter, which empties the field and
    // shows every template; a library without templates offers to add one.
    void emptyStates()
    {
        start(
            u"/templates"_s, { .routes = AppScreenFixture::barePages({ u"templates-create"_s }) });
        EngravingTemplatesScreen *screen = loadedLibrary();
        QVERIFY(screen);
        // Sets a category and then a search, so that the reset has two things to clear.
        requireChild<Chip>(screen, u"templates-chip-frame"_s)->click();
        typeText(screen->searchField(), u"нет такого"_s);
        // Lets the typing pause run out; without it the search would not be applied.
        m_app.clock->advance(400ms);
        QVERIFY(waitUntil([&] { return screen->emptyText() == u"Ничего не найдено"_s; }));
        auto *reset = requireChild<QPushButton>(screen, u"templates-empty-reset"_s);
        QVERIFY(reset->isVisibleTo(screen));
        reset->click();
        // The field and both filters are checked without moving the clock, so the reset must not
        // wait for the typing pause.
        QCOMPARE(screen->searchField()->text(), QString());
        QVERIFY(!filters().category.has_value() && !filters().search.has_value());
        QVERIFY(waitUntil([&] { return screen->shownNames().size() == 3; }));

        // With no filter set, an empty answer means an empty library, which has another message
        // and another button than a search without results.
        serve({});
        requireChild<QToolButton>(screen, u"templates-refresh"_s)->click();
        QVERIFY(waitUntil([&] { return screen->emptyText() == u"Нет шаблонов"_s; }));
        requireChild<QPushButton>(screen, u"templates-empty-add"_s)->click();
        QCOMPARE(m_app.router->location(), u"/templates/create"_s);
    }

    // The home page's tile leads to the library.
    void homeTileOpensTheLibrary()
    {
        start(u"/"_s);
        // Tiles carry the location they lead to as their object name.
        QVERIFY(waitUntil([this] { return m_app.view->findChild<HomeTile *>(u"/templates"_s); }));
        m_app.view->findChild<HomeTile *>(u"/templates"_s)->click();
        QVERIFY(loadedLibrary());
        QCOMPARE(m_app.router->location(), u"/templates"_s);
        QCOMPARE(library()->shownNames().size(), 3);
    }

    // A failed load says so without the server's words and loads again on "Повторить".
    void loadFailureOffersRetry()
    {
        // The first request gets the 403, the second the full list. The retry button has to cause
        // that second request, or the library stays in its error state.
        m_app.backend->onSequence(u"GET"_s, u"/api/engraving/templates"_s,
            { FakeReply::json(Json { { "message", "secret detail" } }, 403),
                templateList(standardTemplates(), RecordedRequest {}) });
        start(u"/templates"_s);
        // The screen may not exist yet on the first polls, hence the check of the pointer before
        // its state.
        QVERIFY(waitUntil([this] {
            return library() && library()->stateView()->state() == StateView::State::Error;
        }));
        QVERIFY(library()->stateView()->title().startsWith(u"Ошибка загрузки: "_s));
        library()->stateView()->retryButton()->click();
        QVERIFY(loadedLibrary());
        QCOMPARE(library()->shownNames().size(), 3);
    }

    void failedReloadKeepsTheTemplates_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::newRow("server error") << false;
        QTest::newRow("server unreachable") << true;
    }

    // A reload keeps the very cards on screen while it runs, with no progress page; one the
    // server fails is answered from this device's copy: the cards stay, nothing above them.
    void failedReloadKeepsTheTemplates()
    {
        QFETCH(bool, offline);
        start(u"/templates"_s);
        EngravingTemplatesScreen *screen = loadedLibrary();
        QVERIFY(screen);
        // Collects both kinds of row, since the window's width decides which of them is filled.
        // Comparing pointers shows that the same widgets stayed, where equal names could also come
        // from rebuilt ones.
        const auto shownRows = [screen] {
            QList<QWidget *> rows;
            for (TemplateCard *card : screen->cards())
                rows.append(card);
            for (TemplateListTile *tile : screen->tiles())
                rows.append(tile);
            return rows;
        };
        const QList<QWidget *> rows = shownRows();
        QVERIFY(!rows.isEmpty());
        const QStringList names = screen->shownNames();
        auto *failed = requireChild<ReloadFailureBanner>(screen, u"templates-reload-failed"_s);

        // The gate holds back the server's reply, which keeps the reload running for as long as
        // the test needs to look at the screen.
        auto gate = std::make_shared<FakeGate>();
        if (offline)
            m_app.backend->stopListening();
        else
            m_app.backend->onSequence(u"GET"_s, u"/api/engraving/templates"_s,
                { FakeReply::json(Json { { "message", "сбой" } }, 500).heldBy(gate) });
        // Makes the provider load again without any action on the screen.
        m_app.container->invalidate(templatesProvider);
        // Just the held reply gives a dependable moment in the middle of the reload. With the
        // server gone nothing holds the request, so that row checks the outcome alone.
        if (!offline) {
            // One waiting reply means that the request has arrived and the reload is truly under
            // way.
            QTRY_COMPARE(gate->waiting(), 1);
            QCOMPARE(shownRows(), rows);
            QVERIFY(rows.first()->isVisible());
            QVERIFY(!screen->stateView()->isVisible());
            gate->open();
        }
        QTRY_VERIFY(!m_app.container->read(templatesProvider).isLoading());
        // From here on names are compared instead of widgets, so the rows may be rebuilt once the
        // load has ended.
        QCOMPARE(screen->shownNames(), names);
        QVERIFY(!screen->stateView()->isVisible());
        QVERIFY(!failed->isVisible());
    }

    // Wider than 600 px the library is a grid of cards, narrower a list of tiles; each opens
    // its template.
    void gridOrListByWidth()
    {
        start(u"/templates"_s, { .routes = AppScreenFixture::barePages({ u"template-detail"_s }) });
        // 1000 px is above the limit and 480 px below it. The second resize happens with the
        // screen open, so the layout has to switch without a new load of the page.
        m_app.view->resize(1000, 800);
        EngravingTemplatesScreen *screen = loadedLibrary();
        QVERIFY(screen);
        QVERIFY(waitUntil([&] { return screen->showsGrid() && screen->cards().size() == 3; }));
        QVERIFY(screen->tiles().isEmpty());
        m_app.view->resize(480, 800);
        QVERIFY(waitUntil([&] { return !screen->showsGrid() && screen->tiles().size() == 3; }));
        TemplateListTile *tile = screen->tiles().at(1);
        QCOMPARE(tile->engravingTemplate().id, u"t2"_s);
        // The tile is opened from the keyboard, which needs the focus on it first.
        tile->setFocus();
        QTest::keyClick(tile, Qt::Key_Return);
        QCOMPARE(m_app.router->location(), u"/templates/t2"_s);
    }

    // ---- Previews ----

    // An epitaph shows its words, never its picture; other categories show their picture or,
    // without an address, the picture outline.
    void previewsInTheGrid()
    {
        // t4 has sort order 0, lower than the others, yet is expected as the third card: the cards
        // keep the order of the server's answer.
        serve({ standardTemplates().at(0), standardTemplates().at(1),
            sample(u"t4"_s, TemplateCategory::epitaph, u"Без текста"_s) });
        start(u"/templates"_s);
        m_app.view->resize(1000, 800);
        EngravingTemplatesScreen *screen = loadedLibrary();
        QVERIFY(screen);
        QVERIFY(waitUntil([&] { return screen->cards().size() == 3; }));
        const QList<TemplateCard *> cards = screen->cards();
        // The cast gives null for another type of preview, so it is the check that the card chose
        // the right one.
        auto *epitaph = qobject_cast<TemplateEpitaphPreview *>(cards[0]->preview());
        QVERIFY(epitaph);
        QCOMPARE(epitaph->text(), u"Светлая память\nживёт в наших сердцах"_s);
        // t1 does have a picture address, so this shows that an epitaph never builds the picture
        // view.
        QVERIFY(!cards[0]->findChild<NetworkImageView *>());
        QVERIFY(cards[0]->findChild<QWidget *>(u"template-card-star"_s));
        auto *image = qobject_cast<TemplateImagePreview *>(cards[1]->preview());
        QVERIFY(image);
        // An address that is present but empty counts as none.
        QCOMPARE(image->state(), NetworkImageView::State::Empty);
        QVERIFY(!cards[1]->findChild<QWidget *>(u"template-card-star"_s));
        auto *empty = qobject_cast<TemplateEpitaphPreview *>(cards[2]->preview());
        // An epitaph without a text keeps its own kind of preview, left blank, and does not fall
        // back to the picture outline.
        QVERIFY(empty);
        QCOMPARE(empty->text(), QString());
    }

    // An epitaph preview keeps four lines and says when more follows.
    void epitaphPreviewCutsAtFourLines()
    {
        TemplateQuoteText text(13, 1.4, 4);
        text.setText(u"раз\nдва\nтри\nчетыре\nпять"_s);
        // The words are short for a width of 300, so the lines break at the line feeds alone: five
        // go in and four come out.
        const QStringList lines = text.lines(300);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.mid(0, 3), QStringList({ u"раз"_s, u"два"_s, u"три"_s }));
        // The mark for more text, the ellipsis U+2026, goes on the end of the fourth line and does
        // not take a line of its own.
        QVERIFY(lines.at(3).startsWith(u"четыре"_s));
        QVERIFY(lines.at(3).endsWith(QChar(0x2026)));
        text.setText(u"раз\nдва"_s);
        QCOMPARE(text.lines(300), QStringList({ u"раз"_s, u"два"_s }));
        // Two lines give 36: 13 times 1.4 is 18.2, which counts as 18 for each line. The height
        // follows the lines in use, not the maximum of four.
        QCOMPARE(text.heightForWidth(300), 2 * 18);
    }

    // The templates the card is shown with, by row: what tops it and whether it has a text.
    static QList<EngravingTemplate> detailCases()
    {
        // The rows of detailShows_data() refer to these by position, so the order of both has to
        // stay in step. The first case has both a text and a picture, to show which of them an
        // epitaph puts on top.
        return { standardTemplates().at(0),
            sample(u"t4"_s, TemplateCategory::epitaph, u"Без текста"_s), standardTemplates().at(1),
            sample(u"t5"_s, TemplateCategory::frame, u"Рамка"_s, u"Надпись"_s,
                u"https://media.invalid/f.png"_s) };
    }
    void detailShows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("visual");
        QTest::addColumn<bool>("textSection");
        QTest::newRow("epitaph with a picture") << 0 << u"template-detail-quote"_s << true;
        QTest::newRow("epitaph without text") << 1 << u"template-detail-quote"_s << false;
        QTest::newRow("ornament, empty address") << 2 << u"template-detail-icon"_s << false;
        QTest::newRow("frame with a picture") << 3 << u"template-detail-image"_s << true;
    }
    void detailShows()
    {
        QFETCH(int, row);
        QFETCH(QString, visual);
        QFETCH(bool, textSection);
        const EngravingTemplate shown = detailCases().at(row);
        // The server holds just this template, and the page finds it by the id in its location.
        serve({ shown });
        start(u"/templates/"_s + shown.id);
        TemplateDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        QWidget *body = screen->body();
        QVERIFY(body->findChild<QWidget *>(visual));
        // Exactly one of the three may be present; a failure names the one that should not be
        // there.
        for (const QString &other :
            { u"template-detail-quote"_s, u"template-detail-image"_s, u"template-detail-icon"_s }) {
            if (other != visual)
                QVERIFY2(!body->findChild<QWidget *>(other), qPrintable(other));
        }
        // The text section depends on the text alone. An epitaph with words has it in addition to
        // the quote on top, and the frame has it below its picture.
        QCOMPARE(bool(body->findChild<QWidget *>(u"template-detail-text"_s)), textSection);
        QCOMPARE(requireChild<QLabel>(body, u"template-detail-name"_s)->text(), shown.name);
        // The row is named after its caption and holds two labels in this order, the caption and
        // the value.
        const QStringList infos
            = labelTexts(requireChild<QWidget>(body, u"template-info-Порядок сортировки"_s));
        QCOMPARE(infos, QStringList({ u"Порядок сортировки"_s, QString::number(shown.sortOrder) }));
        QCOMPARE(bool(body->findChild<QWidget *>(u"template-detail-popular"_s)), shown.popular);
        QCOMPARE(
            requireChild<QLabel>(body, u"template-detail-status-text"_s)->text(), u"Активен"_s);
    }

    // ---- Deleting ----

    // Online: one DELETE however often "Удалить" is pressed; the card is left with its notice.
    void deleteOnline()
    {
        // The card is pushed on top of the library, so that leaving it after the deletion has
        // somewhere to go.
        start(u"/templates"_s);
        QVERIFY(loadedLibrary());
        m_app.router->push(u"/templates/t2"_s);
        TemplateDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        InWindowDialog *dialog = askToDelete(screen);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Удалить шаблон?"_s);
        QCOMPARE(
            dialog->text(), u"Шаблон будет деактивирован и не будет отображаться в библиотеке."_s);
        auto *confirm = requireChild<QPushButton>(dialog, u"template-delete-confirm"_s);
        confirm->click();
        // The first press disables both buttons while the request runs. click() on a disabled
        // button does nothing, so the second press cannot send another DELETE.
        QVERIFY(!confirm->isEnabled());
        QVERIFY(!requireChild<QPushButton>(dialog, u"template-delete-cancel"_s)->isEnabled());
        confirm->click();
        QVERIFY(waitUntil([this] { return latestSnackText(window()) == u"Шаблон удален"_s; }));
        QCOMPARE(m_app.requests(u"DELETE"_s, u"/api/engraving/templates/t2"_s).size(), 1);
        // Read without waiting: by the time the notice is shown the card must have been left
        // already.
        QCOMPARE(m_app.router->location(), u"/templates"_s);
        QVERIFY(!dialogNamed(u"template-delete-dialog"_s));
    }

    // A refusal closes the dialog and says so; the card stays.
    void deleteFailureKeepsTheCard()
    {
        // init() has registered a 204 for every template's DELETE. This reply for the exact path
        // has to win over it, or the deletion would succeed.
        m_app.backend->on(u"DELETE"_s, u"/api/engraving/templates/t2"_s,
            FakeReply::json(Json { { "message", "Нет прав" } }, 403));
        start(u"/templates/t2"_s);
        TemplateDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        QVERIFY(askToDelete(screen));
        // The button is looked up from the window, as the dialog is not reached through the card
        // here.
        requireChild<QPushButton>(window(), u"template-delete-confirm"_s)->click();
        QVERIFY(waitUntil([this] { return latestSnackText(window()).startsWith(u"Ошибка: "_s); }));
        QVERIFY(!dialogNamed(u"template-delete-dialog"_s));
        QCOMPARE(m_app.router->location(), u"/templates/t2"_s);
    }

    // Offline, a cached template is deleted through the queue and leaves the cache.
    void deleteOffline()
    {
        // t3 alone goes into the cache. The server's list still has three templates, so seeing one
        // name below proves that the library was read from the cache.
        const EngravingTemplate cached = standardTemplates().at(2);
        start(
            u"/templates"_s, { .online = false, .prepare = [cached](ProviderContainer &container) {
                                  runTask(container.read(appDatabaseProvider)
                                              ->upsertCachedEntity(u"engraving_template"_s,
                                                  cached.id, jsonDumpString(cached.toJson())));
                              } });
        QVERIFY(loadedLibrary());
        QCOMPARE(library()->shownNames(), QStringList { cached.name });
        m_app.router->push(u"/templates/t3"_s);
        TemplateDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        QVERIFY(askToDelete(screen));
        requireChild<QPushButton>(window(), u"template-delete-confirm"_s)->click();
        // The same notice as online: the user is not made to wait for the queue to be sent.
        QVERIFY(waitUntil([this] { return latestSnackText(window()) == u"Шаблон удален"_s; }));
        const QList<OfflineQueueData> queued = runTask(database()->getPendingOperations());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().operation, u"DELETE"_s);
        QCOMPARE(queued.first().entityType, u"engraving_template"_s);
        QCOMPARE(queued.first().entityId, std::optional<QString>(u"t3"_s));
        // The row is removed at once, while the operation is still in the queue.
        QVERIFY(!runTask(database()->getCachedEntity(u"engraving_template"_s, u"t3"_s)));
        QVERIFY(m_app.backend->requests().isEmpty());
        // The library reads the cache again and has nothing left.
        QVERIFY(
            waitUntil([this] { return library() && library()->emptyText() == u"Нет шаблонов"_s; }));
    }
};

LAPIDOR_TEST_MAIN(TestTemplateScreens)
} // namespace tst_template_screens
#include "tst_template_screens.moc"
