/*
 * Translates the lead enums to wire codes and Russian labels and back through constant tables.
 * Enum to text is a direct index by the enumerator's integer value, so row order in each table
 * must match the order of declaration in the enum. Text to enum is a linear scan for an exact
 * code; stage and source fall back to a default when nothing matches, while the loss reason and
 * sub-reason report none. The lists for choosers follow row order. The actor's two methods turn
 * empty text into none.
 */
#include "features/leads/domain/lead_codes.h"

#include <array>

namespace lapidor {

namespace {

// Stages have their own row type because they also carry a win percent, so the CodeRow templates
// below do not serve them.
struct StageRow
{
    LeadStage stage;
    const char *code;
    const char *label;
    int winPercent;
};

// Row position is the lookup key: siteSurvey has the value 3, so index 3 must hold its row, with
// 50 percent. A stage added in the middle of the enum needs its row at the same place and a larger
// array size. The percent does not simply rise with position, as deferred (25) follows design
// (70).
const std::array<StageRow, 8> stageRows { {
    { LeadStage::inquiry, "INQUIRY", "Новое обращение", 5 },
    { LeadStage::contacted, "CONTACTED", "Связались, консультация", 15 },
    { LeadStage::qualified, "QUALIFIED", "Потребность выяснена", 30 },
    { LeadStage::siteSurvey, "SITE_SURVEY", "Выезд / замер", 50 },
    { LeadStage::design, "DESIGN", "Эскиз / 3D-макет", 70 },
    { LeadStage::deferred, "DEFERRED", "Отложено", 25 },
    { LeadStage::won, "WON", "Передан в заказ", 100 },
    { LeadStage::lost, "LOST", "Проиграно", 0 },
} };

// Holds the enumerator as a plain int so that one set of templates can serve sources, loss reasons
// and sub-reasons alike.
struct CodeRow
{
    int value;
    const char *code;
    const char *label;
};

const std::array<CodeRow, 5> sourceRows { {
    { int(LeadSource::phone), "PHONE", "Звонок" },
    { int(LeadSource::site), "SITE", "Сайт" },
    { int(LeadSource::messenger), "MESSENGER", "Мессенджер" },
    { int(LeadSource::visit), "VISIT", "Визит в салон" },
    { int(LeadSource::referral), "REFERRAL", "По рекомендации" },
} };

const std::array<CodeRow, 8> lostRows { {
    { int(LostReason::price), "PRICE", "Не устроила цена" },
    { int(LostReason::competitor), "COMPETITOR", "Заказали в другой мастерской" },
    { int(LostReason::noResponse), "NO_RESPONSE", "Перестал выходить на связь" },
    { int(LostReason::notTarget), "NOT_TARGET", "Нецелевое обращение" },
    { int(LostReason::cemeteryRules), "CEMETERY_RULES", "Ограничения кладбища" },
    { int(LostReason::postponedNoDate), "POSTPONED_NO_DATE", "Отложили без срока" },
    { int(LostReason::duplicate), "DUPLICATE", "Дубль обращения" },
    { int(LostReason::other), "OTHER", "Другое" },
} };

const std::array<CodeRow, 2> subRows { {
    { int(LeadSubReason::notQualified), "NOT_QUALIFIED", "Не квалифицирован" },
    { int(LeadSubReason::noAnswer), "NO_ANSWER", "Недозвон" },
} };

// Takes the value as an index and never reads row.value, so the value must lie between 0 and N - 1
// and the rows must stand in enum order.
template <std::size_t N> const CodeRow &rowOf(const std::array<CodeRow, N> &rows, int value)
{
    return rows[std::size_t(value)];
}

template <std::size_t N>
std::optional<int> valueOf(const std::array<CodeRow, N> &rows, const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    for (const CodeRow &row : rows) {
        // The comparison is case-sensitive and trims nothing: "PHONE" is found, "phone" is not.
        if (*code == QLatin1String(row.code))
            return row.value;
    }
    return std::nullopt;
}

// E appears only in the return type and cannot be deduced, so callers name it:
// valuesOf<LeadSource>(sourceRows).
template <typename E, std::size_t N> QList<E> valuesOf(const std::array<CodeRow, N> &rows)
{
    QList<E> values;
    for (const CodeRow &row : rows)
        values.append(E(row.value));
    return values;
}

} // namespace

QString leadStageCode(LeadStage stage)
{
    return QLatin1String(stageRows[std::size_t(stage)].code);
}

QString leadStageLabel(LeadStage stage)
{
    // Labels are Cyrillic and need UTF-8 decoding; the codes are plain ASCII, for which
    // QLatin1String is enough.
    return QString::fromUtf8(stageRows[std::size_t(stage)].label);
}

int leadStageWinPercent(LeadStage stage)
{
    return stageRows[std::size_t(stage)].winPercent;
}

bool isClosedLeadStage(LeadStage stage)
{
    return stage == LeadStage::won || stage == LeadStage::lost;
}

LeadStage leadStageFromCode(const std::optional<QString> &code)
{
    if (code) {
        for (const StageRow &row : stageRows) {
            if (*code == QLatin1String(row.code))
                return row.stage;
        }
    }
    // The result does not show whether the code was INQUIRY or was not recognised; a caller who
    // must tell them apart has to check the text itself.
    return LeadStage::inquiry;
}

QList<LeadStage> allLeadStages()
{
    QList<LeadStage> stages;
    for (const StageRow &row : stageRows)
        stages.append(row.stage);
    return stages;
}

QString leadSourceCode(LeadSource source)
{
    return QLatin1String(rowOf(sourceRows, int(source)).code);
}

QString leadSourceLabel(LeadSource source)
{
    return QString::fromUtf8(rowOf(sourceRows, int(source)).label);
}

LeadSource leadSourceFromCode(const std::optional<QString> &code)
{
    // A code outside the table, such as "FAX", gives none from valueOf and so becomes phone.
    return LeadSource(valueOf(sourceRows, code).value_or(int(LeadSource::phone)));
}

QList<LeadSource> allLeadSources()
{
    return valuesOf<LeadSource>(sourceRows);
}

QString lostReasonCode(LostReason reason)
{
    return QLatin1String(rowOf(lostRows, int(reason)).code);
}

QString lostReasonLabel(LostReason reason)
{
    return QString::fromUtf8(rowOf(lostRows, int(reason)).label);
}

std::optional<LostReason> lostReasonFromCode(const std::optional<QString> &code)
{
    // The condition tests whether a value is present, not whether it is nonzero: price has the
    // value 0 and still counts as found.
    if (const std::optional<int> value = valueOf(lostRows, code))
        return LostReason(*value);
    return std::nullopt;
}

QList<LostReason> allLostReasons()
{
    return valuesOf<LostReason>(lostRows);
}

QString leadSubReasonCode(LeadSubReason sub)
{
    return QLatin1String(rowOf(subRows, int(sub)).code);
}

QString leadSubReasonLabel(LeadSubReason sub)
{
    return QString::fromUtf8(rowOf(subRows, int(sub)).label);
}

std::optional<LeadSubReason> leadSubReasonFromCode(const std::optional<QString> &code)
{
    // As with loss reasons, notQualified is 0 and passes this test because the optional holds a
    // value.
    if (const std::optional<int> value = valueOf(subRows, code))
        return LeadSubReason(*value);
    return std::nullopt;
}

QList<LeadSubReason> allLeadSubReasons()
{
    return valuesOf<LeadSubReason>(subRows);
}

std::optional<QString> LeadActor::signedId() const
{
    // The explicit optional type gives both branches of the conditional a common type.
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

std::optional<QString> LeadActor::signedName() const
{
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

} // namespace lapidor
