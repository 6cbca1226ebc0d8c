#include "core/theme/theme_controller.h"
#include "core/widgets/badge.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/segmented_button.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/switch_button.h"
#include "support/fake_clock.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;

class TestKitComponents : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;

private Q_SLOTS:
    void initTestCase() { m_theme = std::make_unique<ThemeController>(ThemeMode::Light); }
    void cleanupTestCase() { m_theme.reset(); }

    void listTileActivates_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("click") << 0;
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("other key: nothing") << int(Qt::Key_A);
    }

    void listTileActivates()
    {
        QFETCH(int, key);
        ListTile tile(QStringLiteral("Уведомления"));
        tile.setSubtitle(QStringLiteral("Заказы и оплаты"));
        tile.setChevron(true);
        tile.resize(400, tile.sizeHint().height());
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QVERIFY(tile.focusPolicy() & Qt::TabFocus);
        QCOMPARE(tile.height(), 72);
        QSignalSpy activated(&tile, &ListTile::activated);
        if (key == 0)
            QTest::mouseClick(&tile, Qt::LeftButton);
        else
            QTest::keyClick(&tile, Qt::Key(key));
        QCOMPARE(activated.count(), key == Qt::Key_A ? 0 : 1);
    }

    void checkableControlsToggleByKeyboard()
    {
        Chip chip(QStringLiteral("Гранит"));
        Switch toggle;
        for (QAbstractButton *button : std::initializer_list<QAbstractButton *> { &chip, &toggle }) {
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
            QVERIFY(!button->isChecked());
            QTest::keyClick(button, Qt::Key_Space);
            QVERIFY(button->isChecked());
        }
        // A filter chip keeps its width when it toggles.
        const QSize on = chip.sizeHint();
        chip.setChecked(false);
        QCOMPARE(chip.sizeHint(), on);
        QCOMPARE(chip.sizeHint().height(), 32);
    }

    void segmentedButtonMovesWithArrows()
    {
        SegmentedButton segments({ QStringLiteral("День"), QStringLiteral("Неделя"), QStringLiteral("Месяц") });
        QSignalSpy changed(&segments, &SegmentedButton::currentChanged);
        QTest::keyClick(&segments, Qt::Key_Right);
        QTest::keyClick(&segments, Qt::Key_Right);
        QTest::keyClick(&segments, Qt::Key_Right); // already at the end
        QCOMPARE(segments.currentIndex(), 2);
        QCOMPARE(changed.count(), 2);
        segments.resize(300, 40);
        QTest::mouseClick(&segments, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(segments.currentIndex(), 0);
    }

    void dateFieldReadsAndShowsDayMonthYear_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("valid");
        QTest::newRow("dd.MM.yyyy") << u"05.03.2026"_qs << QDate(2026, 3, 5) << true;
        QTest::newRow("d.M.yyyy") << u"5.3.2026"_qs << QDate(2026, 3, 5) << true;
        QTest::newRow("no such day") << u"31.02.2026"_qs << QDate() << false;
        QTest::newRow("ISO is not read") << u"2026-03-05"_qs << QDate() << false;
        QTest::newRow("empty is no error") << QString() << QDate() << true;
    }

    void dateFieldReadsAndShowsDayMonthYear()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QFETCH(bool, valid);
        FormTextField field(QStringLiteral("due"), QStringLiteral("event"));
        field.makeDate();
        field.edit()->setValidator(nullptr); // what is pasted, not only what can be typed
        field.setText(typed);
        QCOMPARE(field.date(), date);
        QCOMPARE(field.validate(), valid);
        field.setDate(QDate(2026, 12, 1));
        QCOMPARE(field.text(), u"01.12.2026"_qs);
    }

    void numberFieldReadsCommaAndPoint()
    {
        FormTextField field(QStringLiteral("price"), QString());
        field.makeNumber(2);
        QTest::keyClicks(field.edit(), u"12,5x0"_qs); // the letter is refused
        QCOMPARE(field.text(), u"12,50"_qs);
        QCOMPARE(field.number(), std::optional(12.5));
        field.setText(u"7.25"_qs);
        QCOMPARE(field.number(), std::optional(7.25));
        field.setText(QString());
        QCOMPARE(field.number(), std::nullopt);
    }

    void stateViewOffersRetryOnErrorOnly()
    {
        StateView view;
        QSignalSpy retry(&view, &StateView::retryRequested);
        QVERIFY(!view.retryButton()->isVisibleTo(&view));
        view.showError(QStringLiteral("Не удалось загрузить"), QStringLiteral("Нет связи с сервером."));
        QVERIFY(view.retryButton()->isVisibleTo(&view));
        view.retryButton()->click();
        QCOMPARE(retry.count(), 1);
        view.showEmpty(QStringLiteral("Заказов пока нет"));
        QVERIFY(!view.retryButton()->isVisibleTo(&view));
    }

    void contentColumnCapsItsWidth_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("form on a wide window") << 1400 << int(ContentWidth::Form) << 560;
        QTest::newRow("text on a wide window") << 1400 << int(ContentWidth::Text) << 840;
        QTest::newRow("form on a narrow window") << 480 << int(ContentWidth::Form) << 480;
    }

    void contentColumnCapsItsWidth()
    {
        QFETCH(int, window);
        QFETCH(int, kind);
        QFETCH(int, expected);
        auto *content = new QPushButton(QStringLiteral("Сохранить"));
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        std::unique_ptr<QWidget> column(contentColumn(content, ContentWidth(kind)));
        column->resize(window, 200);
        column->show();
        QVERIFY(QTest::qWaitForWindowExposed(column.get()));
        QCOMPARE(content->width(), expected);
        QCOMPARE(content->geometry().center().x(), column->rect().center().x());
    }

    // Shown wide once, a page still narrows with its window.
    void contentColumnNarrowsAfterWide()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *content = new QPushButton(QStringLiteral("Сохранить"));
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(contentColumn(content, ContentWidth::Text));
        window.resize(1400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(content->width(), 840);
        window.resize(480, 200);
        QCoreApplication::processEvents();
        QCOMPARE(window.width(), 480);
        QCOMPARE(content->width(), 480);

        // The state view centres its text the same way.
        auto *state = new StateView;
        state->showError(QStringLiteral("Не удалось загрузить платежи"), QStringLiteral("Проверьте связь"));
        layout->addWidget(state);
        window.resize(1400, 400);
        QCoreApplication::processEvents();
        window.resize(480, 400);
        QCoreApplication::processEvents();
        QCOMPARE(window.width(), 480);
    }

    void badgeCountsAndCaps()
    {
        Badge badge;
        QVERIFY(badge.isHidden()); // nothing to count
        badge.setCount(7);
        QCOMPARE(badge.text(), u"7"_qs);
        badge.setCount(150);
        QCOMPARE(badge.text(), u"99+"_qs);
        QCOMPARE(badge.height(), 16);
    }

    // A page laid over another has a host of its own; its notice still replaces the one below.
    void snackBarReplacesTheWindowsNotice()
    {
        auto clock = std::make_shared<test::FakeClock>();
        QWidget window;
        window.resize(600, 400);
        auto *page = new QWidget(&window);
        page->setGeometry(window.rect());
        window.show();
        QPointer<SnackBar> below = SnackBar::show(&window, u"Позиция обновлена"_qs, *clock);
        QPointer<SnackBar> above = SnackBar::show(page, u"Запрос скопирован"_qs, *clock);
        QVERIFY(!below || below->isHidden());
        QCOMPARE(SnackBar::current(&window), nullptr);
        QCOMPARE(SnackBar::current(page), above.data());
        QVERIFY(above->isVisible());
        clock->advance(std::chrono::seconds(4));
        QTRY_VERIFY(!above);
    }

    // An undo notice outlives its duration until closed; its action closes it and runs once.
    void snackBarActionAndUntilClosed()
    {
        auto clock = std::make_shared<test::FakeClock>();
        QWidget window;
        window.resize(600, 400);
        window.show();
        int undone = 0;
        SnackBar::Options options;
        options.actionText = u"Отменить"_qs;
        options.onAction = [&undone] { ++undone; };
        options.untilClosed = true;
        QPointer<SnackBar> bar = SnackBar::show(&window, u"Памятник удалено из избранного"_qs, *clock, options);
        clock->advance(std::chrono::hours(1));
        QVERIFY(bar && bar->isVisible());
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        QCOMPARE(undone, 1);
        QTRY_VERIFY(!bar);

        bar = SnackBar::show(&window, u"Не закрывается сам"_qs, *clock, options);
        auto *close = bar->findChild<QPushButton *>(u"snack-bar-close"_qs);
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(undone, 1);
        QCOMPARE(SnackBar::current(&window), nullptr);
        QTRY_VERIFY(!bar);
    }

    // The picker opens inside its range and answers the chosen day, or none when cancelled.
    void datePickerKeepsItsRange()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        const QDate first(1800, 1, 1);
        const QDate last(1940, 5, 10);
        std::optional<std::optional<QDate>> answer;
        auto run = [&](DatePickerSpec spec) -> QCoro::Task<void> {
            answer = co_await pickDateInWindow(&window, spec);
        };
        auto task = run({ QDate(1950, 1, 1), first, last });
        QCalendarWidget *calendar = nullptr;
        QTRY_VERIFY((calendar = openDatePickerCalendar(&window)));
        QCOMPARE(calendar->selectedDate(), last);
        QCOMPARE(calendar->minimumDate(), first);
        QCOMPARE(calendar->maximumDate(), last);
        QCOMPARE(calendar->locale().language(), QLocale::Russian);
        calendar->setSelectedDate(QDate(1920, 2, 29));
        QPushButton *choose = nullptr;
        for (auto *button : window.findChildren<QPushButton *>())
            if (button->text() == u"Выбрать"_qs)
                choose = button;
        QVERIFY(choose);
        QTest::mouseClick(choose, Qt::LeftButton);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<QDate>(QDate(1920, 2, 29)));

        answer.reset();
        auto cancelled = run({ {}, first, last });
        QTRY_VERIFY((calendar = openDatePickerCalendar(&window)));
        QTest::keyClick(calendar, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::nullopt);
    }
};

QTEST_MAIN(TestKitComponents)
#include "tst_kit_components.moc"
