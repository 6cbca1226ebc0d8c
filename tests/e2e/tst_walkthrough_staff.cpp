// The walk of the staff's time and pay: a shift worked from home, the timesheet approved
// and exported, the payroll approved, an order's manager assigned, a member switched off
// and on, and the training test and a drill.

#include "walkthrough.h"

#include "core/auth/auth_providers.h"
#include "core/router/app_router.h"
#include "core/state/providers.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/switch_button.h"
#include "features/payroll/presentation/payroll_screen.h"
#include "features/shifts/presentation/shift_screen.h"
#include "features/shifts/presentation/timesheet_screen.h"
#include "features/staff/presentation/staff_screen.h"
#include "features/staff/presentation/staff_tile.h"
#include "features/training/presentation/training_drill_screen.h"
#include "features/training/presentation/training_screen.h"
#include "features/training/presentation/training_test_screen.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_walkthrough_staff {

// Takes the owner through the staff pages in the application's window and asks the backend what
// was kept of a shift, the approvals, an order's manager and a member's status. Qt Test runs the
// private slots in the order declared, and each signs in first. The shift page leads to the
// timesheet and the timesheet to the payroll, so these pages lie over one another and are closed
// in the reverse order. The helpers that look for buttons return null while there is nothing to
// find, which lets the checks poll them.
class TestWalkthroughStaff : public Walkthrough
{
    Q_OBJECT

public:
    TestWalkthroughStaff()
        : Walkthrough(u"staff"_s)
    { }

private:
    // The button of that text in a shown in-window dialog whose title starts so.
    QPushButton *dialogButton(const QString &titleStart, const QString &text) const
    {
        // A title is matched by its start because what follows varies, as after "Утвердить табель:
        // ". Hidden dialogs and buttons are passed over, so a dialog closed but not yet deleted is
        // not taken for the open one. Searching inside the dialog also keeps out a button of the
        // page with the same text.
        for (InWindowDialog *dialog : m_window->findChildren<InWindowDialog *>()) {
            if (!dialog->isVisible() || !dialog->title().startsWith(titleStart))
                continue;
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == text && button->isVisible())
                    return button;
        }
        return nullptr;
    }

    // The shift page opened from home's "Смена".
    ShiftScreen *openShiftFromHome()
    {
        router().go(u"/home"_s);
        // This is waitUntil() and not QTRY_VERIFY, whose bare return on failure does not compile
        // in a function that returns a value. A null result tells the caller that home did not
        // offer the button in time.
        if (!waitUntil([this] { return shown<QToolButton>(u"home-shift"_s) != nullptr; }))
            return nullptr;
        tap(shown<QToolButton>(u"home-shift"_s));
        ShiftScreen *page = nullptr;
        // The page is looked up anew in each poll, and its card is waited for too, since the page
        // can be up before its content.
        waitUntil([&] {
            page = shown<ShiftScreen>();
            return page && page->findChild<QWidget *>(u"shift-card"_s);
        });
        return page;
    }

    // The staff timesheet opened from the shift page.
    TimesheetScreen *openTimesheet(ShiftScreen *shift)
    {
        QToolButton *open = nullptr;
        // The pointer is kept for the tap below, so the wait ends well only on a button that is
        // there, visible and enabled; a click on a disabled one would do nothing.
        if (!waitUntil([&] {
                open = shift->findChild<QToolButton *>(u"shift-timesheet"_s);
                return open && open->isVisible() && open->isEnabled();
            }))
            return nullptr;
        tap(open);
        waitUntil([this] { return shown<TimesheetScreen>() != nullptr; });
        return shown<TimesheetScreen>();
    }

    // The enabled shift action of that name, once the page offers it.
    QPushButton *shiftAction(ShiftScreen *page, const QString &name) const
    {
        // Missing, hidden and disabled all give null, so waiting for an action is also waiting for
        // the shift to reach the state that offers it.
        auto *button = page->findChild<QPushButton *>(name);
        return button && button->isVisible() && button->isEnabled() ? button : nullptr;
    }

    QString shiftState(ShiftScreen *page) const
    {
        // Without the label a null string is returned, which fails the callers' checks on the text
        // rather than crashing.
        auto *line = page->findChild<QLabel *>(u"shift-state"_s);
        return line ? line->text() : QString();
    }

    // Closes a page opened over another with its own back arrow.
    void closePage(QWidget *page)
    {
        // QPointer turns null when the page is deleted, so a page destroyed on closing and one
        // merely hidden both count as closed, and no dangling pointer is asked.
        QPointer<QWidget> guard(page);
        tap(requireChild<QToolButton>(page, u"page-back"_s));
        QTRY_VERIFY(!guard || !guard->isVisible());
    }

private Q_SLOTS:
    // The owner works a shift through from home's "Смена": starts it, goes to lunch, comes
    // back and finishes; the backend keeps the day with its lunch.
    void workAShiftFromHome()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        m_location->position = GeoPosition { 53.9006, 27.559 };
        ShiftScreen *page = openShiftFromHome();
        QVERIFY(page);
        // The offered buttons stand for the state throughout: start, then lunch, then resume, then
        // finish, and start again at the end. The state's text is read after the wait, when the
        // page has caught up.
        QTRY_VERIFY(shiftAction(page, u"shift-start"_s));
        QCOMPARE(shiftState(page), u"Не на смене"_s);
        shot(u"shift"_s);

        tap(shiftAction(page, u"shift-start"_s));
        QTRY_VERIFY(shiftAction(page, u"shift-lunch"_s));
        // The line goes on with a time that the test does not know beforehand, so its start is
        // compared.
        QVERIFY2(shiftState(page).startsWith(u"На смене с "_s), qPrintable(shiftState(page)));
        QVERIFY(page->findChild<QLabel *>(u"shift-place"_s));
        shot(u"shift-started"_s);

        tap(shiftAction(page, u"shift-lunch"_s));
        QTRY_VERIFY(shiftAction(page, u"shift-resume"_s));
        QVERIFY2(shiftState(page).startsWith(u"Перерыв с "_s), qPrintable(shiftState(page)));
        shot(u"shift-lunch"_s);

        tap(shiftAction(page, u"shift-resume"_s));
        QTRY_VERIFY(shiftAction(page, u"shift-finish"_s) && shiftAction(page, u"shift-lunch"_s));
        tap(shiftAction(page, u"shift-finish"_s));
        QTRY_VERIFY(shiftAction(page, u"shift-start"_s));
        QCOMPARE(shiftState(page), u"Не на смене"_s);
        shot(u"shift-finished"_s);

        // Today's day on the backend: one closed span holding the closed lunch.
        const QString ownerId = m_container->read(authProvider).user->id;
        const QString month = QDate::currentDate().toString(u"yyyy-MM"_s);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const Json days = backendJson(u"/timesheet/month?ym="_s + month);
        Json day;
        // The answer may hold other people's days too, so one is picked by user and date. With no
        // match the day stays null, and the check below fails with the full answer as its message.
        if (days.is_object() && days["days"].is_array())
            for (const Json &candidate : days["days"])
                if (candidate.value("userId", std::string()) == ownerId.toStdString()
                    && candidate.value("date", std::string()) == today.toStdString())
                    day = candidate;
        // One span is right only when the owner has worked no other shift today, so the walk needs
        // a backend without one.
        QVERIFY2(day.is_object() && day["spans"].is_array() && day["spans"].size() == 1,
            days.dump().c_str());
        const Json &span = day["spans"][0];
        // A string in "end" is what marks a span or a break as closed. The lunch has to be inside
        // the span, which shows that going to lunch did not end the shift and begin another.
        QVERIFY2(span["end"].is_string() && span["breaks"].is_array() && span["breaks"].size() == 1
                && span["breaks"][0]["end"].is_string(),
            span.dump().c_str());
        QCOMPARE(
            QString::fromStdString(span["breaks"][0].value("kind", std::string())), u"lunch"_s);
        closePage(page);
    }

    // From the shift page the owner opens the staff timesheet, approves an employee's month
    // and exports the month into a spreadsheet handed to the share service.
    void approveAndExportTheTimesheet()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        ShiftScreen *shift = openShiftFromHome();
        QVERIFY(shift);
        TimesheetScreen *sheet = openTimesheet(shift);
        QVERIFY(sheet);
        const QString ownerId = m_container->read(authProvider).user->id;
        // An employee's row still open for approval.
        const auto openRow = [&]() -> QPushButton * {
            // The owner's own row is left out. The search runs anew on each call, so no button is
            // held across a reload of the list.
            for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
                if (button->isVisible() && button->objectName().startsWith(u"ts-approve-"_s)
                    && button->objectName() != u"ts-approve-"_s + ownerId)
                    return button;
            }
            return nullptr;
        };
        QTRY_VERIFY(openRow());
        // The id is the end of the button's name, taken now because the button goes once the month
        // is approved.
        const QString userId = openRow()->objectName().mid(QStringLiteral("ts-approve-").size());
        shot(u"timesheet"_s);

        tap(openRow());
        QTRY_VERIFY(dialogButton(u"Утвердить табель: "_s, u"Утвердить"_s));
        shot(u"timesheet-approve"_s);
        tap(dialogButton(u"Утвердить табель: "_s, u"Утвердить"_s));
        // The row must still be there while its button is gone. A missing button alone would also
        // be seen in a list that is empty while it reloads.
        QTRY_VERIFY(sheet->findChild<QWidget *>(u"ts-row-"_s + userId)
            && !sheet->findChild<QWidget *>(u"ts-approve-"_s + userId));
        // The month is the one on the sheet and not the clock's, so the query and the file name
        // below agree with what was approved.
        const QString month = sheet->monthKeyShown();
        const Json approvals
            = backendJson(u"/timesheet/approvals?ym=%1&userId=%2"_s.arg(month, userId));
        QVERIFY2(approvals.is_object() && approvals["approvals"].is_array()
                && approvals["approvals"].size() == 1,
            approvals.dump().c_str());
        shot(u"timesheet-approved"_s);

        // The share service may already hold files, so the growth by one is checked, and the last
        // file is taken as the exported one.
        const qsizetype sharedBefore = m_share->sharedFiles().size();
        QTRY_VERIFY(
            shown<QToolButton>(u"ts-export"_s) && shown<QToolButton>(u"ts-export"_s)->isEnabled());
        tap(shown<QToolButton>(u"ts-export"_s));
        QTRY_COMPARE(m_share->sharedFiles().size(), sharedBefore + 1);
        QCOMPARE(QFileInfo(m_share->sharedFiles().constLast()).fileName(),
            u"tabel-"_s + month + u".xlsx"_s);
        // A notice still showing, whatever its text, fails the slot: the export has to end in the
        // share alone.
        QVERIFY(noticeText().isEmpty());
        closePage(sheet);
        closePage(shift);
    }

    // The payroll, opened from the timesheet, shows the month's accruals and is approved.
    void showAndApproveThePayroll()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        ShiftScreen *shift = openShiftFromHome();
        QVERIFY(shift);
        TimesheetScreen *sheet = openTimesheet(shift);
        QVERIFY(sheet);
        tap(requireChild<QToolButton>(sheet, u"ts-payroll"_s));
        QTRY_VERIFY(shown<PayrollScreen>());
        PayrollScreen *payroll = shown<PayrollScreen>();
        QTRY_VERIFY(payroll->findChild<QPushButton *>(u"payroll-approve"_s)
            && payroll->findChild<QPushButton *>(u"payroll-approve"_s)->isVisible());
        shot(u"payroll"_s);

        // An employee's accruals with their basis.
        ExpansionCard *first = nullptr;
        for (ExpansionCard *card : payroll->findChildren<ExpansionCard *>())
            if (card->isVisible() && !first)
                first = card;
        QVERIFY(first);
        first->setExpanded(true);
        // The lambda is called within the macro's expression, which is evaluated again on each
        // poll, so the card's children are listed afresh. Searching in this card alone keeps
        // another card's lines from satisfying the check.
        QTRY_VERIFY([&] {
            for (QWidget *line : first->findChildren<QWidget *>())
                if (line->isVisible() && line->objectName().startsWith(u"payroll-line-"_s))
                    return true;
            return false;
        }());
        shot(u"payroll-lines"_s);

        tap(payroll->findChild<QPushButton *>(u"payroll-approve"_s));
        QTRY_VERIFY(dialogButton(u"Утвердить ведомость "_s, u"Утвердить"_s));
        shot(u"payroll-approve"_s);
        tap(dialogButton(u"Утвердить ведомость "_s, u"Утвердить"_s));
        QTRY_VERIFY(payroll->findChild<QWidget *>(u"payroll-approved"_s)
            && payroll->findChild<QWidget *>(u"payroll-approved"_s)->isVisible());
        // The month comes from the clock here, unlike in the timesheet's slot, so the check holds
        // for a payroll opened on the current month.
        const QString month = QDate::currentDate().toString(u"yyyy-MM"_s);
        const Json kept = backendJson(u"/payroll/month/"_s + month);
        QVERIFY2(kept.is_object() && kept["data"].is_object() && kept["data"]["accruals"].is_array()
                && !kept["data"]["accruals"].empty(),
            kept.dump().c_str());
        shot(u"payroll-approved"_s);
        closePage(payroll);
        closePage(sheet);
        closePage(shift);
    }

    // The owner assigns a manager to an order that came from no lead, on the order's page.
    void assignAnOrdersPayrollManager()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        QString orderId;
        const Json page = backendJson(u"/orders?page=1&pageSize=50"_s);
        if (page.is_object() && page["orders"].is_array()) {
            // Asks the backend about one order at a time until one has no manager: if the third
            // order is the first such, that makes one request for the list and three for managers.
            // Orders past the first 50 are not looked at.
            for (const Json &order : page["orders"]) {
                const QString id = QString::fromStdString(order.value("id", std::string()));
                const Json manager = backendJson(u"/payroll/order-manager/"_s + id);
                // The key is checked before it is read, so an answer without "manager" is not
                // taken for an order that has none; what counts is an explicit null.
                if (manager.is_object() && manager.contains("manager")
                    && manager["manager"].is_null()) {
                    orderId = id;
                    break;
                }
            }
        }
        QVERIFY2(!orderId.isEmpty(), "no seeded order without a manager");

        router().go(u"/orders/"_s + orderId);
        QTRY_VERIFY(shown<QPushButton>(u"order-manager-assign"_s));
        auto *scroll = shown<QScrollArea>(u"order-detail-scroll"_s);
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-manager-card"_s), 0, 0);
        QCOMPARE(
            shown<QLabel>(u"order-manager-title"_s)->text(), u"Менеджер заказа: не назначен"_s);
        shot(u"order-manager"_s);

        tap(shown<QPushButton>(u"order-manager-assign"_s));
        QTRY_VERIFY(shown<InWindowDialog>(u"order-manager-picker"_s));
        auto *picker = shown<InWindowDialog>(u"order-manager-picker"_s);
        ListTile *member = nullptr;
        QTRY_VERIFY([&] {
            // The loop does not stop at a match, so the last visible member is chosen. The tile's
            // name ends in the member's id, which the backend must return as managerId in the end.
            for (ListTile *tile : picker->findChildren<ListTile *>())
                if (tile->isVisible() && tile->objectName().startsWith(u"order-manager-"_s))
                    member = tile;
            return member != nullptr;
        }());
        const QString memberId = member->objectName().mid(QStringLiteral("order-manager-").size());
        shot(u"order-manager-picker"_s);
        tap(member);
        QTRY_VERIFY(noticeText().startsWith(u"Менеджер назначен: "_s));
        // The picked name is not known beforehand, so it is cut from the notice, and the card's
        // title has to repeat it.
        const QString name = noticeText().mid(QStringLiteral("Менеджер назначен: ").size());
        QTRY_COMPARE(
            shown<QLabel>(u"order-manager-title"_s)->text(), u"Менеджер заказа: "_s + name);
        const Json kept = backendJson(u"/payroll/order-manager/"_s + orderId);
        QVERIFY2(kept.is_object() && kept["manager"].is_object()
                && kept["manager"].value("managerId", std::string()) == memberId.toStdString(),
            kept.dump().c_str());
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-manager-card"_s), 0, 0);
        shot(u"order-manager-assigned"_s);
    }

    // In "Сотрудники" the owner switches a member off, and on again.
    void switchAMemberOffAndOn()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        router().go(u"/settings"_s);
        QTRY_VERIFY(shown<QAbstractButton>(u"settings-staff"_s));
        tap(shown<QAbstractButton>(u"settings-staff"_s));
        QTRY_VERIFY(shown<StaffScreen>());
        StaffScreen *page = shown<StaffScreen>();
        const auto activeMember = [&]() -> Switch * {
            for (Switch *toggle : page->findChildren<Switch *>())
                if (toggle->isVisible() && toggle->isEnabled() && toggle->isChecked()
                    && toggle->objectName().startsWith(u"staff-switch-"_s))
                    return toggle;
            return nullptr;
        };
        QTRY_VERIFY(activeMember());
        // The id is fixed here. Once this member is off, activeMember() would skip the switch and
        // could return someone else's, so the steps below use memberSwitch(), which finds it by
        // name.
        const QString memberId
            = activeMember()->objectName().mid(QStringLiteral("staff-switch-").size());
        const QString switchName = u"staff-switch-"_s + memberId;
        const auto memberSwitch = [&]() -> Switch * {
            Switch *toggle = page->findChild<Switch *>(switchName);
            // A disabled switch gives null, so the waits below also last until it can be used
            // again.
            return toggle && toggle->isVisible() && toggle->isEnabled() ? toggle : nullptr;
        };
        const auto activeOnBackend = [&]() -> std::optional<bool> {
            // There are three outcomes: true, false, and nullopt when the list does not have the
            // member, which equals neither expected value. An item without "active" counts as
            // active.
            const Json list = backendJson(u"/staff"_s);
            if (list.is_object() && list["items"].is_array())
                for (const Json &item : list["items"])
                    if (item.value("id", std::string()) == memberId.toStdString())
                        return item.value("active", true);
            return std::nullopt;
        };
        auto *scroll = shown<QScrollArea>(u"staff-scroll"_s);
        if (scroll)
            scroll->ensureWidgetVisible(memberSwitch(), 50, 200);
        shot(u"staff"_s);

        tap(memberSwitch());
        QTRY_VERIFY(shown<QPushButton>(u"staff-deactivate-confirm"_s));
        shot(u"staff-switch-off"_s);
        tap(shown<QPushButton>(u"staff-deactivate-confirm"_s));
        QTRY_COMPARE(noticeText(), u"Сотрудник отключён"_s);
        QTRY_VERIFY(memberSwitch() && !memberSwitch()->isChecked());
        QCOMPARE(activeOnBackend(), std::optional<bool>(false));
        if (scroll)
            scroll->ensureWidgetVisible(memberSwitch(), 50, 200);
        shot(u"staff-off"_s);

        tap(memberSwitch());
        QTRY_COMPARE(noticeText(), u"Сотрудник включён"_s);
        QTRY_VERIFY(memberSwitch() && memberSwitch()->isChecked());
        QCOMPARE(activeOnBackend(), std::optional<bool>(true));
        if (scroll)
            scroll->ensureWidgetVisible(memberSwitch(), 50, 200);
        shot(u"staff-on"_s);
        closePage(page);
    }

    // In "Тренажёр" the owner takes the training test and a drill.
    void takeATestAndADrill()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        router().go(u"/settings"_s);
        QTRY_VERIFY(shown<QAbstractButton>(u"settings-training"_s));
        tap(shown<QAbstractButton>(u"settings-training"_s));
        QTRY_VERIFY(shown<TrainingScreen>());
        TrainingScreen *training = shown<TrainingScreen>();
        const auto firstScenario = [&]() -> ListTile * {
            for (ListTile *tile : training->findChildren<ListTile *>())
                if (tile->isVisible() && tile->objectName().startsWith(u"scenario-"_s))
                    return tile;
            return nullptr;
        };
        QTRY_VERIFY(firstScenario() && training->findChild<QWidget *>(u"training-progress"_s));
        shot(u"training"_s);

        // The test: the first option of every question.
        tap(requireChild<QPushButton>(training, u"training-test-start"_s));
        QTRY_VERIFY(shown<TrainingTestScreen>() && shown<QPushButton>(u"test-submit"_s)
            && shown<QPushButton>(u"test-submit"_s)->isEnabled());
        TrainingTestScreen *test = shown<TrainingTestScreen>();
        int questions = 0;
        // Question widgets are told by name among all descendants. The first option of each is
        // ticked, right or not, so the score is not known beforehand; what is fixed is the count
        // of 8. The options are checked before first() is called, which must not be used on an
        // empty list.
        for (QWidget *question : test->findChildren<QWidget *>()) {
            if (!question->objectName().startsWith(u"test-question-"_s))
                continue;
            ++questions;
            const QList<QCheckBox *> options = question->findChildren<QCheckBox *>();
            QVERIFY(!options.isEmpty());
            options.first()->setChecked(true);
        }
        QCOMPARE(questions, 8);
        shot(u"training-test"_s);
        tap(shown<QPushButton>(u"test-submit"_s));
        QTRY_VERIFY(shown<QLabel>(u"test-score"_s));
        // Any score passes as long as it is out of 8: "3 из 8" does, "3 из 10" does not.
        QVERIFY2(shown<QLabel>(u"test-score"_s)->text().endsWith(u" из 8"_s),
            qPrintable(shown<QLabel>(u"test-score"_s)->text()));
        shot(u"training-test-result"_s);
        tap(shown<QPushButton>(u"test-back"_s));
        QTRY_VERIFY(!shown<TrainingTestScreen>());

        // A drill: the reply to the client is reviewed by the server's rules.
        QTRY_VERIFY(firstScenario());
        // The lookup takes visible tiles only, so the wait before this tap also waits for the
        // training page to be back in front after the test.
        tap(firstScenario());
        QTRY_VERIFY(shown<TrainingDrillScreen>() && shown<QWidget>(u"drill-client"_s)
            && shown<QPushButton>(u"drill-check"_s)
            && shown<QPushButton>(u"drill-check"_s)->isEnabled());
        TrainingDrillScreen *drill = shown<TrainingDrillScreen>();
        auto *reply = requireChild<QPlainTextEdit>(drill, u"drill-input"_s);
        reply->setFocus();
        // The adjacent pieces join into one literal, so the reply is typed as a single line with
        // no breaks.
        typeText(reply,
            u"Добрый день! Понимаю вас. Давайте подберём памятник под ваш бюджет: "
            "могу предложить два варианта из гранита и рассчитать стоимость с установкой. "
            "Когда вам удобно подъехать в мастерскую?"_s);
        shot(u"training-drill"_s);
        tap(shown<QPushButton>(u"drill-check"_s));
        // The verdict must appear, but its text is not compared, so a change in how the reply is
        // judged does not fail the walk.
        QTRY_VERIFY(shown<QLabel>(u"drill-verdict"_s));
        auto *scroll = shown<QScrollArea>(u"drill-scroll"_s);
        if (scroll)
            scroll->ensureWidgetVisible(shown<QLabel>(u"drill-verdict"_s), 0, 0);
        shot(u"training-drill-review"_s);
        // The drill lies over the training page, so it is closed first.
        closePage(drill);
        closePage(training);
    }
};

LAPIDOR_TEST_MAIN(TestWalkthroughStaff)
} // namespace tst_walkthrough_staff

#include "tst_walkthrough_staff.moc"
