/*
 * Drives the back side view through its own buttons and text field inside a bare host window and
 * compares what reaches the ConfiguratorModel. The gallery and the typing pause both follow one
 * fake clock, so a test decides when time passes by calling advance(); a pick is a queued answer,
 * a click and 100 ms. Widgets are looked up anew by object name, text or tooltip, since the view
 * may be replaced in mid-test. init() builds the later objects over the earlier ones and cleanup()
 * takes them down in reverse. Steps inside a test build on the state the earlier steps left.
 */
#include "core/platform/image_picker_provider.h"
#include "core/platform/platform_error.h"
#include "core/state/providers.h"
#include "core/theme/shipped_fonts.h"
#include "core/widgets/chip.h"
#include "features/configurator/domain/back_side.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/presentation/back_side_view.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/chips_row.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "core/state/async_value.h"
#include "support/fake_clock.h"
#include "support/widget_helpers.h"

#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_back_side_view {

namespace {

// A gallery that answers 100 ms (of the fake clock) after it was asked: a picture, a cancel,
// or a failure; with nothing queued the user cancels.
class SlowImagePicker final : public ImagePicker
{
public:
    // What the view asked for, kept so that a test can compare source, size and quality after the
    // pick is over.
    struct Call
    {
        ImageSource source;
        QSize maxSize;
        int quality;
    };

    explicit SlowImagePicker(std::shared_ptr<Clock> clock)
        : m_clock(std::move(clock))
    { }

    // The request is noted before the wait and the answer taken after it, so a call counts from
    // the moment of the click, even while the gallery is still "open".
    QCoro::Task<std::optional<PickedFile>> pickImage(
        ImageSource source, QSize maxSize, int quality) override
    {
        calls.append({ source, maxSize, quality });
        co_await m_clock->delay(100ms);
        // The queue is looked at after the delay, so an answer may still be added while the
        // gallery is open.
        if (answers.isEmpty())
            co_return std::nullopt;
        const Answer answer = answers.takeFirst();
        // A failure text wins over a file. Thrown inside the coroutine, it surfaces where the
        // caller awaits the task.
        if (!answer.failure.isEmpty())
            throw PlatformError(answer.failure);
        co_return answer.file;
    }

    // A file alone is a pick, neither field is a cancel, and a non-empty failure is thrown
    // whatever the file holds.
    struct Answer
    {
        std::optional<PickedFile> file;
        QString failure;
    };
    // Taken from the front, one for each call that finds the queue filled, so answers must be
    // queued in the order of the picks.
    QList<Answer> answers;
    QList<Call> calls;

private:
    std::shared_ptr<Clock> m_clock;
};

// The fill tells apart pictures of equal size. The bytes are no real image, so the tests compare
// content and size and nothing drawn.
QByteArray pictureOfSize(qsizetype size, char fill = 'p')
{
    return QByteArray(size, fill);
}

// Matching the tooltip as well finds buttons that show no text. The first match wins, hidden
// buttons are found too, and no match gives null; root itself must not be null, so there has to be
// a view when this is called.
template<class Button>
Button *buttonNamed(const QWidget *root, const QString &textOrTip)
{
    for (Button *button : root->findChildren<Button *>()) {
        if (button->text() == textOrTip || button->toolTip() == textOrTip)
            return button;
    }
    return nullptr;
}

} // namespace

// Qt Test runs all the slots and data rows on one instance of this class, so whatever a test must
// not inherit is rebuilt in init().
class TestBackSideView : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    // Shared with the container: the view asks it through the provider while the test queues
    // answers and reads the calls here.
    std::shared_ptr<SlowImagePicker> m_picker;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<ConfiguratorModel> m_model;
    std::unique_ptr<QWidget> m_host;
    // The host owns the view as its child. The QPointer turns null when the view is deleted, be it
    // by the host or by a test.
    QPointer<BackSideView> m_view;

    const ConfiguratorState &state() const { return m_model->state(); }
    QPlainTextEdit *textEdit() const { return requireChild<QPlainTextEdit>(m_view, u"back-text"_s); }
    QWidget *positionRow() const { return requireChild<QWidget>(m_view, u"back-text-position"_s); }
    ChipsRow *decorRow() const { return requireChild<ChipsRow>(m_view, u"back-decor"_s); }
    QWidget *pictureNudge() const { return requireChild<QWidget>(m_view, u"back-picture-nudge"_s); }
    QWidget *decorNudge() const { return requireChild<QWidget>(m_view, u"back-decor-nudge"_s); }
    QPushButton *addButton() const
    {
        return buttonNamed<QPushButton>(m_view, u"Добавить изображение (гравировка)"_s);
    }
    QAbstractButton *removeButton() const
    {
        return buttonNamed<QAbstractButton>(m_view, u"Убрать изображение"_s);
    }
    // Asks whether the widget would be visible with the host on screen, so the window's own state
    // does not matter. Null counts as not shown, so !shown(x) also holds for a widget that does
    // not exist.
    bool shown(const QWidget *widget) const { return widget && widget->isVisibleTo(m_host.get()); }

    // The null check has to come first, as the two lines after it use the button. A QVERIFY that
    // fails here marks the test as failed but returns from this helper alone.
    void click(QAbstractButton *button)
    {
        QVERIFY(button);
        QVERIFY(shown(button));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void clickNudge(QWidget *row, const QString &tooltip)
    {
        click(buttonNamed<QToolButton>(row, tooltip));
    }

    // Picks through the "add" button (or "Заменить" once there is a picture) and lets the
    // gallery answer.
    void pick(const SlowImagePicker::Answer &answer)
    {
        // Queued before the click, so that it is there when the gallery's 100 ms end.
        m_picker->answers.append(answer);
        QAbstractButton *start = addButton();
        // The add button counts as absent when it is missing or merely hidden; either way the pick
        // goes through the replace button.
        if (!shown(start))
            start = buttonNamed<QPushButton>(m_view, u"Заменить"_s);
        click(start);
        // Exactly the picker's delay: the tests read the state right after pick() and need the
        // answer to have arrived.
        m_clock->advance(100ms);
    }
    static SlowImagePicker::Answer picture(const QByteArray &bytes, const QString &name = u"photo.jpg"_s)
    {
        // The empty failure text is what makes this a pick and not an error.
        return { PickedFile::inMemory(bytes, name), QString() };
    }

    void setBackText(const QString &text)
    {
        // Replaces the whole text, and the 250 ms then run out the typing pause, so the model has
        // told its views by the time this returns.
        textEdit()->setPlainText(text);
        m_clock->advance(250ms);
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_picker = std::make_shared<SlowImagePicker>(m_clock);
        // Both overrides are cast to the interface type the provider holds, yet point to the same
        // objects as the fields, so advancing m_clock moves time for the view as well.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            imagePickerProvider.overrideWithValue(std::shared_ptr<ImagePicker>(m_picker)) });
        m_model = std::make_unique<ConfiguratorModel>(*m_container);
        m_host = std::make_unique<QWidget>();
        m_host->resize(480, 900);
        auto *layout = new QVBoxLayout(m_host.get());
        m_view = new BackSideView(*m_container, *m_model, m_host.get());
        layout->addWidget(m_view);
        // The stretch takes the spare height of the 900 px host, so the view is not pulled taller
        // than it asks to be and the height test measures the field's own wish.
        layout->addStretch(1);
        m_host->show();
        m_host->activateWindow();
        // Focus events reach widgets in an active window only, and the typing test depends on
        // them.
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    }

    void cleanup()
    {
        // The host goes first because the view inside it refers to the model and the container;
        // the model refers to the container in turn. The last two resets just drop the test's own
        // handles.
        m_host.reset();
        m_model.reset();
        m_container.reset();
        m_picker.reset();
        m_clock.reset();
    }

    // The lines are the text's non-blank lines, trimmed; the position chips come with them and
    // the chosen position outlives their absence.
    void linesAndPositionChips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("blank line and spaces") << u"Помним\n\n  Любим  "_s << QStringList { u"Помним"_s, u"Любим"_s };
        QTest::newRow("blank lines only") << u"  \n\t\n "_s << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one line") << u"Вечная память"_s << QStringList { u"Вечная память"_s };
    }
    void linesAndPositionChips()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QVERIFY(!shown(positionRow()));
        // The position chips need at least one line to be on screen, so a first text goes in
        // before "bottom" can be clicked.
        setBackText(u"Помним"_s);
        click(requireChild<ChipsRow>(m_view, u"back-text-position"_s)->chip(u"bottom"_s));
        QCOMPARE(state().back.backTextPos, u"bottom"_s);

        setBackText(text);
        // For example "  \n\t\n " splits into three lines that are all blank and gives none, while
        // the text with "Помним" and "  Любим  " around a blank line gives two.
        QCOMPARE(backLines(state()), lines);
        QCOMPARE(shown(positionRow()), !lines.isEmpty());
        // Checked for the blank rows as well: hiding the chips must not reset the choice.
        QCOMPARE(state().back.backTextPos, u"bottom"_s);
        QCOMPARE(textEdit()->placeholderText(), u"Каждая строка — отдельной строкой на стеле"_s);
        QCOMPARE(textEdit()->accessibleName(), u"Текст (эпитафия, цитата, молитва)"_s);
    }

    // Typing is priced and drawn once, after the pause; leaving the field does it at once and
    // only when something was typed. The design telling its views keeps the cursor where it is.
    void typingTellsOnceAfterThePause()
    {
        QSignalSpy changed(m_model.get(), &ConfiguratorModel::changed);
        QPlainTextEdit *edit = textEdit();
        edit->setFocus();
        typeText(edit, u"Помним"_s);
        // The text is in the state at once, before any signal; what waits for the pause is
        // changed().
        QCOMPARE(state().back.backText, u"Помним"_s);
        // 249 ms and then 1 ms pin the pause to exactly 250 ms.
        m_clock->advance(249ms);
        QCOMPARE(changed.size(), 0);
        m_clock->advance(1ms);
        QCOMPARE(changed.size(), 1);
        // Six letters typed leave the cursor at 6. Setting the field's text again on changed()
        // would send it back to 0.
        QCOMPARE(edit->textCursor().position(), 6);

        QTest::keyClick(edit, Qt::Key_Return);
        typeText(edit, u"Любим"_s);
        QCOMPARE(state().back.backText, u"Помним\nЛюбим"_s);
        // The clock has not moved since the second text was typed, so the count is still that of
        // the first.
        QCOMPARE(changed.size(), 1);
        // Somewhere for the focus to go. The host is already on screen, so a child made now needs
        // its own show().
        auto *other = new QLineEdit(m_host.get());
        other->show();
        other->setFocus();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(backLines(state()), (QStringList { u"Помним"_s, u"Любим"_s }));
        // Well past the pause: leaving the field has used up the pending signal, and it must not
        // come a second time.
        m_clock->advance(1s);
        QCOMPARE(changed.size(), 2);
        // In and out again without typing, so there is nothing to tell.
        edit->setFocus();
        other->setFocus();
        QCOMPARE(changed.size(), 2);
    }

    // The field shows two lines at least and four at most.
    void textFieldGrowsFromTwoToFourLines()
    {
        const auto heightFor = [this](int lines) {
            QStringList text;
            for (int i = 0; i < lines; ++i)
                text << u"Строка"_s;
            setBackText(text.join(u'\n'));
            // The new size reaches the widget through posted layout events, so they have to run
            // before the height is read.
            QCoreApplication::processEvents();
            return textEdit()->height();
        };
        const int one = heightFor(1);
        // One line is as tall as two, which shows the lower bound; seven being as tall as four
        // shows the upper one further down.
        QCOMPARE(heightFor(2), one);
        const int three = heightFor(3);
        const int four = heightFor(4);
        QVERIFY(three > one);
        QVERIFY(four > three);
        QCOMPARE(heightFor(7), four);
    }

    // The gallery is asked for a picture 900 px wide at most at quality 85; 1 MiB is the most
    // it may weigh. A refused picture leaves the one before in place.
    void pictureSizeLimit_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exactly 1 MiB") << qsizetype(1048576) << true;
        QTest::newRow("one byte more") << qsizetype(1048577) << false;
        QTest::newRow("small") << qsizetype(10) << true;
    }
    void pictureSizeLimit()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, accepted);
        // Five bytes of 'b' differ in size from each row's picture, so the size alone tells
        // whether the old picture stayed.
        const QByteArray before = pictureOfSize(5, 'b');
        pick(picture(before));
        QCOMPARE(state().back.backImageBytes, before);

        pick(picture(pictureOfSize(size)));
        QCOMPARE(m_picker->calls.size(), 2);
        QCOMPARE(m_picker->calls.last().source, ImageSource::Gallery);
        QCOMPARE(m_picker->calls.last().maxSize.width(), 900);
        // Width is the bound that counts. The height only has to be too large to limit a picture
        // of ordinary shape.
        QVERIFY(m_picker->calls.last().maxSize.height() >= 100000);
        QCOMPARE(m_picker->calls.last().quality, 85);
        // 1048576 bytes replace the five; 1048577 are refused and the size stays 5.
        QCOMPARE(state().back.backImageBytes.size(), accepted ? size : before.size());
        QCOMPARE(state().back.backImageData.isEmpty(), false);
        if (accepted) {
            QCOMPARE(latestSnackText(m_host.get()), QString());
            return;
        }
        QCOMPARE(latestSnackText(m_host.get()), u"Изображение слишком большое, выберите < 1 МБ"_s);
        // The notice appeared as pick() ended. It is still there 3.9 s later and gone by 4.9 s, so
        // its life ends somewhere between the two.
        m_clock->advance(3900ms);
        QCOMPARE(latestSnackText(m_host.get()), u"Изображение слишком большое, выберите < 1 МБ"_s);
        m_clock->advance(1s);
        QCOMPARE(latestSnackText(m_host.get()), QString());
    }

    // The type comes from the file's name alone, whatever the bytes are.
    void pictureTypeFromTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("PNG in capitals") << u"PHOTO.PNG"_s << u"image/png"_s;
        QTest::newRow("png") << u"scan.png"_s << u"image/png"_s;
        QTest::newRow("jpg") << u"photo.jpg"_s << u"image/jpeg"_s;
        // Whatever does not end in .png, in either case, counts as JPEG, a name without any ending
        // included.
        QTest::newRow("webp") << u"photo.webp"_s << u"image/jpeg"_s;
        QTest::newRow("png in the middle") << u"photo.png.jpeg"_s << u"image/jpeg"_s;
        QTest::newRow("no ending") << u"photo"_s << u"image/jpeg"_s;
    }
    void pictureTypeFromTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        // Plain text on purpose: a type read from the content could not come out as expected here.
        const QByteArray bytes("any bytes at all");
        pick(picture(bytes, name));
        QCOMPARE(state().back.backImageData,
            u"data:"_s + type + u";base64,"_s + QString::fromLatin1(bytes.toBase64()));
        // A picture swaps the add button for the remove button and the nudge row.
        QVERIFY(!shown(addButton()));
        QVERIFY(shown(removeButton()));
        QVERIFY(shown(pictureNudge()));
    }

    // A cancel or an empty file changes nothing and says nothing; a failing gallery says why and
    // keeps the picture there was.
    void cancelEmptyAndFailure()
    {
        const QByteArray before = pictureOfSize(7);
        pick(picture(before));
        // Created after the first pick, so that its count starts at zero with a picture already in
        // place.
        QSignalSpy changed(m_model.get(), &ConfiguratorModel::changed);

        pick({ std::nullopt, QString() });
        pick(picture(QByteArray()));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(latestSnackText(m_host.get()), QString());

        pick({ std::nullopt, u"Cannot read the picture /tmp/x.heic"_s });
        QCOMPARE(changed.size(), 0);
        QCOMPARE(state().back.backImageBytes, before);
        const QString notice = latestSnackText(m_host.get());
        QVERIFY2(notice.startsWith(u"Не удалось выбрать изображение: "_s), qPrintable(notice));
        // "heic" occurs only in the path within the error, so finding it would mean the raw error
        // text reached the user.
        QVERIFY2(!notice.contains(u"heic"_s), qPrintable(notice));
    }

    // A picture on disk is read from its file; a file that has gone is a failure.
    void pictureFromAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"back.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png-bytes");
        // Closing flushes the bytes to disk before the view reads the same path.
        file.close();
        pick({ PickedFile::onDisk(path), QString() });
        QCOMPARE(state().back.backImageBytes, QByteArray("png-bytes"));
        QVERIFY(state().back.backImageData.startsWith(u"data:image/png;base64,"_s));

        // This name was never written, so the read fails, and the earlier picture has to survive
        // that.
        pick({ PickedFile::onDisk(dir.filePath(u"gone.jpg"_s)), QString() });
        QCOMPARE(state().back.backImageBytes, QByteArray("png-bytes"));
        QVERIFY(latestSnackText(m_host.get()).startsWith(u"Не удалось выбрать изображение: "_s));
    }

    // The block closed while the gallery is open: the answer is dropped without a word.
    void blockGoneWhilePicking()
    {
        // The first answer is over the limit and would bring the size notice, the second is small
        // and would be stored. Between them they cover both things a late answer could do.
        m_picker->answers.append(picture(pictureOfSize(2000000)));
        m_picker->answers.append(picture(pictureOfSize(10)));
        click(addButton());
        // Deleted while the gallery still waits on the clock. The layout lets go of the widget by
        // itself and m_view turns null.
        delete m_view;
        m_clock->advance(100ms);
        QVERIFY(state().back.backImageBytes.isEmpty());
        QCOMPARE(latestSnackText(m_host.get()), QString());

        // Stored in m_view again because the lookup helpers search there, and shown by hand
        // because the host is already on screen.
        m_view = new BackSideView(*m_container, *m_model, m_host.get());
        m_host->layout()->addWidget(m_view);
        m_view->show();
        click(addButton());
        delete m_view;
        m_clock->advance(100ms);
        QVERIFY(state().back.backImageBytes.isEmpty());
    }

    // Removing shows the add button again and keeps the picture's place and size, which the
    // next picture takes over; "Заменить" picks anew.
    void removeAndReplaceKeepThePlace()
    {
        pick(picture(pictureOfSize(10, 'a')));
        // One click each: a step is 0.03 for the place, and the first enlargement gives a scale of
        // 1.08.
        clickNudge(pictureNudge(), u"Правее"_s);
        clickNudge(pictureNudge(), u"Ниже"_s);
        clickNudge(pictureNudge(), u"Больше"_s);
        QCOMPARE(state().back.backImageDx, 0.03);
        QCOMPARE(state().back.backImageDy, 0.03);
        QCOMPARE(state().back.backImageScale, 1.08);

        click(removeButton());
        QVERIFY(state().back.backImageBytes.isEmpty());
        QVERIFY(state().back.backImageData.isEmpty());
        QVERIFY(shown(addButton()));
        QVERIFY(!shown(pictureNudge()));

        pick(picture(pictureOfSize(10, 'b')));
        QCOMPARE(state().back.backImageBytes, pictureOfSize(10, 'b'));
        QCOMPARE(state().back.backImageDx, 0.03);
        QCOMPARE(state().back.backImageScale, 1.08);

        // With a picture in place the add button is hidden, so this pick takes the replace button,
        // and the third call proves that it opened the gallery.
        pick(picture(pictureOfSize(10, 'c')));
        QCOMPARE(m_picker->calls.size(), 3);
        QCOMPARE(state().back.backImageBytes, pictureOfSize(10, 'c'));
        QCOMPARE(state().back.backImageDy, 0.03);
    }

    // Any decor chip, the chosen one too, puts the decor back in its place and keeps its size;
    // a decor alone makes the monument engraved. The decors offered follow the pictures
    // delivered; one chosen before stays chosen without a chip.
    void decorChips()
    {
        QVERIFY(!hasEngraving(state()));
        QVERIFY(!shown(decorNudge()));
        // No chip yet for "angel": it appears below, once its picture is reported as delivered.
        QVERIFY(!decorRow()->chip(u"angel"_s));
        click(decorRow()->chip(u"roses"_s));
        QCOMPARE(state().back.backDecor, u"roses"_s);
        QVERIFY(hasEngraving(state()));
        QVERIFY(shown(decorNudge()));

        clickNudge(decorNudge(), u"Ниже"_s);
        clickNudge(decorNudge(), u"Левее"_s);
        clickNudge(decorNudge(), u"Больше"_s);
        QCOMPARE(state().back.backDecorDy, 0.03);
        QCOMPARE(state().back.backDecorDx, -0.03);
        // The same chip once more. Both offsets return to zero while the scale stays at 1.08.
        click(decorRow()->chip(u"roses"_s));
        QCOMPARE(state().back.backDecorDx, 0.0);
        QCOMPARE(state().back.backDecorDy, 0.0);
        QCOMPARE(state().back.backDecorScale, 1.08);

        m_model->takeDecorAssets(AsyncValue<QSet<QString>>::data({ u"angel"_s }));
        QVERIFY(decorRow()->chip(u"angel"_s));
        click(decorRow()->chip(u"angel"_s));
        QCOMPARE(decorRow()->selected(), u"angel"_s);
        // An empty set takes the chip away again, but the state must keep the key.
        m_model->takeDecorAssets(AsyncValue<QSet<QString>>::data({}));
        QVERIFY(!decorRow()->chip(u"angel"_s));
        QCOMPARE(state().back.backDecor, u"angel"_s);
        // With the chosen decor not on offer, none of the remaining chips may look chosen in its
        // stead.
        for (const ChoiceOption &option : decorChoices(state()))
            QVERIFY(!decorRow()->chip(option.key)->isChecked());

        click(decorRow()->chip(u"none"_s));
        QVERIFY(!shown(decorNudge()));
        QVERIFY(!hasEngraving(state()));
    }

    // Every engraving font previews in a face the program ships and registers: the family Qt
    // resolves is the first one the font names.
    void engravingFontsPreviewInShippedFaces()
    {
        const QStringList registered = registerShippedFonts();
        for (const QString &family : { u"PT Serif"_s, u"PT Sans"_s, u"PT Sans Narrow"_s,
                 u"EB Garamond"_s, u"Old Standard TT"_s, u"Lobster Two"_s })
            QVERIFY2(registered.contains(family), qPrintable(registered.join(u", "_s)));
        // A second call has to give the same list, so registering twice is harmless.
        QCOMPARE(registerShippedFonts(), registered);
        for (const EngraveFont &font : engraveFonts()) {
            for (const QString &family : font.previewFamilies)
                QVERIFY2(registered.contains(family), qPrintable(font.id + u": "_s + family));
            QFont preview;
            preview.setFamilies(font.previewFamilies);
            // QFontInfo names the face Qt really uses, not the one asked for, so a family that
            // could not be resolved would show up here as its substitute.
            QCOMPARE(QFontInfo(preview).family(), font.previewFamilies.first());
        }
    }
};

// Q_OBJECT stands in a .cpp, so the moc output has to be included after the class, as below.
LAPIDOR_TEST_MAIN(TestBackSideView)
} // namespace tst_back_side_view
#include "tst_back_side_view.moc"
