// The service form against the fake backend on loopback, in virtual time: what it shows of a
// stored service, what it refuses, and what create and edit send.
#include "core/widgets/busy_button.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/services/presentation/service_drift_reports.h"
#include "features/services/presentation/service_form_screen.h"
#include "features/services/presentation/service_list_editors.h"
#include "support/app_screen_fixture.h"
#include "support/held_request.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <mutex>

namespace tst_service_form {

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A service as the server stores it: a catalogue item of the group "services".
Json serviceJson(const QString &id, const QString &code, Json attributes = Json::object(),
    const QString &uom = u"pcs"_s)
{
    // The defaults form a complete, valid service, so a test states only what it changes. Lists
    // are built with Json::array, because a bare brace list of two strings would be read as a key
    // and its value.
    Json made { { "id", id.toStdString() }, { "code", code.toStdString() }, { "group", "services" },
        { "name", "Установка памятника" }, { "description", "С фундаментом" },
        { "uom", uom.toStdString() }, { "basePrice", 5000 }, { "minStep", 1 }, { "vatRate", 20 },
        { "images", Json::array({ "https://img.example/s.jpg" }) },
        { "tags", Json::array({ "акция" }) }, { "active", true },
        { "attributes",
            Json { { "isService", true }, { "serviceCategory", "installation" },
                { "priceType", "fixed" }, { "duration", 2.5 },
                { "linkedProductGroups", Json::array({ "Стелы" }) } } },
        { "createdAt", "2024-01-01T00:00:00Z" }, { "updatedAt", "2024-01-01T00:00:00Z" } };
    // Overrides are merged key by key: passing only serviceCategory and priceType keeps isService,
    // the duration 2.5 and the linked group "Стелы". An empty object changes nothing.
    for (const auto &[key, value] : attributes.items())
        made["attributes"][key] = value;
    return made;
}

const QString loadFailed = u"Данные услуги не загружены — повторите загрузку."_s;

} // namespace

// Qt Test runs each private slot once per row of its _data function, with init() and cleanup()
// around every row. All rows share this one object, so whatever a row leaves in the members must
// be reset in init(). The helpers drive the form through its widgets by object name; the slots
// then check the widgets, the recorded requests and m_items.
class TestServiceForm : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Guards m_items, m_itemReply and m_listReply, which the test thread sets while the handlers
    // read them. The mutex is not recursive: code that already holds it must not call stored(),
    // put(), answerItem() or answerList().
    std::mutex m_lock;
    // The server's catalogue, read and written on its threads.
    QMap<QString, Json> m_items;
    // When set, it answers the GET of an item, whatever its id, in place of m_items. PUT does not
    // look at it.
    std::optional<FakeReply> m_itemReply;
    // The same for the GET of the whole list; creating and editing still work while it is set.
    std::optional<FakeReply> m_listReply;

    Json stored(const QString &id)
    {
        // Returns a copy, so the caller can look at it without the lock. An unknown id gives a
        // null Json, which createAndEditSendTheirRequests() checks for.
        const std::lock_guard lock(m_lock);
        return m_items.value(id);
    }

    void serveCatalogue()
    {
        // The pattern takes exactly one path segment after items/, so the list route below never
        // lands here. The captured segment is the key into m_items.
        m_app.backend->on(u"GET"_s, QRegularExpression(u"^/api/catalog/items/([^/]+)$"_s),
            [this](const RecordedRequest &r) {
                const std::lock_guard lock(m_lock);
                // Checked before the map, so a test can have a stored service answered with 403 or
                // 404 and later get the real one back by lifting the override.
                if (m_itemReply)
                    return *m_itemReply;
                return m_items.contains(r.captures[0])
                    ? FakeReply::json(m_items[r.captures[0]])
                    : FakeReply::json(Json { { "message", "нет" } }, 404);
            });
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            if (m_listReply)
                return *m_listReply;
            // Starts as an array so that an empty catalogue is sent as [] and not as null. All
            // items go into a single page.
            Json items = Json::array();
            for (const Json &item : std::as_const(m_items))
                items.push_back(item);
            return FakeReply::json(Json { { "items", items }, { "pages", 1 } });
        });
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"^/api/catalog/items/([^/]+)$"_s),
            [this](const RecordedRequest &r) {
                const std::lock_guard lock(m_lock);
                // The reference writes straight into the map, so stored() sees the edit
                // afterwards. An unknown id would be inserted here rather than refused.
                Json &item = m_items[r.captures[0]];
                // Kept in a variable because items() only refers to its Json: a temporary would be
                // gone while the loop still ran over it.
                const Json changes = r.json();
                // Merges at the top level only. A body with "attributes" replaces the whole stored
                // object, so any attribute the form left out of it would be lost. The tests that
                // find an old priceType or serviceCategory still stored rely on this.
                for (const auto &[key, value] : changes.items())
                    item[key] = value;
                return FakeReply::json(item);
            });
        m_app.backend->on(u"POST"_s, u"/api/catalog/items"_s, [this](const RecordedRequest &r) {
            const std::lock_guard lock(m_lock);
            Json created = r.json();
            // A body that brings its own id keeps it; otherwise the id is fixed, so a second such
            // create would overwrite the first. createAndEditSendTheirRequests() works out the id
            // by the same rule.
            if (!created.contains("id"))
                created["id"] = "new-1";
            created["createdAt"] = "2024-01-02T00:00:00Z";
            created["updatedAt"] = "2024-01-02T00:00:00Z";
            // Stored under its id, so the edit form can load it right after the create.
            m_items[QString::fromStdString(created["id"].get<std::string>())] = created;
            return FakeReply::json(created, 201);
        });
    }

    void settle()
    {
        // The helpers that type, click or press keys end with this, so that a check after them
        // sees the form once its queued work has run.
        runQueuedWork(m_app.clock.get());
    }

    // Opens the form over the service list (a bare page); waits until it is shown.
    ServiceFormScreen *open(const QString &location)
    {
        // The app starts on the list and the form is pushed on top, so leaving the form has a page
        // to go back to. Ready does not mean loaded: a failed load makes the form ready too, and
        // only a form that never gets ready gives nullptr.
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"services"_s });
        m_app.start(u"/services"_s, options);
        m_app.router->push(location);
        settle();
        ServiceFormScreen *form = screen();
        if (!form || !waitUntil([form] { return form->isReady(); }))
            return nullptr;
        settle();
        return form;
    }

    // Looked up afresh on each call, and null once the form has gone; the tests use that to tell
    // that it was left. Don't keep the pointer across a save or a step back.
    ServiceFormScreen *screen() const { return m_app.view->findChild<ServiceFormScreen *>(); }
    QWidget *window() const { return m_app.view->window(); }
    QString notice() const
    {
        // A form that is still open is asked first. After a successful save it has gone, and its
        // notice is found from the window instead. No notice at all gives an empty string.
        ServiceFormScreen *form = screen();
        const QString own = form ? latestSnackText(form) : QString();
        return own.isEmpty() ? latestSnackText(window()) : own;
    }
    QLineEdit *edit(const QString &key) const
    {
        return requireChild<QLineEdit>(screen(), u"service-form-"_s + key);
    }
    FormTextField *field(const QString &key) const
    {
        // The error text belongs to the FormTextField around the line edit, not to the edit
        // itself, so this climbs the parents until it meets one.
        for (QWidget *up = edit(key)->parentWidget(); up; up = up->parentWidget())
            if (auto *found = qobject_cast<FormTextField *>(up))
                return found;
        return nullptr;
    }
    QComboBox *box(const QString &key) const
    {
        return requireChild<QComboBox>(screen(), u"service-form-"_s + key);
    }
    QString hint(const QString &key) const
    {
        auto *label = requireChild<QLabel>(screen(), u"service-form-"_s + key + u"-hint"_s);
        // A hidden hint counts as no hint, even if its label still has text. isVisibleTo() asks
        // only about the widgets up to the form, so it does not matter whether the form itself is
        // on the screen.
        return label->isVisibleTo(screen()) ? label->text() : QString();
    }
    void choose(const QString &key, const QString &label)
    {
        QComboBox *combo = box(key);
        const int index = combo->findText(label);
        // Ends only this helper when the label is missing: the test is marked failed, but its next
        // lines still run.
        QVERIFY2(index >= 0, qPrintable(label));
        combo->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so it is emitted here to make the change count as one. There is no settle() here;
        // the retype() or submitEditor() that follows does it.
        Q_EMIT combo->activated(index);
    }
    void retype(const QString &key, const QString &text)
    {
        retypeText(edit(key), text);
        settle();
    }
    void submitEditor(const QString &editor, const QString &text)
    {
        // Return in the editor's input is what adds the text. Typing without it leaves the text
        // pending, which pendingEditorTextAsksBeforeLeaving() needs and therefore does by hand.
        QLineEdit *input
            = requireChild<QLineEdit>(screen(), u"service-form-"_s + editor + u"-input"_s);
        retypeText(input, text);
        QTest::keyClick(input, Qt::Key_Return);
        settle();
    }
    QStringList chips(const QString &editor) const
    {
        auto *editorWidget = requireChild<ServiceListEditor>(screen(), u"service-form-"_s + editor);
        return editorWidget->items();
    }
    BusyButton *saveButton() const
    {
        return requireChild<BusyButton>(screen(), u"service-form-save"_s);
    }
    void save()
    {
        // Does not wait for the server. That suits tests that expect a refusal in the form itself
        // or want to see the save while it is running; the others use saveAndWait().
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        settle();
    }
    // Saves and waits until the form has gone (true) or shows a notice of its own.
    bool saveAndWait()
    {
        // A notice of an earlier save may still be up: wait for this one's.
        SnackBar *before = latestSnack(window());
        save();
        // A new notice is told from an old one by its widget, not its text, so two refusals with
        // the same wording still count as two. Running out of time also gives false, so a test
        // that expects a refusal must check the notice as well.
        const bool done = waitUntil([&] { return !screen() || latestSnack(window()) != before; });
        settle();
        return done && !screen();
    }
    InWindowDialog *leaveDialog() const
    {
        // Goes through all dialogs of that name and takes a visible one, so a dialog that was
        // closed but still exists is not mistaken for an open one.
        for (auto *dialog :
            window()->findChildren<InWindowDialog *>(u"service-form-leave-dialog"_s))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    void back()
    {
        // Leads either to the leave dialog with the form still there, or straight out of the form;
        // the caller checks which.
        QTest::mouseClick(requireChild<QWidget>(screen(), u"service-form-back"_s), Qt::LeftButton);
        settle();
    }
    void put(const Json &item)
    {
        const std::lock_guard lock(m_lock);
        // Filed under the item's own id, which must be present and a string. An item with the same
        // id is replaced.
        m_items[QString::fromStdString(item["id"].get<std::string>())] = item;
    }
    void answerItem(std::optional<FakeReply> reply)
    {
        const std::lock_guard lock(m_lock);
        // std::nullopt lifts the override, and the stored items are served again.
        m_itemReply = std::move(reply);
    }
    void answerList(std::optional<FakeReply> reply)
    {
        const std::lock_guard lock(m_lock);
        m_listReply = std::move(reply);
    }
    Json lastBody(const QString &method, const QString &path) const
    {
        const QList<RecordedRequest> sent = m_app.requests(method, path);
        // Null when nothing was sent. contains() is false on null, so a check that a key is absent
        // proves something only beside one that shows the request arrived.
        return sent.isEmpty() ? Json() : sent.last().json();
    }

private Q_SLOTS:
    void init()
    {
        // Comes first because serveCatalogue() registers its handlers on m_app.backend. The block
        // then drops what the last row stored and gives the lock back before the handlers are set
        // up.
        m_app.init();
        {
            const std::lock_guard lock(m_lock);
            m_items.clear();
            m_itemReply.reset();
            m_listReply.reset();
        }
        serveCatalogue();
    }

    void cleanup() { m_app.stop(); }

    // A stored category, price type or unit outside the known sets shows as the default with a
    // hint, and stays stored unless the user picks another value.
    void keepsUnrecognisedValuesOnSave_data()
    {
        QTest::addColumn<bool>("pickCategory");
        QTest::addColumn<QString>("storedCategory");
        // "storedCategory" is what the server must hold after the save. The price type and the
        // unit are never touched, so they must survive in both rows.
        QTest::newRow("untouched") << false << u"stoneCare"_s;
        QTest::newRow("category picked") << true << u"engraving"_s;
    }
    void keepsUnrecognisedValuesOnSave()
    {
        QFETCH(bool, pickCategory);
        QFETCH(QString, storedCategory);
        put(serviceJson(u"s1"_s, u"SRV-1"_s,
            Json { { "serviceCategory", "stoneCare" }, { "priceType", "perDay" } }, u"box"_s));
        QVERIFY(open(u"/services/s1/edit"_s));

        // The boxes show their defaults although the server holds stoneCare, perDay and box.
        // Saving what the boxes show would overwrite all three, which is what this test guards
        // against.
        QCOMPARE(box(u"category"_s)->currentText(), u"Установка"_s);
        QCOMPARE(hint(u"category"_s), u"Категория «stoneCare» устарела — выберите заново"_s);
        QCOMPARE(box(u"price-type"_s)->currentText(), u"Фиксированная"_s);
        QCOMPARE(hint(u"price-type"_s), u"Тип цены «perDay» устарел — выберите заново"_s);
        QCOMPARE(box(u"unit"_s)->currentText(), u"Штука"_s);
        // A whole amount is shown without decimals and a fraction with two: 5000 stays "5000", 2.5
        // becomes "2.50".
        QCOMPARE(edit(u"price"_s)->text(), u"5000"_s);
        QCOMPARE(edit(u"duration"_s)->text(), u"2.50"_s);

        if (pickCategory)
            choose(u"category"_s, u"Гравировка"_s);
        // Changed in both rows, so that there is an edit to send even when no category is picked.
        retype(u"name"_s, u"Установка стелы"_s);
        QVERIFY(saveAndWait());
        QCOMPARE(notice(), u"Услуга обновлена"_s);

        const Json put = lastBody(u"PUT"_s, u"/api/catalog/items/s1"_s);
        QVERIFY(!put.contains("uom"));
        // The stored item is checked rather than the body, since what counts is the result after
        // the server has replaced the attributes it was sent.
        const Json item = stored(u"s1"_s);
        QCOMPARE(item["name"].get<std::string>(), "Установка стелы");
        QCOMPARE(QString::fromStdString(item["attributes"]["serviceCategory"].get<std::string>()),
            storedCategory);
        QCOMPARE(item["attributes"]["priceType"].get<std::string>(), "perDay");
        QCOMPARE(item["uom"].get<std::string>(), "box");
    }

    // A code is refused when another service has it up to letter case and surrounding spaces;
    // a list that cannot be read lets it through; an edit that keeps its own code up to case
    // does not look.
    void checksTheCode_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("listFails");
        // "listRead" tells whether the form must have asked for the catalogue; "listFails" makes
        // that request end in 403.
        QTest::addColumn<bool>("listRead");
        QTest::addColumn<QString>("refusal");

        // The notice quotes the code as typed but trimmed: "  srv-2 " is reported as srv-2, not as
        // the stored SRV-2.
        const QString taken = u"Услуга с кодом srv-2 уже существует"_s;
        QTest::newRow("new, taken")
            << u"/services/create"_s << u"  srv-2 "_s << false << true << taken;
        QTest::newRow("new, list unreadable")
            << u"/services/create"_s << u"srv-2"_s << true << true << QString();
        QTest::newRow("new, free")
            << u"/services/create"_s << u"SRV-3"_s << false << true << QString();
        QTest::newRow("edit, other's code")
            << u"/services/s1/edit"_s << u"srv-2"_s << false << true << taken;
        // SRV-1 against srv-1 differs only in case, so no list request is expected, yet the edit
        // is still sent.
        QTest::newRow("edit, own code in other case")
            << u"/services/s1/edit"_s << u"srv-1"_s << false << false << QString();
    }
    void checksTheCode()
    {
        QFETCH(QString, location);
        QFETCH(QString, code);
        QFETCH(bool, listFails);
        QFETCH(bool, listRead);
        QFETCH(QString, refusal);
        put(serviceJson(u"s1"_s, u"SRV-1"_s));
        put(serviceJson(u"s2"_s, u"SRV-2"_s));
        if (listFails)
            answerList(FakeReply::json(Json { { "message", "нет" } }, 403));
        QVERIFY(open(location));
        const bool creating = location.endsWith(u"create"_s);
        // An empty price is refused before the catalogue is read, as
        // refusesNumbersThatAreNotFinite() shows, so a new service needs its other inputs before
        // its code is looked at.
        if (creating) {
            retype(u"name"_s, u"Доставка"_s);
            retype(u"price"_s, u"100"_s);
        }
        retype(u"code"_s, code);

        const bool left = saveAndWait();
        // Opening the edit form makes no list request of its own, as the row with the service's
        // own code shows, so a request found here comes from the check of the code.
        QCOMPARE(!m_app.requests(u"GET"_s, u"/api/catalog/items"_s).isEmpty(), listRead);
        const qsizetype writes
            = m_app
                  .requests(creating ? u"POST"_s : u"PUT"_s,
                      creating ? u"/api/catalog/items"_s : u"/api/catalog/items/s1"_s)
                  .size();
        if (refusal.isEmpty()) {
            QVERIFY(left);
            QCOMPARE(writes, 1);
        } else {
            QVERIFY(!left);
            QCOMPARE(notice(), refusal);
            QCOMPARE(writes, 0);
            // A refusal must give the button back, or the user could not correct the code and save
            // again.
            QVERIFY(saveButton()->isEnabled());
        }
    }

    // Text typed into a list editor but not added is input leaving would lose.
    void pendingEditorTextAsksBeforeLeaving_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::newRow("tags") << u"tags"_s;
        QTest::newRow("groups") << u"groups"_s;
    }
    void pendingEditorTextAsksBeforeLeaving()
    {
        QFETCH(QString, editor);
        put(serviceJson(u"s1"_s, u"SRV-1"_s));
        QVERIFY(open(u"/services/s1/edit"_s));
        // Loading must not count as a change; otherwise the dirty check after typing would prove
        // nothing.
        QVERIFY(!screen()->isDirty());

        QLineEdit *input
            = requireChild<QLineEdit>(screen(), u"service-form-"_s + editor + u"-input"_s);
        // No Return here, so the text stays in the input and no tag or group is added.
        retypeText(input, u"гранит"_s);
        settle();
        QVERIFY(screen()->isDirty());
        back();
        InWindowDialog *dialog = leaveDialog();
        QVERIFY(dialog);
        QVERIFY(labelTexts(dialog).contains(u"Отменить изменения?"_s));
        QVERIFY(labelTexts(dialog).contains(
            u"Изменения в форме услуги не сохранены и будут потеряны. Продолжить?"_s));
        QTest::mouseClick(
            requireChild<QPushButton>(dialog, u"service-form-leave-stay"_s), Qt::LeftButton);
        settle();
        // Staying keeps the form open, and the same input is used again below.
        QVERIFY(screen());

        // Spaces only are no pending text.
        retypeText(input, u"   "_s);
        settle();
        QVERIFY(!screen()->isDirty());
        // With nothing to lose, the form closes at once and no dialog appears.
        back();
        QVERIFY(!leaveDialog());
        QVERIFY(!screen());
    }

    // Empty texts and texts already in a list are refused with a notice; the rest is appended
    // and the field emptied; a chip's delete mark removes its entry.
    void listEditorsAddAndRefuse_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        // "after" is the whole list once the text was submitted. An empty refusal means the text
        // was accepted and must raise no notice.
        QTest::addColumn<QStringList>("after");

        QTest::newRow("group, empty") << u"groups"_s << u"   "_s << u"Введите название группы"_s
                                      << QStringList { u"Стелы"_s };
        // Trimmed before it is compared, so " Стелы " meets the stored "Стелы". Unlike service
        // codes, entries that differ in case are different, as the next row shows.
        QTest::newRow("group, twice")
            << u"groups"_s << u" Стелы "_s << u"Группа «Стелы» уже добавлена"_s
            << QStringList { u"Стелы"_s };
        QTest::newRow("group, other case")
            << u"groups"_s << u"стелы"_s << QString() << QStringList { u"Стелы"_s, u"стелы"_s };
        QTest::newRow("tag, empty")
            << u"tags"_s << QString() << u"Введите тег"_s << QStringList { u"акция"_s };
        QTest::newRow("tag, twice") << u"tags"_s << u"акция"_s << u"Тег «акция» уже добавлен"_s
                                    << QStringList { u"акция"_s };
        QTest::newRow("tag, new") << u"tags"_s << u" гранит "_s << QString()
                                  << QStringList { u"акция"_s, u"гранит"_s };
    }
    void listEditorsAddAndRefuse()
    {
        QFETCH(QString, editor);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QStringList, after);
        put(serviceJson(u"s1"_s, u"SRV-1"_s));
        QVERIFY(open(u"/services/s1/edit"_s));

        submitEditor(editor, typed);
        QCOMPARE(notice(), refusal);
        QCOMPARE(chips(editor), after);
        QLineEdit *input
            = requireChild<QLineEdit>(screen(), u"service-form-"_s + editor + u"-input"_s);
        // A refused text stays exactly as typed, spaces included, so that the user can correct it.
        QCOMPARE(input->text(), refusal.isEmpty() ? QString() : typed);
        // An accepted text has changed the list, so the form is dirty. A refused one counts only
        // as pending text: " Стелы " makes the form dirty, "   " does not.
        QCOMPARE(screen()->isDirty(), !refusal.isEmpty() ? !typed.trimmed().isEmpty() : true);

        // The first chip's delete mark.
        auto *chipRow = requireChild<QWidget>(screen(), u"service-form-"_s + editor + u"-chips"_s);
        auto *first = requireChild<QWidget>(chipRow, u"chip-0"_s);
        // The chip takes the Delete key when it has the focus, so no click on the small mark is
        // needed.
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Delete);
        settle();
        // Only the first entry goes: "Стелы", "стелы" becomes "стелы", and a list of one becomes
        // empty.
        QCOMPARE(chips(editor), after.mid(1));
    }

    // Only finite decimals pass, with a comma or a point; what is refused sends nothing.
    void refusesNumbersThatAreNotFinite_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");

        // The two fields word the same fault differently. For the price, spaces alone are a wrong
        // format while an empty field asks for a price.
        const QString format = u"Неверный формат"_s;
        const QString number = u"Введите число"_s;
        // 1e999 is well formed but too large for a double, so it must not slip through as
        // infinity. "0x10" and "1 234" are forms that a lenient parser might accept.
        for (const QString &text :
            { u"inf"_s, u"-Infinity"_s, u"nan"_s, u"0x10"_s, u"1e999"_s, u"1 234"_s, u"  "_s })
            QTest::newRow(qPrintable(u"price "_s + text)) << u"price"_s << text << format;
        QTest::newRow("price empty") << u"price"_s << QString() << u"Введите цену"_s;
        QTest::newRow("price negative")
            << u"price"_s << u"-1"_s << u"Введите неотрицательную цену"_s;
        for (const QString &text : { u"inf"_s, u"NaN"_s, u"0x1p3"_s, u"2e400"_s, u"  "_s })
            QTest::newRow(qPrintable(u"duration "_s + text)) << u"duration"_s << text << number;
        QTest::newRow("duration zero")
            << u"duration"_s << u"0"_s << u"Значение должно быть положительным"_s;
        QTest::newRow("duration negative")
            << u"duration"_s << u"-0,5"_s << u"Значение должно быть положительным"_s;
    }
    void refusesNumbersThatAreNotFinite()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QVERIFY(open(u"/services/create"_s));
        // All fields get good values first and then the one under test is overwritten, so the
        // refusal can only come from that field.
        retype(u"code"_s, u"SRV-9"_s);
        retype(u"name"_s, u"Доставка"_s);
        retype(u"price"_s, u"100"_s);
        retype(key, typed);

        save();
        QCOMPARE(field(key)->errorText().value_or(QString()), refusal);
        QVERIFY(screen());
        // The form's own checks come before the check of the code, so not even the catalogue is
        // asked for.
        QVERIFY(m_app.requests(u"GET"_s, u"/api/catalog/items"_s).isEmpty());
        QVERIFY(m_app.requests(u"POST"_s, u"/api/catalog/items"_s).isEmpty());
    }

    // An edit whose service did not load shows a blank form that cannot be saved, with a notice
    // that stays and offers to load again.
    void failedLoadBlocksTheSave_data()
    {
        // "time-out" holds the reply back, "product" answers with an item of another group, and
        // anything else is read as an HTTP status.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("time-out")
            << u"time-out"_s << u"Таймаут загрузки услуги. Проверьте соединение и повторите."_s;
        QTest::newRow("refused") << u"403"_s << u"Нет доступа к этой услуге"_s;
        QTest::newRow("missing") << u"404"_s << u"Не удалось загрузить услугу"_s;
        QTest::newRow("not a service") << u"product"_s << u"Не удалось загрузить услугу"_s;
    }
    void failedLoadBlocksTheSave()
    {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        put(serviceJson(u"s1"_s, u"SRV-1"_s));
        auto gate = std::make_shared<FakeGate>();
        if (failure == u"time-out"_s) {
            answerItem(FakeReply::json(Json::object()).heldBy(gate));
        } else if (failure == u"product"_s) {
            Json product = serviceJson(u"s1"_s, u"ST-1"_s);
            // Same id and a good answer, but not of the group "services": the form must treat it
            // as a failed load rather than edit a product.
            product["group"] = "monuments-single";
            answerItem(FakeReply::json(product));
        } else {
            answerItem(FakeReply::json(Json { { "message", "нет" } }, failure.toInt()));
        }

        // open() is not used because it waits for a ready form, and in the time-out row that comes
        // only after the clock has been moved.
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"services"_s });
        m_app.start(u"/services"_s, options);
        m_app.router->push(u"/services/s1/edit"_s);
        settle();
        QVERIFY(screen());
        if (failure == u"time-out"_s) {
            // The request must have reached the server before the clock moves, so that the
            // time-out falls on a load that is under way.
            QVERIFY(m_app.backend->waitForRequests(1));
            QVERIFY(!screen()->isReady());
            m_app.clock->advance(std::chrono::seconds(15));
        }
        QVERIFY(waitUntil([this] { return screen()->isReady(); }));
        settle();

        QCOMPARE(notice(), text);
        SnackBar *bar = SnackBar::current(screen());
        QVERIFY(bar && bar->actionButton());
        QCOMPARE(bar->actionButton()->text(), u"Повторить"_s);
        // A passing notice would be gone after a minute of virtual time; this one must still be
        // there.
        m_app.clock->advance(std::chrono::minutes(1));
        settle();
        QCOMPARE(notice(), text); // it stays until dismissed
        QVERIFY(requireChild<QWidget>(screen(), u"service-form-not-loaded"_s)->isVisible());
        QVERIFY(!saveButton()->isEnabled());
        // s1 is stored with the code SRV-1, so an empty field shows that nothing of it was filled
        // in.
        QCOMPARE(edit(u"code"_s)->text(), QString());

        // Enter in a field saves too: refused the same way, nothing written.
        retype(u"name"_s, u"Пусто"_s);
        QTest::keyClick(edit(u"name"_s), Qt::Key_Return);
        settle();
        QCOMPARE(notice(), loadFailed);
        QVERIFY(m_app.requests(u"PUT"_s, u"/api/catalog/items/s1"_s).isEmpty());

        // Loading again fills the form.
        answerItem(std::nullopt);
        gate->open();
        QTest::mouseClick(
            requireChild<QPushButton>(screen(), u"service-form-retry"_s), Qt::LeftButton);
        // isReady() was already true after the failed load, so only isServiceLoaded() can tell
        // that the retry worked.
        QVERIFY(waitUntil([this] { return screen()->isServiceLoaded(); }));
        settle();
        QCOMPARE(edit(u"code"_s)->text(), u"SRV-1"_s);
        QVERIFY(!requireChild<QWidget>(screen(), u"service-form-not-loaded"_s)->isVisible());
        QVERIFY(saveButton()->isEnabled());
        QVERIFY(!screen()->isDirty());
    }

    // Creating writes the item with the service's attributes; editing sends only the changes,
    // an emptied duration removing the stored one.
    void createAndEditSendTheirRequests()
    {
        QVERIFY(open(u"/services/create"_s));
        // The button may have no text of its own, in which case its accessible name must carry the
        // label.
        QCOMPARE(
            saveButton()->text().isEmpty() ? saveButton()->accessibleName() : saveButton()->text(),
            u"Создать"_s);
        retype(u"code"_s, u"  SRV-7 "_s);
        retype(u"name"_s, u"Гравировка портрета"_s);
        retype(u"price"_s, u"1234,5"_s);
        retype(u"duration"_s, u"1,5"_s);
        choose(u"category"_s, u"Гравировка"_s);
        choose(u"price-type"_s, u"Почасовая"_s);
        choose(u"unit"_s, u"м²"_s);
        submitEditor(u"groups"_s, u"Стелы"_s);
        submitEditor(u"tags"_s, u"портрет"_s);
        QVERIFY(saveAndWait());
        QCOMPARE(notice(), u"Услуга создана"_s);

        const Json created = lastBody(u"POST"_s, u"/api/catalog/items"_s);
        // The rest of the body is checked in the server's terms: the spaces around the code are
        // gone, "1234,5" became the number 1234.5, and the labels picked in the boxes became sqm,
        // engraving and hourly.
        QCOMPARE(created["code"].get<std::string>(), "SRV-7");
        QCOMPARE(created["group"].get<std::string>(), "services");
        QCOMPARE(created["uom"].get<std::string>(), "sqm");
        QCOMPARE(created["basePrice"].get<double>(), 1234.5);
        QVERIFY(created["description"].is_null() || !created.contains("description"));
        QCOMPARE(created["tags"], Json::array({ "портрет" }));
        const Json &attributes = created["attributes"];
        QCOMPARE(attributes["serviceCategory"].get<std::string>(), "engraving");
        QCOMPARE(attributes["priceType"].get<std::string>(), "hourly");
        QCOMPARE(attributes["duration"].get<double>(), 1.5);
        QCOMPARE(attributes["linkedProductGroups"], Json::array({ "Стелы" }));

        // Edit the stored one: a new price, no duration, a category left as it was.
        const QString id = created.contains("id")
            ? QString::fromStdString(created["id"].get<std::string>())
            : u"new-1"_s;
        QVERIFY(!stored(id).is_null());
        // Pushed by hand because open() would start the app again. screen() can still be null
        // right after the push, so the wait checks it first.
        m_app.router->push(u"/services/"_s + id + u"/edit"_s);
        QVERIFY(waitUntil([this] { return screen() && screen()->isServiceLoaded(); }));
        settle();
        QCOMPARE(edit(u"price"_s)->text(), u"1234.50"_s);
        QCOMPARE(box(u"category"_s)->currentText(), u"Гравировка"_s);
        QCOMPARE(box(u"unit"_s)->currentText(), u"м²"_s);
        retype(u"price"_s, u"99.5"_s);
        // An empty duration is allowed, unlike an empty price, and means that the stored 1.5 must
        // go.
        retype(u"duration"_s, QString());
        QVERIFY(saveAndWait());
        QCOMPARE(notice(), u"Услуга обновлена"_s);

        const Json changed = lastBody(u"PUT"_s, u"/api/catalog/items/"_s + id);
        QCOMPARE(changed["basePrice"].get<double>(), 99.5);
        // Fields that were not edited stay out of the body, so they cannot overwrite what the
        // server holds.
        QVERIFY(!changed.contains("code"));
        QVERIFY(!changed.contains("uom"));
        QVERIFY(!changed.contains("tags"));
        const Json item = stored(id);
        // Either a missing key or a null counts as removed.
        QVERIFY(
            !item["attributes"].contains("duration") || item["attributes"]["duration"].is_null());
        // The server replaces the attributes as a whole, so these survive only if the form sent
        // them along with the change of the duration.
        QCOMPARE(item["attributes"]["serviceCategory"].get<std::string>(), "engraving");
        QCOMPARE(item["attributes"]["linkedProductGroups"], Json::array({ "Стелы" }));
    }

    // A save that fails, or that the server does not confirm within 15 seconds, keeps the form
    // and its input, and says why.
    void failedSaveKeepsTheForm_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer in time
        QTest::addColumn<QString>("text");
        QTest::newRow("time-out")
            << 0 << u"Нет связи с сервером — сохранение не подтверждено, повторите"_s;
        QTest::newRow("refused") << 403 << u"Нет доступа к этой услуге"_s;
        QTest::newRow("unavailable") << 503 << u"Сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("invalid") << 422 << u"Не удалось сохранить услугу"_s;
    }
    void failedSaveKeepsTheForm()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        put(serviceJson(u"s1"_s, u"SRV-1"_s));
        QVERIFY(open(u"/services/s1/edit"_s));
        auto gate = std::make_shared<FakeGate>();
        // Registered after the general PUT handler of serveCatalogue(); the rows count on this one
        // answering for s1. In the time-out row the reply is held until the gate opens.
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"^/api/catalog/items/s1$"_s),
            status == 0 ? FakeReply::json(Json::object()).heldBy(gate)
                        : FakeReply::json(Json { { "message", "нет" } }, status));
        retype(u"name"_s, u"Новое имя"_s);
        save();
        // Wait for the PUT to arrive before moving the clock, so that the 15 seconds run out on
        // the save and not on a request still to be sent.
        QVERIFY(waitUntil(
            [this] { return !m_app.requests(u"PUT"_s, u"/api/catalog/items/s1"_s).isEmpty(); }));
        if (status == 0) {
            QVERIFY(screen()->isSaving());
            m_app.clock->advance(std::chrono::seconds(15));
        }
        QVERIFY(waitUntil([this] { return !screen()->isSaving(); }));
        settle();
        QCOMPARE(notice(), text);
        QCOMPARE(edit(u"name"_s)->text(), u"Новое имя"_s);
        QVERIFY(screen()->isDirty());
        QVERIFY(saveButton()->isEnabled());
        // Lets the held reply go before cleanup() stops the app.
        gate->open();
    }

    // Each provider container keeps its own set of logged unknown values, emptied at its limit.
    void driftReportsLiveInTheirContainer()
    {
        ProviderContainer first;
        ProviderContainer second;
        const std::shared_ptr<ServiceDriftReports> reports
            = first.read(serviceDriftReportsProvider);
        const QString set = u"ServiceCategory"_s;
        QVERIFY(reports->firstReport(u"t1"_s, set, u"stoneCare"_s));
        // Reading the provider again must give the same set: it already knows the value, so this
        // is not a first report.
        QVERIFY(
            !first.read(serviceDriftReportsProvider)->firstReport(u"t1"_s, set, u"stoneCare"_s));
        // The first argument is part of the key, so the same value counts as new under t2, and the
        // second container knows nothing of either.
        QVERIFY(reports->firstReport(u"t2"_s, set, u"stoneCare"_s));
        QVERIFY(
            second.read(serviceDriftReportsProvider)->firstReport(u"t1"_s, set, u"stoneCare"_s));

        // Two entries are already in the set, so counting from 2 fills it to exactly the limit.
        // With a limit of 4 it would add 2 and 3.
        for (int i = 2; i < ServiceDriftReports::limit; ++i)
            QVERIFY(reports->firstReport(u"t1"_s, u"PriceType"_s, QString::number(i)));
        // A full set still remembers. The next new value empties it, so perDay is a first report
        // and stoneCare, known a moment ago, is one again. The order of these three checks
        // matters.
        QVERIFY(!reports->firstReport(u"t1"_s, set, u"stoneCare"_s));
        QVERIFY(reports->firstReport(u"t1"_s, u"PriceType"_s, u"perDay"_s));
        QVERIFY(reports->firstReport(u"t1"_s, set, u"stoneCare"_s));
    }
};

LAPIDOR_TEST_MAIN(TestServiceForm)
} // namespace tst_service_form
#include "tst_service_form.moc"
