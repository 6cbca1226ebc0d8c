/*
 * Converts payroll records to and from JSON, translates accrual kinds and manager bases into codes
 * and labels, and groups accrual lines into one row per person. PayrollMonth::fromMap passes the
 * items of its list through Accrual::fromMap, which looks the kind up in the table below. Readers
 * give none when a member that identifies the record is missing and fall back to defaults for many
 * others. Totals are summed from the lines when asked for, so they follow the lines.
 */
#include "features/payroll/domain/payroll_records.h"

#include "core/utils/json_records.h"
#include "core/utils/numbers.h"
#include "core/utils/shown_text.h"
#include "features/shifts/domain/work_day.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lapidor {

namespace {

// The code goes into JSON and is read as Latin-1, so it must stay ASCII; the label is shown to
// people and is UTF-8.
struct KindInfo
{
    AccrualKind kind;
    const char *code;
    const char *label;
};

// Entries must stand in the order of the AccrualKind values, counted from 0 without gaps, because
// infoOf uses the value as an index. A kind inserted at another place would shift the codes and
// labels of its neighbours, and with them what is stored.
const std::array<KindInfo, 10> kinds { {
    { AccrualKind::sale, "sale", "Оплата заказа" },
    { AccrualKind::refund, "refund", "Возврат оплаты" },
    { AccrualKind::visit, "visit", "Выезд выполнен" },
    { AccrualKind::engraving, "engraving", "Гравировка" },
    { AccrualKind::installation, "installation", "Установка" },
    { AccrualKind::meetSet, "meetSet", "Записал встречу" },
    { AccrualKind::meetDone, "meetDone", "Провёл встречу" },
    { AccrualKind::kp, "kp", "Автор КП" },
    { AccrualKind::rop, "rop", "РОП" },
    { AccrualKind::manual, "manual", "Ручная премия / вычет" },
} };

const KindInfo &infoOf(AccrualKind kind)
{
    return kinds[size_t(kind)];
}

double sumAmounts(const QList<Accrual> &accruals)
{
    double sum = 0.0;
    for (const Accrual &line : accruals)
        sum += line.amount;
    // Rounded once after adding, which removes binary drift: 0.1 + 0.2 is held as
    // 0.30000000000000004 and comes out as 0.3. An empty list gives 0.
    return roundTo(sum, 2);
}

} // namespace

QString accrualKindCode(AccrualKind kind)
{
    return QString::fromLatin1(infoOf(kind).code);
}

std::optional<AccrualKind> accrualKindFromCode(const QString &code)
{
    // Searched by text, not by index. An unknown code gives none, and Accrual::fromMap then drops
    // the whole line.
    for (const KindInfo &info : kinds)
        if (code == QLatin1StringView(info.code))
            return info.kind;
    return std::nullopt;
}

QString accrualKindLabel(AccrualKind kind)
{
    return QString::fromUtf8(infoOf(kind).label);
}

QString toString(AccrualKind kind)
{
    return QStringLiteral("AccrualKind.") + accrualKindCode(kind);
}

QString managerBaseCode(ManagerBase base)
{
    return base == ManagerBase::margin ? QStringLiteral("margin") : QStringLiteral("revenue");
}

ManagerBase managerBaseFromCode(const QString &code)
{
    // Unlike an unknown accrual kind, an unknown base is not refused: it falls back to revenue.
    return code == u"margin" ? ManagerBase::margin : ManagerBase::revenue;
}

QString managerBasePhrase(ManagerBase base)
{
    return base == ManagerBase::margin ? QStringLiteral("от маржи") : QStringLiteral("от оплаты");
}

QString toString(ManagerBase base)
{
    return QStringLiteral("ManagerBase.") + managerBaseCode(base);
}

Json Accrual::toMap() const
{
    return Json { { "id", Json(id) }, { "kind", Json(accrualKindCode(kind)) },
        { "userKey", Json(userKey) }, { "userName", Json(userName) }, { "month", Json(month) },
        { "base", base }, { "rate", rate }, { "amount", amount }, { "orderNumber", orderNumber },
        { "carriedFrom", carriedFrom }, { "marginShare", marginShare }, { "piece", piece },
        { "pieceMissing", pieceMissing } };
}

std::optional<Accrual> Accrual::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto kindValue = value.find("kind");
    const auto idValue = value.find("id");
    if (kindValue == value.end() || !kindValue->is_string() || idValue == value.end()
        || !idValue->is_string())
        return std::nullopt;
    const std::optional<AccrualKind> kind = accrualKindFromCode(asString(*kindValue));
    if (!kind)
        return std::nullopt;
    Accrual line;
    line.id = asString(*idValue);
    line.kind = *kind;
    line.userKey = jsonOptString(value, "userKey").value_or(QString());
    line.userName = saneText(jsonOptString(value, "userName").value_or(QString()));
    line.month = jsonOptString(value, "month").value_or(QString());
    line.base = jsonOptNum(value, "base").value_or(0.0);
    // Stays none when absent, while base and amount fall back to 0. PayrollRow::rateMissing asks
    // whether a rate is there, so a default of 0 would hide the gap.
    line.rate = jsonOptNum(value, "rate");
    line.amount = jsonOptNum(value, "amount").value_or(0.0);
    line.orderNumber = shownMember("orderNumber", jsonOptString(value, "orderNumber"));
    line.carriedFrom = jsonOptString(value, "carriedFrom");
    line.marginShare = jsonOptNum(value, "marginShare");
    line.piece = shownMember("piece", jsonOptString(value, "piece"));
    line.pieceMissing = jsonIsTrue(value, "pieceMissing");
    return line;
}

PayrollRates PayrollRates::fromMap(const Json &value)
{
    PayrollRates rates;
    if (!value.is_object())
        return rates;
    rates.managerPercent = jsonOptPrice(value, "managerPercent");
    rates.surveyorPerVisit = jsonOptPrice(value, "surveyorPerVisit");
    rates.engraverPercent = jsonOptPrice(value, "engraverPercent");
    rates.installerPerJob = jsonOptPrice(value, "installerPerJob");
    // A base that is absent or not a text leaves the default of the record in place.
    if (const auto base = value.find("managerBase"); base != value.end() && base->is_string())
        rates.managerBase = managerBaseFromCode(asString(*base));
    // Only presence is tested, as EngravingPieceRates::fromMap itself answers a value that is no
    // object with empty rates.
    if (const auto piece = value.find("engraverPiece"); piece != value.end())
        rates.engraverPiece = EngravingPieceRates::fromMap(*piece);
    if (const auto keys = value.find("pieceEngravers"); keys != value.end() && keys->is_array()) {
        for (const Json &key : *keys) {
            if (!key.is_string())
                continue;
            // Empty keys and repeats are skipped, so a person is listed once and in the order
            // first met. withPieceEngraver keeps the list free of repeats as well.
            const QString text = asString(key);
            if (!text.isEmpty() && !rates.pieceEngravers.contains(text))
                rates.pieceEngravers.append(text);
        }
    }
    return rates;
}

Json PayrollRates::toMap() const
{
    Json engravers = Json::array();
    for (const QString &key : pieceEngravers)
        engravers.push_back(Json(key));
    return Json { { "managerPercent", managerPercent }, { "surveyorPerVisit", surveyorPerVisit },
        { "engraverPercent", engraverPercent }, { "installerPerJob", installerPerJob },
        { "managerBase", Json(managerBaseCode(managerBase)) },
        { "engraverPiece", engraverPiece.toMap() }, { "pieceEngravers", std::move(engravers) } };
}

// Changes a copy and leaves this record as it was. Switching on a key already listed, or off one
// that is not, gives an equal copy.
PayrollRates PayrollRates::withPieceEngraver(const QString &userKey, bool on) const
{
    PayrollRates copy = *this;
    if (!on)
        copy.pieceEngravers.removeAll(userKey);
    else if (!copy.pieceEngravers.contains(userKey))
        copy.pieceEngravers.append(userKey);
    return copy;
}

Json PayrollMonth::toMap() const
{
    Json lines = Json::array();
    for (const Accrual &line : accruals)
        lines.push_back(line.toMap());
    // The total is written for readers of the JSON; fromMap does not read it back and relies on
    // the lines.
    return Json { { "ym", Json(ym) }, { "approvedByName", Json(approvedByName) },
        { "total", sumAmounts(accruals) }, { "accruals", std::move(lines) } };
}

std::optional<PayrollMonth> PayrollMonth::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto ym = value.find("ym");
    if (ym == value.end() || !ym->is_string())
        return std::nullopt;
    PayrollMonth month;
    month.ym = asString(*ym);
    month.approvedByName = saneText(jsonOptString(value, "approvedByName").value_or(QString()));
    // "accruals" of another type is a TypeError: an approved month read as empty would pay its
    // lines again in the next one. Within the list, a mistyped line is skipped. Every other line
    // stays: the month is what was approved, and two payments without an id both gave a line
    // "sale_".
    month.accruals = readRecords(jsonOptList(value, "accruals"), u"approved accrual",
        Accrual::fromMap, [](const Accrual &) { return QString(); });
    return month;
}

double PayrollRow::total() const
{
    return sumAmounts(accruals);
}

bool PayrollRow::rateMissing() const
{
    return std::any_of(accruals.begin(), accruals.end(), [](const Accrual &line) {
        // A piece line carries its own flag, so an empty rate there is no gap. For other lines
        // only absence counts: a rate of 0 is a rate.
        return line.piece ? line.pieceMissing : !line.rate.has_value();
    });
}

QList<PayrollRow> payrollRows(const QList<Accrual> &accruals)
{
    QList<PayrollRow> rows;
    // Holds positions, not pointers, because appending to rows may move its elements. Lines of A,
    // B, A give A at 0 with two lines and B at 1 with one; the name comes from a person's first
    // line.
    QHash<QString, qsizetype> rowOf;
    for (const Accrual &line : accruals) {
        auto found = rowOf.constFind(line.userKey);
        if (found == rowOf.constEnd()) {
            found = rowOf.insert(line.userKey, rows.size());
            rows.append({ line.userKey, line.userName, {} });
        }
        rows[*found].accruals.append(line);
    }
    // Sorting has to wait until the grouping is done, since it makes the positions in rowOf stale.
    // People are told apart by key, so two with the same name keep separate rows, in the order
    // first met.
    std::stable_sort(rows.begin(), rows.end(),
        [](const PayrollRow &a, const PayrollRow &b) { return a.userName < b.userName; });
    return rows;
}

QString payrollMonthOf(const DateTime &time)
{
    // The month is taken from local time. Three hours ahead of UTC, a payment at 22:00 UTC on 31
    // January belongs to February.
    return monthKey(time.toLocal());
}

std::optional<DateTime> payrollDateOf(const Json &object, std::string_view key)
{
    const auto value = object.find(key);
    // A value that is not a text counts as no date and does not throw, so one bad stamp does not
    // cost the whole record.
    if (value == object.end() || !value->is_string())
        return std::nullopt;
    return DateTime::tryParse(asString(*value));
}

} // namespace lapidor
