/*
 * Drives the definitions screen and the values card as a user would, against a fake server that
 * keeps its content in memory. Before each test, init() starts a server, registers handlers over
 * one shared state and signs in an administrator. A test fills that state with serve(), opens a
 * page, then clicks and types by object name. Results are checked on two sides: the requests the
 * server recorded, and what the page shows after reading again. As the answers arrive
 * asynchronously, the checks wait for a condition wherever a request is involved. Pages must be
 * destroyed before the container they were built on.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/app_theme.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_button.h"
#include "features/custom_fields/custom_fields_fixture.h"
#include "features/custom_fields/data/custom_fields_providers.h"
#include "features/custom_fields/presentation/custom_fields_screen.h"
#include "features/custom_fields/presentation/custom_values_card.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <ctime>
#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_custom_fields_screens {

namespace {

// Passes everything but the code on to the fixture; tests that need a code or a changed flag set
// that key on the result.
Json definition(const char *id, const char *entity, const char *label, int sort,
    const char *type = "text", Json options = Json::array())
{
    return fieldDefinition(id, entity, label, sort, type, std::move(options));
}

// What the server holds: definitions saved by id, one record's values and its log.
struct ServerState
{
    // Held by each handler and by serve() while they touch the JSON below, so a test can replace
    // the content while the server is running.
    std::mutex mutex;
    Json fields = Json::array();
    Json values = Json::object();
    Json log = Json::array();
};

} // namespace

class TestCustomFieldsScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Shared with the server's handlers, each of which keeps a reference of its own to the state.
    std::shared_ptr<ServerState> m_state;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;

    // Replaces the container made by init(). It has to be called before a page is shown, because a
    // page is built on the container of that moment.
    void makeContainer(AuthState session)
    {
        m_container = customFieldsContainer(m_server->baseUrl(), std::move(session));
    }

    // Replaces all three parts at once: leaving out values or log empties them. The app isn't
    // told, so a page shows the new content only after its next read.
    void serve(Json fields, Json values = Json::object(), Json log = Json::array())
    {
        std::lock_guard lock(m_state->mutex);
        m_state->fields = std::move(fields);
        m_state->values = std::move(values);
        m_state->log = std::move(log);
    }

    // The page (screen or card) in a window of its own.
    template <typename W> W *show(W *page)
    {
        // A second call destroys the earlier window together with its page.
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the page to the layout makes the window its parent, so the window owns it and
        // lookups by name can start from there.
        layout->addWidget(page);
        // Takes up the spare height, so the page isn't stretched to fill the window.
        layout->addStretch(1);
        m_window->resize(900, 800);
        m_window->show();
        return page;
    }

    CustomFieldsScreen *openScreen()
    {
        auto *screen = show(new CustomFieldsScreen(*m_container));
        // On failure QTRY_VERIFY returns without a value, which a function returning a pointer
        // can't do. The lambda gives it something to return from; a timeout still marks the test
        // as failed.
        [&] { QTRY_VERIFY(m_window->findChild<QWidget *>(u"custom-fields-rows"_s)); }();
        return screen;
    }

    // Waits for more than the widget itself: the card can be judged only after both of its reads
    // have ended.
    CustomValuesCard *openCard(const QString &recordId = u"c-1"_s)
    {
        auto *card = show(new CustomValuesCard(*m_container, CustomFieldEntity::customer, recordId));
        // The card asks for the definitions and for the record's values, hence two requests.
        if (!m_server->waitForRequests(2))
            failTest(u"custom values card: the definitions and values were never asked for"_s);
        // Both answers are in and shown.
        const CustomRecordKey record { CustomFieldEntity::customer, recordId };
        // A request seen by the server doesn't mean that its answer has reached the container, so
        // both providers are watched as well. A failed read also ends loading, which lets tests of
        // failures use this helper.
        const bool loaded = waitUntil([&] {
            return !m_container->read(customFieldsProvider).isLoading()
                && !m_container->read(customValuesProvider(record)).isLoading();
        });
        if (!loaded)
            failTest(u"custom values card: answers still loading"_s);
        // Lets updates queued by the last answer reach the widgets before the test looks at them.
        runQueuedWork();
        return card;
    }

    template <typename T> T *child(const QString &name)
    {
        return requireChild<T>(m_window.get(), name);
    }

    // Waits until the dialog exists and is visible. The lambda is there for the same reason as in
    // openScreen().
    InWindowDialog *dialog(const QString &name)
    {
        InWindowDialog *found = nullptr;
        [&] {
            QTRY_VERIFY((found = m_window->findChild<InWindowDialog *>(name)) && found->isVisible());
        }();
        return found;
    }

    // Looks once without waiting, so it suits checks that a dialog stayed open or never came.
    bool dialogOpen(const QString &name) const
    {
        auto *found = m_window->findChild<InWindowDialog *>(name);
        return found && found->isVisible();
    }

    // An empty text means that no message is showing, and the tables use it for actions that
    // succeed silently.
    QString snack() const
    {
        SnackBar *bar = latestSnack(m_window.get());
        return bar ? bar->text() : QString();
    }

    // Replaces the whole content of the input instead of adding to it.
    void type(const QString &name, const QString &text)
    {
        // keyClicks cannot type Cyrillic letters.
        child<QLineEdit>(name)->setText(text);
    }

    void click(const QString &name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }

    // Triggers the action directly, so no menu has to pop up. The action must exist under exactly
    // this object name.
    void menu(const QString &fieldId, const char *action)
    {
        child<QMenu>(u"custom-field-"_s + fieldId + u"-menu"_s)
            ->findChild<QAction *>(QString::fromLatin1(action))
            ->trigger();
    }

    // Parses the body of each recorded request, refused ones included, so tests can check what was
    // sent even when the server said no.
    QList<Json> posted(const QString &path) const
    {
        QList<Json> bodies;
        for (const RecordedRequest &request : m_server->requests(u"POST"_s, path))
            bodies << request.json();
        return bodies;
    }

    // Counts the reads of the definitions. Tests remember the number before an action and wait for
    // it to grow, which proves that the list was read again.
    int reads() const { return m_server->requests(u"GET"_s, fieldsPath).size(); }

    // The labels of a section's rows, top to bottom.
    QStringList rowTitles() const
    {
        QStringList titles;
        // Rows are recognised by names of the form custom-field-<id>-title, which leaves out
        // subtitles and section headers. Both sections end up in one list, customer rows before
        // order rows.
        for (QLabel *label : m_window->findChildren<QLabel *>()) {
            if (label->objectName().endsWith(u"-title"_s) && label->objectName().startsWith(u"custom-field-"_s))
                titles << label->text();
        }
        return titles;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Times of the log are shown in the machine's zone: fix one that is not UTC.
        qputenv("TZ", "Europe/Minsk");
        // Makes the C library take up the TZ value set just above. Without a fixed zone, the time
        // expected in the log test would depend on the machine.
        tzset();
        AppTheme::apply(AppTheme::light());
    }

    // Runs before every test function and again before each row of a data table, so nothing saved
    // in one case is seen by the next.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        // The container's secret store holds this same token, so these tests also show that it is
        // sent along.
        m_server->requireBearerToken(u"A1"_s);
        m_state = std::make_shared<ServerState>();
        // The handlers capture this local copy of the pointer rather than the test object, so they
        // hold the state themselves.
        auto state = m_state;
        m_server->on(u"GET"_s, fieldsPath, [state](const RecordedRequest &) {
            std::lock_guard lock(state->mutex);
            return FakeReply::json(state->fields);
        });
        // Saves by id: a known id has its definition replaced in place, an unknown one is added at
        // the end. Adding and editing therefore use the same request.
        m_server->on(u"POST"_s, fieldsPath, [state](const RecordedRequest &request) {
            const Json sent = request.json();
            std::lock_guard lock(state->mutex);
            bool found = false;
            for (Json &field : state->fields) {
                if (field["id"] == sent["id"]) {
                    field = sent;
                    found = true;
                }
            }
            if (!found)
                state->fields.push_back(sent);
            return FakeReply::json(Json { { "ok", true } });
        });
        // The id is the part of the path the pattern captures. The array is rebuilt without that
        // entry, and an unknown id changes nothing.
        m_server->on(u"DELETE"_s, QRegularExpression(u"/api/custom-fields/fields/(.+)"_s),
            [state](const RecordedRequest &request) {
                std::lock_guard lock(state->mutex);
                Json kept = Json::array();
                for (const Json &field : state->fields) {
                    if (field["id"].get<std::string>() != request.captures.value(0).toStdString())
                        kept.push_back(field);
                }
                state->fields = kept;
                return FakeReply::json(Json { { "ok", true } });
            });
        m_server->on(u"GET"_s, valuesPath, [state](const RecordedRequest &) {
            std::lock_guard lock(state->mutex);
            return FakeReply::json(Json { { "values", state->values } });
        });
        // The values sent replace the stored ones entirely, so the client has to send along those
        // the user didn't touch. Changes, in contrast, are added to the log.
        m_server->on(u"POST"_s, valuesPath, [state](const RecordedRequest &request) {
            const Json sent = request.json();
            std::lock_guard lock(state->mutex);
            state->values = sent["values"];
            for (const Json &change : sent["changes"])
                state->log.push_back(change);
            return FakeReply::json(Json { { "ok", true } });
        });
        m_server->on(u"GET"_s, logPath, [state](const RecordedRequest &) {
            std::lock_guard lock(state->mutex);
            return FakeReply::json(state->log);
        });
        // Needs the server to exist already, since its address goes into the container. Tests for
        // a signed-out user replace this container before showing anything.
        makeContainer(signedInAs(u"ADMIN"_s));
    }

    void cleanup()
    {
        // The window goes first because its page works with the container, and the container goes
        // before the server it talks to.
        m_window.reset();
        // A request that no handler expected fails the test even if everything on screen looked
        // right.
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        m_container.reset();
        m_server.reset();
    }

    // ---- the definitions screen ----

    void listsBothSectionsInOrder()
    {
        Json passport = definition("pass", "customer", "Паспорт", 9);
        passport["code"] = "passport";
        passport["sensitive"] = true;
        Json color = definition("color", "customer", "Цвет", 3, "select", Json::array({ "Серый", "Чёрный" }));
        color["active"] = false;
        // Served with sorts 9, 3 and 5, so the order expected below, 3, 5, 9, can't come from
        // simply keeping the server's order.
        serve(Json::array({ passport, color, definition("city", "customer", "Город", 5) }));
        openScreen();

        QCOMPARE(rowTitles(), (QStringList { u"Цвет"_s, u"Город"_s, u"Паспорт"_s }));
        // The subtitle joins the type and the options. This field is switched off and listed all
        // the same, as otherwise it could not be switched on again.
        QCOMPARE(child<QLabel>(u"custom-field-color-subtitle"_s)->text(), u"Список · Серый | Чёрный"_s);
        // The code and the personal-data mark add their own parts to the subtitle; the next test
        // data without them would show the type alone.
        QCOMPARE(child<QLabel>(u"custom-field-pass-subtitle"_s)->text(),
            u"Текст · в документы: passport · ПД"_s);
        QVERIFY(!child<Switch>(u"custom-field-color-active"_s)->isChecked());
        QVERIFY(child<Switch>(u"custom-field-city-active"_s)->isChecked());
        // The order section without fields: its header and add button still there.
        QCOMPARE(child<QPushButton>(u"custom-fields-add-order"_s)->text(), u"Поле: заказ"_s);
        QCOMPARE(child<QLabel>(u"custom-fields-section-order"_s)->text(), u"Заказ"_s);
    }

    void addSavesTheNewFieldAndReloads()
    {
        serve(Json::array({ definition("city", "customer", "Город", 4) }));
        openScreen();
        const int before = reads();
        click(u"custom-fields-add-customer"_s);
        QCOMPARE(dialog(u"custom-field-dialog"_s)->title(), u"Новое поле: клиент"_s);
        // The options input exists from the start but stays hidden until the list type is chosen.
        QVERIFY(!child<QWidget>(u"custom-field-options"_s)->isVisible());
        type(u"custom-field-label"_s, u"  Цвет камня "_s);
        // Index 4 is the list type, the fifth entry in the order of types.
        child<QComboBox>(u"custom-field-type"_s)->setCurrentIndex(4);
        type(u"custom-field-options"_s, u"Серый | | Чёрный"_s);
        type(u"custom-field-code"_s, u" Stone_Color "_s);
        child<QCheckBox>(u"custom-field-required"_s)->setChecked(true);
        click(u"custom-field-save"_s);

        // Waits for the request to arrive, since saving goes on after the click has returned.
        QTRY_COMPARE(posted(fieldsPath).size(), 1);
        Json sent = posted(fieldsPath).first();
        // The id is new on every run, so only its length is checked, the 36 characters of a UUID
        // with hyphens. It is then removed so that the rest can be compared whole.
        QVERIFY(sent["id"].get<std::string>().size() == 36);
        sent.erase("id");
        // Shows the rules at work on the typed text: the label is trimmed, the empty option
        // dropped, the code put in lower case, and sort is 4 + 1 = 5.
        QCOMPARE(sent, (Json { { "entity", "customer" }, { "label", "Цвет камня" }, { "type", "select" },
                                  { "options", { "Серый", "Чёрный" } }, { "sort", 5 }, { "active", true },
                                  { "code", "stone_color" }, { "sensitive", false }, { "required", true } }));
        QTRY_VERIFY(reads() > before);
        // The new row comes from the list read after saving, which the server's handler has
        // extended by then.
        QTRY_COMPARE(rowTitles(), (QStringList { u"Город"_s, u"Цвет камня"_s }));
        QVERIFY(!dialogOpen(u"custom-field-dialog"_s));
    }

    void addChoosingAListAndBackMakesATextField()
    {
        openScreen();
        click(u"custom-fields-add-order"_s);
        dialog(u"custom-field-dialog"_s);
        type(u"custom-field-label"_s, u"Доставка"_s);
        child<QComboBox>(u"custom-field-type"_s)->setCurrentIndex(4);
        type(u"custom-field-options"_s, u"Самовывоз"_s);
        child<QComboBox>(u"custom-field-type"_s)->setCurrentIndex(0);
        // Switching the type back keeps the typed options in the input, so a wrong choice costs
        // the user nothing. They are just not sent, as the checks below show.
        QCOMPARE(child<QLineEdit>(u"custom-field-options"_s)->text(), u"Самовывоз"_s);
        click(u"custom-field-save"_s);
        QTRY_COMPARE(posted(fieldsPath).size(), 1);
        const Json sent = posted(fieldsPath).first();
        QCOMPARE(sent["type"], Json("text"));
        QCOMPARE(sent["options"], Json::array());
        QCOMPARE(sent["entity"], Json("order"));
        // There are no order fields yet, so numbering starts at 1.
        QCOMPARE(sent["sort"], Json(1));
    }

    // Each row breaks one rule that can be judged without asking the server. Type 4 is a list and
    // type 0 is text.
    void addRefusals_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("list without options")
            << u"Цвет"_s << 4 << QString() << u"Для списка нужны варианты через «|»"_s;
        // The message repeats the label as typed, though the comparison ignores case.
        QTest::newRow("label of another field but for case")
            << u"гоРОД"_s << 0 << QString() << u"Поле «гоРОД» уже есть"_s;
        QTest::newRow("code of another customer field")
            << u"Район"_s << 0 << u"CITY"_s << u"Код «city» уже занят другим полем"_s;
        QTest::newRow("no label") << u"  "_s << 0 << QString() << u"Название поля обязательно"_s;
    }

    void addRefusals()
    {
        QFETCH(QString, label);
        QFETCH(int, type);
        QFETCH(QString, code);
        QFETCH(QString, message);
        Json city = definition("city", "customer", "Город", 1);
        city["code"] = "city";
        serve(Json::array({ city }));
        openScreen();
        click(u"custom-fields-add-customer"_s);
        dialog(u"custom-field-dialog"_s);
        // The fetched column named type hides the method of that name, hence the explicit this.
        this->type(u"custom-field-label"_s, label);
        child<QComboBox>(u"custom-field-type"_s)->setCurrentIndex(type);
        this->type(u"custom-field-code"_s, code);
        // Pressing Return in the code input must do the same as the save button, refusal included.
        QTest::keyClick(child<QLineEdit>(u"custom-field-code"_s), Qt::Key_Return);
        QCOMPARE(snack(), message);
        QVERIFY(dialogOpen(u"custom-field-dialog"_s));
        // The dialog keeps the typed text untrimmed, so the user can go on from where the refusal
        // came.
        QCOMPARE(child<QLineEdit>(u"custom-field-label"_s)->text(), label);
        // Leaves time for a request sent by mistake to arrive; without the wait the check below
        // could pass too early.
        QTest::qWait(50);
        QVERIFY(posted(fieldsPath).isEmpty());
    }

    // Every failure is reported, and the list read again shows what the server holds.
    void toggleReportsFailuresAndShowsTheServersState_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("finallyOn");
        QTest::addColumn<QString>("message");
        // The field starts switched on, so success ends with the switch off, and a refused change
        // ends with it on again.
        QTest::newRow("saved") << FakeReply::json(Json { { "ok", true } }) << false << QString();
        // For a 409 the server's own words are shown, while the 500 row expects a general reason
        // instead of the reply's body.
        QTest::newRow("rejected") << FakeReply::json(Json { { "message", "Нельзя отключить" } }, 409)
                                  << true << u"Нельзя отключить"_s;
        QTest::newRow("server failure")
            << FakeReply::text("oops", 500) << true
            << u"Не сохранено: Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
    }

    void toggleReportsFailuresAndShowsTheServersState()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, finallyOn);
        QFETCH(QString, message);
        serve(Json::array({ definition("city", "customer", "Город", 1) }));
        // Only failures are given a prepared reply. In the successful row the normal handler runs
        // and really stores the change, or the list read afterwards would show the old state.
        if (reply.status != 200)
            m_server->onSequence(u"POST"_s, fieldsPath, { reply });
        openScreen();
        const int before = reads();
        click(u"custom-field-city-active"_s);
        QTRY_COMPARE(m_server->requests(u"POST"_s, fieldsPath).size(), 1);
        // The request carries the state the user asked for, even in the rows where the server then
        // refuses it.
        QCOMPARE(posted(fieldsPath).first()["active"], Json(false));
        // The list is read again after failures too, which is what brings the switch back to the
        // stored state.
        QTRY_VERIFY(reads() > before);
        QTRY_COMPARE(child<Switch>(u"custom-field-city-active"_s)->isChecked(), finallyOn);
        QCOMPARE(snack(), message);
    }

    // The dialog opened from a row sets the code and the personal-data mark of an existing field,
    // whose label becomes the title.
    void docsDialogSavesCodeAndMark()
    {
        Json order = definition("ord", "order", "Номер", 1);
        order["code"] = "stone_no";
        Json other = definition("oth", "customer", "Адрес", 2);
        other["code"] = "address";
        serve(Json::array({ definition("pass", "customer", "Паспорт", 1), other, order }));
        openScreen();
        click(u"custom-field-pass-docs"_s);
        QCOMPARE(dialog(u"custom-field-dialog"_s)->title(), u"Паспорт"_s);
        QCOMPARE(child<QLabel>(u"custom-field-code-helper"_s)->text(),
            u"С кодом поле печатается в договор и смету"_s);
        // This code belongs to another customer field, so the dialog refuses it without sending
        // anything; the single request counted later confirms that.
        type(u"custom-field-code"_s, u"address"_s);
        click(u"custom-field-save"_s);
        QCOMPARE(snack(), u"Код «address» уже занят другим полем"_s);
        QVERIFY(dialogOpen(u"custom-field-dialog"_s));

        // The code of a field of the other entity is free here.
        type(u"custom-field-code"_s, u" Stone_No "_s);
        child<QCheckBox>(u"custom-field-sensitive"_s)->setChecked(true);
        click(u"custom-field-save"_s);
        QTRY_COMPARE(posted(fieldsPath).size(), 1);
        const Json sent = posted(fieldsPath).first();
        // The id is kept, so the server replaces the definition instead of adding a second one.
        QCOMPARE(sent["id"], Json("pass"));
        QCOMPARE(sent["code"], Json("stone_no"));
        QCOMPARE(sent["sensitive"], Json(true));
        QTRY_COMPARE(child<QLabel>(u"custom-field-pass-subtitle"_s)->text(),
            u"Текст · в документы: stone_no · ПД"_s);
    }

    void editRenamesAndChangesOptions()
    {
        serve(Json::array({ definition("color", "customer", "Цвет", 1, "select", Json::array({ "Серый" })),
            definition("city", "customer", "Город", 2) }));
        // The server keeps an option that cards hold.
        m_server->onSequence(u"POST"_s, fieldsPath,
            { FakeReply::json(Json { { "message", "Вариант «Серый» уже выбран в карточках — его нельзя убрать" } }, 409) });
        openScreen();
        menu(u"color"_s, "custom-field-edit");
        QCOMPARE(dialog(u"custom-field-dialog"_s)->title(), u"Поле: список"_s);
        QCOMPARE(child<QLineEdit>(u"custom-field-options"_s)->text(), u"Серый"_s);
        QCOMPARE(child<QLabel>(u"custom-field-options-helper"_s)->text(), u"Занятый вариант убрать нельзя"_s);
        // Differs only by case from the label of the other customer field, so it counts as taken.
        type(u"custom-field-label"_s, u"город"_s);
        click(u"custom-field-save"_s);
        QCOMPARE(snack(), u"Поле «город» уже есть"_s);
        // Read: the next refusal has its turn.
        SnackBar::current(m_window.get())->dismiss();
        // A bar alone holds no option. The label is made valid in the next step, so that the
        // options are what gets refused.
        type(u"custom-field-options"_s, u" | "_s);
        type(u"custom-field-label"_s, u"Цвет камня"_s);
        click(u"custom-field-save"_s);
        QTRY_COMPARE(snack(), u"Для списка нужны варианты через «|»"_s);

        type(u"custom-field-options"_s, u"Чёрный | Красный"_s);
        child<QCheckBox>(u"custom-field-required"_s)->setChecked(true);
        // Counted just before saving, so that the read caused by closing the dialog can be told
        // from earlier ones.
        const int before = reads();
        click(u"custom-field-save"_s);
        // The server's refusal stays in the dialog with what was typed; closing it reads the
        // list again.
        InWindowDialog *edit = dialog(u"custom-field-dialog"_s);
        QTRY_COMPARE(edit->failureText(), u"Вариант «Серый» уже выбран в карточках — его нельзя убрать"_s);
        QCOMPARE(child<QLineEdit>(u"custom-field-label"_s)->text(), u"Цвет камня"_s);
        // Closing without success still has to refresh the list, because the server may hold
        // something other than what the screen last showed.
        edit->reject();
        QTRY_VERIFY(reads() > before);
        // The first recorded request is already this one, which shows that the earlier attempts
        // were never sent.
        const Json refused = posted(fieldsPath).first();
        QCOMPARE(refused["label"], Json("Цвет камня"));
        QCOMPARE(refused["options"], (Json { "Чёрный", "Красный" }));
        QCOMPARE(refused["required"], Json(true));
        // The row keeps the label the server holds, as the refused one must not linger on the
        // screen.
        QCOMPARE(child<QLabel>(u"custom-field-color-title"_s)->text(), u"Цвет"_s);
    }

    void moveRenumbersTheSection()
    {
        // The sorts 5, 9 and 12 have gaps, so moving one customer field gives new numbers to the
        // whole section. The order field must stay out of it.
        serve(Json::array({ definition("a", "customer", "Первое", 5), definition("b", "customer", "Второе", 9),
            definition("c", "customer", "Третье", 12), definition("o", "order", "Заказное", 1) }));
        openScreen();
        int before = reads();
        menu(u"a"_s, "custom-field-up");
        // Moving the first field up has nothing to save, but the list is still read again. Waiting
        // for that read shows that the action has finished before its lack of saves is checked.
        QTRY_VERIFY(reads() > before);
        QVERIFY(posted(fieldsPath).isEmpty());

        before = reads();
        menu(u"b"_s, "custom-field-up");
        // One request for each renumbered field: b, a and c get 1, 2 and 3 in place of 9, 5 and
        // 12.
        QTRY_COMPARE(posted(fieldsPath).size(), 3);
        QStringList saved;
        for (const Json &body : posted(fieldsPath))
            saved << QString::fromStdString(body["id"].get<std::string>()) + u'=' + QString::number(body["sort"].get<int>());
        QCOMPARE(saved, (QStringList { u"b=1"_s, u"a=2"_s, u"c=3"_s }));
        // Waits for the rows drawn from the saved numbers. The order section follows the customer
        // section and is unchanged.
        QTRY_COMPARE(rowTitles(), (QStringList { u"Второе"_s, u"Первое"_s, u"Третье"_s, u"Заказное"_s }));
    }

    void deleteAsksAndReportsARefusal()
    {
        serve(Json::array({ definition("city", "customer", "Город", 1) }));
        // Holds a single refusal, so the second deletion in this test reaches the normal handler
        // and really removes the field.
        m_server->onSequence(u"DELETE"_s, QRegularExpression(u"/api/custom-fields/fields/.+"_s),
            { FakeReply::json(Json { { "message", "Поле используется в карточках" } }, 409) });
        openScreen();
        menu(u"city"_s, "custom-field-delete");
        InWindowDialog *question = nullptr;
        // The question is looked up by type alone and kept in a variable declared outside, because
        // the lambda below has to find the dialog that is open at the time.
        QTRY_VERIFY((question = m_window->findChild<InWindowDialog *>()) && question->isVisible());
        QCOMPARE(question->title(), u"Удалить поле «Город»?"_s);
        QCOMPARE(question->text(),
            u"Удалится, только если ни в одной карточке нет значения. Иначе поле можно только отключить."_s);
        const auto confirm = [&] {
            // Searches for the button by its text and captures question by reference, so the
            // second use clicks in the second dialog.
            for (QPushButton *button : question->findChildren<QPushButton *>()) {
                if (button->text() == u"Удалить"_s)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        };
        confirm();
        QTRY_COMPARE(snack(), u"Поле используется в карточках"_s);
        // One read came from opening the screen and one follows the refusal, so the row is known
        // to come from fresh data.
        QTRY_COMPARE(m_server->requests(u"GET"_s, fieldsPath).size(), 2);
        QCOMPARE(rowTitles(), QStringList { u"Город"_s });
        // The id of the field ends up in the path, with no body needed to name it.
        QCOMPARE(m_server->requests(u"DELETE"_s, u"/api/custom-fields/fields/city"_s).size(), 1);

        // Now it goes.
        menu(u"city"_s, "custom-field-delete");
        QTRY_VERIFY((question = m_window->findChild<InWindowDialog *>()) && question->isVisible());
        confirm();
        QTRY_COMPARE(rowTitles(), QStringList());
    }

    void failedReadOffersARetry()
    {
        serve(Json::array({ definition("city", "customer", "Город", 1) }));
        // Only the first read fails; the retry is answered by the normal handler.
        m_server->onSequence(u"GET"_s, fieldsPath, { FakeReply::text("down", 503) });
        // Shown directly rather than through openScreen(), so that the test waits for the retry
        // button instead of the rows.
        show(new CustomFieldsScreen(*m_container));
        QPushButton *retry = child<QPushButton>(u"custom-fields-retry"_s);
        QTRY_VERIFY(retry->isVisible());
        QCOMPARE(retry->text(), u"Поля не загрузились · Повторить"_s);
        click(u"custom-fields-retry"_s);
        QTRY_COMPARE(rowTitles(), QStringList { u"Город"_s });
        // The button goes away once the fields have come.
        QVERIFY(!retry->isVisible());
    }

    // Two ways of failing must lead to the same banner and differ only in the reason given.
    void failedReloadKeepsTheFields_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A reload that fails keeps the fields on screen, the very rows, and says why above them;
    // the banner's retry reads them again and goes once they come.
    void failedReloadKeepsTheFields()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        serve(Json::array({ definition("city", "customer", "Город", 1) }));
        openScreen();
        QTRY_COMPARE(rowTitles(), QStringList { u"Город"_s });
        QWidget *rows = child<QWidget>(u"custom-fields-rows"_s);
        auto *failed = child<ReloadFailureBanner>(u"custom-fields-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        // Unreachable means that the server stops listening; otherwise one read is answered with a
        // 500. Its message "сбой" must not appear, as the expected text gives a general reason.
        if (offline)
            m_server->stopListening();
        else
            m_server->onSequence(
                u"GET"_s, fieldsPath, { FakeReply::json(Json { { "message", "сбой" } }, 500) });
        // Starts a new read while the page is still showing the earlier fields.
        m_container->invalidate(customFieldsProvider);
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), u"Поля не загрузились: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        // Compares the widget itself, not its content: rows built anew would look the same but
        // lose such things as focus.
        QCOMPARE(child<QWidget>(u"custom-fields-rows"_s), rows);
        QVERIFY(rows->isVisible());
        // The large retry button is for a first read that failed. Here fields are on show, so only
        // the banner offers the retry.
        QVERIFY(!child<QPushButton>(u"custom-fields-retry"_s)->isVisible());

        // The container keeps the address it was given at the start, so the server has to be back
        // before the retry.
        if (offline)
            m_server->startListening();
        // Adds a field with sort 0, which goes above the one with sort 1, so the new answer can be
        // told from the rows kept on screen.
        serve(Json::array({ definition("city", "customer", "Город", 1),
            definition("color", "customer", "Цвет", 0) }));
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(rowTitles(), (QStringList { u"Цвет"_s, u"Город"_s }));
        QVERIFY(!failed->isVisible());
    }

    void signedOutActionsDoNothing()
    {
        // Takes the place of the signed-in container before the screen is built.
        makeContainer(AuthState::cleared());
        openScreen();
        click(u"custom-fields-add-customer"_s);
        QTest::qWait(20);
        QVERIFY(!dialogOpen(u"custom-field-dialog"_s));
        // Not even the definitions are asked for without a user, although the screen itself opens.
        QCOMPARE(m_server->requestCount(), 0);
    }

    // ---- the values card ----

    void cardShownOnlyWithActiveFields()
    {
        Json off = definition("city", "customer", "Город", 1);
        off["active"] = false;
        // Neither field may make the card appear: one is inactive and the other belongs to orders.
        // The stored value of the inactive field doesn't count either.
        serve(Json::array({ off, definition("o", "order", "Заказное", 1) }), Json { { "city", "Минск" } });
        CustomValuesCard *card = openCard();
        QVERIFY(!card->isVisible());

        // Switched on in the definitions screen and read again: the card appears.
        serve(Json::array({ definition("city", "customer", "Город", 1) }), Json { { "city", "Минск" } });
        // Only the definitions are read again. The values were loaded while the card was hidden
        // and show as soon as their field becomes active.
        m_container->invalidate(customFieldsProvider);
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(child<QWidget>(u"custom-value-row-city"_s)->findChild<QLabel *>(u"custom-value-text"_s)->text(),
            u"Минск"_s);
    }

    void cardShowsValuesAndSavesEdits()
    {
        Json pass = definition("pass", "customer", "Паспорт", 6);
        pass["sensitive"] = true;
        pass["required"] = true;
        Json hidden = definition("old", "customer", "Старое", 7);
        hidden["active"] = false;
        // One field for each kind of input in the dialog, one that is sensitive and required, and
        // one that is inactive but still has a value.
        serve(Json::array({ definition("weight", "customer", "Вес", 1, "number"),
                  definition("day", "customer", "День", 2, "date"),
                  definition("vip", "customer", "VIP", 3, "checkbox"),
                  definition("note", "customer", "Заметка", 4, "textarea"), pass, hidden }),
            Json { { "day", "2024-02-03" }, { "vip", "1" }, { "pass", "MP123" }, { "old", "хранится" } });
        openCard();
        // Finds the row afresh at each call, as the rows may have been rebuilt by the time the
        // values are checked after saving.
        const auto shown = [&](const char *id) {
            return child<QWidget>(u"custom-value-row-"_s + QLatin1String(id))
                ->findChild<QLabel *>(u"custom-value-text"_s)
                ->text();
        };
        QCOMPARE(shown("weight"), u"—"_s);
        QCOMPARE(shown("day"), u"03.02.2024"_s);
        QCOMPARE(shown("vip"), u"да"_s);
        // No row is made for an inactive field. Its value must still be part of what is sent, as
        // checked below.
        QVERIFY(!m_window->findChild<QWidget *>(u"custom-value-row-old"_s));

        click(u"custom-values-edit"_s);
        dialog(u"custom-values-dialog"_s);
        QCOMPARE(child<QLineEdit>(u"custom-value-day"_s)->placeholderText(), u"ГГГГ-ММ-ДД"_s);
        // The star marks a required field for the user, nothing more: saving without a value goes
        // through.
        QVERIFY(labelTexts(m_window.get()).contains(u"Паспорт *"_s));
        type(u"custom-value-weight"_s, u" 1 000,5 "_s);
        child<QCheckBox>(u"custom-value-vip"_s)->setChecked(false);
        type(u"custom-value-pass"_s, QString()); // required, yet may be left empty
        const int valueReads = m_server->requests(u"GET"_s, valuesPath).size();
        click(u"custom-values-save"_s);

        QTRY_COMPARE(posted(valuesPath).size(), 1);
        // The whole set of values is expected: the untouched date and the inactive field's text
        // stay, the weight is normalised, and the two cleared ones are missing. The changes name
        // just the three that differ, with the sensitive one masked and the signed-in user as
        // author.
        const Json expected { { "entity", "customer" }, { "entityId", "c-1" },
            { "values", { { "day", "2024-02-03" }, { "old", "хранится" }, { "weight", "1000.5" } } },
            { "changes",
                { { { "fieldId", "weight" }, { "label", "Вес" }, { "before", "" }, { "after", "1000.5" },
                      { "by", "Анна Петрова" } },
                    { { "fieldId", "vip" }, { "label", "VIP" }, { "before", "1" }, { "after", "" },
                        { "by", "Анна Петрова" } },
                    { { "fieldId", "pass" }, { "label", "Паспорт" }, { "before", "•••" }, { "after", "" },
                        { "by", "Анна Петрова" } } } } };
        QCOMPARE(posted(valuesPath).first(), expected);
        // The dialog closes by itself after a successful save, and the card then reads the values
        // again.
        QTRY_VERIFY(!dialogOpen(u"custom-values-dialog"_s));
        QTRY_VERIFY(m_server->requests(u"GET"_s, valuesPath).size() > valueReads);
        QTRY_COMPARE(shown("weight"), u"1000.5"_s);
        QCOMPARE(shown("vip"), u"—"_s);
    }

    void cardRefusesAValueTheRulesRefuse()
    {
        // The card uses the same rules as the definitions do, so the refusal comes before any
        // request is sent.
        serve(Json::array({ definition("weight", "customer", "Вес", 1, "number") }));
        openCard();
        click(u"custom-values-edit"_s);
        dialog(u"custom-values-dialog"_s);
        type(u"custom-value-weight"_s, u"abc"_s);
        click(u"custom-values-save"_s);
        QCOMPARE(snack(), u"«Вес»: не число «abc»"_s);
        QVERIFY(dialogOpen(u"custom-values-dialog"_s));
        // Gives a request sent in spite of the refusal time to show up.
        QTest::qWait(50);
        QVERIFY(posted(valuesPath).isEmpty());
    }

    void staleSelectValueIsRefusedUntilDashIsChosen()
    {
        // The stored value is not among the options, as can happen with data from before a change
        // of the list.
        serve(Json::array({ definition("color", "customer", "Цвет", 1, "select", Json::array({ "Серый", "Чёрный" })) }),
            Json { { "color", "Белый" } });
        openCard();
        QCOMPARE(child<QWidget>(u"custom-value-row-color"_s)->findChild<QLabel *>(u"custom-value-text"_s)->text(),
            u"Белый"_s);
        click(u"custom-values-edit"_s);
        dialog(u"custom-values-dialog"_s);
        auto *box = child<QComboBox>(u"custom-value-color"_s);
        // Nothing is selected, rather than the dash. With the dash preselected, saving something
        // else would erase the stored value unnoticed.
        QCOMPARE(box->currentIndex(), -1);
        // The dash and the two options make three; the stale value isn't offered as a choice.
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(0), u"—"_s);
        // Saving without choosing sends the old value through the rules, which refuse it by name.
        click(u"custom-values-save"_s);
        QCOMPARE(snack(), u"«Цвет»: нет варианта «Белый»"_s);
        QVERIFY(posted(valuesPath).isEmpty());

        // The dash stands for no value, so choosing it is a deliberate removal.
        box->setCurrentIndex(0);
        click(u"custom-values-save"_s);
        QTRY_COMPARE(posted(valuesPath).size(), 1);
        const Json sent = posted(valuesPath).first();
        // The field's key is gone from the values instead of being sent as an empty text, while
        // the change still records what was removed.
        QCOMPARE(sent["values"], Json::object());
        QCOMPARE(sent["changes"][0]["before"], Json("Белый"));
        QCOMPARE(sent["changes"][0]["after"], Json(""));
    }

    void saveFailuresKeepTheDialogOpen_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        // The card puts "Не сохранено" before the server's own message, unlike the definitions
        // screen, which shows a rejection's message alone.
        QTest::newRow("rejected") << FakeReply::json(Json { { "message", "Карточка скрыта" } }, 403)
                                  << u"Не сохранено: Карточка скрыта"_s;
        QTest::newRow("server failure") << FakeReply::text("oops", 500)
                                        << u"Не сохранено: Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
    }

    void saveFailuresKeepTheDialogOpen()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        serve(Json::array({ definition("city", "customer", "Город", 1) }));
        // Prepared before the card opens, but used only by the save, since opening the card just
        // reads.
        m_server->onSequence(u"POST"_s, valuesPath, { reply });
        openCard();
        const int valueReads = m_server->requests(u"GET"_s, valuesPath).size();
        click(u"custom-values-edit"_s);
        dialog(u"custom-values-dialog"_s);
        type(u"custom-value-city"_s, u"Гродно"_s);
        click(u"custom-values-save"_s);
        // The typed value and the open dialog matter most here: after a failure the user must be
        // able to try again without typing anew.
        QTRY_COMPARE(snack(), message);
        QVERIFY(dialogOpen(u"custom-values-dialog"_s));
        QCOMPARE(child<QLineEdit>(u"custom-value-city"_s)->text(), u"Гродно"_s);
        // The save button must be usable again once the failed request has ended.
        QVERIFY(child<QPushButton>(u"custom-values-save"_s)->isEnabled());
        // A failed save changed nothing, so the values aren't read again, unlike the definitions
        // after a refused change.
        QCOMPARE(m_server->requests(u"GET"_s, valuesPath).size(), valueReads);
    }

    void valuesNotLoadedKeepEditOff()
    {
        serve(Json::array({ definition("city", "customer", "Город", 1) }));
        m_server->onSequence(u"GET"_s, valuesPath, { FakeReply::text("down", 503) });
        // Works with a failed read too, because the helper waits for loading to end and not for
        // success.
        openCard();
        QTRY_VERIFY(child<QWidget>(u"custom-values-failed"_s)->isVisible());
        QCOMPARE(child<QLabel>(u"custom-values-failed"_s)->text(),
            u"Значения не загрузились: Сервер временно не может выполнить запрос. Повторите "
            u"попытку позже."_s);
        // Saving replaces all of a record's values, so editing before they are known would erase
        // those stored on the server.
        QVERIFY(!child<QPushButton>(u"custom-values-edit"_s)->isEnabled());
        // The row is still there because the definitions did arrive; it shows the dash for a value
        // that isn't known.
        QCOMPARE(child<QWidget>(u"custom-value-row-city"_s)->findChild<QLabel *>(u"custom-value-text"_s)->text(),
            u"—"_s);
        // The values are kept per record, so the key has to name the same entity and id the card
        // was opened with.
        m_container->invalidate(customValuesProvider(CustomRecordKey { CustomFieldEntity::customer, u"c-1"_s }));
        QTRY_VERIFY(child<QPushButton>(u"custom-values-edit"_s)->isEnabled());
        QVERIFY(!child<QWidget>(u"custom-values-failed"_s)->isVisible());
    }

    void logShowsMaskedLinesAndLocalTimes()
    {
        // Three log entries for three cases: a UTC time, a time without a zone, and neither time
        // nor author. In Minsk, three hours ahead of UTC, 09:15 becomes 12:15, while 09:20 without
        // a zone stays 09:20.
        serve(Json::array({ definition("pass", "customer", "Паспорт", 1) }), Json::object(),
            Json::array({ Json { { "fieldId", "pass" }, { "label", "Паспорт" }, { "before", "" },
                              { "after", "•••" }, { "by", "Анна Петрова" }, { "at", "2026-03-02T09:15:00.000Z" } },
                Json { { "fieldId", "w" }, { "label", "Вес" }, { "after", "10" }, { "at", "2026-03-02T09:20:00" } },
                Json { { "fieldId", "w" }, { "label", "Вес" }, { "before", "10" }, { "after", "" } } }));
        openCard();
        click(u"custom-values-log-open"_s);
        InWindowDialog *log = dialog(u"custom-values-log"_s);
        QCOMPARE(log->title(), u"Журнал правок"_s);
        // The dialog opens before its entries arrive, so the test waits until all three titles are
        // there.
        QTRY_COMPARE(log->findChildren<QLabel *>(u"custom-values-log-title"_s).size(), 3);
        QStringList lines;
        // Titles and subtitles are two separate lists matched by position, which works because
        // each entry adds one label of each name.
        const auto titles = log->findChildren<QLabel *>(u"custom-values-log-title"_s);
        const auto subtitles = log->findChildren<QLabel *>(u"custom-values-log-subtitle"_s);
        for (int i = 0; i < titles.size(); ++i)
            lines << titles[i]->text() + u" | "_s + subtitles[i]->text();
        // A UTC time in Minsk's time; one without a zone as it stands.
        QCOMPARE(lines,
            (QStringList { u"Паспорт: — → ••• | Анна Петрова · 02.03.2026 12:15"_s,
                u"Вес: — → 10 | 02.03.2026 09:20"_s, u"Вес: 10 → — | "_s }));
        // The dialog must stay narrow however long the entries are.
        QVERIFY(log->width() <= 420);
    }

    void logStates_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message");
        // An empty log is a message of its own and not a failure.
        QTest::newRow("empty") << FakeReply::json(Json::array()) << u"Правок ещё не было"_s;
        QTest::newRow("failed") << FakeReply::text("down", 503)
                                << u"Журнал не загрузился: Сервер временно не может выполнить "
                                   u"запрос. Повторите попытку позже."_s;
        // A 403 passes on the server's words, while the 503 above gets the general reason.
        QTest::newRow("refused") << FakeReply::json(Json { { "message", "Только владелец" } }, 403)
                                 << u"Журнал не загрузился: Только владелец"_s;
    }

    void logStates()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        serve(Json::array({ definition("city", "customer", "Город", 1) }));
        // The gate holds back the reply, so the progress indicator can be checked for certain and
        // not only when the answer happens to be slow.
        auto gate = std::make_shared<FakeGate>();
        m_server->onSequence(u"GET"_s, logPath, { reply.heldBy(gate) });
        openCard();
        // The log is asked for when its dialog opens, not with the card, so the held reply doesn't
        // delay openCard().
        click(u"custom-values-log-open"_s);
        InWindowDialog *log = dialog(u"custom-values-log"_s);
        QVERIFY(log->findChild<QWidget *>(u"custom-values-log-progress"_s));
        // Lets the answer through; from here on the message has to replace the waiting state.
        gate->open();
        QLabel *text = nullptr;
        QTRY_VERIFY((text = log->findChild<QLabel *>(u"custom-values-log-message"_s)));
        QCOMPARE(text->text(), message);
    }

    void signedOutEditDoesNothing()
    {
        // The card is then shown directly, since openCard() would wait for two requests that must
        // not come.
        makeContainer(AuthState::cleared());
        // Nobody signed in: no definitions, so the card takes no room and sends nothing.
        CustomValuesCard *card = show(new CustomValuesCard(*m_container, CustomFieldEntity::order, u"o-1"_s));
        QTest::qWait(20);
        QVERIFY(!card->isVisible());
        // Calls click() on the button instead of sending mouse events, because the card is hidden
        // and a user could not reach it. The action itself must do nothing.
        child<QPushButton>(u"custom-values-edit"_s)->click();
        QTest::qWait(20);
        QVERIFY(!dialogOpen(u"custom-values-dialog"_s));
        // Covers the whole test: neither showing the card nor the click may send anything.
        QCOMPARE(m_server->requestCount(), 0);
    }
};

LAPIDOR_TEST_MAIN(TestCustomFieldsScreens)
} // namespace tst_custom_fields_screens
#include "tst_custom_fields_screens.moc"
