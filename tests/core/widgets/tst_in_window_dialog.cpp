/*
 * Drives the in-window dialog with real key presses and mouse clicks in a shown top-level window,
 * and checks where focus lands, what the dialog answers and how it is laid out. QtTest runs a
 * setup step before each test and each data row, so a case starts with a fresh theme and a fresh
 * page whose middle widget, a button, has the focus. Most cases build a dialog anchored to that
 * button, open it, act on whichever widget has the focus and read the result from a signal spy or
 * an awaited task. Opening comes before any focus or geometry check, and conditions that settle
 * through the event loop are polled.
 */
#include "core/router/app_router.h"
#include "core/router/screen_registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/kit_style.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/overlay_layer.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_in_window_dialog {

namespace {

// A form of two fields.
QWidget *twoFields()
{
    // Created without a parent; the callers pass it straight to setContent. The object names are
    // what the tests use to look the fields up again.
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLineEdit(form);
    name->setObjectName(QStringLiteral("name"));
    auto *key = new QLineEdit(form);
    key->setObjectName(QStringLiteral("key"));
    layout->addWidget(name);
    layout->addWidget(key);
    return form;
}

} // namespace

// QtTest calls the private slots by itself: init and cleanup wrap every test function, once per
// data row, and a slot ending in _data supplies the rows for the function of the same name.
class TestInWindowDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;
    // Owns the whole page, including the button that m_opener points to. Declared after the theme,
    // so it is also destroyed before it if cleanup has not run.
    std::unique_ptr<QWidget> m_window;
    QPushButton *m_opener = nullptr;

    // Returns the dialog unopened, so a test can attach spies or change settings first. The
    // confirming action is added before the cancelling one on purpose of no test here depending on
    // it: the Tab order checked below still has cancel first.
    InWindowDialog *formDialog()
    {
        auto *dialog = new InWindowDialog(m_opener);
        dialog->setTitle(QStringLiteral("Ключ интеграции"));
        dialog->setContent(twoFields());
        dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm);
        dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
        return dialog;
    }

    // Null when no widget of the application has the focus, so a failed focus move shows up in the
    // comparison rather than as a stale pointer.
    QWidget *focused() const { return QApplication::focusWidget(); }

    // Finds a button by its visible text among all descendants, and gives null when nothing
    // matches. The text must therefore be exactly the one passed to addAction.
    QPushButton *action(InWindowDialog *dialog, const QString &text)
    {
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

private Q_SLOTS:
    // Key events and focus changes need an active window, so the setup waits for activation before
    // focusing the opener. The opener sits between a line edit and another button, which gives Tab
    // somewhere to come from and somewhere to escape to.
    void init()
    {
        m_theme = std::make_unique<ThemeController>(ThemeMode::Light);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->addWidget(new QLineEdit(m_window.get()));
        m_opener = new QPushButton(QStringLiteral("Открыть"), m_window.get());
        layout->addWidget(m_opener);
        layout->addWidget(new QPushButton(QStringLiteral("Другая"), m_window.get()));
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // A mouse reason, so that the opener starts out focused as if clicked; the focus ring test
        // reaches it by Tab instead.
        m_opener->setFocus(Qt::MouseFocusReason);
    }

    // The window goes first, so its widgets are destroyed while the theme still exists. A test
    // that has already reset the window is fine here, as resetting an empty unique_ptr does
    // nothing.
    void cleanup()
    {
        m_window.reset();
        m_theme.reset();
    }

    // Walks the Tab order both ways past its ends, tries to move the focus out of the dialog, then
    // closes with Escape and checks that the opener has the focus again.
    void tabStaysInsideAndEscapeCloses()
    {
        // A guarded pointer, because the dialog deletes itself some time after closing and the
        // test must notice that without touching freed memory.
        QPointer<InWindowDialog> dialog = formDialog();
        QSignalSpy finished(dialog.data(), &InWindowDialog::finished);
        dialog->open();
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("name"));
        auto *key = dialog->findChild<QLineEdit *>(QStringLiteral("key"));
        QPushButton *cancel = action(dialog, QStringLiteral("Отмена"));
        QPushButton *save = action(dialog, QStringLiteral("Сохранить"));
        QCOMPARE(focused(), name); // a form opens in its first field

        // Starting from the name field, the fifth entry proves the wrap: after save comes name
        // again, not the page's line edit. Cancel precedes save although it was added later.
        const QList<QWidget *> forward { key, cancel, save, name, key };
        for (QWidget *expected : forward) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), expected);
        }
        // Picks up where the forward walk stopped, on key: one step back is name, and the next
        // wraps to save at the end of the order.
        const QList<QWidget *> backward { name, save, cancel };
        for (QWidget *expected : backward) {
            QTest::keyClick(focused(), Qt::Key_Backtab);
            QCOMPARE(focused(), expected);
        }
        // Focus sent to the page beneath comes back.
        m_window->findChild<QLineEdit *>()->setFocus(Qt::OtherFocusReason);
        QVERIFY(dialog->isAncestorOf(focused()));

        QTest::keyClick(focused(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        // The signal's first argument is the answer, false for a dismissal.
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(focused(), m_opener);
        // Deletion happens through the event loop after the finished signal, so it is polled. The
        // layer is checked only afterwards, when it has nothing left to show.
        QTRY_VERIFY(!dialog);
        QVERIFY(!OverlayLayer::of(m_opener)->isVisible());
    }

    // The focus must come back in the manner it was held: an opener reached by keyboard had a
    // focus ring, and has to show it again after the dialog closes.
    void keyboardOpenerGetsItsRingBack()
    {
        // findChild prefers the most direct child, so this is the page's own line edit. One Tab
        // from it lands on the opener with a keyboard reason, which is what makes the ring appear.
        m_window->findChild<QLineEdit *>()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), m_opener);
        QCOMPARE(KitStyle::focusRingTarget(), m_opener);
        InWindowDialog *dialog = formDialog();
        dialog->open();
        QVERIFY(dialog->isAncestorOf(focused()));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QCOMPARE(focused(), m_opener);
        QCOMPARE(KitStyle::focusRingTarget(), m_opener);
    }

    // Tries the three ways to dismiss, scrim, Escape and the cancel button, while the dialog is
    // busy, and then the scrim once more when it is not.
    void scrimClosesUnlessBusy()
    {
        QPointer<InWindowDialog> dialog = formDialog();
        QSignalSpy finished(dialog.data(), &InWindowDialog::finished);
        dialog->open();
        OverlayLayer *layer = OverlayLayer::of(m_opener);
        QCOMPARE(layer->geometry(), m_window->rect());

        // A click on the card is not one on the scrim.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(finished.count(), 0);

        dialog->setBusy(true);
        // The card is centred and at most 560 px wide in a 1000 px window, so its left edge is at
        // 220 or further and a click at x = 5 can only hit the scrim.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::mouseClick(action(dialog, QStringLiteral("Отмена")), Qt::LeftButton);
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog->isVisible());

        dialog->setBusy(false);
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(focused(), m_opener);
    }

    // Each row gives the kind of question, the key pressed first and the expected answer. Keys are
    // stored as int and cast back in the test.
    void confirmationAsksAndAnswers_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        QTest::newRow("enter confirms") << false << int(Qt::Key_Return) << true;
        // Starts on the safe answer: Enter keeps what a destructive action would destroy.
        QTest::newRow("destructive, enter cancels") << true << int(Qt::Key_Return) << false;
        // The focus opens on cancel here, so one Tab moves to the confirming button and the test
        // then presses Enter on it.
        QTest::newRow("destructive, tab to confirm") << true << int(Qt::Key_Tab) << true;
        QTest::newRow("escape cancels") << true << int(Qt::Key_Escape) << false;
    }

    void confirmationAsksAndAnswers()
    {
        QFETCH(bool, destructive);
        QFETCH(int, key);
        QFETCH(bool, answer);
        // QCoro tasks start running at the call, up to their first suspension, so the dialog is
        // already on screen when this returns. The task is kept and asked for its answer only
        // after the keys have been sent.
        QCoro::Task<bool> asked = confirmInWindow(m_opener,
            { .title = QStringLiteral("Выйти из аккаунта?"),
                .text = QStringLiteral("3 изменения ещё не отправлены на сервер."),
                .confirmText = QStringLiteral("Выйти"),
                .destructive = destructive });
        auto *dialog = OverlayLayer::of(m_opener)->findChild<InWindowDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->title(), QStringLiteral("Выйти из аккаунта?"));
        QPushButton *cancel = action(dialog, QStringLiteral("Отмена"));
        QPushButton *confirm = action(dialog, QStringLiteral("Выйти"));
        // Bottom right, 8 apart, the confirming action last, destructive in the error colour.
        QCOMPARE(cancel->geometry().right() + 1 + 8, confirm->geometry().left());
        // With a 24 px margin, a dialog 400 wide has its confirming button end at pixel 375.
        QCOMPARE(confirm->geometry().right(), dialog->width() - 24 - 1);
        // Allows 10 px of slack under the 24 px margin: in a dialog 200 high the button's bottom
        // must lie below 166.
        QVERIFY(confirm->geometry().bottom() > dialog->height() - 24 - 10);
        QCOMPARE(confirm->property("destructive").toBool(), destructive);
        const QImage card = confirm->grab().toImage();
        // Sampled an eighth of the way in at mid-height, to read the fill near the left edge
        // rather than the label in the middle.
        const QColor fill = card.pixelColor(card.width() / 8, card.height() / 2);
        const ColorScheme &c = AppTheme::current().colors;
        QCOMPARE(fill.rgb(), (destructive ? c.error : c.primary).rgb());
        // The dialog is centred, within 280..560 px, with 28 px corners.
        QVERIFY(dialog->width() >= 280 && dialog->width() <= 560);
        QCOMPARE(dialog->geometry().center().x(), m_window->rect().center().x());

        QTest::keyClick(focused(), Qt::Key(key));
        if (key == Qt::Key_Tab) {
            QCOMPARE(focused(), confirm);
            QTest::keyClick(focused(), Qt::Key_Return);
        }
        QCOMPARE(runTask(std::move(asked)), answer);
    }

    // With no button focused, Enter never presses a destructive action: it takes the safe one.
    void enterWithoutFocusedButtonIsSafe_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirming action") << false << true;
        QTest::newRow("destructive action") << true << false;
    }

    // Presses Enter in a text field, so the outcome depends on the dialog's own choice of action:
    // the confirming one answers true, while a destructive one gives way to cancel and answers
    // false.
    void enterWithoutFocusedButtonIsSafe()
    {
        QFETCH(bool, destructive);
        QFETCH(bool, answer);
        auto *dialog = new InWindowDialog(m_opener);
        dialog->setTitle(QStringLiteral("Удалить заказ?"));
        dialog->setContent(twoFields());
        dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
        dialog->addAction(QStringLiteral("Удалить"),
            destructive ? InWindowDialog::ActionRole::Destructive
                        : InWindowDialog::ActionRole::Confirm);
        QSignalSpy finished(dialog, &InWindowDialog::finished);
        dialog->open();
        QCOMPARE(focused(), dialog->findChild<QLineEdit *>(QStringLiteral("name")));
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), answer);
    }

    // Leaving a form with input asks first; the question opens on "Остаться", Enter keeps the
    // form, and only the leave action leaves.
    void leaveQuestionDefaultsToStaying()
    {
        // The router needs an auth state, so the provider is overridden with a fixed signed-in
        // user instead of a real session.
        ProviderContainer container({ authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("ADMIN"))); }) });
        AppRouter router(container, std::make_shared<ScreenRegistry>(), QStringLiteral("/orders"));
        auto *form = new QLineEdit(m_window.get());
        m_window->layout()->addWidget(form);
        form->show();
        form->setFocus(Qt::MouseFocusReason);
        // Declared after the router and container, so it is destroyed before both; the form
        // belongs to the window and outlives it until cleanup.
        FormLeaveGuard guard(
            form, router, QString(), QStringLiteral("/orders"), QStringLiteral("order-form"));
        // Reports unsaved input for the whole test. Any later change in holdsUnsavedInput
        // therefore comes from the guard having accepted the leave, not from the form.
        guard.setUnsaved([] { return true; });

        // mayLeave does not wait for the answer: it refuses at once and leaves the question open
        // on the layer.
        QVERIFY(!guard.mayLeave());
        auto *dialog = OverlayLayer::of(form)->findChild<InWindowDialog *>(
            QStringLiteral("order-form-leave-dialog"));
        QVERIFY(dialog && dialog->isVisible());
        auto *stay = dialog->findChild<QPushButton *>(QStringLiteral("order-form-leave-stay"));
        auto *leave = dialog->findChild<QPushButton *>(QStringLiteral("order-form-leave-confirm"));
        QCOMPARE(focused(), stay);
        QCOMPARE(dialog->defaultAction(), stay);
        QVERIFY(leave->property("destructive").toBool());
        QPointer<InWindowDialog> open(dialog);
        QTest::keyClick(focused(), Qt::Key_Return);
        // The old dialog must be gone before mayLeave is called again, since the next one is
        // looked up by the same object name.
        QTRY_VERIFY(!open);
        QVERIFY(guard.holdsUnsavedInput());
        QCOMPARE(focused(), form);

        // Enter on the dialog itself (no button focused) stays too.
        QVERIFY(!guard.mayLeave());
        open = OverlayLayer::of(form)->findChild<InWindowDialog *>(
            QStringLiteral("order-form-leave-dialog"));
        QVERIFY(open);
        open->setFocus(Qt::OtherFocusReason);
        // Key_Enter is the keypad key, where the first round used Key_Return; both must choose to
        // stay.
        QTest::keyClick(open, Qt::Key_Enter);
        QTRY_VERIFY(!open);
        QVERIFY(guard.holdsUnsavedInput());

        QVERIFY(!guard.mayLeave());
        open = OverlayLayer::of(form)->findChild<InWindowDialog *>(
            QStringLiteral("order-form-leave-dialog"));
        QTest::mouseClick(
            open->findChild<QPushButton *>(QStringLiteral("order-form-leave-confirm")),
            Qt::LeftButton);
        // The predicate still returns true, so this turns false only because the leave action made
        // the guard let go of the input.
        QTRY_VERIFY(!guard.holdsUnsavedInput());
    }

    // An error message appearing under a field must not move anything: the dialog, the save button
    // and the field below the failing one keep their exact rectangles.
    void keepsItsSizeWhenAMessageAppears()
    {
        auto *dialog = new InWindowDialog(m_opener);
        dialog->setTitle(QStringLiteral("Организация"));
        auto *form = new QWidget;
        auto *layout = new QVBoxLayout(form);
        auto *name = new FormTextField(QStringLiteral("org-name"), QStringLiteral("business"), form);
        name->setLabel(QStringLiteral("Название"));
        // A rule returns the message to show, or nullopt when the text passes. Trimming makes a
        // name of blanks count as empty.
        name->setRule([](const QString &text) {
            return text.trimmed().isEmpty() ? std::optional(QStringLiteral("Укажите название"))
                                            : std::nullopt;
        });
        auto *unp = new FormTextField(QStringLiteral("org-unp"), QString(), form);
        unp->setLabel(QStringLiteral("УНП"));
        layout->addWidget(name);
        layout->addWidget(unp);
        dialog->setContent(form);
        QPushButton *save = dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm);
        dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
        // Runs when the dialog is about to accept; false keeps it open. validate also shows the
        // message, which is what the geometry checks need.
        dialog->setAcceptGuard([name] { return name->validate(); });
        QSignalSpy finished(dialog, &InWindowDialog::finished);
        dialog->open();
        // Lets pending layout work finish, so that the rectangles saved next are the settled ones
        // and not those of a first pass.
        QCoreApplication::processEvents();
        const QRect before = dialog->geometry();
        const QRect saveBefore = save->geometry();
        const QRect unpBefore = unp->geometry();

        QTest::mouseClick(save, Qt::LeftButton); // empty name: the guard keeps it open
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("org-name-error"))->isVisible());
        QCOMPARE(dialog->geometry(), before);
        QCOMPARE(save->geometry(), saveBefore);
        QCOMPARE(unp->geometry(), unpBefore);

        name->setText(QStringLiteral("Гранит-М"));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
    }

    // With closing on confirm switched off, Enter only emits confirmRequested. The owner marks the
    // dialog busy during its work and ends it by calling accept, which must work although the
    // dialog is still busy.
    void busyOwnerClosesItself()
    {
        InWindowDialog *dialog = formDialog();
        dialog->setCloseOnConfirm(false);
        QSignalSpy requested(dialog, &InWindowDialog::confirmRequested);
        QSignalSpy finished(dialog, &InWindowDialog::finished);
        QObject::connect(dialog, &InWindowDialog::confirmRequested, dialog, [dialog] { dialog->setBusy(true); });
        dialog->open();
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(requested.count(), 1);
        QVERIFY(dialog->isBusy());
        QCOMPARE(finished.count(), 0);
        QVERIFY(!action(dialog, QStringLiteral("Отмена"))->isEnabled());
        dialog->accept();
        QCOMPARE(finished.count(), 1);
    }

    // The form follows the window while open: at 480 px it becomes a sheet over the full width,
    // flush with the bottom edge, and at 1000 px it turns back into a dialog.
    void narrowWindowGetsASheet()
    {
        InWindowDialog *dialog = formDialog();
        dialog->open();
        QVERIFY(!dialog->isSheet());
        m_window->resize(480, 700);
        // The layer follows the window through events, so its geometry is polled first; the sheet
        // checks after it rely on the new size.
        QTRY_COMPARE(OverlayLayer::of(m_opener)->geometry(), m_window->rect());
        QVERIFY(dialog->isSheet());
        QCOMPARE(dialog->width(), 480);
        QCOMPARE(dialog->geometry().bottom(), m_window->rect().bottom());
        m_window->resize(1000, 700);
        QTRY_VERIFY(!dialog->isSheet());
        dialog->reject();
    }

    // A list of options taller than a 1280x720 window: the dialog keeps within the window with
    // its title and actions in view, and every option is reached by Tab and shown whole.
    void tallContentScrollsInsideTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("dialog") << QSize(1280, 720);
        QTest::newRow("sheet") << QSize(480, 720);
    }
    void tallContentScrollsInsideTheWindow()
    {
        QFETCH(QSize, window);
        m_window->resize(window);
        QTRY_COMPARE(OverlayLayer::of(m_opener)->size(), window);
        auto *dialog = new InWindowDialog(m_opener);
        dialog->setTitle(QStringLiteral("Статус задачи"));
        auto *options = new QWidget;
        auto *layout = new QVBoxLayout(options);
        layout->setContentsMargins(0, 0, 0, 0);
        QList<QPushButton *> rows;
        // 16 rows of at least 56 px need 896 px without any spacing, more than the 720 px height
        // of either window, so scrolling is certain.
        for (int i = 0; i < 16; ++i) {
            rows.append(new QPushButton(QStringLiteral("Этап %1").arg(i + 1), options));
            rows.last()->setMinimumHeight(56);
            layout->addWidget(rows.last());
        }
        dialog->setContent(options);
        QPushButton *cancel = dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
        QPushButton *save = dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm);
        dialog->open();
        QCoreApplication::processEvents();
        QVERIFY(m_window->rect().contains(dialog->geometry()));
        // Being inside the window is not enough, because a row may be clipped by the scroll area.
        // The visible region must also span the widget's whole rectangle, so a half-shown row
        // fails.
        const auto inView = [&](QWidget *widget) {
            const QRect shown(widget->mapTo(m_window.get(), QPoint()), widget->size());
            return m_window->rect().contains(shown)
                && widget->visibleRegion().boundingRect() == widget->rect();
        };
        QVERIFY(inView(dialog->findChild<QLabel *>(QStringLiteral("dialog-title"))));
        QVERIFY(inView(save));
        QVERIFY(inView(cancel));
        QVERIFY(inView(rows.first()));
        QVERIFY(!inView(rows.last())); // below, to scroll to
        QCOMPARE(focused(), rows.first());
        // The focus starts on the first row, so 15 Tabs visit the rest. Each step must scroll the
        // newly focused row fully into view before the next key.
        for (int i = 1; i < rows.size(); ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), rows.at(i));
            QVERIFY2(inView(rows.at(i)), qPrintable(rows.at(i)->text()));
        }
        // The list has scrolled to its end, yet the action is still shown: it does not scroll
        // along with the content.
        QVERIFY(inView(save));
        // The scroll bar reaches the end as well.
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("dialog-scroll"));
        // Back to the top by hand, so that reaching the last row next is due to the scroll bar and
        // not to the focus.
        scroll->verticalScrollBar()->setValue(0);
        QVERIFY(!inView(rows.last()));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(inView(rows.last()));
        dialog->reject();
    }

    // On an ample window the content is laid out at the whole height it asks for (a wrapping
    // text at the width it gets), without a scroll bar.
    void contentThatFitsKeepsItsHeight_data()
    {
        QTest::addColumn<bool>("wrapping");
        QTest::newRow("fields") << false;
        QTest::newRow("wrapping text") << true;
    }
    void contentThatFitsKeepsItsHeight()
    {
        QFETCH(bool, wrapping);
        m_window->resize(1600, 1000);
        QTRY_COMPARE(OverlayLayer::of(m_opener)->size(), QSize(1600, 1000));
        auto *dialog = new InWindowDialog(m_opener);
        dialog->setTitle(QStringLiteral("Выйти из аккаунта?"));
        auto *form = new QWidget;
        auto *layout = new QVBoxLayout(form);
        if (wrapping) {
            auto *note = new QLabel(QStringLiteral("Несохранённые изменения будут потеряны. ").repeated(8), form);
            // Word wrap is what gives the form a height that depends on its width; the text is
            // repeated eight times to be long enough to wrap.
            note->setWordWrap(true);
            layout->addWidget(note);
        }
        for (int i = 0; i < 4; ++i)
            layout->addWidget(new FormTextField(QStringLiteral("field-%1").arg(i), QString(), form));
        dialog->setContent(form);
        dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
        dialog->addAction(QStringLiteral("Выйти"), InWindowDialog::ActionRole::Confirm);
        dialog->open();
        QCoreApplication::processEvents();
        QCOMPARE(form->hasHeightForWidth(), wrapping);
        // A wrapping form is measured at the width it was really given, since its size hint
        // assumes another width. Plain fields have one height, so the hint is exact.
        const int wanted = wrapping ? form->heightForWidth(form->width()) : form->sizeHint().height();
        QCOMPARE(form->height(), wanted);
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("dialog-scroll"));
        // A viewport exactly as high as the content leaves nothing to scroll and no empty strip
        // below it.
        QCOMPARE(scroll->viewport()->height(), wanted);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(m_window->rect().contains(dialog->geometry()));
        dialog->reject();
    }

    // A caller awaiting a dialog hears the end even when the window goes first.
    void deletedDialogAnswersNo()
    {
        InWindowDialog *dialog = formDialog();
        QCoro::Task<bool> shown = showInWindow(dialog);
        // Destroys the dialog along with the page while the task is still waiting. The dialog and
        // m_opener dangle from here on, so nothing below may use them; the task must still finish,
        // with false.
        m_window.reset();
        QCOMPARE(runTask(std::move(shown)), false);
    }

    // The focus leaves the dialog's field while the dialog is destroyed: its focus guard must
    // not run on the half-destroyed dialog (the sanitizer build catches it).
    void deletedWhileItsFieldHasFocus()
    {
        InWindowDialog *dialog = formDialog();
        dialog->open();
        QCOMPARE(focused(), dialog->findChild<QLineEdit *>(QStringLiteral("name")));
        // Deleted directly instead of being closed, so the field still has the focus when
        // destruction begins.
        delete dialog;
        QVERIFY(m_window->isVisible());
    }
};

LAPIDOR_TEST_MAIN(TestInWindowDialog)
} // namespace tst_in_window_dialog
#include "tst_in_window_dialog.moc"
