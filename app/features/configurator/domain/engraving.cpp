/*
 * Turns the design state into the engraving's texts, choices and price. The inscription is rebuilt
 * from the shown persons on each call, and the letter count, the metal letters' price and the
 * has-engraving checks are worked out from it, so no total is stored that could go stale. Price
 * lines combine small built-in tables, keyed by the chosen options, with the catalogue's medallion
 * prices where it has them. Chip rows follow one path: the row's options are built from the state,
 * a pressed key is checked against them, and then it is written to the engraving slice. The fonts
 * and tables are function-local statics, built on first use and constant afterwards.
 */
#include "features/configurator/domain/engraving.h"

#include "core/utils/numbers.h"
#include "features/configurator/domain/back_side.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/persons.h"
#include "features/orders/domain/engraving_signs.h"

#include <algorithm>

namespace lapidor {

namespace {

// One decor picture that can be offered. The order of the entries in the list below is the order
// of the chips.
struct EngravingDecorDef
{
    // Stored as the chosen decor and looked up among the catalogue's decor assets, so it has to
    // match the asset's key there.
    QString id;
    QString label;
    // True for a decor that stands in the upper corners, which decides whether the side row offers
    // "tl"/"tr" or "bl"/"br".
    bool topCorner;
};

const QList<EngravingDecorDef> &engravingDecorDefs()
{
    static const QList<EngravingDecorDef> list {
        { QStringLiteral("cross_orthodox"), QStringLiteral("Крест правосл."), true },
        { QStringLiteral("cross_catholic"), QStringLiteral("Крест катол."), true },
        { QStringLiteral("roses"), QStringLiteral("Розы"), false },
        { QStringLiteral("rose"), QStringLiteral("Роза"), false },
        { QStringLiteral("carnations"), QStringLiteral("Гвоздики"), false },
        { QStringLiteral("tulips"), QStringLiteral("Тюльпаны"), false },
        { QStringLiteral("candle"), QStringLiteral("Свеча"), false },
        { QStringLiteral("angel"), QStringLiteral("Ангел"), true },
        { QStringLiteral("doves"), QStringLiteral("Голуби"), true },
        { QStringLiteral("birch"), QStringLiteral("Берёзы"), false },
        { QStringLiteral("church"), QStringLiteral("Храм"), true },
        { QStringLiteral("fan_sweep"), QStringLiteral("Веер"), false },
    };
    return list;
}

// Medallion by "shape|frame": its catalogue code and default price.
const QMap<QString, CodedPrice> &medallionTable()
{
    // The key is built in medallion() from portraitShape and portraitFrame joined by "|", so its
    // parts must be spelt like the option keys of those two rows. Every shape has a "none" entry,
    // which the frame fallback relies on. The prices apply only where the catalogue has no price
    // for the code.
    static const QMap<QString, CodedPrice> table {
        { QStringLiteral("oval|none"), { QStringLiteral("М-01"), 118 } },
        { QStringLiteral("oval|gold"), { QStringLiteral("М-07"), 320 } },
        { QStringLiteral("rect|none"), { QStringLiteral("М-03"), 118 } },
        { QStringLiteral("rect|gold"), { QStringLiteral("М-05"), 219 } },
        { QStringLiteral("arch|none"), { QStringLiteral("М-14"), 430 } },
        { QStringLiteral("heart|none"), { QStringLiteral("М-10"), 755 } },
    };
    return table;
}

// Metal letter by "font|size": its catalogue code and price per letter.
const QMap<QString, CodedPrice> &metalLetterTable()
{
    // Keys are metalFont and metalLetterSize joined by "|". Unlike the medallions, these prices
    // are used as they stand and are not looked up in the catalogue.
    static const QMap<QString, CodedPrice> table {
        { QStringLiteral("romano|small"), { QStringLiteral("00930"), 14 } },
        { QStringLiteral("romano|big"), { QStringLiteral("00950"), 21 } },
        { QStringLiteral("mundial|small"), { QStringLiteral("00730"), 21 } },
        { QStringLiteral("mundial|big"), { QStringLiteral("00750"), 32 } },
    };
    return table;
}

// Options that do not depend on the design. Their keys are more than chip ids: they are stored in
// the state, compared as strings throughout this code and joined into the price tables' keys, so a
// key has to be renamed in all of those places together.
QList<ChoiceOption> fixedEngravingOptions(EngravingChoice choice)
{
    switch (choice) {
    case EngravingChoice::PortraitMode:
        return { { QStringLiteral("engrave"), QStringLiteral("Гравировка ч/б") },
            { QStringLiteral("ceramic"), QStringLiteral("Фотокерамика") } };
    case EngravingChoice::PortraitColor:
        return { { QStringLiteral("color"), QStringLiteral("Цветное") },
            { QStringLiteral("mono"), QStringLiteral("Чёрно-белое") } };
    case EngravingChoice::PortraitShape:
        return { { QStringLiteral("rect"), QStringLiteral("Прямоугольник") },
            { QStringLiteral("oval"), QStringLiteral("Овал") },
            { QStringLiteral("arch"), QStringLiteral("Арка") },
            { QStringLiteral("heart"), QStringLiteral("Сердце") } };
    case EngravingChoice::PortraitFrame:
        return { { QStringLiteral("none"), QStringLiteral("Без рамки") },
            { QStringLiteral("gold"), QStringLiteral("Латунь") } };
    case EngravingChoice::LetterStyle:
        // The prefix of these keys carries meaning: metalLetters() tests for "metal", so a new key
        // beginning with it would be priced per letter and would show the metal font and size
        // rows.
        return { { QStringLiteral("engrave"), QStringLiteral("Гравировка") },
            { QStringLiteral("engrave_white"), QStringLiteral("Белые") },
            { QStringLiteral("engrave_black"), QStringLiteral("Чёрные") },
            { QStringLiteral("engrave_gold"), QStringLiteral("Позолота") },
            { QStringLiteral("metal_gold"), QStringLiteral("Накладные бронза") },
            { QStringLiteral("metal_steel"), QStringLiteral("Накладные сталь") } };
    case EngravingChoice::MetalFont:
        return { { QStringLiteral("romano"), QStringLiteral("Romano") },
            { QStringLiteral("mundial"), QStringLiteral("Mundial") } };
    case EngravingChoice::MetalLetterSize:
        return { { QStringLiteral("small"), QStringLiteral("Маленькие") },
            { QStringLiteral("big"), QStringLiteral("Большие") } };
    // These two rows depend on the state (the catalogue's assets and the chosen decor), so
    // engravingChoiceRow() builds them itself and does not come here for them.
    case EngravingChoice::Decor:
    case EngravingChoice::DecorCorner:
        break;
    }
    return {};
}

// The switch has no default branch, so a compiler that checks enum switches can point out a newly
// added choice that has no caption; such a choice would get an empty one.
QString engravingChoiceLabel(EngravingChoice choice)
{
    switch (choice) {
    case EngravingChoice::PortraitMode:
        return QStringLiteral("Нанесение:");
    case EngravingChoice::PortraitColor:
        return QStringLiteral("Фото:");
    case EngravingChoice::PortraitShape:
        return QStringLiteral("Форма:");
    case EngravingChoice::PortraitFrame:
        return QStringLiteral("Рамка:");
    case EngravingChoice::LetterStyle:
        return QStringLiteral("Буквы:");
    case EngravingChoice::MetalFont:
        return QStringLiteral("Шрифт:");
    case EngravingChoice::MetalLetterSize:
        return QStringLiteral("Размер букв:");
    case EngravingChoice::Decor:
        return QStringLiteral("Декор:");
    case EngravingChoice::DecorCorner:
        return QStringLiteral("Сторона:");
    }
    return {};
}

QList<ChoiceOption> decorCornerOptions(const QString &decorId)
{
    // An unknown id, and "none" as well, counts as a bottom decor and gets the lower pair. With
    // "none" that does no harm, since showsEngravingChoice() hides the row then.
    if (isTopCornerDecor(decorId))
        return { { QStringLiteral("tl"), QStringLiteral("Слева сверху") },
            { QStringLiteral("tr"), QStringLiteral("Справа сверху") } };
    return { { QStringLiteral("bl"), QStringLiteral("Слева внизу") },
        { QStringLiteral("br"), QStringLiteral("Справа внизу") } };
}

// Stores the decor and puts the corner into the half, top or bottom, where that decor may stand.
// The scale is left as it was; only the offsets start again from 0, because they were nudged for
// the previous picture.
void chooseFrontDecor(EngravingState &e, const QString &decor)
{
    e.decorType = decor;
    e.decorDx = 0.0;
    e.decorDy = 0.0;
    // Removing the decor keeps the last corner, which then serves as the starting point for the
    // next decor picked.
    if (decor == QStringLiteral("none"))
        return;
    // The corner must end up among the keys decorCornerOptions() offers for this decor, or the
    // side row would have no chosen chip. For example, going from roses at "bl" to an angel gives
    // "tl", and from a candle at "br" to a church gives "tr".
    if (isTopCornerDecor(decor))
        e.decorCorner
            = e.decorCorner == QStringLiteral("bl") ? QStringLiteral("tl") : QStringLiteral("tr");
    else
        e.decorCorner
            = e.decorCorner == QStringLiteral("tl") ? QStringLiteral("bl") : QStringLiteral("br");
}

} // namespace

// Gathers the lines in person order, up to personCount. Data kept for a person beyond that count
// stays out of the texts, the letter count and so the price.
QStringList shownPersonsLines(const ConfiguratorState &state)
{
    QStringList lines;
    for (int i = 0; i < state.persons.personCount; ++i)
        lines += linesFor(state, i);
    return lines;
}

int shownPortraitCount(const ConfiguratorState &state)
{
    int count = 0;
    for (int i = 0; i < state.persons.personCount; ++i) {
        // personAt() may give null for an index without a person, so the pointer is tested before
        // use.
        const MonumentPerson *person = personAt(state, i);
        if (person && person->hasPortrait())
            ++count;
    }
    return count;
}

// Builds up to three lines from trimmed fields, so a field of spaces counts as empty and leaves no
// blank line. The result is empty when nothing is filled in, and engravingHasText() relies on
// that.
QStringList personLines(const MonumentPerson &person)
{
    QStringList lines;
    const QString surname = person.surname.trimmed();
    if (!surname.isEmpty())
        lines << surname.toUpper();
    QStringList names;
    // The parts are gathered first and joined afterwards, so a missing first name or patronymic
    // leaves no stray space.
    for (const QString &part : { person.firstName.trimmed(), person.patronymic.trimmed() }) {
        if (!part.isEmpty())
            names << part;
    }
    if (!names.isEmpty())
        lines << names.join(u' ');
    const QString born = person.born.trimmed();
    const QString died = person.died.trimmed();
    // The outer trim removes the space beside a missing date: with only a birth date of 01.01.1950
    // the line is "01.01.1950 —", and with only a death date of 02.02.2020 it is "— 02.02.2020".
    if (!born.isEmpty() || !died.isEmpty())
        lines << (born + QStringLiteral(" — ") + died).trimmed();
    return lines;
}

QStringList engravingLines(const ConfiguratorState &state)
{
    return personLines(state.persons.person1);
}

// Does not compare the index with personCount, so it can also give the lines of a person who is
// not shown. Callers that want only the shown persons have to limit the index themselves, as
// shownPersonsLines() does.
QStringList linesFor(const ConfiguratorState &state, int index)
{
    const MonumentPerson *person = personAt(state, index);
    return person ? personLines(*person) : QStringList {};
}

// Covers more than letterCount() does: text on the back or on a plate counts as engraving here,
// and so lets the manual price in, yet adds nothing to the price of metal letters.
bool engravingHasText(const ConfiguratorState &state)
{
    if (!shownPersonsLines(state).isEmpty() || !state.engraving.epitaph.trimmed().isEmpty()
        || !backLines(state).isEmpty() || !state.monument.plateText.trimmed().isEmpty())
        return true;
    // The second plate's text may still be held in the state while that plate is not shown, so it
    // counts only when showPlate2() says so.
    return showPlate2(state) && !state.monument.plate2Text.trimmed().isEmpty();
}

// The back picture counts as a portrait here but not in shownPortraitCount(), so on its own it
// neither opens the portrait options nor adds a medallion.
bool engravingHasPortrait(const ConfiguratorState &state)
{
    return shownPortraitCount(state) > 0 || !state.back.backImageBytes.isEmpty();
}

// Compares with the key "none", not with an empty string; an empty decor would count as a decor.
bool engravingHasDecor(const ConfiguratorState &state)
{
    return state.engraving.decorType != QStringLiteral("none")
        || state.back.backDecor != QStringLiteral("none");
}

// Decides whether the manual price takes part in engravingTotal(): a price typed earlier stays in
// its field but is not charged once the last text, portrait and decor are gone.
bool hasEngraving(const ConfiguratorState &state)
{
    return engravingHasText(state) || engravingHasPortrait(state) || engravingHasDecor(state);
}

// Counts whatever the letter style is; lettersPrice() and metalLettersLine() are the ones that ask
// for metal letters. For "ИВАНОВ", "Иван Петрович" and "01.01.1950 — 02.02.2020" with no epitaph
// it gives 6 + 12 + 16 = 34, as spaces, dots and the dash are left out.
int letterCount(const ConfiguratorState &state)
{
    QStringList texts = shownPersonsLines(state);
    texts << state.engraving.epitaph.trimmed();
    return int(countEngravedLetters(texts));
}

bool metalLetters(const ConfiguratorState &state)
{
    return state.engraving.letterStyle.startsWith(QStringLiteral("metal"));
}

// Looks up the font and size whether or not metal letters are chosen, so callers check
// metalLetters() themselves. None means that the pair is not in the table.
std::optional<CodedPrice> metalLetterItem(const ConfiguratorState &state)
{
    const auto found = metalLetterTable().constFind(
        state.engraving.metalFont + u'|' + state.engraving.metalLetterSize);
    if (found == metalLetterTable().constEnd())
        return std::nullopt;
    return *found;
}

// A font and size missing from the table cost 0 here, and metalLettersLine() shows no line for
// them, so the text and the total agree.
double lettersPrice(const ConfiguratorState &state)
{
    if (!metalLetters(state))
        return 0.0;
    const auto item = metalLetterItem(state);
    return item ? letterCount(state) * item->price : 0.0;
}

// The amount comes from lettersPrice(), the same function engravingTotal() adds, so the line and
// the total cannot differ. The price per letter is rounded for display only; the amount is worked
// out from the unrounded one.
std::optional<QString> metalLettersLine(const ConfiguratorState &state)
{
    const int count = letterCount(state);
    const auto item = metalLetterItem(state);
    if (!metalLetters(state) || count <= 0 || !item)
        return std::nullopt;
    return QStringLiteral("Буквы %1: %2 шт × %3 = %4")
        .arg(item->code)
        .arg(count)
        .arg(roundToInt(item->price))
        .arg(money(lettersPrice(state)));
}

// Gives 0 for engraved portraits. Both the medallion lookup and the total depend on this count, so
// switching the mode away from "ceramic" removes the medallions from the price without touching
// the chosen shape and frame.
int ceramicPortraits(const ConfiguratorState &state)
{
    if (state.engraving.portraitMode != QStringLiteral("ceramic"))
        return 0;
    return shownPortraitCount(state);
}

// Finds the medallion in two steps, first the table entry for the shape and frame, then the
// catalogue's price for its code. The returned price is for one medallion; callers multiply it by
// ceramicPortraits().
std::optional<CodedPrice> medallion(const ConfiguratorState &state)
{
    if (ceramicPortraits(state) == 0)
        return std::nullopt;
    const QString &shape = state.engraving.portraitShape;
    auto found = medallionTable().constFind(shape + u'|' + state.engraving.portraitFrame);
    // A shape without a medallion in the chosen frame takes its unframed one: "arch|gold" is not
    // in the table, so "arch|none" gives М-14 with the default price 430.
    if (found == medallionTable().constEnd())
        found = medallionTable().constFind(shape + QStringLiteral("|none"));
    if (found == medallionTable().constEnd())
        return std::nullopt;
    CodedPrice out = *found;
    // The catalogue is searched by the medallion's code, and the table's price is the fallback
    // when the code is not there.
    out.price = state.catalog.medallionPrices.value(out.code, out.price);
    return out;
}

std::optional<MedallionLine> medallionLine(const ConfiguratorState &state)
{
    const auto item = medallion(state);
    if (!item)
        return std::nullopt;
    const int count = ceramicPortraits(state);
    MedallionLine line;
    // The count is at least 1 here, since medallion() gives none for 0. One medallion shows its
    // price; more show the code, the count and the product, so two М-07 at 320 read "× 2" and 640.
    line.text = count < 2 ? QStringLiteral("Медальон %1 — %2").arg(item->code, money(item->price))
                          : QStringLiteral("Медальоны %1 × %2 — %3")
                                .arg(item->code)
                                .arg(count)
                                .arg(money(item->price * count));
    const ConfiguratorCatalogData &catalog = state.catalog;
    // Assumed to be a default price until the last branch shows that the catalogue has the code.
    // The order goes from the widest cause to the narrowest: a failed load also leaves the code
    // absent, and would be reported as a missing position if that check came first.
    line.warning = true;
    if (catalog.medallionPricesFailed)
        line.text += QStringLiteral(" (цена из фолбэка, каталог недоступен)");
    else if (catalog.medallionPricesMissing)
        line.text += QStringLiteral(" (цена из фолбэка, в каталоге нет позиций М-XX)");
    else if (!catalog.medallionPrices.contains(item->code))
        line.text += QStringLiteral(" (цена из фолбэка, %1 нет в каталоге)").arg(item->code);
    else
        line.warning = false;
    return line;
}

// Only the manual part needs the hasEngraving() check, as the other two parts become 0 by their
// own counts. With 200 typed, two М-07 at 320 and 34 metal letters at 14, the total is 200 + 640 +
// 476 = 1316.
double engravingTotal(const ConfiguratorState &state)
{
    const double manual
        = hasEngraving(state) ? parsePriceField(state.engraving.engravingPrice).value : 0.0;
    const auto item = medallion(state);
    return manual + (item ? item->price : 0.0) * ceramicPortraits(state) + lettersPrice(state);
}

std::optional<QString> engravingPriceFieldError(const ConfiguratorState &state)
{
    // The flag alone is not enough: the message disappears as soon as the total rises above 0,
    // even through medallions or metal letters with the price field left empty. The flag itself is
    // only read here, not cleared.
    if (state.engraving.engravingPriceError && engravingTotal(state) <= 0)
        return QStringLiteral("Укажите стоимость гравировки");
    const QString fieldError = priceFieldErrorText(state.engraving.engravingPrice);
    if (!fieldError.isEmpty())
        return fieldError;
    return std::nullopt;
}

// Used both to draw a row and to check a pressed key in chooseEngraving(), so what is offered and
// what is accepted stay the same.
ChoiceRowSpec engravingChoiceRow(const ConfiguratorState &state, EngravingChoice choice)
{
    ChoiceRowSpec row;
    row.label = engravingChoiceLabel(choice);
    if (choice == EngravingChoice::Decor)
        row.options = decorChoices(state);
    else if (choice == EngravingChoice::DecorCorner)
        row.options = decorCornerOptions(state.engraving.decorType);
    else
        row.options = fixedEngravingOptions(choice);
    return row;
}

// The reverse of chooseEngraving(): the returned string has to be one of the row's option keys for
// a chip to be marked. The photo colour is held as a bool, so it is translated to "color" or
// "mono" here and back there.
QString engravingChosenKey(const ConfiguratorState &state, EngravingChoice choice)
{
    const EngravingState &e = state.engraving;
    switch (choice) {
    case EngravingChoice::PortraitMode:
        return e.portraitMode;
    case EngravingChoice::PortraitColor:
        return e.portraitColor ? QStringLiteral("color") : QStringLiteral("mono");
    case EngravingChoice::PortraitShape:
        return e.portraitShape;
    case EngravingChoice::PortraitFrame:
        return e.portraitFrame;
    case EngravingChoice::LetterStyle:
        return e.letterStyle;
    case EngravingChoice::MetalFont:
        return e.metalFont;
    case EngravingChoice::MetalLetterSize:
        return e.metalLetterSize;
    case EngravingChoice::Decor:
        return e.decorType;
    case EngravingChoice::DecorCorner:
        return e.decorCorner;
    }
    return {};
}

void chooseEngraving(ConfiguratorState &state, EngravingChoice choice, const QString &key)
{
    // Checks the key against the row's current options, so a decor whose asset is not in the
    // catalogue, or a corner from the wrong half, is ignored. Whether the row is visible is not
    // checked: a key of a hidden row is still taken.
    const QList<ChoiceOption> options = engravingChoiceRow(state, choice).options;
    const bool offered = std::any_of(
        options.cbegin(), options.cend(), [&key](const ChoiceOption &o) { return o.key == key; });
    if (!offered)
        return;
    EngravingState &e = state.engraving;
    switch (choice) {
    case EngravingChoice::PortraitMode:
        e.portraitMode = key;
        break;
    case EngravingChoice::PortraitColor:
        e.portraitColor = key == QStringLiteral("color");
        break;
    case EngravingChoice::PortraitShape:
        e.portraitShape = key;
        // These shapes have only unframed medallions and their frame row is hidden, so a "gold"
        // left from another shape could not be seen or changed there. Going back to "rect" or
        // "oval" does not restore the frame; it stays "none" until picked again.
        if (key == QStringLiteral("arch") || key == QStringLiteral("heart"))
            e.portraitFrame = QStringLiteral("none");
        break;
    case EngravingChoice::PortraitFrame:
        e.portraitFrame = key;
        break;
    case EngravingChoice::LetterStyle:
        e.letterStyle = key;
        break;
    case EngravingChoice::MetalFont:
        e.metalFont = key;
        break;
    case EngravingChoice::MetalLetterSize:
        e.metalLetterSize = key;
        break;
    case EngravingChoice::Decor:
        chooseFrontDecor(e, key);
        break;
    case EngravingChoice::DecorCorner:
        e.decorCorner = key;
        break;
    }
}

// Tells whether the row makes sense for the current design. Hiding a row does not reset its value,
// so the earlier choice is there again when the row comes back.
bool showsEngravingChoice(const ConfiguratorState &state, EngravingChoice choice)
{
    const EngravingState &e = state.engraving;
    const bool ceramic = e.portraitMode == QStringLiteral("ceramic");
    switch (choice) {
    case EngravingChoice::PortraitMode:
    case EngravingChoice::PortraitShape:
        return showsPortraitOptions(state);
    case EngravingChoice::PortraitColor:
        return showsPortraitOptions(state) && ceramic;
    case EngravingChoice::PortraitFrame:
        // Only the oval and the rectangle have a "gold" medallion in the table, so only they have
        // a frame to choose. A new framed shape has to be added here as well as in
        // medallionTable().
        return showsPortraitOptions(state) && ceramic
            && (e.portraitShape == QStringLiteral("oval")
                || e.portraitShape == QStringLiteral("rect"));
    case EngravingChoice::LetterStyle:
    case EngravingChoice::Decor:
        return true;
    case EngravingChoice::MetalFont:
    case EngravingChoice::MetalLetterSize:
        return metalLetters(state);
    case EngravingChoice::DecorCorner:
        return e.decorType != QStringLiteral("none");
    }
    return false;
}

bool showsPortraitOptions(const ConfiguratorState &state)
{
    return shownPortraitCount(state) > 0;
}

bool showsPortraitSizeField(const ConfiguratorState &state)
{
    return showsPortraitOptions(state) && state.engraving.portraitMode == QStringLiteral("engrave");
}

bool showsEpitaphRows(const ConfiguratorState &state)
{
    return !state.engraving.epitaph.trimmed().isEmpty();
}

// The catalogue's assets filter the list but do not order it; the order is that of
// engravingDecorDefs(). An asset with an id not in that list is not offered.
QList<ChoiceOption> decorChoices(const ConfiguratorState &state)
{
    QList<ChoiceOption> out { { QStringLiteral("none"), QStringLiteral("Нет") } };
    for (const EngravingDecorDef &decor : engravingDecorDefs()) {
        // These are offered without asking the catalogue, so the row has choices even when no
        // assets are loaded. The crosses are recognised by their prefix, so any new id beginning
        // with "cross" is offered unconditionally too.
        if (decor.id == QStringLiteral("roses") || decor.id.startsWith(QStringLiteral("cross"))
            || state.catalog.decorAssets.contains(decor.id))
            out.append({ decor.id, decor.label });
    }
    return out;
}

bool isTopCornerDecor(const QString &decorId)
{
    for (const EngravingDecorDef &decor : engravingDecorDefs()) {
        if (decor.id == decorId)
            return decor.topCorner;
    }
    // An id not in the list is treated as a bottom decor.
    return false;
}

// The six numbers are the lower and upper limits of the horizontal offset, the vertical offset and
// the scale, in that order.
void nudgeDecor(ConfiguratorState &state, double stepDx, double stepDy, double stepScale)
{
    nudgePlacement(state.engraving.decorDx, state.engraving.decorDy, state.engraving.decorScale,
        stepDx, stepDy, stepScale, { -0.8, 0.8, -0.2, 0.9, 0.5, 2.2 });
}

void nudgeEpitaph(ConfiguratorState &state, double stepDx, double stepDy, double stepScale)
{
    // The epitaph has its own, different limits: its vertical range reaches −0.9 one way but only
    // 0.3 the other.
    nudgePlacement(state.engraving.epitaphDx, state.engraving.epitaphDy,
        state.engraving.epitaphScale, stepDx, stepDy, stepScale,
        { -0.45, 0.45, -0.9, 0.3, 0.5, 2.0 });
}

void stepTextScale(ConfiguratorState &state, double step)
{
    // Clamped after the step, so a step past the end stops at the limit: 1.45 plus 0.1 gives 1.5.
    // Further steps up change nothing, and a step of −0.1 from there gives 1.4.
    state.engraving.textScale = std::clamp(state.engraving.textScale + step, 0.7, 1.5);
}

QString textScaleText(double scale)
{
    // Rounding hides the small errors that repeated steps of 0.1 leave in a double, so a factor
    // near 1.1 reads "110%".
    return QString::number(roundToInt(scale * 100)) + u'%';
}

const QList<EngraveFontGroup> &engraveFontGroups()
{
    // Preview faces are the ones the program ships (assets/web3d/fonts/, from Debian's font
    // packages): PT Serif, PT Sans and PT Sans Narrow, EB Garamond, Old Standard TT and Lobster
    // Two. A family that does not ship previews in the nearest of these. Lobster Two has no
    // Cyrillic letters: they come from PT Serif.
    static const QList<EngraveFontGroup> groups = [] {
        // Each preview list names the nearest face first and ends with one that has Cyrillic
        // letters, which matters most for Lobster Two. Several fonts share one list.
        const QStringList oldStandard { QStringLiteral("Old Standard TT"),
            QStringLiteral("PT Serif") };
        const QStringList ptSerif { QStringLiteral("PT Serif") };
        const QStringList garamond { QStringLiteral("EB Garamond"), QStringLiteral("PT Serif") };
        const QStringList ptSans { QStringLiteral("PT Sans") };
        const QStringList ptSansNarrow { QStringLiteral("PT Sans Narrow"),
            QStringLiteral("PT Sans") };
        const QStringList lobster { QStringLiteral("Lobster Two"), QStringLiteral("PT Serif") };
        return QList<EngraveFontGroup> {
            { QStringLiteral("Антиквы с засечками — классика для ФИО"),
                {
                    { QStringLiteral("academy"), QStringLiteral("Академическая"),
                        QStringLiteral("OldStandardTT"), oldStandard },
                    { QStringLiteral("ptserif"), QStringLiteral("Литературная"),
                        QStringLiteral("PTSerif"), ptSerif },
                    { QStringLiteral("garamond"), QStringLiteral("Гарамон"),
                        QStringLiteral("EBGaramond"), garamond },
                    { QStringLiteral("alice"), QStringLiteral("Книжная мягкая"),
                        QStringLiteral("Alice"), ptSerif },
                    { QStringLiteral("prata"), QStringLiteral("Высокая контрастная"),
                        QStringLiteral("Prata"), oldStandard },
                    { QStringLiteral("antiqua"), QStringLiteral("Антиква строгая"),
                        QStringLiteral("Oranienbaum"), oldStandard },
                    { QStringLiteral("elegant"), QStringLiteral("Парадная"),
                        QStringLiteral("PlayfairDisplay"), oldStandard },
                    { QStringLiteral("cormorant"), QStringLiteral("Утончённая"),
                        QStringLiteral("Cormorant"), garamond },
                } },
            { QStringLiteral("Брусковые и рубленые — строгие, компактные"),
                {
                    { QStringLiteral("bitter"), QStringLiteral("Брусковый"),
                        QStringLiteral("Bitter"), ptSerif },
                    { QStringLiteral("block"), QStringLiteral("Рубленый широкий"),
                        QStringLiteral("RussoOne"), ptSans },
                    { QStringLiteral("sans"), QStringLiteral("Гротеск"), QStringLiteral("PTSans"),
                        ptSans },
                    { QStringLiteral("narrow"), QStringLiteral("Газетный узкий"),
                        QStringLiteral("PTSansNarrow"), ptSansNarrow },
                    { QStringLiteral("oswald"), QStringLiteral("Плакатный узкий"),
                        QStringLiteral("Oswald"), ptSansNarrow },
                } },
            { QStringLiteral("Прописи — для эпитафий и имени"),
                {
                    { QStringLiteral("script"), QStringLiteral("Пропись"),
                        QStringLiteral("MarckScript"), lobster },
                    { QStringLiteral("badscript"), QStringLiteral("Рукописный пером"),
                        QStringLiteral("BadScript"), lobster },
                    { QStringLiteral("caveat"), QStringLiteral("Беглый рукописный"),
                        QStringLiteral("Caveat"), lobster },
                    { QStringLiteral("lobster"), QStringLiteral("Декоративная пропись"),
                        QStringLiteral("Lobster"), lobster },
                } },
            { QStringLiteral("Старославянские"),
                {
                    { QStringLiteral("slavonic"), QStringLiteral("Старославянский"),
                        QStringLiteral("RuslanDisplay"), oldStandard },
                } },
        };
    }();
    return groups;
}

// The groups' fonts copied once into one list, in group order: 8 + 5 + 4 + 1 = 18. Its first entry
// is the default font of engraveFont(), so reordering the groups, or the fonts of the first group,
// changes that default.
const QList<EngraveFont> &engraveFonts()
{
    static const QList<EngraveFont> flat = [] {
        QList<EngraveFont> out;
        for (const EngraveFontGroup &group : engraveFontGroups())
            out += group.fonts;
        return out;
    }();
    return flat;
}

// Returns a reference into the static list, which stays valid for the rest of the program's run.
// The list has to be non-empty for the fallback to work, and its contents are fixed in
// engraveFontGroups().
const EngraveFont &engraveFont(const QString &id)
{
    const QList<EngraveFont> &fonts = engraveFonts();
    const auto found = std::find_if(
        fonts.cbegin(), fonts.cend(), [&id](const EngraveFont &f) { return f.id == id; });
    return found == fonts.cend() ? fonts.first() : *found;
}

QString fontRowLabel(const QString &fontId, bool epitaph)
{
    // An empty id has two meanings: for the epitaph it stands for the inscriptions' font, while
    // for the inscriptions it goes on to engraveFont() and gets the first font's label.
    if (epitaph && fontId.isEmpty())
        return QStringLiteral("Как текст");
    return engraveFont(fontId).label;
}

QString fontPickerTitle(bool epitaph)
{
    return epitaph ? QStringLiteral("Шрифт эпитафии") : QStringLiteral("Шрифт надписей");
}

} // namespace lapidor
