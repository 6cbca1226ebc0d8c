/*
 * Drives a real engraving block view, shown in a window on a real configurator model, with a fake
 * clock and a fake gallery in place of time and the platform. A test changes the design through
 * the model or acts on widgets with clicks, keys and pastes, then compares both the model's state
 * and what the window shows. Widgets are found by object name, so those names are part of what is
 * tested. Delays such as the 250 ms typing pause and the 100 ms pick pass when a test advances the
 * shared clock. Window, model and providers are built anew before each test or data row, and the
 * window is destroyed before the model it was built on.
 */
#include "core/platform/image_picker_provider.h"
#include "core/platform/platform_error.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/chip.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/engraving_block_view.h"
#include "features/configurator/presentation/person_fields.h"
#include "features/configurator/presentation/widgets/chips_row.h"
#include "features/configurator/presentation/widgets/font_row.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "features/configurator/presentation/widgets/picture_row.h"
#include "features/configurator/presentation/widgets/price_field.h"
#include "features/configurator/presentation/widgets/scale_row.h"
#include "support/fake_clock.h"
#include "support/widget_helpers.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_engraving_view {

namespace {

// A gallery that answers after a moment of virtual time, with a picture, nothing or a failure.
class SlowImagePicker final : public ImagePicker
{
public:
    // One prepared reply. A default one has no file and no failure, which is how a cancelled pick
    // looks; when both are set, the failure wins.
    struct Answer
    {
        std::optional<PickedFile> file;
        QString failure; // not empty: the pick fails
    };
    // The arguments of one request, kept so that a test can check what the view asked for.
    struct Call
    {
        ImageSource source;
        QSize maxSize;
        int quality;
    };

    // Must be the clock the test advances, or the pick would never finish.
    explicit SlowImagePicker(std::shared_ptr<FakeClock> clock)
        : m_clock(std::move(clock))
    {
    }

    // Records the request before its first suspension, so a test can check it straight after the
    // click. The reply is taken from the queue after the delay, oldest first, and an empty queue
    // counts as a cancelled pick.
    QCoro::Task<std::optional<PickedFile>> pickImage(ImageSource source, QSize maxSize, int quality) override
    {
        calls.append({ source, maxSize, quality });
        // The coroutine resumes when the clock has been advanced by 100 ms. That gap lets a test
        // destroy the window while a pick is still running.
        co_await m_clock->delay(100ms);
        const Answer answer = answers.isEmpty() ? Answer {} : answers.takeFirst();
        if (!answer.failure.isEmpty())
            throw PlatformError(answer.failure);
        co_return answer.file;
    }

    // Replies still to be given; each finished pick consumes one.
    QList<Answer> answers;
    QList<Call> calls;

private:
    // Shared with the test, which moves it forward.
    std::shared_ptr<FakeClock> m_clock;
};

// A real, decodable PNG, for the tests that need an actual picture and not just some bytes.
QByteArray pngBytes()
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    QByteArray bytes;
    // The buffer writes straight into the byte array, which must therefore outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each row of a
// _data() table, so no design state passes from one row to the next.
class TestEngravingView : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    // Kept under its concrete type so that tests can queue answers and read calls; the provider
    // hands out the same object as a plain ImagePicker.
    std::shared_ptr<SlowImagePicker> m_picker;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<ConfiguratorModel> m_model;
    std::unique_ptr<QWidget> m_window;
    // Not owned here: it belongs to the content widget inside m_window and is gone once m_window
    // is reset.
    EngravingBlockView *m_view = nullptr;

    const ConfiguratorState &state() const { return m_model->state(); }
    // Changes the design past the widgets, as a restored design or another block would. Tests look
    // at the widgets right after it, without events or clock, so the view has to refresh within
    // this call.
    void change(const std::function<void(ConfiguratorState &)> &fn) { m_model->update(fn); }

    // For widgets a test relies on; shown() is the one to use when the widget may not exist.
    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        return requireChild<T>(m_window.get(), name);
    }
    // False both for a hidden widget and for one that was never made, so tests need not know which
    // of the two the view does. Visibility is asked relative to the window, so a widget merely
    // scrolled out of sight still counts as shown.
    bool shown(const QString &name) const
    {
        auto *widget = m_window->findChild<QWidget *>(name);
        return widget && widget->isVisibleTo(m_window.get());
    }
    // Rows are named after the number of their enum value. The row is looked up on every call and
    // may be null; a pointer kept across a change of decor could be stale, because the corner row
    // is then replaced.
    ChipsRow *choiceRow(EngravingChoice choice) const
    {
        return m_view->findChild<ChipsRow *>(u"engraving-choice-%1"_s.arg(int(choice)));
    }
    bool choiceShown(EngravingChoice choice) const
    {
        ChipsRow *row = choiceRow(choice);
        return row && row->isVisibleTo(m_window.get());
    }
    // A failed QVERIFY in here marks the test as failed but by default returns from this helper
    // alone, so the calling test runs on to its next line.
    void chooseChip(EngravingChoice choice, const QString &key)
    {
        ChipsRow *row = choiceRow(choice);
        QVERIFY(row);
        Chip *chip = row->chip(key);
        QVERIFY2(chip, qPrintable(key));
        QTest::mouseClick(chip, Qt::LeftButton);
    }
    // Tells which corners are offered, in the fixed order top left, top right, bottom left, bottom
    // right, whatever their order on screen. The row must exist, as it is not checked for null.
    QStringList chipKeys(EngravingChoice choice) const
    {
        QStringList keys;
        for (const QString &key : { u"tl"_s, u"tr"_s, u"bl"_s, u"br"_s }) {
            if (choiceRow(choice)->chip(key))
                keys << key;
        }
        return keys;
    }
    QLineEdit *field(const QString &name) const { return child<QLineEdit>(name); }
    QString labelText(const QString &name) const { return child<QLabel>(name)->text(); }

    PersonBlock *personBlock(int number) const
    {
        return child<PersonBlock>(u"person-block-%1"_s.arg(number));
    }
    // The row of a portrait: its add button or its thumbnail.
    PictureRow *portraitRow(int number) const
    {
        return child<PictureRow>(u"person%1-portrait"_s.arg(number));
    }

    // Clicks the row's button and waits until the sheet turns up under the window. The result is
    // null if none comes in time, so callers check it before use.
    BottomSheet *openFontPicker(const QString &row)
    {
        QTest::mouseClick(child<FontRow>(row)->button(), Qt::LeftButton);
        BottomSheet *sheet = nullptr;
        waitUntil([&] { return (sheet = m_window->findChild<BottomSheet *>(u"font-picker"_s)) != nullptr; });
        return sheet;
    }
    // Until the sheet is gone for good, so that the next one found is a new one.
    void waitSheetGone(BottomSheet *sheet)
    {
        // QPointer turns null when the sheet is destroyed, which makes it possible to wait for the
        // deletion itself and not just for the sheet being hidden.
        QPointer<BottomSheet> guard(sheet);
        QVERIFY(waitUntil([guard] { return !guard; }));
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        // This is "today" for the whole suite: 16.01.2026 counts as the future, and the calendar
        // ends on 15 January 2026 and opens forty years earlier. Changing it means changing those
        // expected dates too.
        m_clock = std::make_shared<FakeClock>(DateTime::local(2026, 1, 15, 12, 0, 0));
        m_picker = std::make_shared<SlowImagePicker>(m_clock);
        // The overrides must be in place before the model is built from the container, so that
        // model and view get the fake clock and gallery.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            imagePickerProvider.overrideWithValue(std::shared_ptr<ImagePicker>(m_picker)),
        });
        m_model = std::make_unique<ConfiguratorModel>(*m_container);
        m_window = std::make_unique<QWidget>();
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // Gets its model by reference, so the model has to outlive the window; cleanup() keeps to
        // that.
        m_view = new EngravingBlockView(*m_model, content);
        column->addWidget(m_view);
        column->addStretch(1);
        auto *page = new QVBoxLayout(m_window.get());
        page->setContentsMargins(0, 0, 0, 0);
        // Puts the block in a scroll area, so that rows beyond the 900 px height can still be laid
        // out.
        page->addWidget(pageScrollArea(content, u"scroll"_s, m_window.get()));
        m_window->resize(560, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Taken down in the reverse order of building: the view uses the model, and the model was
        // made from the container. Clock and picker stay until the next init() replaces them.
        m_window.reset();
        m_model.reset();
        m_container.reset();
    }

    // Person 3 alone has a portrait: the options show, without person 1's placement; the
    // engraved size field gives way to the photo chips and one medallion in ceramic.
    void portraitOptionsFollowTheShownPortraits()
    {
        QVERIFY(!shown(u"portrait-options"_s));
        change([](ConfiguratorState &s) {
            applyPersonCount(s, 3);
            // extraPersons starts at person 3, so index 0 is person 3 and index 1 is person 4;
            // person 1 has a member of its own.
            s.persons.extraPersons[0].portraitBytes = pngBytes();
        });
        QVERIFY(shown(u"portrait-options"_s));
        QVERIFY(shown(u"portrait-size"_s));
        QVERIFY(!shown(u"person1-placement"_s));
        QVERIFY(!choiceShown(EngravingChoice::PortraitColor));
        QVERIFY(!shown(u"medallion-line"_s));
        // With three persons, blocks 2 and 3 show and block 4 does not. Only the one with a
        // portrait, person 3, has a placement row.
        QVERIFY(personBlock(2)->isVisibleTo(m_window.get()));
        QVERIFY(personBlock(3)->isVisibleTo(m_window.get()));
        QVERIFY(!shown(u"person-block-4"_s));
        QVERIFY(!shown(u"person2-placement"_s));
        QVERIFY(shown(u"person3-placement"_s));
        QVERIFY(shown(u"person3-portrait"_s));
        QVERIFY(portraitRow(3)->hasPicture());

        chooseChip(EngravingChoice::PortraitMode, u"ceramic"_s);
        QCOMPARE(state().engraving.portraitMode, u"ceramic"_s);
        QVERIFY(!shown(u"portrait-size"_s));
        QVERIFY(choiceShown(EngravingChoice::PortraitColor));
        // The catalogue has no price for М-03 yet, so the line shows the fallback of 118 BYN, says
        // so, and takes the pending colour as a warning.
        QCOMPARE(labelText(u"medallion-line"_s),
            u"Медальон М-03 — 118 BYN (цена из фолбэка, М-03 нет в каталоге)"_s);
        QVERIFY(child<ThemedLabel>(u"medallion-line"_s)->tone() == ThemedLabel::Tone(kit::pendingColor));

        // A catalogue price takes the note and the warning away.
        change([](ConfiguratorState &s) { s.catalog.medallionPrices.insert(u"М-03"_s, 130); });
        QCOMPARE(labelText(u"medallion-line"_s), u"Медальон М-03 — 130 BYN"_s);
        // An unset tone means the label is back to its ordinary colour.
        QVERIFY(!child<ThemedLabel>(u"medallion-line"_s)->tone());

        // Dropping person 3 drops the options with its portrait.
        change([](ConfiguratorState &s) { applyPersonCount(s, 2); });
        QVERIFY(!shown(u"portrait-options"_s));
        // The block stays in the window and is merely hidden, which is why it can still be looked
        // up here.
        QVERIFY(!personBlock(3)->isVisibleTo(m_window.get()));
    }

    // The frame chips stand only for a ceramic oval or rectangle; "arch" and "heart" drop a
    // gold frame.
    void frameChipsFollowTheShape_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("frameChips");
        QTest::addColumn<QString>("frameAfter");
        QTest::newRow("oval") << u"oval"_s << true << u"gold"_s;
        QTest::newRow("rect") << u"rect"_s << true << u"gold"_s;
        QTest::newRow("arch") << u"arch"_s << false << u"none"_s;
        QTest::newRow("heart") << u"heart"_s << false << u"none"_s;
    }
    void frameChipsFollowTheShape()
    {
        QFETCH(QString, shape);
        QFETCH(bool, frameChips);
        QFETCH(QString, frameAfter);
        // Every row starts from a ceramic oval with a gold frame, the one start in which frame
        // chips show and a frame can be lost.
        change([](ConfiguratorState &s) {
            s.persons.person1.portraitBytes = pngBytes();
            s.engraving.portraitMode = u"ceramic"_s;
            s.engraving.portraitShape = u"oval"_s;
            s.engraving.portraitFrame = u"gold"_s;
        });
        QVERIFY(choiceShown(EngravingChoice::PortraitFrame));
        chooseChip(EngravingChoice::PortraitShape, shape);
        QCOMPARE(state().engraving.portraitShape, shape);
        QCOMPARE(choiceShown(EngravingChoice::PortraitFrame), frameChips);
        QCOMPARE(state().engraving.portraitFrame, frameAfter);
        QVERIFY(shown(u"person1-placement"_s));
        // With a single person the caption has no number; with four persons it reads "Портрет 1:",
        // as furtherPersonsWriteTheirOwnFields() checks.
        QCOMPARE(child<NudgeRow>(u"person1-placement"_s)->caption(), u"Портрет:"_s);
    }

    // A decor brings the corner chips that fit it and its placement row; a decor of the other
    // side makes the corner row anew. The decors offered follow the shipped pictures.
    void decorBringsItsCorners()
    {
        QVERIFY(!choiceShown(EngravingChoice::DecorCorner));
        QVERIFY(!shown(u"decor-placement"_s));
        // The angel is not on offer until the catalogue lists its picture, further down.
        QVERIFY(!choiceRow(EngravingChoice::Decor)->chip(u"angel"_s));

        chooseChip(EngravingChoice::Decor, u"cross_orthodox"_s);
        QVERIFY(choiceShown(EngravingChoice::DecorCorner));
        QVERIFY(shown(u"decor-placement"_s));
        // The cross fits the top corners and starts at the top right. The top left is then chosen
        // by hand, so that the next step begins with a corner the roses do not have.
        QCOMPARE(chipKeys(EngravingChoice::DecorCorner), (QStringList { u"tl"_s, u"tr"_s }));
        QCOMPARE(choiceRow(EngravingChoice::DecorCorner)->selected(), u"tr"_s);
        chooseChip(EngravingChoice::DecorCorner, u"tl"_s);
        QCOMPARE(state().engraving.decorCorner, u"tl"_s);

        // The roses fit the bottom corners. The stored "tl" is no longer valid, so it becomes "bl"
        // in the design as well as in the new row.
        chooseChip(EngravingChoice::Decor, u"roses"_s);
        QCOMPARE(chipKeys(EngravingChoice::DecorCorner), (QStringList { u"bl"_s, u"br"_s }));
        QCOMPARE(choiceRow(EngravingChoice::DecorCorner)->selected(), u"bl"_s);
        QCOMPARE(state().engraving.decorCorner, u"bl"_s);

        // Naming the picture in the catalogue is enough to make the chip appear; the view needs no
        // rebuilding.
        change([](ConfiguratorState &s) { s.catalog.decorAssets = { u"angel"_s }; });
        QVERIFY(choiceRow(EngravingChoice::Decor)->chip(u"angel"_s));
        chooseChip(EngravingChoice::Decor, u"angel"_s);
        // The roses had left "bl" behind, and picking the angel moves it to a top corner.
        QCOMPARE(state().engraving.decorCorner, u"tl"_s);

        chooseChip(EngravingChoice::Decor, u"none"_s);
        QVERIFY(!choiceShown(EngravingChoice::DecorCorner));
        QVERIFY(!shown(u"decor-placement"_s));
    }

    // Metal letters bring their font and size rows and the line of what they cost; engraved
    // letters take them away again with the line.
    void metalLettersRowsAndLine()
    {
        change([](ConfiguratorState &s) {
            // The blanks around the surname must not be counted or charged.
            s.persons.person1.surname = u"  иванов "_s;
            s.persons.person1.firstName = u"Иван"_s;
            s.persons.person1.patronymic = u"Петрович"_s;
            s.persons.person1.born = u"12.03.1950"_s;
            s.persons.person1.died = u"05.06.2020"_s;
        });
        QVERIFY(!choiceShown(EngravingChoice::MetalFont));
        QVERIFY(!shown(u"letters-line"_s));

        chooseChip(EngravingChoice::LetterStyle, u"metal_gold"_s);
        QVERIFY(choiceShown(EngravingChoice::MetalFont));
        QVERIFY(choiceShown(EngravingChoice::MetalLetterSize));
        // 6 letters of the surname, 4 of the first name, 8 of the patronymic and 8 digits in each
        // date make 34; blanks and the dots of the dates are free. 34 × 14 = 476.
        QCOMPARE(labelText(u"letters-line"_s), u"Буквы 00930: 34 шт × 14 = 476 BYN"_s);
        chooseChip(EngravingChoice::MetalLetterSize, u"big"_s);
        // The larger size has its own article and price but the same count: 34 × 21 = 714.
        QCOMPARE(labelText(u"letters-line"_s), u"Буквы 00950: 34 шт × 21 = 714 BYN"_s);

        chooseChip(EngravingChoice::LetterStyle, u"engrave_gold"_s);
        QVERIFY(!choiceShown(EngravingChoice::MetalFont));
        QVERIFY(!shown(u"letters-line"_s));
        // Engraved letters hide the size row but leave the chosen size in the design.
        QCOMPARE(state().engraving.metalLetterSize, u"big"_s);
    }

    // The epitaph's font and placement rows wait for an epitaph that is not blank.
    void epitaphRowsNeedAnEpitaph()
    {
        QLineEdit *epitaph = field(u"epitaph"_s);
        epitaph->setFocus();
        typeText(epitaph, u"   "_s);
        // Enter hands the text over at once; without it the rows would wait for the typing pause,
        // and the clock does not move in this test.
        QTest::keyClick(epitaph, Qt::Key_Return);
        QVERIFY(!shown(u"epitaph-font"_s));
        QVERIFY(!shown(u"epitaph-placement"_s));
        // Typed after the three blanks already in the field, so leading blanks do not keep the
        // rows away.
        typeText(epitaph, u"Помним"_s);
        QTest::keyClick(epitaph, Qt::Key_Return);
        QVERIFY(shown(u"epitaph-font"_s));
        QVERIFY(shown(u"epitaph-placement"_s));
        // No epitaph font has been chosen, which reads as "like the text".
        QCOMPARE(child<FontRow>(u"epitaph-font"_s)->fontLabel(), u"Как текст"_s);
    }

    // The manual price stands while there is engraving; the hand-over's flag shows its error
    // while the total is 0, an unreadable amount its own.
    void manualPriceField()
    {
        // The field exists from the start and is merely hidden, so one pointer serves the whole
        // test.
        auto *price = child<PriceField>(u"engraving-price"_s);
        QVERIFY(!price->isVisibleTo(m_window.get()));
        // A decor alone counts as engraving and brings the field up.
        change([](ConfiguratorState &s) { s.engraving.decorType = u"roses"_s; });
        QVERIFY(price->isVisibleTo(m_window.get()));
        QCOMPARE(price->errorText(), std::nullopt);

        // The flag by itself is enough to show the error, as the total is still 0 and nobody has
        // typed.
        change([](ConfiguratorState &s) { s.engraving.engravingPriceError = true; });
        QCOMPARE(price->errorText(), std::optional(u"Укажите стоимость гравировки"_s));
        price->edit()->setFocus();
        typeText(price->edit(), u"250"_s);
        // The typed amount is in the design at once, while the error text follows after the pause
        // of 250 ms. The refresh that comes with it must not move the cursor from behind the third
        // digit.
        QCOMPARE(state().engraving.engravingPrice, u"250"_s);
        m_clock->advance(250ms);
        QCOMPARE(price->errorText(), std::nullopt);
        QCOMPARE(price->edit()->cursorPosition(), 3);

        // A negative amount counts as 0: the flag's text wins; without the flag the field's own.
        retypeText(price->edit(), u"-5"_s);
        m_clock->advance(250ms);
        QCOMPARE(price->errorText(), std::optional(u"Укажите стоимость гравировки"_s));
        // With the flag gone, the same "-5" shows the field's own message, so the field had found
        // the amount unreadable all along.
        change([](ConfiguratorState &s) { s.engraving.engravingPriceError = false; });
        QCOMPARE(price->errorText(), std::optional(u"Некорректная сумма"_s));
    }

    // Digits typed one by one take their dots as they come; the cursor stays after the digit
    // just typed.
    void dateMaskWhileTyping()
    {
        QLineEdit *born = field(u"person1-born"_s);
        born->setFocus();
        // Text and cursor position after each digit. A dot is added as soon as a day or month is
        // complete, but the cursor stays in front of it: "12." with the cursor at 2. The next
        // digit, 0, goes in before the dot and the mask lays it out again as "12.0" with the
        // cursor at 4.
        const QList<QPair<QString, int>> steps {
            { u"1"_s, 1 }, { u"12."_s, 2 }, { u"12.0"_s, 4 }, { u"12.05."_s, 5 },
            { u"12.05.1"_s, 7 }, { u"12.05.19"_s, 8 }, { u"12.05.195"_s, 9 }, { u"12.05.1950"_s, 10 },
        };
        const QString digits = u"12051950"_s;
        for (int i = 0; i < digits.size(); ++i) {
            QTest::keyClick(born, digits[i].toLatin1());
            QCOMPARE(born->text(), steps[i].first);
            QCOMPARE(born->cursorPosition(), steps[i].second);
        }
        // A ninth digit and letters are dropped.
        QTest::keyClick(born, '7');
        typeText(born, u"ab"_s);
        QCOMPARE(born->text(), u"12.05.1950"_s);
        QCOMPARE(state().persons.person1.born, u"12.05.1950"_s);
    }

    // Pasted text keeps only its digits; pasting in the middle lays them out again with the
    // cursor after the pasted digits.
    void dateMaskOnPaste_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursorAfter");
        QTest::newRow("slashes and letters") << QString() << 0 << u"1/2 05-19x50"_s << u"12.05.1950"_s << 10;
        // The mask does not guess at missing zeros: 1.2.2020 holds the digits 122020, which are
        // laid out two, two and the rest as 12.20.20.
        QTest::newRow("short form") << QString() << 0 << u"1.2.2020"_s << u"12.20.20"_s << 8;
        // The paste lands between the dot and 19, giving the digits 120519. The cursor belongs
        // after the fourth of them, which is position 5 in 12.05.19.
        QTest::newRow("into the middle") << u"12.19"_s << 3 << u"05"_s << u"12.05.19"_s << 5;
        // The field already holds eight digits, so the pasted one is lost and neither text nor
        // cursor changes.
        QTest::newRow("ninth digit dropped") << u"12.05.1950"_s << 10 << u"3"_s << u"12.05.1950"_s << 10;
    }
    void dateMaskOnPaste()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QFETCH(int, cursorAfter);
        // Fills the field through the model, which also shows that the design reaches the field
        // unchanged.
        change([before](ConfiguratorState &s) { s.persons.person1.died = before; });
        QLineEdit *died = field(u"person1-died"_s);
        QCOMPARE(died->text(), before);
        died->setFocus();
        died->setCursorPosition(cursor);
        // This is the clipboard of the whole session, so whatever it held before is overwritten.
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keySequence(died, QKeySequence::Paste);
        QCOMPARE(died->text(), after);
        QCOMPARE(died->cursorPosition(), cursorAfter);
        QCOMPARE(state().persons.person1.died, after);
    }

    // Messages show once the field was touched: its own error first, then the pair's on both;
    // the age note under the death field alone.
    void dateMessages_data()
    {
        QTest::addColumn<QString>("born");
        QTest::addColumn<QString>("died");
        QTest::addColumn<QString>("bornError");
        QTest::addColumn<QString>("diedError");
        QTest::addColumn<QString>("note");
        QTest::newRow("fine") << u"01.01.1950"_s << u"01.01.2020"_s << QString() << QString() << QString();
        QTest::newRow("no such day") << u"29.02.2023"_s << QString() << u"Некорректная дата"_s << QString() << QString();
        // Retyping its digits gives 12.20.20, which is too short to be a date; hence the format
        // message and not the one for an impossible day.
        QTest::newRow("short") << u"1.2.2020"_s << QString() << u"Формат: дд.мм.гггг"_s << QString() << QString();
        // No date of death is given, yet the message stands on both fields, because it comes from
        // checking the pair.
        QTest::newRow("born tomorrow") << u"16.01.2026"_s << QString() << u"Дата в будущем"_s
                                       << u"Дата в будущем"_s << QString();
        QTest::newRow("death first") << u"02.01.2000"_s << u"01.01.2000"_s
                                     << u"Дата смерти раньше даты рождения"_s
                                     << u"Дата смерти раньше даты рождения"_s << QString();
        // The day of birth does not exist, so there is no pair to compare and each field tells its
        // own error.
        QTest::newRow("own error first") << u"31.02.2001"_s << u"16.01.2026"_s << u"Некорректная дата"_s
                                         << u"Дата в будущем"_s << QString();
        // 121 years and a day give the note. The row below is exactly 120 years, which does not
        // yet count as more than 120.
        QTest::newRow("over 120 years") << u"01.01.1900"_s << u"02.01.2021"_s << QString() << QString()
                                        << u"Проверьте: возраст более 120 лет"_s;
        QTest::newRow("just under") << u"01.01.1900"_s << u"01.01.2020"_s << QString() << QString() << QString();
    }
    void dateMessages()
    {
        QFETCH(QString, born);
        QFETCH(QString, died);
        QFETCH(QString, bornError);
        QFETCH(QString, diedError);
        QFETCH(QString, note);
        // The first dates row in the window is person 1's, the person whose dates are set below.
        auto *row = m_window->findChildren<GrDatesRow *>().value(0);
        QVERIFY(row);
        // Untouched fields keep quiet whatever the design holds; the note is advice and shows.
        change([born, died](ConfiguratorState &s) {
            s.persons.person1.born = born;
            s.persons.person1.died = died;
        });
        QCOMPARE(row->born()->errorText(), std::nullopt);
        QCOMPARE(row->died()->errorText(), std::nullopt);

        // The user types the digits again (an empty field: a digit and its removal).
        for (GrDateField *date : { row->born(), row->died() }) {
            const QString digits = date->edit()->text().remove(u'.');
            retypeText(date->edit(), digits.isEmpty() ? u"1"_s : digits);
            // Typing a digit and removing it touches the field but leaves it empty, so a missing
            // date of death is tested as missing.
            if (digits.isEmpty())
                QTest::keyClick(date->edit(), Qt::Key_Backspace);
        }
        QCOMPARE(row->born()->errorText().value_or(QString()), bornError);
        QCOMPARE(row->died()->errorText().value_or(QString()), diedError);
        QCOMPARE(row->died()->noteText(), note);
        QCOMPARE(row->born()->noteText(), QString());
    }

    // The calendar opens on 1 January forty years back, from 1900 to today, and writes the day
    // chosen in the field.
    void calendarWritesTheDate()
    {
        auto *calendarAction = m_window->findChild<QAction *>(u"person1-died-calendar"_s);
        QVERIFY(calendarAction);
        // Triggers the action inside the field directly, so no click has to hit its small icon.
        calendarAction->trigger();
        QCalendarWidget *calendar = nullptr;
        QVERIFY(waitUntil([&] { return (calendar = openDatePickerCalendar(m_window.get())) != nullptr; }));
        // The field is empty, so the calendar opens on its default day; with the fake today in
        // 2026, forty years back is 1986.
        QCOMPARE(calendar->selectedDate(), QDate(1986, 1, 1));
        QCOMPARE(calendar->minimumDate(), QDate(1900, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2026, 1, 15));
        calendar->setSelectedDate(QDate(1961, 3, 5));
        InWindowDialog *dialog = nullptr;
        // The confirm button is not inside the calendar, so climb through the parents to the
        // dialog that holds both.
        for (QWidget *w = calendar->parentWidget(); w && !dialog; w = w->parentWidget())
            dialog = qobject_cast<InWindowDialog *>(w);
        QVERIFY(dialog);
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == u"Выбрать"_s)
                QTest::mouseClick(button, Qt::LeftButton);
        }
        // The date is written after the dialog has given its answer, not within the click, so wait
        // for it.
        QVERIFY(waitUntil([this] { return state().persons.person1.died == u"05.03.1961"_s; }));
        QCOMPARE(field(u"person1-died"_s)->text(), u"05.03.1961"_s);
    }

    // A portrait comes from the gallery at 700 px wide and quality 85; what the picker cannot
    // give or gives too large is told in a notice and stored nowhere.
    void portraitPick_data()
    {
        QTest::addColumn<int>("size"); // bytes of the picture; -1 cancels, -2 fails
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("notice");
        // Size 0 stands for a real small PNG and -3 for a file without bytes; both add to the
        // codes explained at the column.
        QTest::newRow("png") << 0 << u"Photo.PNG"_s << true << QString();
        QTest::newRow("exactly 1 MiB") << 1048576 << u"a.jpg"_s << true << QString();
        // The limit itself is allowed: 1048576 bytes are stored, one more is refused.
        QTest::newRow("1 MiB and a byte") << 1048577 << u"a.jpg"_s << false
                                          << u"Фото слишком большое, выберите < 1 МБ"_s;
        QTest::newRow("empty file") << -3 << u"a.jpg"_s << false << u"Не удалось прочитать фото"_s;
        QTest::newRow("cancelled") << -1 << QString() << false << QString();
        QTest::newRow("failed") << -2 << QString() << false << u"Не удалось выбрать фото: "_s;
    }
    void portraitPick()
    {
        QFETCH(int, size);
        QFETCH(QString, name);
        QFETCH(bool, stored);
        QFETCH(QString, notice);
        SlowImagePicker::Answer answer;
        QByteArray bytes;
        if (size == -2) {
            answer.failure = u"gallery locked"_s;
        } else if (size != -1) {
            // The sized files are a run of the letter x and no picture at all. They are stored all
            // the same, so what decides here is the size and not the content.
            bytes = size == 0 ? pngBytes() : size == -3 ? QByteArray() : QByteArray(size, 'x');
            answer.file = PickedFile::inMemory(bytes, name);
        }
        m_picker->answers.append(answer);

        QTest::mouseClick(child<QPushButton>(u"picture-add"_s), Qt::LeftButton);
        // The request has already been recorded although the pick is still waiting for the clock.
        QCOMPARE(m_picker->calls.size(), 1);
        QCOMPARE(m_picker->calls[0].source, ImageSource::Gallery);
        QCOMPARE(m_picker->calls[0].maxSize.width(), 700);
        QCOMPARE(m_picker->calls[0].quality, 85);
        // Ends the picker's wait; the events after it let the view finish with the answer.
        m_clock->advance(100ms);
        QCoreApplication::processEvents();

        QCOMPARE(state().persons.person1.hasPortrait(), stored);
        if (stored) {
            // The bytes are kept exactly as picked, next to the data URL made from them.
            // "Photo.PNG" in capitals must still give image/png.
            QCOMPARE(state().persons.person1.portraitBytes, bytes);
            QVERIFY(state().persons.person1.portraitData.startsWith(
                name.endsWith(u".PNG"_s) ? u"data:image/png;base64,"_s : u"data:image/jpeg;base64,"_s));
            QVERIFY(portraitRow(1)->hasPicture());
            QVERIFY(shown(u"portrait-options"_s));
            // "Убрать фото" takes it away again.
            QTest::mouseClick(portraitRow(1)->findChild<QToolButton *>(u"picture-remove"_s), Qt::LeftButton);
            QVERIFY(!state().persons.person1.hasPortrait());
            QVERIFY(!portraitRow(1)->hasPicture());
        }
        // A stored or a cancelled pick leaves no notice, so the text must be empty for those rows.
        const QString snack = latestSnackText(m_window.get());
        // A notice ending in a colon is only the beginning of the text: some reason must follow
        // it.
        if (notice.endsWith(u": "_s)) {
            // The reason is told in the user's words, never the platform's English.
            QVERIFY2(snack.startsWith(notice) && snack.size() > notice.size(), qPrintable(snack));
            QVERIFY(!snack.contains(u"gallery locked"_s));
        } else {
            QCOMPARE(snack, notice);
        }
    }

    // The picture that comes back after the screen went is stored nowhere and told nowhere.
    void portraitAfterTheScreenWent()
    {
        m_picker->answers.append({ PickedFile::inMemory(pngBytes(), u"a.png"_s), QString() });
        QTest::mouseClick(child<QPushButton>(u"picture-add"_s), Qt::LeftButton);
        // Destroys the view while its pick is still waiting. From here on m_view must not be used;
        // the model lives on and can be checked.
        m_window.reset();
        m_clock->advance(100ms);
        QCoreApplication::processEvents();
        QVERIFY(!state().persons.person1.hasPortrait());
    }

    // The font picker stores what is chosen, by click or by the keyboard; Escape chooses nothing.
    void fontPicker()
    {
        auto *textFont = child<FontRow>(u"text-font"_s);
        QCOMPARE(textFont->fontLabel(), u"Академическая"_s);

        BottomSheet *sheet = openFontPicker(u"text-font"_s);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), u"Шрифт надписей"_s);
        // The entry for "same as the text" makes no sense for the text itself and is offered for
        // the epitaph alone.
        QVERIFY(!sheet->findChild<QWidget *>(u"font-entry-same"_s));
        QTest::mouseClick(child<QWidget>(u"font-entry-garamond"_s), Qt::LeftButton);
        waitSheetGone(sheet);
        // The choice may reach the design a little after the sheet has gone, so it is waited for
        // too.
        QVERIFY(waitUntil([this] { return state().engraving.textFont == u"garamond"_s; }));
        QCOMPARE(textFont->fontLabel(), u"Гарамон"_s);

        // The current font has the focus: Down and Enter take the next one.
        sheet = openFontPicker(u"text-font"_s);
        QVERIFY(sheet);
        QWidget *current = child<QWidget>(u"font-entry-garamond"_s);
        // Without this wait the Down key could arrive before the sheet has put the focus on the
        // current entry.
        QVERIFY(waitUntil([current] { return current->hasFocus(); }));
        QTest::keyClick(current, Qt::Key_Down);
        // Down has moved the focus, so Enter goes to whichever entry has it now: alice, the one
        // after garamond.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        waitSheetGone(sheet);
        QVERIFY(waitUntil([this] { return state().engraving.textFont == u"alice"_s; }));

        // Escape closes it and changes nothing.
        sheet = openFontPicker(u"text-font"_s);
        QVERIFY(sheet);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        waitSheetGone(sheet);
        QCOMPARE(state().engraving.textFont, u"alice"_s);

        // The epitaph's sheet offers the main text's font, which stores the empty id.
        change([](ConfiguratorState &s) {
            s.engraving.epitaph = u"Помним"_s;
            s.engraving.epitaphFont = u"lobster"_s;
        });
        QCOMPARE(child<FontRow>(u"epitaph-font"_s)->fontLabel(), u"Декоративная пропись"_s);
        sheet = openFontPicker(u"epitaph-font"_s);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), u"Шрифт эпитафии"_s);
        QTest::mouseClick(child<QWidget>(u"font-entry-same"_s), Qt::LeftButton);
        waitSheetGone(sheet);
        QVERIFY(waitUntil([this] { return state().engraving.epitaphFont.isEmpty(); }));
        QCOMPARE(child<FontRow>(u"epitaph-font"_s)->fontLabel(), u"Как текст"_s);
    }

    // The text size steps by 10 % within 70 % and 150 %.
    void scaleRowBounds()
    {
        auto *scale = child<ScaleRow>(u"text-scale"_s);
        QCOMPARE(scale->valueText(), u"100%"_s);
        auto *larger = scale->findChild<QToolButton *>(u"scale-larger"_s);
        auto *smaller = scale->findChild<QToolButton *>(u"scale-smaller"_s);
        // Five clicks reach 150 %, and the sixth must do nothing.
        for (int i = 0; i < 6; ++i)
            QTest::mouseClick(larger, Qt::LeftButton);
        QCOMPARE(scale->valueText(), u"150%"_s);
        QCOMPARE(state().engraving.textScale, 1.5);
        // From 150 % down to 70 % is exactly eight steps of 10 %.
        for (int i = 0; i < 8; ++i)
            QTest::mouseClick(smaller, Qt::LeftButton);
        QCOMPARE(scale->valueText(), u"70%"_s);
        // Compared with a tolerance, as 0.7 has no exact binary form and repeated steps may leave
        // a tiny rest.
        QVERIFY(qFuzzyCompare(state().engraving.textScale, 0.7));
    }

    // Typing a surname prices once, 250 ms after the last key; the field keeps its focus and
    // cursor through the update, also when typing in the middle.
    void surnameTypingPricesOnce()
    {
        // Counts the model's change signals. In this test each stands for one round of pricing.
        QSignalSpy changed(m_model.get(), &ConfiguratorModel::changed);
        QLineEdit *surname = field(u"person1-surname"_s);
        surname->setFocus();
        typeText(surname, u"Ивнов"_s);
        // Puts the cursor between "Ив" and "нов", so that the missing letter goes into the middle.
        surname->setCursorPosition(2);
        typeText(surname, u"а"_s);
        m_clock->advance(249ms);
        QCOMPARE(changed.size(), 0);
        // The text is in the design before any signal; only the signal waits for the pause.
        QCOMPARE(state().persons.person1.surname, u"Иванов"_s);
        m_clock->advance(1ms);
        QCOMPARE(changed.size(), 1);
        QVERIFY(surname->hasFocus());
        // Position 2 plus the letter typed there. A refresh that set the text again carelessly
        // would send the cursor to the end, at 6.
        QCOMPARE(surname->cursorPosition(), 3);
        QVERIFY(shown(u"engraving-price"_s));

        // Enter tells at once.
        QTest::keyClick(surname, Qt::Key_Return);
        // The second signal comes without the clock moving.
        QCOMPARE(changed.size(), 2);
    }

    // Persons 2 to 4 write their own fields; a restored person shows its texts again.
    void furtherPersonsWriteTheirOwnFields()
    {
        change([](ConfiguratorState &s) { applyPersonCount(s, 4); });
        QVERIFY(shown(u"person4-surname"_s));
        QLineEdit *surname4 = field(u"person4-surname"_s);
        surname4->setFocus();
        typeText(surname4, u"Петров"_s);
        // Person 4 writes to index 1, since the list begins with person 3.
        QCOMPARE(state().persons.extraPersons[1].surname, u"Петров"_s);
        QTest::keyClick(surname4, Qt::Key_Return);
        QCOMPARE(child<NudgeRow>(u"person1-placement"_s)->caption(), u"Портрет 1:"_s);
        QVERIFY(shown(u"first-person-caption"_s));

        // Going down to two persons hides the others but keeps their texts, so the surname is
        // there again when the count returns to four.
        change([](ConfiguratorState &s) { applyPersonCount(s, 2); });
        QVERIFY(!shown(u"person-block-4"_s));
        change([](ConfiguratorState &s) { applyPersonCount(s, 4); });
        QCOMPARE(field(u"person4-surname"_s)->text(), u"Петров"_s);
    }
};

// The Q_OBJECT class is defined in this .cpp file, so its moc file has to be included below it by
// hand.
LAPIDOR_TEST_MAIN(TestEngravingView)
} // namespace tst_engraving_view
#include "tst_engraving_view.moc"
