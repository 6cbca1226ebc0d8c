/*
 * Converts the surveyor's checklist between JSON and optional fields, names its coded answers, and
 * tells what is still missing and what deserves a remark. Each coded type has one table of values,
 * wire codes and labels, which reading, writing, code() and label() all share. fromMap is lenient:
 * a value of the wrong type or range reads as unanswered and doesn't stop the rest. toMap writes
 * null both for an unanswered field and for a detail that its parent answer rules out. missing()
 * and notes() only read the fields and return Russian texts.
 */
#include "features/site_visits/domain/visit_checklist.h"

#include "core/utils/numbers.h"
#include "features/site_visits/domain/coded_choice.h"

#include <cmath>
#include <limits>
#include <span>

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

namespace {

template<typename T>
using ChecklistChoice = detail::CodedChoice<T>;

// One table per type, in declaration order; the tag argument only picks the table.
std::span<const ChecklistChoice<CemeteryType>> checklistChoices(CemeteryType)
{
    // UNKNOWN is an answer like the others: it fills the field, so missing() stops asking. Only an
    // empty optional means that the question is still open.
    static constexpr ChecklistChoice<CemeteryType> table[] {
        {CemeteryType::regular, u"REGULAR", u"Обычное"},
        {CemeteryType::lawn, u"LAWN", u"Газонное"},
        {CemeteryType::unknown, u"UNKNOWN", u"Не выяснили"},
    };
    return table;
}

std::span<const ChecklistChoice<SoilSettlement>> checklistChoices(SoilSettlement)
{
    static constexpr ChecklistChoice<SoilSettlement> table[] {
        {SoilSettlement::settled, u"SETTLED", u"Осел"},
        {SoilSettlement::settling, u"SETTLING", u"Оседает"},
        {SoilSettlement::fresh, u"FRESH", u"Свежее захоронение"},
        {SoilSettlement::unknown, u"UNKNOWN", u"Не понять"},
    };
    return table;
}

std::span<const ChecklistChoice<SoilType>> checklistChoices(SoilType)
{
    static constexpr ChecklistChoice<SoilType> table[] {
        {SoilType::sand, u"SAND", u"Песок"},
        {SoilType::loam, u"LOAM", u"Суглинок"},
        {SoilType::clay, u"CLAY", u"Глина"},
        {SoilType::peat, u"PEAT", u"Торф"},
        {SoilType::fill, u"FILL", u"Насыпной"},
        {SoilType::unknown, u"UNKNOWN", u"Не определили"},
    };
    return table;
}

// NONE records the finding that no foundation is needed, so it satisfies missing().
std::span<const ChecklistChoice<FoundationProposal>> checklistChoices(FoundationProposal)
{
    static constexpr ChecklistChoice<FoundationProposal> table[] {
        {FoundationProposal::none, u"NONE", u"Не нужен"},
        {FoundationProposal::pad, u"PAD", u"Под стелу (столбчатый)"},
        {FoundationProposal::strip, u"STRIP", u"Ленточный"},
        {FoundationProposal::slab, u"SLAB", u"Плита"},
        {FoundationProposal::piles, u"PILES", u"Сваи"},
    };
    return table;
}

// The row order is also the order in which toMap writes the chosen items, so moving a row changes
// the lists that get stored.
std::span<const ChecklistChoice<ExistingItem>> checklistChoices(ExistingItem)
{
    static constexpr ChecklistChoice<ExistingItem> table[] {
        {ExistingItem::tempCross, u"TEMP_CROSS", u"Временный крест"},
        {ExistingItem::stela, u"STELA", u"Стела"},
        {ExistingItem::pedestal, u"PEDESTAL", u"Тумба"},
        {ExistingItem::flowerbed, u"FLOWERBED", u"Цветник"},
        {ExistingItem::slab, u"SLAB", u"Надгробная плита"},
        {ExistingItem::tiles, u"TILES", u"Плитка"},
        {ExistingItem::foundation, u"FOUNDATION", u"Фундамент"},
        {ExistingItem::fence, u"FENCE", u"Ограда"},
        {ExistingItem::bench, u"BENCH", u"Скамья"},
        {ExistingItem::table, u"TABLE", u"Столик"},
    };
    return table;
}

std::span<const ChecklistChoice<ExistingCondition>> checklistChoices(ExistingCondition)
{
    static constexpr ChecklistChoice<ExistingCondition> table[] {
        {ExistingCondition::good, u"GOOD", u"Хорошее"},
        {ExistingCondition::damaged, u"DAMAGED", u"Повреждено"},
        {ExistingCondition::ruined, u"RUINED", u"Разрушено"},
    };
    return table;
}

// NONE means nothing is taken down, so toMap drops the weight and waste removal with it. PARTIAL
// and FULL both make missing() ask about waste removal.
std::span<const ChecklistChoice<DemolitionScope>> checklistChoices(DemolitionScope)
{
    static constexpr ChecklistChoice<DemolitionScope> table[] {
        {DemolitionScope::none, u"NONE", u"Без демонтажа"},
        {DemolitionScope::partial, u"PARTIAL", u"Частичный"},
        {DemolitionScope::full, u"FULL", u"Полный"},
    };
    return table;
}

// TO_PLOT is the one answer for which toMap drops the carrying distance.
std::span<const ChecklistChoice<VehicleAccess>> checklistChoices(VehicleAccess)
{
    static constexpr ChecklistChoice<VehicleAccess> table[] {
        {VehicleAccess::toPlot, u"TO_PLOT", u"До участка"},
        {VehicleAccess::toPath, u"TO_PATH", u"До дорожки"},
        {VehicleAccess::none, u"NONE", u"Не подъехать"},
    };
    return table;
}

std::span<const ChecklistChoice<Obstacle>> checklistChoices(Obstacle)
{
    static constexpr ChecklistChoice<Obstacle> table[] {
        {Obstacle::trees, u"TREES", u"Деревья, корни"},
        {Obstacle::utilities, u"UTILITIES", u"Коммуникации"},
        {Obstacle::neighbourFence, u"NEIGHBOUR_FENCE", u"Соседняя ограда"},
        {Obstacle::other, u"OTHER", u"Другое"},
    };
    return table;
}

// The four directions are stored as single letters, so north is "N" on the wire and "Север" on the
// screen.
std::span<const ChecklistChoice<HeadSide>> checklistChoices(HeadSide)
{
    static constexpr ChecklistChoice<HeadSide> table[] {
        {HeadSide::north, u"N", u"Север"},
        {HeadSide::east, u"E", u"Восток"},
        {HeadSide::south, u"S", u"Юг"},
        {HeadSide::west, u"W", u"Запад"},
        {HeadSide::unknown, u"UNKNOWN", u"Не определили"},
    };
    return table;
}

// The argument does two jobs: its type picks the table through overloading, and its value picks
// the row. Every enumerator therefore needs a row in its table.
template<typename T>
const ChecklistChoice<T> &checklistChoiceOf(T value)
{
    return detail::codedChoiceOf(checklistChoices(value), value);
}

// The first value of the type whose code is the JSON text; anything else is none.
template<typename T>
std::optional<T> checklistChoiceFromJson(const Json &value)
{
    // T {} is a throwaway tag that picks the table by its type; its value is not looked at.
    return detail::codedChoiceFromJson(checklistChoices(T {}), value);
}

template<typename T>
std::optional<QList<T>> checklistSetFromJson(const Json &value)
{
    // None means that the question wasn't answered, while an empty list means that nothing
    // applies. missing() depends on this difference for existingItems.
    if (!value.is_array())
        return std::nullopt;
    QList<T> set;
    for (const Json &element : value) {
        const std::optional<T> member = checklistChoiceFromJson<T>(element);
        // Unknown codes and repeats are dropped one by one and the rest is kept: ["FENCE", "X",
        // "FENCE", "BENCH"] gives fence and bench.
        if (member && !set.contains(*member))
            set.append(*member);
    }
    return set;
}

// Codes in declaration order, whatever order the members were chosen in.
template<typename T>
Json checklistSetToJson(const std::optional<QList<T>> &set)
{
    if (!set)
        return nullptr;
    Json codes = Json::array();
    // Walking the table instead of the set gives the same list for the same members: bench then
    // fence is written as ["FENCE", "BENCH"]. A member held twice is still written once.
    for (const ChecklistChoice<T> &choice : checklistChoices(T {})) {
        if (set->contains(choice.value))
            codes.push_back(choice.code.toString().toStdString());
    }
    return codes;
}

// The text comes from the enum's own code() overload, so a new coded type needs its line in the
// macro list further down as well as a table.
template<typename T>
Json checklistChoiceToJson(const std::optional<T> &value)
{
    return value ? Json(code(*value).toStdString()) : Json(nullptr);
}

std::optional<QString> checklistTextFromJson(const Json &value)
{
    return detail::trimmedTextOf(value);
}

// A JSON number without its fraction, kept when above 0. One too large for an int is no
// measurement either.
std::optional<int> checklistCountFromJson(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    // Truncation comes before the test, so 0.6 becomes 0 and is dropped, while 250.9 is kept as
    // 250. The negated comparison also refuses NaN.
    const double whole = std::trunc(value.get<double>());
    if (!(whole > 0) || whole > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(whole);
}

std::optional<double> checklistSlopeFromJson(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    const double slope = value.get<double>();
    // Unlike in the counts, 0 is kept, because level ground is a valid measurement, and the
    // fraction stays. The negated comparison refuses NaN along with negative slopes.
    if (!(slope >= 0) || !std::isfinite(slope))
        return std::nullopt;
    return slope;
}

std::optional<bool> checklistFlagFromJson(const Json &value)
{
    // Only a JSON boolean counts, so 1 or "true" leaves the question open instead of answering it.
    return value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
}

template<typename T>
Json checklistOptToJson(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Text has its own function because it goes into the JSON as a UTF-8 std::string, while the
// template above passes the value on as it is.
Json checklistOptTextToJson(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

// Defines code() and label() for one coded type. The pairs stand outside the unnamed namespace so
// that other source files can link to them, and they reach the tables through checklistChoiceOf.
#define LAPIDOR_CHECKLIST_CODED(Type)                                                              \
    QString code(Type value) { return checklistChoiceOf(value).code.toString(); }                   \
    QString label(Type value) { return checklistChoiceOf(value).label.toString(); }

LAPIDOR_CHECKLIST_CODED(CemeteryType)
LAPIDOR_CHECKLIST_CODED(SoilSettlement)
LAPIDOR_CHECKLIST_CODED(SoilType)
LAPIDOR_CHECKLIST_CODED(FoundationProposal)
LAPIDOR_CHECKLIST_CODED(ExistingItem)
LAPIDOR_CHECKLIST_CODED(ExistingCondition)
LAPIDOR_CHECKLIST_CODED(DemolitionScope)
LAPIDOR_CHECKLIST_CODED(VehicleAccess)
LAPIDOR_CHECKLIST_CODED(Obstacle)
LAPIDOR_CHECKLIST_CODED(HeadSide)
#undef LAPIDOR_CHECKLIST_CODED

VisitChecklist VisitChecklist::fromMap(const Json &json)
{
    VisitChecklist c;
    // A checklist that is absent or not an object gives a blank record, so the visit still loads
    // and missing() lists everything to fill in.
    if (!json.is_object())
        return c;
    // The explicit return type matters: a deduced one would copy the JSON value on each lookup.
    const auto at = [&json](const char *key) -> const Json & { return detail::memberOf(json, key); };
    c.cemeteryType = checklistChoiceFromJson<CemeteryType>(at("cemeteryType"));
    c.plotAccountNumber = checklistTextFromJson(at("plotAccountNumber"));
    c.maxHeightCm = checklistCountFromJson(at("maxHeightCm"));
    c.cemeteryRulesNote = checklistTextFromJson(at("cemeteryRulesNote"));
    c.plotLengthCm = checklistCountFromJson(at("plotLengthCm"));
    c.plotWidthCm = checklistCountFromJson(at("plotWidthCm"));
    c.diagonal1Cm = checklistCountFromJson(at("diagonal1Cm"));
    c.diagonal2Cm = checklistCountFromJson(at("diagonal2Cm"));
    c.slopePercent = checklistSlopeFromJson(at("slopePercent"));
    c.fenceExists = checklistFlagFromJson(at("fenceExists"));
    // The inner sizes are read whatever fenceExists says. Dropping them for a plot without a fence
    // is left to toMap, and plotLimitsFromChecklist checks the flag itself.
    c.fenceInnerLengthCm = checklistCountFromJson(at("fenceInnerLengthCm"));
    c.fenceInnerWidthCm = checklistCountFromJson(at("fenceInnerWidthCm"));
    c.obstacles = checklistSetFromJson<Obstacle>(at("obstacles"));
    c.headSide = checklistChoiceFromJson<HeadSide>(at("headSide"));
    c.soilSettlement = checklistChoiceFromJson<SoilSettlement>(at("soilSettlement"));
    c.soilType = checklistChoiceFromJson<SoilType>(at("soilType"));
    c.groundwaterHigh = checklistFlagFromJson(at("groundwaterHigh"));
    c.foundation = checklistChoiceFromJson<FoundationProposal>(at("foundation"));
    c.existingItems = checklistSetFromJson<ExistingItem>(at("existingItems"));
    c.existingCondition = checklistChoiceFromJson<ExistingCondition>(at("existingCondition"));
    c.demolition = checklistChoiceFromJson<DemolitionScope>(at("demolition"));
    c.demolitionWeightKg = checklistCountFromJson(at("demolitionWeightKg"));
    c.wasteRemoval = checklistFlagFromJson(at("wasteRemoval"));
    c.vehicleAccess = checklistChoiceFromJson<VehicleAccess>(at("vehicleAccess"));
    c.carryDistanceM = checklistCountFromJson(at("carryDistanceM"));
    c.liftNeeded = checklistFlagFromJson(at("liftNeeded"));
    c.surveyorNote = checklistTextFromJson(at("surveyorNote"));
    return c;
}

Json VisitChecklist::toMap() const
{
    // These flags decide which dependent details are written. The fields themselves aren't
    // cleared: with the fence switched off, an inner width of 180 goes out as null but stays in
    // the record, so switching it on again brings it back.
    const bool fence = fenceExists.value_or(false);
    const bool hasItems = existingItems && !existingItems->isEmpty();
    const bool demolishing = demolition && *demolition != DemolitionScope::none;
    // An unanswered access also differs from toPlot, so a distance entered before the access was
    // chosen is kept. Demolition works the other way: while it is unanswered, its details are
    // written as null.
    const bool carrying = vehicleAccess != VehicleAccess::toPlot;
    Json map = Json::object();
    map["cemeteryType"] = checklistChoiceToJson(cemeteryType);
    map["plotAccountNumber"] = checklistOptTextToJson(plotAccountNumber);
    map["maxHeightCm"] = checklistOptToJson(maxHeightCm);
    map["cemeteryRulesNote"] = checklistOptTextToJson(cemeteryRulesNote);
    map["plotLengthCm"] = checklistOptToJson(plotLengthCm);
    map["plotWidthCm"] = checklistOptToJson(plotWidthCm);
    map["diagonal1Cm"] = checklistOptToJson(diagonal1Cm);
    map["diagonal2Cm"] = checklistOptToJson(diagonal2Cm);
    map["slopePercent"] = checklistOptToJson(slopePercent);
    map["fenceExists"] = checklistOptToJson(fenceExists);
    // Null is written instead of leaving the key out, so a size that no longer applies is stated
    // as empty in the result.
    map["fenceInnerLengthCm"] = fence ? checklistOptToJson(fenceInnerLengthCm) : Json(nullptr);
    map["fenceInnerWidthCm"] = fence ? checklistOptToJson(fenceInnerWidthCm) : Json(nullptr);
    map["obstacles"] = checklistSetToJson(obstacles);
    map["headSide"] = checklistChoiceToJson(headSide);
    map["soilSettlement"] = checklistChoiceToJson(soilSettlement);
    map["soilType"] = checklistChoiceToJson(soilType);
    map["groundwaterHigh"] = checklistOptToJson(groundwaterHigh);
    map["foundation"] = checklistChoiceToJson(foundation);
    map["existingItems"] = checklistSetToJson(existingItems);
    // The condition describes what stands on the plot, so it is written only when at least one
    // item is listed.
    map["existingCondition"] = hasItems ? checklistChoiceToJson(existingCondition) : Json(nullptr);
    map["demolition"] = checklistChoiceToJson(demolition);
    map["demolitionWeightKg"] = demolishing ? checklistOptToJson(demolitionWeightKg) : Json(nullptr);
    map["wasteRemoval"] = demolishing ? checklistOptToJson(wasteRemoval) : Json(nullptr);
    map["vehicleAccess"] = checklistChoiceToJson(vehicleAccess);
    map["carryDistanceM"] = carrying ? checklistOptToJson(carryDistanceM) : Json(nullptr);
    map["liftNeeded"] = checklistOptToJson(liftNeeded);
    map["surveyorNote"] = checklistOptTextToJson(surveyorNote);
    return map;
}

QStringList VisitChecklist::missing() const
{
    // The texts are lower-case fragments because visitTransitionFields and checklistSaveError join
    // them with commas inside a sentence. An empty list means the checklist is complete, which a
    // move to done requires.
    QStringList texts;
    if (!cemeteryType)
        texts += u"тип кладбища"_s;
    // One text covers both sides, so it appears when either is absent or not above 0.
    if (plotLengthCm.value_or(0) <= 0 || plotWidthCm.value_or(0) <= 0)
        texts += u"длина и ширина участка"_s;
    // This tests whether the optional is set, not its value, so a stored false counts as answered.
    // The same goes for wasteRemoval and liftNeeded below. The inner sizes of a fence aren't asked
    // for, even when there is one.
    if (!fenceExists)
        texts += u"есть ли ограда"_s;
    if (!soilSettlement)
        texts += u"осадка грунта"_s;
    if (!soilType)
        texts += u"грунт"_s;
    if (!foundation)
        texts += u"фундамент"_s;
    if (!existingItems)
        texts += u"что стоит на участке"_s;
    // A follow-up to the check above: an empty list says that the plot is bare and needs no
    // condition, and an unanswered list is reported once, not twice.
    if (existingItems && !existingItems->isEmpty() && !existingCondition)
        texts += u"состояние старого памятника"_s;
    if (!demolition)
        texts += u"демонтаж"_s;
    // Asked only after a demolition has been chosen. The weight stays optional, as nothing here
    // requires it.
    if (demolition && *demolition != DemolitionScope::none && !wasteRemoval)
        texts += u"вывоз мусора после демонтажа"_s;
    if (!vehicleAccess)
        texts += u"подъезд"_s;
    if (!liftNeeded)
        texts += u"нужен ли подъёмник"_s;
    return texts;
}

QStringList VisitChecklist::notes() const
{
    QStringList texts;
    if (diagonal1Cm && diagonal2Cm) {
        // A rectangle has equal diagonals, so a difference shows a skewed plot. A gap of 1 cm is
        // tolerated: 300 and 301 give no note, 300 and 302 give one that names 2 cm.
        const int difference = std::abs(*diagonal1Cm - *diagonal2Cm);
        if (difference > 1) {
            texts += u"Диагонали расходятся на "_s + QString::number(difference)
                + u" см — участок не прямоугольный, размеры комплекса брать по меньшей стороне"_s;
        }
    }
    // The note starts at exactly 2 percent; 1.9 gives none.
    if (slopePercent && *slopePercent >= 2.0) {
        // Whole slopes without decimals, others to one decimal, with a decimal comma.
        const double slope = *slopePercent;
        // A slope of 7 is written "7" and 3.14 is written "3,1". QString::number writes a point
        // whatever the locale, hence the replacement.
        const QString text = slope == std::trunc(slope)
            ? QString::number(slope, 'f', 0)
            : QString::number(roundTo(slope, 1), 'f', 1).replace(u'.', u',');
        texts += u"Уклон "_s + text + u" % — фундамент глубже или уступами"_s;
    }
    // Comparing the optional with true rules out both false and unanswered. An open foundation
    // gets no note, as missing() already asks for it, but the answer "none" does get one.
    if (groundwaterHigh == true && foundation && *foundation != FoundationProposal::piles)
        texts += u"Высокие грунтовые воды — проверьте сваи и гидроизоляцию"_s;
    return texts;
}

} // namespace lapidor::site_visits
