/*
 * Holds the rules for custom fields: checking and normalising typed values, comparing old and new
 * values for the log, choosing document lines, and creating, renaming, editing and reordering
 * definitions. The functions do no I/O and keep no state beyond constants; they take lists by
 * reference and return new values, leaving the inputs untouched. Refused input is thrown as an
 * ArgumentError with a Russian message for the user. An edit normally goes through
 * applyCustomEdits, whose result customValueChanges then compares with the old values.
 */
#include "features/custom_fields/domain/custom_field_rules.h"

#include "core/utils/errors.h"
#include "features/customers/domain/phone_key.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

const QString maskedValue = QStringLiteral("•••");

QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// Builds messages such as «Площадь»: не число «abc», quoting the input as trimmed but before any
// other conversion. It never returns, so callers need no else branch.
[[noreturn]] void refuseValue(const CustomField &field, const QString &what, const QString &input)
{
    throw ArgumentError(
        quoted(field.label) + QStringLiteral(": ") + what + QStringLiteral(" ") + quoted(input));
}

// The sort is stable, so fields with equal sort numbers keep the order they arrived in.
QList<CustomField> sortedBySort(QList<CustomField> fields)
{
    std::stable_sort(fields.begin(), fields.end(),
        [](const CustomField &a, const CustomField &b) { return a.sort < b.sort; });
    return fields;
}

QList<CustomField> fieldsOf(const QList<CustomField> &fields, CustomFieldEntity entity)
{
    QList<CustomField> result;
    for (const CustomField &field : fields) {
        if (field.entity == entity)
            result.append(field);
    }
    return result;
}

// Blank pieces vanish: "красный | |синий" gives "красный" and "синий", and a text of only
// separators gives an empty list, which callers refuse for select fields.
QStringList splitOptions(const QString &rawOptions)
{
    QStringList options;
    for (const QString &piece : rawOptions.split(QLatin1Char('|'))) {
        const QString option = piece.trimmed();
        if (!option.isEmpty())
            options.append(option);
    }
    return options;
}

void refuseNoOptions()
{
    throw ArgumentError(QStringLiteral("Для списка нужны варианты через «|»"));
}

QString requiredLabel(const QString &rawLabel)
{
    const QString label = rawLabel.trimmed();
    if (label.isEmpty())
        throw ArgumentError(QStringLiteral("Название поля обязательно"));
    return label;
}

// Labels are unique per entity whatever their letter case.
void refuseTakenLabel(const QString &label, CustomFieldEntity entity,
    const QList<CustomField> &fields, const QString *exceptId)
{
    const QString lower = label.toLower();
    for (const CustomField &other : fields) {
        // A null exceptId means a new field, compared with all others of the entity. A rename
        // passes the field's own id, so "Цвет" can become "цвет" without clashing with itself.
        if (other.entity != entity || (exceptId && other.id == *exceptId))
            continue;
        if (other.label.toLower() == lower)
            throw ArgumentError(QStringLiteral("Поле «") + label + QStringLiteral("» уже есть"));
    }
}

// Returns the cleaned text, not a reformatted double, so the digits stay as typed: "1 250,50"
// becomes "1250.50". An input with two separators, such as "1.250,5", turns into "1.250.5" and is
// refused.
QString normalizeNumber(const CustomField &field, const QString &input)
{
    QString number = input;
    number.replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char(' '));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        refuseValue(field, QStringLiteral("не число"), input);
    if (value < 0)
        refuseValue(field, QStringLiteral("отрицательное"), input);
    return number;
}

// The shape is checked first, then the calendar. "2023-02-29" has the right shape but parses as 1
// March, whose ISO text no longer starts with the input.
bool isIsoDate(const QString &input)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!pattern.match(input).hasMatch())
        return false;
    // A day that does not exist rolls over into the next month and no longer reads back.
    const std::optional<DateTime> parsed = DateTime::tryParse(input);
    return parsed && parsed->toIso8601().startsWith(input);
}

// Counts ASCII digits and ignores everything else. "123-45-67" has seven and passes; "+7 (900) 12"
// has six and does not.
bool isPhone(const QString &input)
{
    const auto digits = std::count_if(input.cbegin(), input.cend(),
        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    return digits >= 7;
}

bool isEmail(const QString &input)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(input).hasMatch();
}

bool isWebLink(const QString &input)
{
    const QUrl url(input);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // Both parts are needed: a bare host name has no scheme, and a scheme alone has no host.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// The input is lowercased first, so "ДА" and "True" count as ticked. Any other text means unticked
// and is not an error.
bool isCheckedWord(const QString &input)
{
    static const QSet<QString> words { QStringLiteral("1"), QStringLiteral("true"),
        QStringLiteral("да"), QStringLiteral("yes"), QStringLiteral("on") };
    return words.contains(input.toLower());
}

// An empty value stays empty even for a sensitive field, so the log still tells a value being
// added or removed from one being replaced.
QString masked(const CustomField &field, const QString &value)
{
    return field.sensitive && !value.isEmpty() ? maskedValue : value;
}

} // namespace

QList<CustomField> activeFieldsFor(const QList<CustomField> &fields, CustomFieldEntity entity)
{
    QList<CustomField> active;
    for (const CustomField &field : fields) {
        if (field.entity == entity && field.active)
            active.append(field);
    }
    return sortedBySort(std::move(active));
}

QString displayCustomValue(const CustomField &field, const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return QStringLiteral("—");
    // An unticked box is stored as no value at all, so whatever text is present here means ticked.
    if (field.type == CustomFieldType::checkbox)
        return QStringLiteral("да");
    if (field.type == CustomFieldType::date) {
        // Turns "2024-05-17" into "17.05.2024".
        static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
        const QRegularExpressionMatch match = pattern.match(*value);
        // A value in another form was not written by this system: show it as it is.
        if (match.hasMatch())
            return match.captured(3) + QLatin1Char('.') + match.captured(2) + QLatin1Char('.')
                + match.captured(1);
    }
    if (field.type == CustomFieldType::phone)
        return phoneDisplayText(*value);
    return *value;
}

// Trims, checks the length, then checks by type. An empty result means "no value" for every type
// and makes the caller drop the entry; whether a required field may be empty is not decided here.
QString normalizeCustomValue(const CustomField &field, const std::optional<QString> &raw)
{
    const QString input = raw.value_or(QString()).trimmed();
    // The limit applies to the trimmed text and counts UTF-16 units, so surrounding spaces do not
    // use it up.
    if (input.size() > customValueMaxLength) {
        throw ArgumentError(quoted(field.label)
            + QStringLiteral(": слишком длинно (%1, предел %2)")
                  .arg(input.size())
                  .arg(customValueMaxLength));
    }
    if (input.isEmpty())
        return {};
    switch (field.type) {
    case CustomFieldType::text:
    case CustomFieldType::textarea:
        return input;
    case CustomFieldType::number:
        return normalizeNumber(field, input);
    case CustomFieldType::date:
        if (!isIsoDate(input))
            refuseValue(field, QStringLiteral("дата ГГГГ-ММ-ДД, а не"), input);
        return input;
    case CustomFieldType::select:
        // The match is exact, including letter case. Stored options are trimmed just like the
        // input, so outer spaces make no difference.
        if (!field.options.contains(input))
            refuseValue(field, QStringLiteral("нет варианта"), input);
        return input;
    case CustomFieldType::phone:
        if (!isPhone(input))
            refuseValue(field, QStringLiteral("не номер"), input);
        return input;
    case CustomFieldType::email:
        if (!isEmail(input))
            refuseValue(field, QStringLiteral("не почта"), input);
        return input;
    case CustomFieldType::url:
        if (!isWebLink(input))
            refuseValue(field, QStringLiteral("не ссылка"), input);
        return input;
    case CustomFieldType::checkbox:
        // Unticked gives an empty text rather than "0", which removes the entry and keeps to the
        // rule that stored values are never empty.
        return isCheckedWord(input) ? QStringLiteral("1") : QString();
    }
    // Reached only with a type outside the enumerators; the switch has no default, so the compiler
    // can warn when a new type is not handled.
    return input;
}

// Starts from a copy of the old values, so an entry no edit mentions survives, even one whose
// definition is gone. An edit that fails throws, and none of the edits take effect. When a field
// is edited twice, the later edit wins.
CustomValues applyCustomEdits(const QList<CustomField> &fields, const CustomValues &oldValues,
    const CustomEdits &edits, CustomFieldEntity entity)
{
    // The pointers refer into the caller's list, which stays unchanged for the whole call.
    QHash<QString, const CustomField *> byId;
    for (const CustomField &field : fields) {
        if (field.entity == entity)
            byId.insert(field.id, &field);
    }
    CustomValues result = oldValues;
    for (const auto &[fieldId, raw] : edits) {
        const CustomField *field = byId.value(fieldId);
        // Edits for an unknown field or one of the other entity are skipped before their text is
        // checked, so they cannot raise an error.
        if (!field)
            continue;
        const QString value = normalizeCustomValue(*field, raw);
        if (value.isEmpty())
            result.remove(fieldId);
        else
            result.insert(fieldId, value);
    }
    return result;
}

// Walks the definitions, so the changes follow their order and inactive fields are included, while
// a value without a definition is not reported. Author and time are left blank here.
QList<CustomValueChange> customValueChanges(const QList<CustomField> &fields,
    const CustomValues &oldValues, const CustomValues &newValues, CustomFieldEntity entity)
{
    QList<CustomValueChange> changes;
    for (const CustomField &field : fields) {
        if (field.entity != entity)
            continue;
        const QString before = oldValues.value(field.id);
        const QString after = newValues.value(field.id);
        // Raw values are compared before masking. Once masked, two different sensitive values
        // would both read "•••" and the change would be lost.
        if (before == after)
            continue;
        changes.append(CustomValueChange { field.id, field.label, masked(field, before),
            masked(field, after), QString(), std::nullopt });
    }
    return changes;
}

QList<DocCustomLine> documentCustomLines(
    const QList<CustomField> &fields, const CustomValues &values, CustomFieldEntity entity)
{
    QList<DocCustomLine> lines;
    // Lines come in sort order and from active fields only; a field also needs a code and a value
    // to be printed.
    for (const CustomField &field : activeFieldsFor(fields, entity)) {
        const QString value = values.value(field.id);
        if (field.code.isEmpty() || value.isEmpty())
            continue;
        lines.append(
            DocCustomLine { field.label, displayCustomValue(field, value), field.sensitive });
    }
    return lines;
}

QString normalizeFieldCode(const QString &rawCode, CustomFieldEntity entity,
    const QList<CustomField> &fields, const QString &editedFieldId)
{
    const QString code = rawCode.trimmed().toLower();
    if (code.isEmpty())
        return {};
    // One letter plus 1 to 31 further characters gives the 2 to 32 promised in the message.
    // Capitals were lowered above, so "INN" is accepted as "inn".
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9_]{1,31}$"));
    if (!pattern.match(code).hasMatch()) {
        throw ArgumentError(QStringLiteral("Код: латиница, цифры и «_», с буквы, 2–32 знака — «")
            + rawCode + QStringLiteral("» не подходит"));
    }
    for (const CustomField &other : fields) {
        // Codes must be unique within an entity only, so a customer field and an order field may
        // share one. The edited field is left out so that it can keep its own code.
        if (other.entity == entity && other.id != editedFieldId && other.code == code)
            throw ArgumentError(
                QStringLiteral("Код «") + code + QStringLiteral("» уже занят другим полем"));
    }
    return code;
}

// Every check runs before the field is assembled, so a refused draft yields nothing.
CustomField newCustomField(const CustomFieldDraft &draft, const QList<CustomField> &fields)
{
    const QString label = requiredLabel(draft.label);
    refuseTakenLabel(label, draft.entity, fields, nullptr);
    const QStringList options = splitOptions(draft.options);
    if (draft.type == CustomFieldType::select && options.isEmpty())
        refuseNoOptions();
    int highest = 0;
    bool any = false;
    for (const CustomField &other : fields) {
        if (other.entity != draft.entity)
            continue;
        // The first field of the entity sets the maximum instead of being compared with 0.
        // Otherwise fields sorted -5 and -3 would put the new one at 1 rather than -2.
        highest = any ? std::max(highest, other.sort) : other.sort;
        any = true;
    }
    const QString code = normalizeFieldCode(draft.code, draft.entity, fields, draft.id);

    CustomField field;
    field.id = draft.id;
    field.entity = draft.entity;
    field.label = label;
    field.type = draft.type;
    // Options typed for another type are dropped, so only select fields carry them.
    if (draft.type == CustomFieldType::select)
        field.options = options;
    field.sort = any ? highest + 1 : 1;
    field.active = true;
    field.code = code;
    field.sensitive = draft.sensitive;
    field.required = draft.required;
    return field;
}

CustomField renameCustomField(
    const CustomField &field, const QString &rawLabel, const QList<CustomField> &fields)
{
    const QString label = requiredLabel(rawLabel);
    refuseTakenLabel(label, field.entity, fields, &field.id);
    CustomField renamed = field;
    renamed.label = label;
    return renamed;
}

// Options may be added and reordered freely, but one already chosen in a record may not disappear.
// Changing its spelling counts as removing it, because options are compared as exact text. The
// caller supplies the set of options in use.
CustomField editCustomOptions(
    const CustomField &field, const QString &rawOptions, const QSet<QString> &optionsInUse)
{
    if (field.type != CustomFieldType::select)
        throw ArgumentError(QStringLiteral("Варианты есть только у списка"));
    const QStringList options = splitOptions(rawOptions);
    if (options.isEmpty())
        refuseNoOptions();
    for (const QString &old : field.options) {
        if (!options.contains(old) && optionsInUse.contains(old))
            throw ArgumentError(QStringLiteral("Вариант «") + old
                + QStringLiteral("» уже выбран в карточках — его нельзя убрать"));
    }
    CustomField edited = field;
    edited.options = options;
    return edited;
}

// Swaps the field with the one step places away among all fields of its entity, inactive ones
// included, and returns only the definitions whose sort number changed, for the caller to save. An
// empty list means there is nothing to save: the field was not found, the target lies outside the
// list, or the numbers already fit.
QList<CustomField> moveCustomField(
    const QList<CustomField> &fields, const CustomField &moved, int step)
{
    QList<CustomField> list = sortedBySort(fieldsOf(fields, moved.entity));
    const auto found = std::find_if(list.cbegin(), list.cend(),
        [&moved](const CustomField &field) { return field.id == moved.id; });
    if (found == list.cend())
        return {};
    const qsizetype position = found - list.cbegin();
    const qsizetype target = position + step;
    if (target < 0 || target >= list.size())
        return {};
    list.swapItemsAt(position, target);
    QList<CustomField> changed;
    // Numbering restarts at 1, which also closes gaps and resolves ties. Moving the second of 1,
    // 2, 3 up changes two fields; with 10, 20, 30 the same move renumbers all three.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        if (list[i].sort == number)
            continue;
        CustomField renumbered = list[i];
        renumbered.sort = number;
        changed.append(renumbered);
    }
    return changed;
}

} // namespace lapidor
