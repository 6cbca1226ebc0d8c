/*
 * Checks the domain rules for the persons on a monument and their engraving: person count,
 * portraits, dates, letters, prices, fonts, decor and the back side. The tests work on a plain
 * ConfiguratorState: they fill its fields directly or through functions such as applyPersonCount,
 * chooseEngraving and storePortrait, then compare the state or the texts and totals derived from
 * it. Slots ending in _data build tables, and the slot of the same name without the suffix runs
 * once per row. Order matters inside many tests, because a person has to exist under the current
 * count before personAt or storePortrait can reach that person. Expected user texts are written
 * out in full, so a change of wording fails here too.
 */
#include "features/configurator/domain/back_side.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/domain/person_dates.h"
#include "features/configurator/domain/persons.h"

#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_engraving_persons {

namespace {

// A person whose every field differs from the others' and from the defaults.
MonumentPerson filledPerson(int number)
{
    // The fields depend on the number alone, so a test can call this again later and compare with
    // a fresh copy instead of keeping the original.
    MonumentPerson p;
    p.surname = u"Фамилия%1"_s.arg(number);
    p.firstName = u"Имя%1"_s.arg(number);
    p.patronymic = u"Отчество%1"_s.arg(number);
    // The fixed leading zero suits one-digit numbers: 3 gives 03.01.1950, while 10 would give
    // 010.01.1950.
    p.born = u"0%1.01.1950"_s.arg(number);
    p.died = u"0%1.02.2020"_s.arg(number);
    // The byte count equals the number, so the data URLs differ too: person 2 holds "xx" and
    // person 4 holds "xxxx".
    p.portraitBytes = QByteArray(number, 'x');
    p.portraitData = dataUrlOf(u"image/png"_s, p.portraitBytes);
    // The two offsets have opposite signs, so a mix-up of dx and dy while a person is stored or
    // restored shows in the comparison. Person 2 gets 0.06, -0.06 and a scale of 1.16.
    p.dx = 0.03 * number;
    p.dy = -0.03 * number;
    p.scale = 1.0 + 0.08 * number;
    return p;
}

// The count is raised before the loop because the loop writes through the pointer from personAt,
// which is null for a person beyond the count. Indexes run from 0 while filledPerson takes numbers
// from 1, hence i + 1.
ConfiguratorState stateWithFourFilledPersons()
{
    ConfiguratorState state;
    applyPersonCount(state, 4);
    for (int i = 0; i < 4; ++i)
        *personAt(state, i) = filledPerson(i + 1);
    return state;
}

// Person 1 with the lines ИВАНОВ / Иван Петрович / 12.03.1950 — 05.06.2020: 34 letters.
ConfiguratorState stateWith34Letters()
{
    // The sum is 6 + 4 + 8 name letters and 8 + 8 date digits, which makes 34. Spaces, dots and
    // the dash add nothing.
    ConfiguratorState state;
    MonumentPerson &p = state.persons.person1;
    // The padding and the lower case are deliberate: the expected line is ИВАНОВ, so trimming and
    // upper-casing are exercised along with the count.
    p.surname = u"  иванов "_s;
    p.firstName = u"Иван"_s;
    p.patronymic = u"Петрович"_s;
    p.born = u"12.03.1950"_s;
    p.died = u"05.06.2020"_s;
    return state;
}

// Turns a row's path such as "3 2 4" into the list 3, 2, 4. A piece that is no number would become
// 0, which applyPersonCount takes as 1, so a typing slip in a row would not stop the test by
// itself.
QList<int> counts(const QString &path)
{
    QList<int> out;
    for (const QString &piece : path.split(u' ', Qt::SkipEmptyParts))
        out << piece.toInt();
    return out;
}

} // namespace

// Qt Test finds the tests through the private slots and pairs a table with its test by name, so
// renaming one slot means renaming its _data partner as well. Q_OBJECT in a .cpp file is also why
// the generated .moc is included at the end, after the class is complete.
class TestEngravingPersons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void personCountKeepsPersons_data();
    void personCountKeepsPersons();
    void widthsAndPlateFollowTheCount_data();
    void widthsAndPlateFollowTheCount();
    void reductionQuestion_data();
    void reductionQuestion();
    void portraitPlacementAndHandOver();
    void pictures_data();
    void pictures();

    void dateMask_data();
    void dateMask();
    void dateRules_data();
    void dateRules();
    void datePicker();

    void personLinesAndLetters_data();
    void personLinesAndLetters();
    void metalLetters_data();
    void metalLetters();
    void medallion_data();
    void medallion();
    void portraitChoices();
    void decorCornerRule_data();
    void decorCornerRule();
    void fonts();
    void textSizeBounds_data();
    void textSizeBounds();
    void whatCountsAsEngraving_data();
    void whatCountsAsEngraving();
    void backSide();
};

void TestEngravingPersons::personCountKeepsPersons_data()
{
    QTest::addColumn<QString>("path"); // counts applied one after the other to four persons
    // The person numbers, counted from 1, that are still held in personSnapshots once the whole
    // path has been applied.
    QTest::addColumn<QList<int>>("snapshotsAfter");

    QTest::newRow("4 → 2 → 4 restores 3 and 4") << u"2 4"_s << QList<int> {};
    // Going down to 1 puts persons 3 and 4 aside. Going up to 2 needs neither, so both snapshots
    // remain.
    QTest::newRow("4 → 1 → 2 keeps person 2") << u"1 2"_s << QList<int> { 3, 4 };
    QTest::newRow("4 → 1 → 3 restores person 3") << u"1 3"_s << QList<int> { 4 };
    // Persons 4 and 3 are dropped in separate steps. The return to 4 has to bring back both and
    // use up both snapshots.
    QTest::newRow("4 → 3 → 2 → 4 after several drops") << u"3 2 4"_s << QList<int> {};
    // 0 acts as 1 and 9 acts as 4, so this row is really 4 → 1 → 4.
    QTest::newRow("out of range is clamped") << u"0 9"_s << QList<int> {};
}

// Starts from four distinct persons, walks the path and then checks three places: the persons now
// shown, the length of extraPersons and the snapshots left over. A person restored into the wrong
// slot fails the field-by-field comparison with filledPerson.
void TestEngravingPersons::personCountKeepsPersons()
{
    QFETCH(QString, path);
    QFETCH(QList<int>, snapshotsAfter);

    ConfiguratorState state = stateWithFourFilledPersons();
    for (int count : counts(path))
        applyPersonCount(state, count);

    const int shown = state.persons.personCount;
    QCOMPARE(shown, std::clamp(counts(path).last(), 1, 4));
    // Persons 1 and 2 have members of their own, so extraPersons holds those from the third on: a
    // count of 3 gives 1 entry, and counts of 1 and 2 give 0.
    QCOMPARE(state.persons.extraPersons.size(), std::clamp(shown - 2, 0, 2));
    for (int i = 0; i < shown; ++i)
        QCOMPARE(*personAt(state, i), filledPerson(i + 1));
    // The list comparison depends on order as well as content, so the expected numbers in the
    // table are ascending.
    QCOMPARE(state.persons.personSnapshots.keys(), snapshotsAfter);
    // Person 2 is kept even while hidden.
    QCOMPARE(state.persons.person2, filledPerson(2));
}

void TestEngravingPersons::widthsAndPlateFollowTheCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("cvetnikType");
    QTest::addColumn<QString>("plateCover");
    QTest::addColumn<double>("stelaWidth");
    QTest::addColumn<double>("tumbaWidth");
    QTest::addColumn<double>("cvetnikWidth");
    QTest::addColumn<double>("plateWidth");
    QTest::addColumn<double>("plateLength");
    QTest::addColumn<QString>("platePosition"); // "foot" before the change

    const QString closed = u"закрытый"_s;
    // With the full cover the plate overhangs the closed type: 60 + 4 = 64 wide and 100 + 2 = 102
    // long. The position also moves from foot to head.
    QTest::newRow("1 closed full")
        << 1 << closed << u"full"_s << 60.0 << 60.0 << 60.0 << 64.0 << 102.0 << u"head"_s;
    QTest::newRow("2 closed full")
        << 2 << closed << u"full"_s << 120.0 << 120.0 << 120.0 << 124.0 << 102.0 << u"head"_s;
    // With the part cover there is no overhang, so the plate takes 180 × 100 exactly.
    QTest::newRow("3 closed part: plate under the pedestal, not forced to the head")
        << 3 << closed << u"part"_s << 180.0 << 180.0 << 180.0 << 180.0 << 100.0 << u"foot"_s;
    // Four persons do not continue the step of 60 per person: the stela is 200 wide and the other
    // widths are 220, not 240. This type takes the plate size without overhang even though the
    // cover is full.
    QTest::newRow("4 plate only") << 4 << u"плита"_s << u"full"_s << 200.0 << 220.0 << 220.0
                                  << 220.0 << 100.0 << u"foot"_s;
    // 33 and 44 are the values set before the call. They show that the plate is left alone while
    // the other widths still follow the count.
    QTest::newRow("4 open bed: plate untouched")
        << 4 << u"открытый"_s << u"full"_s << 200.0 << 220.0 << 220.0 << 33.0 << 44.0 << u"foot"_s;
}

// The type, the cover and the length are set before applyPersonCount because the plate size is
// worked out from them during that call.
void TestEngravingPersons::widthsAndPlateFollowTheCount()
{
    QFETCH(int, count);
    QFETCH(QString, cvetnikType);
    QFETCH(QString, plateCover);

    ConfiguratorState state;
    state.monument.cvetnikType = cvetnikType;
    state.monument.plateCover = plateCover;
    state.monument.cvetnikLengthCm = 100;
    // Values that no rule here would produce, so an untouched plate can be told from a
    // recalculated one.
    state.monument.plateWidthCm = 33;
    state.monument.plateLengthCm = 44;
    state.monument.platePosition = u"foot"_s;
    applyPersonCount(state, count);

    // QTEST compares with the named column of the current row, which is why these columns need no
    // QFETCH above.
    QTEST(state.monument.stelaWidthCm, "stelaWidth");
    QTEST(state.monument.tumbaWidthCm, "tumbaWidth");
    QTEST(state.monument.cvetnikWidthCm, "cvetnikWidth");
    QTEST(state.monument.plateWidthCm, "plateWidth");
    QTEST(state.monument.plateLengthCm, "plateLength");
    QTEST(state.monument.platePosition, "platePosition");
    // The plot type follows the count as well. The count starts at 1 and the list at 0, hence
    // count - 1. The outer parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    QCOMPARE(state.plot.plotType,
        (QList<PlotType> { PlotType::single, PlotType::twin, PlotType::triple, PlotType::family }
                .at(count - 1)));
}

void TestEngravingPersons::reductionQuestion_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<std::optional<QString>>("text");

    // Builds the full expected question around the part that varies, the numbers of the persons
    // who would disappear. These run from the new count plus 1 to the old count: 4 → 1 gives 2…4,
    // and 4 → 3 gives a single 4.
    const auto text = [](const QString &numbers) {
        return std::optional<QString>(u"Данные персон "_s + numbers
            + u" (ФИО, даты, портрет, эпитафия) исчезнут из формы. "
              u"Продолжить?"_s);
    };
    QTest::newRow("3 → 1") << 3 << 1 << text(u"2…3"_s);
    QTest::newRow("4 → 3") << 4 << 3 << text(u"4"_s);
    QTest::newRow("4 → 1") << 4 << 1 << text(u"2…4"_s);
    // The target is clamped before the numbers are formed. Without that the text would start at
    // person 1, who cannot be removed.
    QTest::newRow("3 → 0 is taken as 1") << 3 << 0 << text(u"2…3"_s);
    QTest::newRow("2 → 4 asks nothing") << 2 << 4 << std::optional<QString>();
    QTest::newRow("same count asks nothing") << 2 << 2 << std::optional<QString>();
}

// Only asks for the question and does not apply the new count. An empty optional in the table
// means that the change may go ahead without asking, as for an equal or a larger count.
void TestEngravingPersons::reductionQuestion()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(std::optional<QString>, text);

    ConfiguratorState state;
    applyPersonCount(state, from);
    const auto question = personReductionQuestion(state, to);
    QCOMPARE(question.has_value(), text.has_value());
    // The guard avoids reading an absent question. The comparison above it has already failed the
    // test if only one of the two sides is empty.
    if (question) {
        QCOMPARE(question->text, *text);
        QCOMPARE(question->title, u"Уменьшить число персон?"_s);
        QCOMPARE(question->cancelLabel, u"Отмена"_s);
        QCOMPARE(question->confirmLabel, u"Продолжить"_s);
    }
}

// Follows portraits from placement to the JSON handed over by buildPersons. Indexes start at 0
// while captions count from 1, and with a single person the caption carries no number.
void TestEngravingPersons::portraitPlacementAndHandOver()
{
    ConfiguratorState state;
    QCOMPARE(portraitPlacementCaption(state, 0), u"Портрет:"_s);
    applyPersonCount(state, 3);
    QCOMPARE(portraitPlacementCaption(state, 0), u"Портрет 1:"_s);
    QCOMPARE(portraitPlacementCaption(state, 2), u"Портрет 3:"_s);

    // Presses stop at the bounds; the other values stay.
    for (int i = 0; i < 40; ++i) {
        nudgePersonPortrait(state, 2, -placementMoveStep, placementMoveStep, 0);
        nudgePersonPortrait(state, 1, 0, 0, placementScaleStep);
    }
    // Forty presses go far beyond every limit, so the values rest on the bounds: dx at -0.45, dy
    // at 0.9 and, for the other person, scale at 1.8. The vertical range reaches further than the
    // horizontal one does here.
    QCOMPARE(personAt(state, 2)->dx, -0.45);
    QCOMPARE(personAt(state, 2)->dy, 0.9);
    QCOMPARE(personAt(state, 2)->scale, 1.0);
    QCOMPARE(personAt(state, 1)->scale, 1.8);
    nudgePersonPortrait(state, 3, 0.03, 0, 0); // person 4 is not there
    QVERIFY(!personAt(state, 3));

    state.persons.person1.surname = u"Петров"_s;
    // Person 2 was scaled before getting a picture. The scale of 1.8 expected in the JSON below
    // shows that storing a portrait does not reset its placement.
    QVERIFY(storePortrait(state, 1, "PNG", u"a.png"_s));
    const Json persons = buildPersons(state);
    QCOMPARE(persons.size(), size_t(3));
    // Comparing the dumped text fixes the order of the keys and the number format, 0.0 rather than
    // 0, besides the values. A missing portrait is written as null and is not left out.
    QCOMPARE(QString::fromStdString(persons[0].dump()),
        uR"({"portrait":null,"lines":["ПЕТРОВ"],"off":{"dx":0.0,"dy":0.0,"scale":1.0}})"_s);
    QCOMPARE(persons[1]["portrait"], Json("data:image/png;base64,UE5H"));
    QCOMPARE(persons[1]["off"]["scale"], Json(1.8));
    QCOMPARE(persons[2]["off"]["dx"], Json(-0.45));

    state.persons.person2.surname = u"Петрова"_s;
    QCOMPARE(person2Lines(state), QStringList { u"ПЕТРОВА"_s });
    // The surname of person 2 stays in the state after the reduction, so both the lines and the
    // hand-over have to go by the count and not by whether the fields are filled.
    applyPersonCount(state, 1);
    QCOMPARE(person2Lines(state), QStringList {});
    QCOMPARE(buildPersons(state).size(), size_t(1));
}

void TestEngravingPersons::pictures_data()
{
    QTest::addColumn<bool>("back"); // the back picture, else person 2's portrait
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<std::optional<QString>>("refusal");
    QTest::addColumn<QString>("mediaType");

    const std::optional<QString> none;
    // 1048576 is 1024 × 1024. The limit itself is accepted and the next byte is refused, although
    // the message says "< 1 МБ".
    QTest::newRow("portrait of exactly 1 MiB")
        << false << qsizetype(1048576) << u"p.jpg"_s << true << none << u"image/jpeg"_s;
    QTest::newRow("portrait one byte more")
        << false << qsizetype(1048577) << u"p.jpg"_s << false
        << std::optional(u"Фото слишком большое, выберите < 1 МБ"_s) << QString();
    QTest::newRow("empty portrait") << false << qsizetype(0) << u"p.jpg"_s << false
                                    << std::optional(u"Не удалось прочитать фото"_s) << QString();
    // The media type comes from the file name regardless of case. The bytes in these rows are
    // plain filler and no real picture.
    QTest::newRow("Photo.PNG") << false << qsizetype(10) << u"Photo.PNG"_s << true << none
                               << u"image/png"_s;
    QTest::newRow("back picture of exactly 1 MiB")
        << true << qsizetype(1048576) << u"PHOTO.PNG"_s << true << none << u"image/png"_s;
    QTest::newRow("back picture one byte more")
        << true << qsizetype(1048577) << u"b.png"_s << false
        << std::optional(u"Изображение слишком большое, выберите < 1 МБ"_s) << QString();
    // An empty back picture is not stored, yet gives no message, unlike an empty portrait. Both
    // columns are needed, since the refusal text alone would not tell this row from an accepted
    // one.
    QTest::newRow("empty back picture: refused silently")
        << true << qsizetype(0) << u"b.png"_s << false << none << QString();
    // The last extension decides, so the .png in the middle of the name has no effect.
    QTest::newRow("back picture.png.jpg")
        << true << qsizetype(3) << u"picture.png.jpg"_s << true << none << u"image/jpeg"_s;
}

// Runs the same checks on the portrait of person 2 or on the back picture. The refusal text and
// the storing function are called separately, so the two have to agree about the same bytes.
void TestEngravingPersons::pictures()
{
    QFETCH(bool, back);
    QFETCH(qsizetype, size);
    QFETCH(QString, fileName);
    QFETCH(bool, stored);
    QFETCH(std::optional<QString>, refusal);
    QFETCH(QString, mediaType);

    ConfiguratorState state;
    applyPersonCount(state, 2);
    // Earlier bytes are put in place first, so that a refused picture can be seen to leave them as
    // they were.
    const QByteArray old = "old";
    state.persons.person2.portraitBytes = old;
    state.back.backImageBytes = old;
    const QByteArray bytes(size, 'b');

    QCOMPARE(back ? backImageRefusal(bytes) : portraitRefusal(bytes), refusal);
    QCOMPARE(
        back ? storeBackImage(state, bytes, fileName) : storePortrait(state, 1, bytes, fileName),
        stored);
    const QByteArray kept = back ? state.back.backImageBytes : state.persons.person2.portraitBytes;
    const QString url = back ? state.back.backImageData : state.persons.person2.portraitData;
    QCOMPARE(kept, stored ? bytes : old);
    // The media type column is empty in the refused rows, so the URL is compared only after a
    // successful store.
    if (stored)
        QCOMPARE(
            url, u"data:"_s + mediaType + u";base64,"_s + QString::fromLatin1(bytes.toBase64()));

    // Standard Base64 with padding and no line breaks, and no portrait for a missing person.
    QCOMPARE(dataUrlOf(u"image/jpeg"_s, QByteArray(100, '\xff')).count(u'\n'), 0);
    QCOMPARE(dataUrlOf(u"image/png"_s, "ab"), u"data:image/png;base64,YWI="_s);
    // With two persons the valid indexes are 0 and 1, so index 2 asks for a third who is not
    // there.
    QVERIFY(!storePortrait(state, 2, "x", u"a.png"_s));
}

void TestEngravingPersons::dateMask_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursorAfter");

    QTest::newRow("type 1") << u"1"_s << 1 << u"1"_s << 1;
    // The dot is added as soon as the day is complete, but the cursor stays right after the typed
    // digit, at 2 of 3.
    QTest::newRow("type 2") << u"12"_s << 2 << u"12."_s << 2;
    QTest::newRow("type 0") << u"12.0"_s << 4 << u"12.0"_s << 4;
    QTest::newRow("type 5") << u"12.05"_s << 5 << u"12.05."_s << 5;
    // The digits left are 12051950. A cursor of -1 puts the result's cursor at the end, position
    // 10.
    QTest::newRow("paste among slashes, spaces and letters")
        << u"1/2 a0-5 19x5 0"_s << -1 << u"12.05.1950"_s << 10;
    QTest::newRow("a ninth digit is dropped") << u"12.05.19501"_s << 11 << u"12.05.1950"_s << 10;
    // The mask counts digits and does not read the separators: 122020 is cut as 12, 20 and 20.
    // dateRules has a row showing that such a text is later reported as a wrong format.
    QTest::newRow("pasted 1.2.2020") << u"1.2.2020"_s << 8 << u"12.20.20"_s << 8;
    // The cursor is kept by counting the digits before it. Two digits, 1 and 2, stand before
    // position 3, so it lands after the second digit of the new text, at 2.
    QTest::newRow("digit deleted in the middle") << u"12.5.1950"_s << 3 << u"12.51.950"_s << 2;
    // The letter before the cursor is no digit, so zero digits precede it and it goes to the
    // start.
    QTest::newRow("cursor before every digit") << u"x12"_s << 1 << u"12."_s << 0;
    QTest::newRow("cursor past the end is clamped") << u"123"_s << 99 << u"12.3"_s << 4;
    QTest::newRow("no digits") << u"abc"_s << 2 << QString() << 0;
}

void TestEngravingPersons::dateMask()
{
    QFETCH(QString, edited);
    QFETCH(int, cursor);
    QFETCH(QString, text);
    QFETCH(int, cursorAfter);

    // The text and the cursor are compared together as one value. The parentheses are needed
    // because the macro would otherwise split at the comma in the braces.
    QCOMPARE(maskDateEdit(edited, cursor), (MaskedDateEdit { text, cursorAfter }));
}

void TestEngravingPersons::dateRules_data()
{
    QTest::addColumn<QString>("born");
    QTest::addColumn<QString>("died");
    QTest::addColumn<std::optional<QString>>("bornError");
    QTest::addColumn<std::optional<QString>>("diedError");
    QTest::addColumn<std::optional<QString>>("diedNote");

    // Today is 15.06.2024.
    const std::optional<QString> none;
    const std::optional<QString> badDate = u"Некорректная дата"_s;
    const std::optional<QString> badForm = u"Формат: дд.мм.гггг"_s;
    const std::optional<QString> future = u"Дата в будущем"_s;
    const std::optional<QString> reversed = u"Дата смерти раньше даты рождения"_s;
    const std::optional<QString> old = u"Проверьте: возраст более 120 лет"_s;

    QTest::newRow("29.02.2023") << u"29.02.2023"_s << QString() << badDate << none << none;
    QTest::newRow("29.02.2024") << u"29.02.2024"_s << QString() << none << none << none;
    // The spaces around the second date do not turn it into a wrong format, so the text is trimmed
    // before it is judged. Each field reports its own error.
    QTest::newRow("31.02, 00.05, 10.13")
        << u"31.02.2021"_s << u" 00.05.2001 "_s << badDate << badDate << none;
    QTest::newRow("month 13, death") << QString() << u"10.13.2001"_s << none << badDate << none;
    QTest::newRow("masked 1.2.2020") << u"12.20.20"_s << QString() << badForm << none << none;
    // A date in the future is reported under both fields, even though the death date is empty
    // here.
    QTest::newRow("birth tomorrow") << u"16.06.2024"_s << QString() << future << future << none;
    QTest::newRow("death tomorrow")
        << u"01.01.1950"_s << u"16.06.2024"_s << future << future << none;
    QTest::newRow("death before birth")
        << u"02.01.1950"_s << u"01.01.1950"_s << reversed << reversed << none;
    QTest::newRow("equal dates, today")
        << u"15.06.2024"_s << u"15.06.2024"_s << none << none << none;
    // The wrong format of the death date takes precedence in its own field, while the birth field
    // still shows the message about the future.
    QTest::newRow("own error first") << u"16.06.2030"_s << u"1.1"_s << future << badForm << none;
    // The age is a note to be checked and not an error, so both error columns stay empty.
    QTest::newRow("more than 120 years")
        << u"01.01.1900"_s << u"02.01.2021"_s << none << none << old;
    // These dates are 43829 days apart, which at a mean year of 365.2425 days is just under 120.
    // The note needs more than 120 years.
    QTest::newRow("119.9997 years") << u"01.01.1900"_s << u"01.01.2020"_s << none << none << none;
    // Some 224 years lie between these dates, but the future date already gives an error and the
    // note is held back.
    QTest::newRow("no note with a pair error")
        << u"01.01.1800"_s << u"16.06.2024"_s << future << future << none;
    // These characters count as digits in Unicode, so a check by character class would let them
    // through. The expected format error limits dates to the digits 0 to 9.
    QTest::newRow("Arabic-Indic digits are no date")
        << u"\u0661\u0662.03.1950"_s << QString() << badForm << none << none;
}

void TestEngravingPersons::dateRules()
{
    QFETCH(QString, born);
    QFETCH(QString, died);

    // Today is passed in as an argument, so the rows about tomorrow and the future do not depend
    // on the clock of the machine running the test.
    const DatesRowMessages messages = datesRowMessages(born, died, QDate(2024, 6, 15));
    QTEST(messages.bornError, "bornError");
    QTEST(messages.diedError, "diedError");
    QTEST(messages.diedNote, "diedNote");
}

void TestEngravingPersons::datePicker()
{
    // For this day the picker opens on 1 January, 40 years before the given year, and its last
    // selectable day is the given day itself. The formatting check covers padding: day 5 and month
    // 3 become 05.03.
    const GrDatePickerRange range = grDatePickerRange(QDate(2024, 6, 15));
    QCOMPARE(range.initial, QDate(1984, 1, 1));
    QCOMPARE(range.first, QDate(1900, 1, 1));
    QCOMPARE(range.last, QDate(2024, 6, 15));
    QCOMPARE(formatGrDate(QDate(1961, 3, 5)), u"05.03.1961"_s);
}

void TestEngravingPersons::personLinesAndLetters_data()
{
    QTest::addColumn<QStringList>("fields"); // surname, first name, patronymic, born, died
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("letters");

    QTest::newRow("the 34-letter example")
        << QStringList { u" иванов "_s, u"Иван"_s, u"Петрович"_s, u"12.03.1950"_s, u"05.06.2020"_s }
        << QStringList { u"ИВАНОВ"_s, u"Иван Петрович"_s, u"12.03.1950 — 05.06.2020"_s } << 34;
    QTest::newRow("patronymic alone")
        << QStringList { QString(), QString(), u"Петрович"_s, QString(), QString() }
        << QStringList { u"Петрович"_s } << 8;
    // The dash is kept on the side of the missing date, so a lone death date cannot be read as a
    // birth date. It is not counted: 8 digits give 8.
    QTest::newRow("death date alone")
        << QStringList { QString(), QString(), QString(), QString(), u"05.06.2020"_s }
        << QStringList { u"— 05.06.2020"_s } << 8;
    QTest::newRow("birth date alone")
        << QStringList { QString(), QString(), QString(), u" 12.03.1950"_s, QString() }
        << QStringList { u"12.03.1950 —"_s } << 8;
    // Іваноў has six letters, of which І and ў are left out, giving 4. Ёжык adds 4, so Ё does
    // count. The lines still show every letter, including the upper-case Ў.
    QTest::newRow("Belarusian і and ў are not counted")
        << QStringList { u"Іваноў"_s, u"Ёжык"_s, QString(), QString(), QString() }
        << QStringList { u"ІВАНОЎ"_s, u"Ёжык"_s } << 8;
    // Five letters on each side of the hyphen make 10, and the hyphen itself is free.
    QTest::newRow("Latin letters count") << QStringList { u"Smith-Jones"_s, {}, {}, {}, {} }
                                         << QStringList { u"SMITH-JONES"_s } << 10;
    // Fields with nothing but spaces give no line at all, not an empty one.
    QTest::newRow("blank person") << QStringList { u"  "_s, QString(), u" "_s, QString(),
        QString() } << QStringList {}
                                  << 0;
}

// Checks the lines by two routes, engravingLines and linesFor with index 0, and then adds texts
// step by step to see which of them change the letter count.
void TestEngravingPersons::personLinesAndLetters()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, lines);
    QFETCH(int, letters);

    ConfiguratorState state;
    MonumentPerson &p = state.persons.person1;
    p.surname = fields[0];
    p.firstName = fields[1];
    p.patronymic = fields[2];
    p.born = fields[3];
    p.died = fields[4];
    QCOMPARE(engravingLines(state), lines);
    QCOMPARE(linesFor(state, 0), lines);
    QCOMPARE(letterCount(state), letters);

    // The epitaph counts, a hidden person 2, the plate and the back side do not.
    state.persons.person2.surname = u"Скрытый"_s;
    state.monument.plateText = u"Плита"_s;
    state.back.backText = u"Помним"_s;
    state.engraving.epitaph = u"  "_s;
    QCOMPARE(letterCount(state), letters);
    state.engraving.epitaph = u" Вечная память "_s;
    // Вечная and память have 6 letters each, hence 12. The spaces around and between them add
    // nothing.
    QCOMPARE(letterCount(state), letters + 12);
    applyPersonCount(state, 2);
    // Raising the count makes the surname Скрытый visible, which adds its 7 letters to the 12 of
    // the epitaph.
    QCOMPARE(letterCount(state), letters + 12 + 7);
    QCOMPARE(linesFor(state, 2), QStringList {});
}

void TestEngravingPersons::metalLetters_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("size");
    QTest::addColumn<std::optional<QString>>("line");
    QTest::addColumn<double>("price");

    // The unit price depends on both the font and the size: 34 × 14 = 476 here and 34 × 32 = 1088
    // in the next row.
    QTest::newRow("bronze romano small")
        << u"metal_gold"_s << u"romano"_s << u"small"_s
        << std::optional(u"Буквы 00930: 34 шт × 14 = 476 BYN"_s) << 476.0;
    QTest::newRow("steel mundial big")
        << u"metal_steel"_s << u"mundial"_s << u"big"_s
        << std::optional(u"Буквы 00750: 34 шт × 32 = 1088 BYN"_s) << 1088.0;
    QTest::newRow("engraved letters cost nothing")
        << u"engrave_gold"_s << u"romano"_s << u"small"_s << std::optional<QString>() << 0.0;
}

void TestEngravingPersons::metalLetters()
{
    QFETCH(QString, style);
    QFETCH(QString, font);
    QFETCH(QString, size);
    QFETCH(double, price);

    ConfiguratorState state = stateWith34Letters();
    chooseEngraving(state, EngravingChoice::LetterStyle, style);
    chooseEngraving(state, EngravingChoice::MetalFont, font);
    chooseEngraving(state, EngravingChoice::MetalLetterSize, size);
    QTEST(metalLettersLine(state), "line");
    QCOMPARE(lettersPrice(state), price);
    // No portrait and no manual price are set in this state, so the letters make up the whole
    // total.
    QCOMPARE(engravingTotal(state), price);
    // The font choice is offered for the metal styles only, and the table's style names carry that
    // in their prefix.
    QCOMPARE(showsEngravingChoice(state, EngravingChoice::MetalFont), style.startsWith(u"metal"));

    // Without letters there is no line; switching the style keeps the font and size.
    state.persons.person1 = {};
    QCOMPARE(metalLettersLine(state), std::optional<QString>());
    chooseEngraving(state, EngravingChoice::LetterStyle, u"engrave"_s);
    QCOMPARE(state.engraving.metalFont, font);
    QCOMPARE(state.engraving.metalLetterSize, size);
}

void TestEngravingPersons::medallion_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QList<int>>("portraits"); // indexes of persons with a portrait; 3 persons
    QTest::addColumn<int>("catalogue"); // 0 prices load, 1 failed, 2 no medallions
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<double>("total");

    // The catalogue holds М-01 at 150 and М-03 at 100; М-07 and the others are not in it.
    QTest::newRow("two ceramic, М-07 not in the catalogue")
        << u"ceramic"_s << u"oval"_s << u"gold"_s << QList<int> { 0, 1 } << 0
        << u"Медальоны М-07 × 2 — 640 BYN (цена из фолбэка, М-07 нет в каталоге)"_s << true
        << 640.0;
    QTest::newRow("catalogue price, no note")
        << u"ceramic"_s << u"oval"_s << u"none"_s << QList<int> { 0 } << 0
        << u"Медальон М-01 — 150 BYN"_s << false << 150.0;
    // М-03 costs 100 both here and in the catalogue, so the note and the warning, not the amount,
    // show which price was used. The failure flag counts even though the map below still holds the
    // item.
    QTest::newRow("catalogue failed")
        << u"ceramic"_s << u"rect"_s << u"none"_s << QList<int> { 0 } << 1
        << u"Медальон М-03 — 100 BYN (цена из фолбэка, каталог недоступен)"_s << true << 100.0;
    QTest::newRow("catalogue without medallions")
        << u"ceramic"_s << u"rect"_s << u"gold"_s << QList<int> { 1 } << 2
        << u"Медальон М-05 — 219 BYN (цена из фолбэка, в каталоге нет позиций М-XX)"_s << true
        << 219.0;
    // Heart with gold is priced and named as М-10, the same as if no frame had been chosen.
    QTest::newRow("heart with a gold frame falls back to no frame")
        << u"ceramic"_s << u"heart"_s << u"gold"_s << QList<int> { 0 } << 0
        << u"Медальон М-10 — 755 BYN (цена из фолбэка, М-10 нет в каталоге)"_s << true << 755.0;
    QTest::newRow("only person 3 has a portrait")
        << u"ceramic"_s << u"arch"_s << u"none"_s << QList<int> { 2 } << 0
        << u"Медальон М-14 — 430 BYN (цена из фолбэка, М-14 нет в каталоге)"_s << true << 430.0;
    // The portrait of person 4 is still held while three persons are shown, and it must not be
    // charged for.
    QTest::newRow("hidden person 4's portrait does not count")
        << u"ceramic"_s << u"oval"_s << u"none"_s << QList<int> { 3 } << 0 << QString() << false
        << 0.0;
    QTest::newRow("engraved portraits: no medallion")
        << u"engrave"_s << u"oval"_s << u"none"_s << QList<int> { 0, 1 } << 0 << QString() << false
        << 0.0;
}

// Compares the medallion line, its warning and the total, first without and then with a manual
// price on top. The portraits column also serves as the marker for the hidden case: index 3 stands
// for person 4.
void TestEngravingPersons::medallion()
{
    QFETCH(QString, mode);
    QFETCH(QString, shape);
    QFETCH(QString, frame);
    QFETCH(QList<int>, portraits);
    QFETCH(int, catalogue);
    QFETCH(QString, line);

    ConfiguratorState state;
    // The count starts at 4 so that index 3 can take a picture, and drops to 3 afterwards. With
    // the reverse order the store would be refused and the hidden case could not be set up.
    applyPersonCount(state, 4);
    for (int index : portraits)
        QVERIFY(storePortrait(state, index, "jpg", u"p.jpg"_s));
    applyPersonCount(state, 3);
    state.catalog.medallionPrices = { { u"М-01"_s, 150.0 }, { u"М-03"_s, 100.0 } };
    state.catalog.medallionPricesFailed = catalogue == 1;
    state.catalog.medallionPricesMissing = catalogue == 2;
    // These fields are set directly, since chooseEngraving may change the frame along with the
    // shape, as it does for arch in portraitChoices. This way the heart and gold pair reaches
    // medallionLine unaltered.
    state.engraving.portraitMode = mode;
    state.engraving.portraitShape = shape;
    state.engraving.portraitFrame = frame;

    const auto shown = medallionLine(state);
    QCOMPARE(shown ? shown->text : QString(), line);
    // No line at all counts as no warning, which suits the rows with an empty text.
    QTEST(shown && shown->warning, "warning");
    QTEST(engravingTotal(state), "total");
    // The manual price adds while there is engraving (a hidden portrait is none).
    QFETCH(double, total);
    state.engraving.engravingPrice = u"250"_s;
    // For two ceramic portraits this is 640 + 250 = 890. With only a hidden portrait nothing is
    // engraved, so the typed 250 is ignored and the total stays 0.
    QCOMPARE(engravingTotal(state), total + (portraits.contains(3) ? 0.0 : 250.0));
    QCOMPARE(showsPortraitOptions(state), !portraits.contains(3));
    QCOMPARE(showsPortraitSizeField(state), mode == u"engrave" && !portraits.contains(3));
}

// Walks through dependent choices in the order a user could make them. Whether a choice is offered
// depends on the portrait, the method and the shape, so each step builds on the state left by the
// one before.
void TestEngravingPersons::portraitChoices()
{
    ConfiguratorState state;
    QVERIFY(!showsEngravingChoice(state, EngravingChoice::PortraitShape));
    QVERIFY(storePortrait(state, 0, "jpg", u"p.jpg"_s));
    chooseEngraving(state, EngravingChoice::PortraitMode, u"ceramic"_s);
    chooseEngraving(state, EngravingChoice::PortraitFrame, u"gold"_s);
    QVERIFY(showsEngravingChoice(state, EngravingChoice::PortraitFrame));

    chooseEngraving(state, EngravingChoice::PortraitShape, u"arch"_s);
    // Arch is offered without a frame, so choosing it drops the gold frame already set and hides
    // the frame choice.
    QCOMPARE(state.engraving.portraitFrame, u"none"_s);
    QVERIFY(!showsEngravingChoice(state, EngravingChoice::PortraitFrame));

    chooseEngraving(state, EngravingChoice::PortraitColor, u"mono"_s);
    // The state holds the colour as a bool while the choice works with keys. "mono" is stored as
    // false and read back as "mono".
    QCOMPARE(state.engraving.portraitColor, false);
    QCOMPARE(engravingChosenKey(state, EngravingChoice::PortraitColor), u"mono"_s);
    chooseEngraving(state, EngravingChoice::PortraitMode, u"engrave"_s);
    QVERIFY(!showsEngravingChoice(state, EngravingChoice::PortraitColor));
    QCOMPARE(state.engraving.portraitShape, u"arch"_s); // kept over a change of method
    chooseEngraving(state, EngravingChoice::PortraitMode, u"laser"_s); // not offered
    QCOMPARE(state.engraving.portraitMode, u"engrave"_s);
}

void TestEngravingPersons::decorCornerRule_data()
{
    QTest::addColumn<QString>("decor");
    QTest::addColumn<QString>("cornerBefore");
    QTest::addColumn<QString>("cornerAfter");

    // The first letter of the corner has to suit the decor: t for angel and cross, b for candle.
    // If it does not, that letter changes and the second one stays, so bl becomes tl.
    QTest::newRow("angel from bl") << u"angel"_s << u"bl"_s << u"tl"_s;
    QTest::newRow("angel from br") << u"angel"_s << u"br"_s << u"tr"_s;
    // Here the first letter already suits the decor, so the choice moves on to the other corner of
    // the pair, from tl to tr.
    QTest::newRow("angel from tl") << u"angel"_s << u"tl"_s << u"tr"_s;
    QTest::newRow("candle from tl") << u"candle"_s << u"tl"_s << u"bl"_s;
    QTest::newRow("candle from tr") << u"candle"_s << u"tr"_s << u"br"_s;
    QTest::newRow("candle from bl") << u"candle"_s << u"bl"_s << u"br"_s;
    QTest::newRow("cross from br") << u"cross_orthodox"_s << u"br"_s << u"tr"_s;
    QTest::newRow("none keeps the corner") << u"none"_s << u"bl"_s << u"bl"_s;
}

void TestEngravingPersons::decorCornerRule()
{
    QFETCH(QString, decor);
    QFETCH(QString, cornerBefore);
    QFETCH(QString, cornerAfter);

    ConfiguratorState state;
    // angel and candle have to be listed as assets to be accepted, while the cross and none in the
    // table work without being listed.
    state.catalog.decorAssets = { u"angel"_s, u"candle"_s };
    state.engraving.decorType = decor; // tapping the chosen decor again
    state.engraving.decorCorner = cornerBefore;
    // The decor is moved and enlarged before the choice, to show that choosing resets both offsets
    // to 0 but keeps the scale at 1 + 0.08 = 1.08.
    nudgeDecor(state, 0.03, 0.03, 0.08);
    chooseEngraving(state, EngravingChoice::Decor, decor);

    QCOMPARE(state.engraving.decorType, decor);
    QCOMPARE(state.engraving.decorCorner, cornerAfter);
    QCOMPARE(state.engraving.decorDx, 0.0);
    QCOMPARE(state.engraving.decorDy, 0.0);
    QCOMPARE(state.engraving.decorScale, 1.08);
    QCOMPARE(showsEngravingChoice(state, EngravingChoice::DecorCorner), decor != u"none");
    if (decor != u"none") {
        // Two corners are offered, and the second shares its first letter with the chosen one, so
        // the row follows the decor.
        const auto corners = engravingChoiceRow(state, EngravingChoice::DecorCorner).options;
        QCOMPARE(corners.size(), 2);
        QCOMPARE(corners.at(1).key.at(0), cornerAfter.at(0));
    }
}

void TestEngravingPersons::fonts()
{
    QCOMPARE(engraveFonts().size(), 18);
    QStringList ids;
    for (const EngraveFont &font : engraveFonts()) {
        // The ids are collected so that the set below can prove them unique: a repeated id would
        // make the set smaller than 18.
        ids << font.id;
        QVERIFY2(!font.previewFamilies.isEmpty(), qPrintable(font.id));
    }
    QCOMPARE(ids.first(), u"academy"_s);
    QCOMPARE(ids.last(), u"slavonic"_s);
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 18);

    QCOMPARE(engraveFont(u"lobster"_s).label, u"Декоративная пропись"_s);
    QCOMPARE(engraveFont(u"lobster"_s).previewFamilies.first(), u"Lobster Two"_s);
    QCOMPARE(engraveFont(u"narrow"_s).previewFamilies.first(), u"PT Sans Narrow"_s);
    // An unknown id falls back to the first font, and the row label on the next line does the
    // same.
    QCOMPARE(engraveFont(u"no-such-font"_s).id, u"academy"_s);
    QCOMPARE(fontRowLabel(u"no-such-font"_s, false), u"Академическая"_s);
    // The second argument selects the epitaph. There an empty id is a valid state meaning the same
    // font as the text, not an unknown font.
    QCOMPARE(fontRowLabel(QString(), true), u"Как текст"_s);
    QCOMPARE(fontRowLabel(u"caveat"_s, true), u"Беглый рукописный"_s);
    QCOMPARE(fontPickerTitle(true), u"Шрифт эпитафии"_s);
}

void TestEngravingPersons::textSizeBounds_data()
{
    QTest::addColumn<QList<double>>("steps");
    QTest::addColumn<QString>("shown");

    QTest::newRow("default") << QList<double> {} << u"100%"_s;
    // Six steps of 0.1 would reach 1.6, so the last one is held at 1.5.
    QTest::newRow("bigger at 1.5 stays") << QList<double>(6, 0.1) << u"150%"_s;
    QTest::newRow("three smaller reach 70%") << QList<double>(3, -0.1) << u"70%"_s;
    QTest::newRow("a fourth changes nothing") << QList<double>(4, -0.1) << u"70%"_s;
    // One step up from 80% gives 90%.
    QTest::newRow("down and up") << QList<double> { -0.1, -0.1, 0.1 } << u"90%"_s;
}

void TestEngravingPersons::textSizeBounds()
{
    QFETCH(QList<double>, steps);

    ConfiguratorState state;
    for (double step : steps)
        stepTextScale(state, step);
    QTEST(textScaleText(state.engraving.textScale), "shown");
    // The shown percentage is a rounded text and could hide a value slightly off a bound, so the
    // raw number is checked as well. Repeated steps of 0.1 are not exact in floating point.
    QVERIFY(state.engraving.textScale >= 0.7 && state.engraving.textScale <= 1.5);
}

void TestEngravingPersons::whatCountsAsEngraving_data()
{
    // Selects a branch in the test by its text. A value that matches no branch leaves the state
    // empty, as "nothing" does on purpose.
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("engraved");

    QTest::newRow("nothing") << u"nothing"_s << false;
    QTest::newRow("blank back text") << u"blank back text"_s << false;
    QTest::newRow("back text alone") << u"back text"_s << true;
    QTest::newRow("back picture alone") << u"back picture"_s << true;
    QTest::newRow("back decor alone") << u"back decor"_s << true;
    QTest::newRow("front decor") << u"front decor"_s << true;
    QTest::newRow("plate inscription") << u"plate"_s << true;
    QTest::newRow("foot plate, one plate only") << u"foot plate hidden"_s << false;
    QTest::newRow("foot plate of two") << u"foot plate shown"_s << true;
    QTest::newRow("hidden person 2") << u"hidden person"_s << false;
    QTest::newRow("epitaph") << u"epitaph"_s << true;
    QTest::newRow("blank epitaph") << u"blank epitaph"_s << false;
}

void TestEngravingPersons::whatCountsAsEngraving()
{
    QFETCH(QString, what);
    QFETCH(bool, engraved);

    ConfiguratorState state;
    // The comma is accepted as decimal sign, so this is 150.5. The price is set in every row, also
    // where there is nothing to engrave, to show that it then adds nothing.
    state.engraving.engravingPrice = u"150,5"_s;
    MonumentState &m = state.monument;
    if (what == u"blank back text")
        state.back.backText = u"  \n \n"_s;
    else if (what == u"back text")
        state.back.backText = u"Помним"_s;
    else if (what == u"back picture")
        QVERIFY(storeBackImage(state, "jpg", u"b.jpg"_s));
    else if (what == u"back decor")
        chooseBackDecor(state, u"roses"_s);
    else if (what == u"front decor")
        chooseEngraving(state, EngravingChoice::Decor, u"cross_catholic"_s);
    else if (what == u"plate")
        m.plateText = u"Спи спокойно"_s;
    else if (what.startsWith(u"foot plate")) {
        // The second plate's text counts only if there are two plates. With position "both" and a
        // length of 100, a plate of 40 gives two plates and a plate of 100 gives one.
        m.cvetnikType = u"закрытый"_s;
        m.platePosition = u"both"_s;
        m.plateLengthCm = what.endsWith(u"shown") ? 40 : 100;
        m.cvetnikLengthCm = 100;
        m.plate2Text = u"У ног"_s;
    } else if (what == u"hidden person")
        state.persons.person2.surname = u"Петров"_s;
    else if (what == u"epitaph")
        state.engraving.epitaph = u"Помним"_s;
    else if (what == u"blank epitaph")
        state.engraving.epitaph = u"   "_s;

    QCOMPARE(hasEngraving(state), engraved);
    QCOMPARE(engravingTotal(state), engraved ? 150.5 : 0.0);
    QCOMPARE(engravingPriceFieldError(state), std::optional<QString>());

    // The flagged price field: while the total is 0, and only then.
    state.engraving.engravingPriceError = true;
    // A space inside the number makes it invalid, and an invalid price counts as 0 even in the
    // rows that have engraving.
    state.engraving.engravingPrice = u"1 50"_s;
    QCOMPARE(engravingTotal(state), 0.0);
    // The request to enter a price takes precedence over the message about the wrong number, which
    // shows once the flag is cleared.
    QCOMPARE(engravingPriceFieldError(state), std::optional(u"Укажите стоимость гравировки"_s));
    state.engraving.engravingPriceError = false;
    QCOMPARE(engravingPriceFieldError(state), std::optional(u"Некорректная сумма"_s));
}

void TestEngravingPersons::backSide()
{
    ConfiguratorState state;
    // Blank lines are dropped and the spaces around each line are trimmed, so four pieces give two
    // lines.
    state.back.backText = u"Помним\n\n   Любим  \n"_s;
    QCOMPARE(backLines(state), (QStringList { u"Помним"_s, u"Любим"_s }));
    QVERIFY(showsBackTextPosition(state));
    chooseBackTextPosition(state, u"top"_s);
    // "left" is not an offered position, so the choice is ignored and "top" remains.
    chooseBackTextPosition(state, u"left"_s);
    QCOMPARE(state.back.backTextPos, u"top"_s);

    // A new picture takes the offsets the removed one left.
    QVERIFY(storeBackImage(state, "one", u"a.jpg"_s));
    for (int i = 0; i < 40; ++i)
        nudgeBackImage(state, 0.03, -0.03, 0.08);
    // Forty steps of 0.03 would make 1.2 and the scale would reach 4.2, so all three values stop
    // at their bounds. Upwards the picture can move only to -0.1.
    QCOMPARE(state.back.backImageDx, 0.45);
    QCOMPARE(state.back.backImageDy, -0.1);
    QCOMPARE(state.back.backImageScale, 1.5);
    // Clearing removes the bytes and the URL but leaves the placement, which is why the scale is
    // still 1.5 after the next picture is stored.
    clearBackImage(state);
    QVERIFY(state.back.backImageBytes.isEmpty() && state.back.backImageData.isEmpty());
    QVERIFY(storeBackImage(state, "two", u"b.png"_s));
    QCOMPARE(state.back.backImageData, u"data:image/png;base64,dHdv"_s);
    QCOMPARE(state.back.backImageScale, 1.5);

    // The back decor: offsets reset on every choice, the size stays; pictures that do not
    // ship are not offered.
    QCOMPARE(decorChoices(state).size(), 4);
    // birch is not among the assets yet, so the choice is ignored and the decor stays "none".
    chooseBackDecor(state, u"birch"_s);
    QCOMPARE(state.back.backDecor, u"none"_s);
    // One known and one unknown asset raise the number of choices from 4 to 5, so a name without a
    // matching decor adds no entry.
    state.catalog.decorAssets = { u"birch"_s, u"unknown"_s };
    QCOMPARE(decorChoices(state).size(), 5);
    QCOMPARE(decorChoices(state).last().text, u"Берёзы"_s);
    chooseBackDecor(state, u"birch"_s);
    for (int i = 0; i < 40; ++i)
        nudgeBackDecor(state, -0.03, 0.03, 0.08);
    QCOMPARE(state.back.backDecorDx, -0.45);
    QCOMPARE(state.back.backDecorDy, 0.9);
    // The decor may grow to 2.0, more than the 1.5 of the back picture.
    QCOMPARE(state.back.backDecorScale, 2.0);
    chooseBackDecor(state, u"birch"_s);
    QCOMPARE(state.back.backDecorDx, 0.0);
    QCOMPARE(state.back.backDecorDy, 0.0);
    QCOMPARE(state.back.backDecorScale, 2.0);
    QCOMPARE(backImagePickFailedText(u"нет доступа"_s),
        u"Не удалось выбрать изображение: нет доступа"_s);
}

LAPIDOR_TEST_GUILESS_MAIN(TestEngravingPersons)
} // namespace tst_engraving_persons
#include "tst_engraving_persons.moc"
