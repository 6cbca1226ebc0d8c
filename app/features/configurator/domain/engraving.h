#pragma once

#include "features/configurator/domain/monument_section.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct ConfiguratorState;
struct MonumentPerson;

// ---- Lines and letters ----

// A person's engraved lines: the surname in capitals; first name and patronymic; the dates
// joined by " — " (a single date keeps the dash beside it). Trimmed; empty lines left out.
QStringList personLines(const MonumentPerson &person);
// Person 1's lines.
QStringList engravingLines(const ConfiguratorState &state);
// The lines of the person with that index (0 = person 1, 1 = person 2 whatever the count, 2
// and 3 the extra persons); empty for a person that is not there.
QStringList linesFor(const ConfiguratorState &state, int index);

// The lines of the shown persons (1..personCount) in order, and how many of them have a portrait.
QStringList shownPersonsLines(const ConfiguratorState &state);
int shownPortraitCount(const ConfiguratorState &state);

// Whether the monument carries engraved text, a portrait or a decor, back side included.
bool engravingHasText(const ConfiguratorState &state);
bool engravingHasPortrait(const ConfiguratorState &state);
bool engravingHasDecor(const ConfiguratorState &state);
bool hasEngraving(const ConfiguratorState &state);

// Letters and digits (Latin, Russian) of the shown persons' lines and the epitaph; the plates
// and the back side are not counted.
int letterCount(const ConfiguratorState &state);

// ---- Catalogue-priced parts ----

struct CodedPrice
{
    QString code;
    double price = 0.0; // BYN

    friend bool operator==(const CodedPrice &, const CodedPrice &) = default;
};

// Applied metal letters: letterStyle begins with "metal".
bool metalLetters(const ConfiguratorState &state);
// The letter's code and price per letter for metalFont and metalLetterSize.
std::optional<CodedPrice> metalLetterItem(const ConfiguratorState &state);
double lettersPrice(const ConfiguratorState &state);
// "Буквы 00930: 34 шт × 14 = 476 BYN", shown with metal letters, letters and a known item.
std::optional<QString> metalLettersLine(const ConfiguratorState &state);

// Shown persons with a portrait while portraits are ceramic.
int ceramicPortraits(const ConfiguratorState &state);
// The medallion for the portrait shape and frame (a frame the shape has no medallion for falls
// back to the frame "none"), priced from the catalogue or by its default price.
std::optional<CodedPrice> medallion(const ConfiguratorState &state);
// "Медальон М-01 — 118 BYN" or "Медальоны М-07 × 2 — 640 BYN", with a note when the price is
// the default one because the catalogue failed, has no medallions or lacks the code.
struct MedallionLine
{
    QString text;
    bool warning = false; // the price is the default one
};
std::optional<MedallionLine> medallionLine(const ConfiguratorState &state);

// The engraving's price in BYN: the manual price (only while there is engraving), the
// medallions and the metal letters.
double engravingTotal(const ConfiguratorState &state);
// "Укажите стоимость гравировки" while the hand-over has flagged the price and the total is
// still 0 or less; otherwise the price field's own error ("Некорректная сумма"); else none.
std::optional<QString> engravingPriceFieldError(const ConfiguratorState &state);

// ---- Chips of the engraving block ----

enum class EngravingChoice {
    PortraitMode, // "Нанесение:"
    PortraitColor, // "Фото:" (ceramic): "color" / "mono"
    PortraitShape, // "Форма:"
    PortraitFrame, // "Рамка:"
    LetterStyle, // "Буквы:"
    MetalFont, // "Шрифт:"
    MetalLetterSize, // "Размер букв:"
    Decor, // "Декор:" (front)
    DecorCorner, // "Сторона:"
};

ChoiceRowSpec engravingChoiceRow(const ConfiguratorState &state, EngravingChoice choice);
QString engravingChosenKey(const ConfiguratorState &state, EngravingChoice choice);
// Takes a key offered by the row (any other changes nothing): the shapes "arch" and "heart"
// drop the frame; a decor moves the corner to its side and its offsets back to 0.
void chooseEngraving(ConfiguratorState &state, EngravingChoice choice, const QString &key);
// Whether the row is on the screen now.
bool showsEngravingChoice(const ConfiguratorState &state, EngravingChoice choice);

// The portrait options: while some shown person has a portrait.
bool showsPortraitOptions(const ConfiguratorState &state);
// The engraved portrait's size field ("Размер портрета, см").
bool showsPortraitSizeField(const ConfiguratorState &state);
// The epitaph's font row and nudge row: while the epitaph is not blank.
bool showsEpitaphRows(const ConfiguratorState &state);

// ---- Decor ----

// "none" ("Нет") first, then the decors that always ship (the crosses and "roses") and those
// whose picture is among the catalogue's decor assets. Shared with the back side.
QList<ChoiceOption> decorChoices(const ConfiguratorState &state);
// Crosses, angel, doves and church stand in a top corner; the others at the bottom.
bool isTopCornerDecor(const QString &decorId);

// ---- Placement and size ----

// Front decor: −0.8…0.8, −0.2…0.9, 0.5…2.2. Epitaph: −0.45…0.45, −0.9…0.3, 0.5…2.0.
void nudgeDecor(ConfiguratorState &state, double stepDx, double stepDy, double stepScale);
void nudgeEpitaph(ConfiguratorState &state, double stepDx, double stepDy, double stepScale);
// The inscriptions' size factor by a step (±0.1), kept within 0.7…1.5.
void stepTextScale(ConfiguratorState &state, double step);
// "100%": the factor as a whole percentage.
QString textScaleText(double scale);

// ---- Fonts ----

struct EngraveFont
{
    QString id; // stored in textFont / epitaphFont and sent to the 3D page
    QString label;
    QString family; // the face the font is drawn in on the page
    // Shipped faces that preview it, nearest first: a family that does not ship previews in
    // the nearest one that does.
    QStringList previewFamilies;
};
struct EngraveFontGroup
{
    QString caption;
    QList<EngraveFont> fonts;
};
const QList<EngraveFontGroup> &engraveFontGroups();
// The 18 fonts in order.
const QList<EngraveFont> &engraveFonts();
// The font with that id, or the first ("Академическая") for an unknown id.
const EngraveFont &engraveFont(const QString &id);
// The label of a font row: the font's label, or "Как текст" for the epitaph's empty font.
QString fontRowLabel(const QString &fontId, bool epitaph);
// "Шрифт эпитафии" / "Шрифт надписей".
QString fontPickerTitle(bool epitaph);

} // namespace lapidor
