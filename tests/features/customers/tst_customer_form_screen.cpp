/*
 * Drives the customer create and edit form in a running app view over a fake backend, and checks
 * what the user sees against the requests the backend recorded. A test first replaces any canned
 * replies it needs, then starts the app on the customers list, pushes the form's location and
 * waits for its load to end. From there it types and clicks through child widgets found by object
 * name, and waits for the outcome, since replies and navigation arrive through the event loop.
 * Table-driven tests call the validators, the picker's start date and the plural wording directly,
 * with no app behind them.
 */
#include "core/network/backend_api_exception.h"
#include "core/widgets/banner.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/switch_button.h"
#include "features/auth/presentation/login_screen.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/domain/customer_contact_rules.h"
#include "features/customers/presentation/customer_form_screen.h"
#include "features/customers/presentation/customer_form_values.h"
#include "support/app_screen_fixture.h"
#include "support/run_task.h"
#include "support/sign_in_session.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_customer_form_screen {

namespace {

// The record behind the edit tests, in the shape the backend returns. Its issue date is a day that
// does not exist, so tests can tell text shown as stored from text that was parsed and normalised.
// Of the four opt-outs just optOutTg is true, which exposes a form that mixes the switches up.
Json storedCustomer()
{
    return Json { { "id", "c1" }, { "fullName", "Иванов Иван" }, { "phone", "+375 29 111-22-33" },
        { "email", "ivanov@example.com" }, { "address", "г. Минск, ул. Ленина, 1" },
        { "gdprOptin", true }, { "optOutWa", false }, { "optOutTg", true }, { "optOutSms", false },
        { "optOutEmail", false }, { "notes", "Звонить после 18" }, { "passportNumber", "MP1234567" },
        { "passportIssuedBy", "Московский РУВД" }, { "passportIssueDate", "31.02.2020" },
        { "passportIdNumber", nullptr }, { "createdAt", "2024-01-05T10:00:00Z" },
        { "updatedAt", "2024-01-06T10:00:00Z" } };
}

} // namespace

// One object runs all the tests, so state kept in the fields lasts from one to the next unless
// init() resets it. The app is not started in init(): each test that needs it calls start()
// itself, after changing replies that must be in place before the first request.
class TestCustomerFormScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Null lets PUT and POST replies go back at once. A test that needs a save to stay in flight
    // puts a gate here before it submits, and opens it to let the reply through.
    std::shared_ptr<FakeGate> m_writeGate;
    std::mutex m_lock;

    // realSession: the session notifier itself, over the fake backend.
    void start(bool realSession = false)
    {
        AppScreenFixture::Options options;
        options.realSession = realSession;
        // The list, and where a sign-in lands, are not under test: bare pages stand in.
        options.routes = AppScreenFixture::barePages({ u"customers"_s, u"orders"_s });
        // The app begins on the list so that a form pushed later has a page beneath it; leaving
        // the form must then bring the location back to /customers.
        m_app.start(u"/customers"_s, options);
    }

    // Opens a location that shows the form and returns once loading has ended, whether it
    // succeeded or failed: the failed-load test relies on getting the form back after a 403. It
    // stops the run with qFatal because QVERIFY returns without a value and so cannot be used in a
    // function that returns a pointer.
    CustomerFormScreen *open(const QString &location)
    {
        m_app.router->push(location);
        // Lets the router build the page before the search for it below.
        QCoreApplication::processEvents();
        auto *form = m_app.view->findChild<CustomerFormScreen *>();
        if (!form)
            qFatal("the form did not open");
        if (!waitUntil([form] { return !form->isLoading(); }))
            qFatal("the form did not load");
        return form;
    }

    // The object name sits on the inner line edit, while the error text belongs to the
    // FormTextField around it, so the lookup goes through the parent. A parent of another type
    // gives null.
    FormTextField *field(QWidget *form, const QString &key) const
    {
        return qobject_cast<FormTextField *>(
            requireChild<QLineEdit>(form, u"customer-form-"_s + key)->parentWidget());
    }
    // For the single-line inputs. Address and notes are QPlainTextEdit widgets, so tests look
    // those up directly.
    QLineEdit *edit(QWidget *form, const QString &key) const
    {
        return requireChild<QLineEdit>(form, u"customer-form-"_s + key);
    }
    void submit(QWidget *form)
    {
        QTest::mouseClick(requireChild<QPushButton>(form, u"customer-form-submit"_s), Qt::LeftButton);
    }
    // Events are processed after the click so that a caller can check at once whether the leave
    // dialog has appeared. Without that, a check for no dialog could pass merely because it ran
    // too early.
    void back(QWidget *form)
    {
        QTest::mouseClick(requireChild<QToolButton>(form, u"customer-form-back"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Null when the dialog is not there; tests use this both to find it and to prove that it did
    // not open or has closed.
    InWindowDialog *leaveDialog() const
    {
        return m_app.view->findChild<InWindowDialog *>(u"customer-form-leave-dialog"_s);
    }
    bool formShown() const { return m_app.view->findChild<CustomerFormScreen *>() != nullptr; }

private Q_SLOTS:
    // Runs before each test and each data row. A later on() for the same method and path takes the
    // place of the reply set here, which is how single tests bring in failures.
    void init()
    {
        m_app.init();
        // A gate left over from an earlier test would hold up the writes of this one.
        m_writeGate.reset();
        // An empty page is enough: tests count the requests for the list and do not look at its
        // rows.
        m_app.backend->on(u"GET"_s, u"/api/customers"_s,
            FakeReply::json(Json { { "items", Json::array() }, { "page", 1 }, { "pageSize", 20 },
                { "total", 0 }, { "pages", 0 } }));
        m_app.backend->on(u"GET"_s, u"/api/customers/c1"_s, FakeReply::json(storedCustomer()));
        // Answers with the stored record overlaid by the keys sent, so a key sent as null comes
        // back as null and a key left out keeps its stored value. Each call begins from a new
        // copy, so nothing adds up between saves, and the GET reply stays as it was.
        m_app.backend->on(u"PUT"_s, u"/api/customers/c1"_s, [this](const RecordedRequest &r) {
            Json stored = storedCustomer();
            const Json changes = r.json();
            for (const auto &[key, value] : changes.items())
                stored[key] = value;
            FakeReply reply = FakeReply::json(stored);
            // The gate is looked up when the request arrives, not when the handler is registered,
            // so a test may set it after the app has started.
            const std::lock_guard lock(m_lock);
            return m_writeGate ? reply.heldBy(m_writeGate) : reply;
        });
        // Echoes the body and adds what a client does not send: the id and the two timestamps.
        // Nothing is stored, so the list stays empty after a create.
        m_app.backend->on(u"POST"_s, u"/api/customers"_s, [this](const RecordedRequest &r) {
            Json created = r.json();
            created["id"] = "c-new";
            created["createdAt"] = "2026-01-15T09:00:00Z";
            created["updatedAt"] = "2026-01-15T09:00:00Z";
            FakeReply reply = FakeReply::json(created);
            const std::lock_guard lock(m_lock);
            return m_writeGate ? reply.heldBy(m_writeGate) : reply;
        });
    }

    void cleanup() { m_app.stop(); }

    // An empty message means the text is accepted. Phone and e-mail are optional, so blank input
    // passes there, while a blank name is refused.
    void contactRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString badPhone = u"Введите корректный телефон"_s;
        const QString badEmail = u"Введите корректный e-mail"_s;
        QTest::newRow("phone with separators") << u"phone"_s << u" +375 (29) 123-45-67 "_s << QString();
        QTest::newRow("phone empty") << u"phone"_s << u"  "_s << QString();
        // Seven digits pass, while the rows with five and sixteen fail. Separators do not count:
        // the first row has 12 digits among its spaces, brackets and hyphens.
        QTest::newRow("phone seven digits") << u"phone"_s << u"1234567"_s << QString();
        QTest::newRow("phone five digits") << u"phone"_s << u"12345"_s << badPhone;
        QTest::newRow("phone sixteen digits") << u"phone"_s << u"+1234567890123456"_s << badPhone;
        QTest::newRow("phone plus inside") << u"phone"_s << u"375+291234567"_s << badPhone;
        QTest::newRow("phone letters") << u"phone"_s << u"+375 29 12A4567"_s << badPhone;
        // Eight Arabic-Indic digits, a length that would pass in ASCII. Unicode classes them as
        // digits, so a check built on QChar::isDigit() would accept them; this row demands 0 to 9.
        QTest::newRow("phone other digits") << u"phone"_s << u"١٢٣٤٥٦٧٨"_s << badPhone;
        QTest::newRow("email trimmed") << u"email"_s << u"  ivan.petrov+1@mail.example.by "_s << QString();
        QTest::newRow("email empty") << u"email"_s << QString() << QString();
        QTest::newRow("email one-letter zone") << u"email"_s << u"ivan@mail.b"_s << badEmail;
        QTest::newRow("email no zone") << u"email"_s << u"ivan@localhost"_s << badEmail;
        QTest::newRow("email digits zone") << u"email"_s << u"ivan@mail.12"_s << badEmail;
        QTest::newRow("email cyrillic") << u"email"_s << u"иван@почта.рф"_s << badEmail;
        QTest::newRow("email space inside") << u"email"_s << u"iv an@mail.by"_s << badEmail;
        QTest::newRow("name blank") << u"name"_s << u"   "_s << u"Введите ФИО"_s;
        QTest::newRow("name given") << u"name"_s << u" Иванов "_s << QString();
    }

    // The field column picks the validator; a value other than phone or email goes to the full
    // name check.
    void contactRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const QString got = field == u"phone"_s ? validateCustomerPhone(text)
            : field == u"email"_s               ? validateCustomerEmail(text)
                                                : validateCustomerFullName(text);
        QCOMPARE(got, message);
    }

    // A day or month out of range rolls over into a real date, and that result is then held
    // against the bounds 1 January 1950 and today. Text in another format, or a result outside the
    // bounds, gives today.
    void pickerStart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("start");
        const QDate today(2026, 1, 15);
        QTest::newRow("plain") << u"05.03.2018"_s << QDate(2018, 3, 5);
        // February 2020 has 29 days, so day 31 lies two days past its end: 2 March.
        QTest::newRow("31 February") << u"31.02.2020"_s << QDate(2020, 3, 2);
        // Month 13 of 2019 is January 2020, and the day stays 15.
        QTest::newRow("month 13") << u"15.13.2019"_s << QDate(2020, 1, 15);
        // Day 0 is the day before 1 March, which is 28 February as 2018 is not a leap year.
        QTest::newRow("day 0") << u"00.03.2018"_s << QDate(2018, 2, 28);
        QTest::newRow("first day") << u"01.01.1950"_s << QDate(1950, 1, 1);
        // One day below the lower bound gives today and not 1 January 1950: the date is replaced,
        // not clamped.
        QTest::newRow("before 1950") << u"31.12.1949"_s << today;
        QTest::newRow("future") << u"16.01.2026"_s << today;
        // Day 32 of January rolls to 1 February 2026, which is after today, so the bounds must be
        // checked after the rollover and not before.
        QTest::newRow("rolls into the future") << u"32.01.2026"_s << today;
        QTest::newRow("iso") << u"2020-03-05"_s << today;
        QTest::newRow("short year") << u"05.03.20"_s << today;
        QTest::newRow("empty") << QString() << today;
    }

    // Today is passed in as an argument, so the expected dates do not depend on the machine's
    // clock.
    void pickerStart()
    {
        QFETCH(QString, text);
        QFETCH(QDate, start);
        QCOMPARE(passportPickerStart(text, QDate(2026, 1, 15)), start);
    }

    // Dirty means that the values differ from those the form began with, not that something was
    // touched: a space typed and removed, or a switch flipped twice, must leave the form clean
    // again.
    void signatureDirtyRules()
    {
        start();
        CustomerFormScreen *form = open(u"/customers/create"_s);
        QVERIFY(!form->isDirty());
        QLineEdit *name = edit(form, u"fullName"_s);
        QTest::keyClick(name, Qt::Key_Space);
        QVERIFY(form->isDirty());
        QTest::keyClick(name, Qt::Key_Backspace);
        QVERIFY(!form->isDirty());
        auto *optOut = requireChild<Switch>(form, u"customer-form-optOutSms"_s);
        QTest::mouseClick(optOut, Qt::LeftButton);
        QVERIFY(form->isDirty());
        QTest::mouseClick(optOut, Qt::LeftButton);
        QVERIFY(!form->isDirty());
        // A trailing blank that stays is a change, though a save would trim it.
        QTest::keyClicks(requireChild<QPlainTextEdit>(form, u"customer-form-notes"_s), u" "_s);
        QVERIFY(form->isDirty());

        // The signature keeps fields apart: moving a text to the next field is a change.
        CustomerFormValues a;
        a.setText(CustomerFormText::FullName, u"ab"_s);
        CustomerFormValues b;
        // Simply joined, both sets of values would read "ab", so the signature has to mark where
        // one field ends and the next begins.
        b.setText(CustomerFormText::FullName, u"a"_s);
        b.setText(CustomerFormText::Phone, u"b"_s);
        QVERIFY(customerFormSignature(a) != customerFormSignature(b));
    }

    // The starting point for the dirty check has to be taken after the stored customer has filled
    // the fields. Were it taken from the empty form, an edit form would count as changed on
    // opening and ask for confirmation on the way out.
    void unchangedEditFormLeavesAtOnce()
    {
        start();
        CustomerFormScreen *form = open(u"/customers/c1/edit"_s);
        QCOMPARE(edit(form, u"fullName"_s)->text(), u"Иванов Иван"_s);
        // The impossible date must appear as stored; a trip through a date type would turn it into
        // another text or lose it.
        QCOMPARE(edit(form, u"passportIssueDate"_s)->text(), u"31.02.2020"_s);
        QVERIFY(requireChild<Switch>(form, u"customer-form-optOutTg"_s)->isChecked());
        QVERIFY(!form->isDirty());
        back(form);
        QVERIFY(!leaveDialog());
        QCOMPARE(m_app.router->location(), u"/customers"_s);
    }

    void leaveDialogByMode_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("text");
        QTest::newRow("create") << u"/customers/create"_s
                                << u"Данные клиента (ФИО, телефон, паспорт) ещё не сохранены — при выходе их придётся вводить заново."_s;
        QTest::newRow("edit") << u"/customers/c1/edit"_s
                              << u"Изменения карточки клиента не сохранены — при выходе они будут потеряны."_s;
    }

    // Makes the form dirty, turns back twice, and answers the dialog first with stay and then with
    // leave. The data rows differ in the warning text, since a new customer must be typed in again
    // while an edit loses just its changes.
    void leaveDialogByMode()
    {
        QFETCH(QString, location);
        QFETCH(QString, text);
        start();
        CustomerFormScreen *form = open(location);
        QTest::keyClicks(edit(form, u"phone"_s), u"7"_s);
        back(form);
        InWindowDialog *dialog = leaveDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Выйти без сохранения?"_s);
        QCOMPARE(dialog->text(), text);
        auto *stay = requireChild<QPushButton>(dialog, u"customer-form-leave-stay"_s);
        QCOMPARE(stay->text(), u"Остаться"_s);
        QTest::mouseClick(stay, Qt::LeftButton);
        // The first dialog has to be gone before the second attempt, or the lookup further down
        // could return the old one.
        QVERIFY(waitUntil([this] { return !leaveDialog(); }));
        QCOMPARE(m_app.router->location(), location);

        // Escape is a back attempt too; the second button leaves.
        QTest::keyClick(edit(form, u"phone"_s), Qt::Key_Escape);
        QCoreApplication::processEvents();
        dialog = leaveDialog();
        QVERIFY(dialog);
        auto *leave = requireChild<QPushButton>(dialog, u"customer-form-leave-confirm"_s);
        QCOMPARE(leave->text(), u"Выйти без сохранения"_s);
        QTest::mouseClick(leave, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !formShown(); }));
        QCOMPARE(m_app.router->location(), u"/customers"_s);
    }

    // First a save that validation stops, then a valid one from the same form, so errors from the
    // first attempt must not block the second.
    void createValidatesThenSaves()
    {
        start();
        CustomerFormScreen *form = open(u"/customers/create"_s);
        QTest::keyClicks(edit(form, u"phone"_s), u"12345"_s);
        // Nothing is checked while typing.
        QVERIFY(!field(form, u"phone"_s)->errorText());
        submit(form);
        // errorText() is an optional: no value means no error is shown, which is why the check
        // before the submit tests it for absence.
        QCOMPARE(field(form, u"fullName"_s)->errorText(), std::optional<QString>(u"Введите ФИО"_s));
        QCOMPARE(field(form, u"phone"_s)->errorText(), std::optional<QString>(u"Введите корректный телефон"_s));
        // Gives a request sent by mistake time to reach the backend; counted straight away, zero
        // would prove nothing.
        QTest::qWait(30);
        QCOMPARE(m_app.backend->requests(u"POST"_s, u"/api/customers"_s).size(), 0);

        edit(form, u"phone"_s)->clear();
        // The blank at the end must be trimmed from the request, while the spaces, brackets and
        // hyphen inside the number are sent as typed.
        QTest::keyClicks(edit(form, u"phone"_s), u"+375 (29) 123-45-67 "_s);
        QTest::keyClicks(edit(form, u"fullName"_s), u" Petrov Petr "_s);
        QTest::mouseClick(requireChild<Switch>(form, u"customer-form-gdprOptin"_s), Qt::LeftButton);
        // Return in a text field has to submit the form just as the button does.
        QTest::keyClick(edit(form, u"fullName"_s), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return !formShown(); }));
        const QList<RecordedRequest> posts = m_app.backend->requests(u"POST"_s, u"/api/customers"_s);
        QCOMPARE(posts.size(), 1);
        const Json body = posts.first().json();
        QCOMPARE(body["fullName"], Json("Petrov Petr"));
        QCOMPARE(body["phone"], Json("+375 (29) 123-45-67"));
        QCOMPARE(body["gdprOptin"], Json(true));
        // The form has no say over this key, so it may be absent or null, but it must not carry a
        // value.
        QVERIFY(!body.contains("crmExternalId") || body["crmExternalId"].is_null());
        QCOMPARE(m_app.router->location(), u"/customers"_s);
        // Looked up from the whole view because the form has already closed; the notice has to
        // outlive it.
        QVERIFY(SnackBar::current(m_app.view.get()));
        QCOMPARE(SnackBar::current(m_app.view.get())->text(), u"Клиент создан"_s);
    }

    // Russian picks the noun form by the last digit, apart from numbers ending in 11 to 14. So 21
    // reads like 1 and 104 like 2, while 11 and 14 read like 5 in spite of their last digits.
    void fixCountWording_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << u"Исправьте 1 поле"_s;
        QTest::newRow("2") << 2 << u"Исправьте 2 поля"_s;
        QTest::newRow("5") << 5 << u"Исправьте 5 полей"_s;
        QTest::newRow("11") << 11 << u"Исправьте 11 полей"_s;
        QTest::newRow("14") << 14 << u"Исправьте 14 полей"_s;
        QTest::newRow("21") << 21 << u"Исправьте 21 поле"_s;
        QTest::newRow("104") << 104 << u"Исправьте 104 поля"_s;
    }

    void fixCountWording()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(fieldsToFixText(count), text);
    }

    // In the form's order the fields are name, phone, e-mail, and the column first names the
    // topmost one in error. An empty phone is valid, so the last row is left with one error.
    void saveWithErrorsGoesToTheFirst_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("summary");
        QTest::newRow("all three")
            << QString() << u"12"_s << u"x@"_s << u"fullName"_s << u"Исправьте 3 поля"_s;
        QTest::newRow("phone and e-mail")
            << u"Иванов Иван"_s << u"12"_s << u"x@"_s << u"phone"_s << u"Исправьте 2 поля"_s;
        QTest::newRow("e-mail only")
            << u"Иванов Иван"_s << QString() << u"x@"_s << u"email"_s << u"Исправьте 1 поле"_s;
    }

    // Pressed at the bottom of a short window, the save goes up to the first field in error,
    // focuses it and says under the button how many need attention; a save without errors
    // takes the line away.
    void saveWithErrorsGoesToTheFirst()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(QString, first);
        QFETCH(QString, summary);
        start();
        // Small enough that the form does not fit and has to scroll; in a tall window the check on
        // the field's position would pass without any scrolling.
        m_app.view->resize(480, 360);
        CustomerFormScreen *form = open(u"/customers/create"_s);
        edit(form, u"fullName"_s)->setText(name);
        edit(form, u"phone"_s)->setText(phone);
        edit(form, u"email"_s)->setText(email);
        auto *scroll = requireChild<QScrollArea>(form, u"customer-form-scroll"_s);
        // The scroll range is known only after layout. Read earlier, the maximum could still be 0
        // and the jump to the bottom would do nothing.
        QVERIFY(waitUntil([scroll] { return scroll->verticalScrollBar()->maximum() > 0; }));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        submit(form);

        QLineEdit *target = edit(form, first);
        QVERIFY(waitUntil([target] { return target->hasFocus(); }));
        // The position is taken relative to the viewport, so the field is fully in view when its
        // top is not negative and its bottom is not past the viewport's height. A field half cut
        // off at either edge fails.
        const QPoint top = target->mapTo(scroll->viewport(), QPoint(0, 0));
        QVERIFY2(top.y() >= 0 && top.y() + target->height() <= scroll->viewport()->height(),
            qPrintable(QString::number(top.y())));
        auto *line = requireChild<QLabel>(form, u"customer-form-summary"_s);
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), summary);
        QCOMPARE(m_app.backend->requests(u"POST"_s, u"/api/customers"_s).size(), 0);

        edit(form, u"fullName"_s)->setText(u"Иванов Иван"_s);
        edit(form, u"phone"_s)->clear();
        edit(form, u"email"_s)->clear();
        submit(form);
        // Checked before waiting for the form to close, since the label is part of the form and
        // goes away with it.
        QVERIFY(line->isHidden());
        QVERIFY(waitUntil([this] { return !formShown(); }));
    }

    // The body must hold all fourteen editable fields, changed or not. A cleared or empty text
    // goes out as null instead of an empty string or a missing key, and id, createdAt and
    // updatedAt are not sent.
    void editSendsFourteenKeysWithNulls()
    {
        start();
        CustomerFormScreen *form = open(u"/customers/c1/edit"_s);
        requireChild<QPlainTextEdit>(form, u"customer-form-address"_s)->clear();
        edit(form, u"email"_s)->setText(u"  new@example.com "_s);
        // The list is watched: a save must make it load again.
        auto watch = m_app.container->listen(customersListProvider, [](const auto *, const auto &) {}, true);
        // Waits for the first load so that the count of 2 at the end can come only from a reload
        // after the save.
        QVERIFY(waitUntil([this] { return m_app.backend->requests(u"GET"_s, u"/api/customers"_s).size() == 1; }));
        submit(form);
        QVERIFY(waitUntil([this] { return !formShown(); }));
        const QList<RecordedRequest> puts = m_app.backend->requests(u"PUT"_s, u"/api/customers/c1"_s);
        QCOMPARE(puts.size(), 1);
        const Json expected { { "fullName", "Иванов Иван" }, { "phone", "+375 29 111-22-33" },
            { "email", "new@example.com" }, { "address", nullptr }, { "gdprOptin", true },
            { "optOutWa", false }, { "optOutTg", true }, { "optOutSms", false },
            { "optOutEmail", false }, { "notes", "Звонить после 18" }, { "passportNumber", "MP1234567" },
            { "passportIssuedBy", "Московский РУВД" }, { "passportIssueDate", "31.02.2020" },
            { "passportIdNumber", nullptr } };
        // The whole bodies are compared as text, so an extra key fails the test as surely as a
        // missing one, and a mismatch prints both.
        QCOMPARE(jsonDump(puts.first().json()), jsonDump(expected));
        QCOMPARE(SnackBar::current(m_app.view.get())->text(), u"Клиент обновлен"_s);
        QVERIFY(waitUntil([&] {
            return m_app.backend->requests(u"GET"_s, u"/api/customers"_s).size() == 2;
        }));
    }

    // Leaving while the request is in flight neither asks for confirmation nor cancels the save.
    // The work that follows a save therefore must not depend on the form still being there.
    void backDuringSaveLeavesAndTheSaveLands()
    {
        start();
        m_writeGate = std::make_shared<FakeGate>();
        CustomerFormScreen *form = open(u"/customers/create"_s);
        QTest::keyClicks(edit(form, u"fullName"_s), u"Sidorov"_s);
        auto watch = m_app.container->listen(customersListProvider, [](const auto *, const auto &) {}, true);
        QVERIFY(waitUntil([this] { return m_app.backend->requests(u"GET"_s, u"/api/customers"_s).size() == 1; }));
        submit(form);
        // One waiting reply shows that the POST has reached the backend and is held there, so the
        // back press below really falls within the save.
        QVERIFY(waitUntil([this] { return m_writeGate->waiting() == 1; }));
        QVERIFY(form->isSaving());
        back(form);
        // The form holds typed text and would normally ask, but a save under way lifts the
        // question.
        QVERIFY(!leaveDialog());
        QVERIFY(waitUntil([this] { return !formShown(); }));
        QCOMPARE(m_app.router->location(), u"/customers"_s);
        m_writeGate->open();
        // The list learns of the new customer though the form has gone; no notice is shown.
        QVERIFY(waitUntil([this] { return m_app.backend->requests(u"GET"_s, u"/api/customers"_s).size() == 2; }));
        QCOMPARE(m_app.backend->requests(u"POST"_s, u"/api/customers"_s).size(), 1);
        QVERIFY(!SnackBar::current(m_app.view.get()));
        QCOMPARE(m_app.router->location(), u"/customers"_s);
    }

    // A refused save must leave the form ready for another try: open, with the typed text intact,
    // no longer saving and its button enabled. The notice carries the server's own message after a
    // prefix.
    void failedSaveKeepsTheForm()
    {
        m_app.backend->on(u"PUT"_s, u"/api/customers/c1"_s, FakeReply::json(Json { { "message", "Телефон занят" } }, 409));
        start();
        CustomerFormScreen *form = open(u"/customers/c1/edit"_s);
        QTest::keyClicks(edit(form, u"passportIdNumber"_s), u"1234567A012PB3"_s);
        submit(form);
        QVERIFY(waitUntil([form] { return SnackBar::current(form) != nullptr; }));
        QCOMPARE(SnackBar::current(form)->text(), u"Ошибка: Телефон занят"_s);
        QVERIFY(formShown());
        QVERIFY(!form->isSaving());
        QVERIFY(requireChild<QPushButton>(form, u"customer-form-submit"_s)->isEnabled());
        QCOMPARE(edit(form, u"passportIdNumber"_s)->text(), u"1234567A012PB3"_s);
    }

    // The session ends while a new customer's form holds typed input. Only the server's
    // refusal of the session keeps the form, and only for the same user in the same
    // organisation; the sign-in page covers it meanwhile.
    void sessionEndKeepsTypedInputForItsUserOnly_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("signOut"); // a deliberate sign-out instead of a refusal
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("tenantId");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same user and organisation")
            << true << false << u"anna@acme.by"_s << u"t-1"_s << true;
        QTest::newRow("another user") << true << false << u"ivan@acme.by"_s << u"t-1"_s << false;
        QTest::newRow("another organisation")
            << true << false << u"anna@acme.by"_s << u"t-2"_s << false;
        QTest::newRow("nothing typed") << false << false << u"anna@acme.by"_s << u"t-1"_s << false;
        QTest::newRow("deliberate sign-out")
            << true << true << u"anna@acme.by"_s << u"t-1"_s << false;
    }

    // Goes through four stages: a live session, the form with or without input, the end of the
    // session, and a new sign-in. What becomes of the form is checked after the session ends and
    // again after the sign-in.
    void sessionEndKeepsTypedInputForItsUserOnly()
    {
        QFETCH(bool, typed);
        QFETCH(bool, signOut);
        QFETCH(QString, email);
        QFETCH(QString, tenantId);
        QFETCH(bool, kept);
        const QString name = u"Петров Пётр"_s;
        const QString phone = u"+375 29 765-43-21"_s;
        // Both replies must be set before the start, as the session is restored through them while
        // the app comes up; the test waits for that before opening the form.
        m_app.backend->on(
            u"POST"_s, u"/api/auth/refresh"_s, SignInSession::tokenReply(u"anna@acme.by"_s));
        m_app.backend->on(
            u"GET"_s, u"/api/users/me"_s, FakeReply::json(Json { { "active", true } }));
        start(true);
        auto auth = m_app.container->read(authProvider.notifier());
        QVERIFY(waitUntil([&] { return auth->state().authenticated; }));
        // A QPointer turns null when the form is destroyed, which lets the checks tell a form that
        // is merely covered from one that is gone.
        QPointer<CustomerFormScreen> form = open(u"/customers/create"_s);
        if (typed) {
            typeText(edit(form, u"fullName"_s), name);
            typeText(edit(form, u"phone"_s), phone);
        }

        if (signOut) {
            runTask(auth->logout());
        } else {
            // The server restarted: the save is refused, and so is the renewal of the session.
            const FakeReply unauthorized
                = FakeReply::json(Json { { "message", "Unauthorized" } }, 401);
            m_app.backend->on(u"POST"_s, u"/api/customers"_s, unauthorized);
            m_app.backend->on(u"GET"_s, u"/api/customers/c1"_s, unauthorized);
            m_app.backend->on(u"POST"_s, u"/api/auth/refresh"_s,
                FakeReply::json(Json { { "message", "expired" } }, 401));
            // A form with nothing typed cannot provoke the refusal: its empty name fails
            // validation and no request is sent. A direct read of a customer brings on the 401
            // instead.
            if (typed)
                submit(form);
            else
                QVERIFY_THROWS_EXCEPTION(BackendApiException,
                    runTask(m_app.container->read(backendApiClientProvider)
                                ->getJson(u"/customers/c1"_s)));
        }
        QVERIFY(waitUntil([&] { return !auth->state().authenticated; }));
        LoginScreen *signIn = nullptr;
        QVERIFY(waitUntil([&] {
            signIn = m_app.view->findChild<LoginScreen *>();
            return signIn && signIn->isVisible();
        }));
        // Holds for the rows with another user or organisation too. At this stage nobody has
        // signed in yet, so the form has to wait in all of them; whether it survives is settled by
        // the sign-in.
        if (typed && !signOut) {
            // The sign-in page lies over the form, which waits unchanged.
            QVERIFY(form && !form->isVisible());
            QCOMPARE(m_app.router->location(), u"/customers/create"_s);
            QCOMPARE(requireChild<Banner>(signIn, u"access-expired-banner"_s)->text(),
                u"Сессия истекла — войдите заново"_s);
        } else {
            QCOMPARE(m_app.router->location(), u"/login"_s);
            QVERIFY(waitUntil([&] { return !form; }));
        }

        m_app.backend->on(u"POST"_s, u"/api/auth/login"_s,
            SignInSession::tokenReply(email, u"ADMIN"_s, tenantId));
        // The renewal still answers 401 from the stage before, so it has to be replaced along with
        // the login reply and speak for the same user.
        m_app.backend->on(u"POST"_s, u"/api/auth/refresh"_s,
            SignInSession::tokenReply(email, u"ADMIN"_s, tenantId));
        requireChild<QLineEdit>(signIn, u"login-email-field"_s)->setText(email);
        requireChild<QLineEdit>(signIn, u"login-password-field"_s)->setText(u"secret1"_s);
        QTest::mouseClick(requireChild<QPushButton>(signIn, u"login-submit"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return auth->state().authenticated; }));
        if (kept) {
            QVERIFY(waitUntil([&] { return form && form->isVisible(); }));
            QCOMPARE(m_app.router->location(), u"/customers/create"_s);
            QCOMPARE(edit(form, u"fullName"_s)->text(), name);
            QCOMPARE(edit(form, u"phone"_s)->text(), phone);
            QVERIFY(waitUntil([&] { return !m_app.view->findChild<LoginScreen *>(); }));
            // The user goes on: the save now lands.
            m_app.backend->on(u"POST"_s, u"/api/customers"_s, [](const RecordedRequest &r) {
                Json created = r.json();
                created["id"] = "c-new";
                created["createdAt"] = created["updatedAt"] = "2026-01-15T09:00:00Z";
                return FakeReply::json(created);
            });
            submit(form);
            QVERIFY(waitUntil([this] { return !formShown(); }));
            QCOMPARE(m_app.router->location(), u"/customers"_s);
        } else {
            // With no form to return to, the sign-in lands on the orders page.
            QVERIFY(waitUntil([&] { return m_app.router->location() == u"/orders"_s; }));
            QVERIFY(waitUntil([&] { return !form && !formShown(); }));
            // Searches the line edits of the entire view, not just a form, so that the previous
            // user's typed name cannot turn up anywhere else, such as on a page left hidden.
            for (const QLineEdit *line : m_app.view->findChildren<QLineEdit *>())
                QVERIFY2(!line->text().contains(u"Петров"_s), qPrintable(line->objectName()));
        }
    }

    // A form that failed to load must not be saved, as its blank fields would overwrite the
    // customer, so the submit button stays disabled until a retry succeeds.
    void failedLoadOffersRetry()
    {
        // The sequence holds a single refusal; the retry then gets the stored customer.
        m_app.backend->onSequence(u"GET"_s, u"/api/customers/c1"_s,
            { FakeReply::json(Json { { "message", "Нет доступа к клиенту" } }, 403) });
        start();
        CustomerFormScreen *form = open(u"/customers/c1/edit"_s);
        auto *state = requireChild<StateView>(form, u"customer-form-state"_s);
        QVERIFY(state->isVisible());
        QCOMPARE(state->title(), u"Не удалось загрузить данные клиента"_s);
        QVERIFY(!requireChild<QPushButton>(form, u"customer-form-submit"_s)->isEnabled());
        QCOMPARE(SnackBar::current(form)->text(), u"Ошибка загрузки: Нет доступа к клиенту"_s);
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([form] { return !form->isLoading(); }));
        QVERIFY(!state->isVisible());
        QCOMPARE(edit(form, u"fullName"_s)->text(), u"Иванов Иван"_s);
        QVERIFY(requireChild<QPushButton>(form, u"customer-form-submit"_s)->isEnabled());
    }

    // The same rollover and fallback to today as in pickerStart_data(), seen here through the real
    // form and calendar. Today in the app is 15 January 2026.
    void issueDatePicker_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("opensOn");
        QTest::newRow("31 February") << u"31.02.2020"_s << QDate(2020, 3, 2);
        QTest::newRow("future") << u"01.02.2030"_s << QDate(2026, 1, 15);
    }

    // Opens the calendar twice: by mouse, cancelled with Escape, then by the Space key, confirmed
    // with a new date.
    void issueDatePicker()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, opensOn);
        Json customer = storedCustomer();
        // Set before the start so that the form loads this date; the JSON type takes a
        // std::string, not a QString.
        customer["passportIssueDate"] = stored.toStdString();
        m_app.backend->on(u"GET"_s, u"/api/customers/c1"_s, FakeReply::json(customer));
        start();
        CustomerFormScreen *form = open(u"/customers/c1/edit"_s);
        QLineEdit *date = edit(form, u"passportIssueDate"_s);
        // The text cannot be typed, so the picker is the way to change it and a stored value
        // survives until a date is chosen.
        QVERIFY(date->isReadOnly());
        QTest::mouseClick(date, Qt::LeftButton);
        QCalendarWidget *calendar = openDatePickerCalendar(m_app.view.get());
        QVERIFY(calendar);
        QCOMPARE(calendar->selectedDate(), opensOn);
        // The same bounds that decide the start date, so the day the calendar opens on can always
        // be selected.
        QCOMPARE(calendar->minimumDate(), QDate(1950, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2026, 1, 15));
        // Cancelling leaves the text alone.
        QTest::keyClick(calendar, Qt::Key_Escape);
        QVERIFY(waitUntil([this] { return !openDatePickerCalendar(m_app.view.get()); }));
        QCOMPARE(date->text(), stored);

        date->setFocus();
        QTest::keyClick(date, Qt::Key_Space);
        calendar = openDatePickerCalendar(m_app.view.get());
        QVERIFY(calendar);
        // Selecting a day does not confirm it; the text changes after the button below is pressed.
        calendar->setSelectedDate(QDate(2018, 3, 5));
        QPushButton *choose = nullptr;
        // The button is found by its caption, and the visibility check passes over a hidden one
        // with the same text.
        for (QPushButton *button : m_app.view->findChildren<QPushButton *>())
            if (button->text() == u"Выбрать"_s && button->isVisible())
                choose = button;
        QVERIFY(choose);
        QTest::mouseClick(choose, Qt::LeftButton);
        // The date is written back as day, month and four-digit year with leading zeros, the
        // format passportPickerStart() reads.
        QVERIFY(waitUntil([date] { return date->text() == u"05.03.2018"_s; }));
        QVERIFY(form->isDirty());
    }
};

// The class has Q_OBJECT but lives in a .cpp file, so its generated moc code must be included at
// the end of that same file.
LAPIDOR_TEST_MAIN(TestCustomerFormScreen)
} // namespace tst_customer_form_screen
#include "tst_customer_form_screen.moc"
