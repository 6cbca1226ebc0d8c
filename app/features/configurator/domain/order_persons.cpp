/*
 * Carries the deceased of an order into the configurator's persons. orderPersonsOrder sorts the
 * candidates, preselectedPersons ticks some of that sorted list by comparing burial places through
 * placeKey, personPrefillOf turns a record into plain texts, and fillPersonsFromOrder writes those
 * texts into the state. Only the last step changes the configurator.
 */
#include "features/configurator/domain/order_persons.h"

#include "core/utils/date_time.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/persons.h"
#include "features/customers/domain/deceased.h"

#include <QRegularExpression>

#include <algorithm>

namespace lapidor {

namespace {

// Turns absent and blank texts into the same "no value", so that a field of spaces is not taken
// for a real section or row.
std::optional<QString> normPlacePart(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString normalised = text->trimmed().toLower();
    if (normalised.isEmpty())
        return std::nullopt;
    return normalised;
}

// Without an order's deceased nobody matches, which sends preselectedPersons to its fallback.
bool isOrderDeceased(const Deceased &person, const std::optional<QString> &orderDeceasedId)
{
    return orderDeceasedId && person.id == *orderDeceasedId;
}

} // namespace

QString dayText(const std::optional<DateTime> &date)
{
    if (!date)
        return {};
    return QStringLiteral("%1.%2.%3")
        .arg(date->day(), 2, 10, QLatin1Char('0'))
        .arg(date->month(), 2, 10, QLatin1Char('0'))
        .arg(date->year());
}

PersonPrefill personPrefillOf(const Deceased &deceased)
{
    // Runs of white space count as one separator. SkipEmptyParts also makes a blank name give no
    // words at all instead of one empty word. "A B C D" becomes surname "A", first name "B" and
    // patronymic "C D".
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = deceased.fullName.trimmed().split(blanks, Qt::SkipEmptyParts);
    PersonPrefill prefill;
    if (!words.isEmpty())
        prefill.surname = words.at(0);
    if (words.size() >= 2)
        prefill.firstName = words.at(1);
    if (words.size() >= 3)
        prefill.patronymic = words.mid(2).join(QLatin1Char(' '));
    prefill.born = dayText(deceased.birthDate);
    prefill.died = dayText(deceased.deathDate);
    return prefill;
}

QList<Deceased> orderPersonsOrder(
    const std::optional<QString> &orderDeceasedId, const QList<Deceased> &persons)
{
    QList<Deceased> ordered;
    QList<Deceased> others;
    for (const Deceased &person : persons)
        (isOrderDeceased(person, orderDeceasedId) ? ordered : others).append(person);
    std::stable_sort(others.begin(), others.end(), [](const Deceased &a, const Deceased &b) {
        // When only one of the two has a death date, that one goes first. Past this test both have
        // a date or neither has, so checking one side is enough below.
        if (a.deathDate.has_value() != b.deathDate.has_value())
            return a.deathDate.has_value();
        if (a.deathDate)
            return *a.deathDate < *b.deathDate;
        return a.fullName < b.fullName;
    });
    ordered.append(others);
    return ordered;
}

// Expects the list from orderPersonsOrder: with the order's deceased in front, the limit cannot be
// used up by others before it is reached.
QSet<QString> preselectedPersons(
    const std::optional<QString> &orderDeceasedId, const QList<Deceased> &ordered)
{
    const auto own = std::find_if(ordered.cbegin(), ordered.cend(),
        [&](const Deceased &person) { return isOrderDeceased(person, orderDeceasedId); });
    if (own == ordered.cend()) {
        if (ordered.isEmpty())
            return {};
        return { ordered.first().id };
    }
    const std::optional<QString> key = placeKey(*own);
    QSet<QString> ids;
    for (const Deceased &person : ordered) {
        if (ids.size() >= maxOrderPersons)
            break;
        // Without a place key only the order's deceased is ticked. Otherwise two people whose
        // places are unknown would count as buried together.
        if (isOrderDeceased(person, orderDeceasedId) || (key && placeKey(person) == key))
            ids.insert(person.id);
    }
    return ids;
}

std::optional<QString> placeKey(const Deceased &deceased)
{
    const std::optional<QString> cemetery = normPlacePart(deceased.cemetery);
    if (!cemetery)
        return std::nullopt;
    const std::optional<QString> section = normPlacePart(deceased.section);
    const std::optional<QString> row = normPlacePart(deceased.row);
    const std::optional<QString> place = normPlacePart(deceased.place);
    if (!section && !row && !place)
        return std::nullopt;
    // Keeps each part in its position: cemetery "A", section "12", no row and place "5" give
    // "a|12|null|5", which differs from row 5 without a place.
    const QString none = QStringLiteral("null");
    return QStringList { *cemetery, section.value_or(none), row.value_or(none), place.value_or(none) }
        .join(QLatin1Char('|'));
}

void fillPersonsFromOrder(ConfiguratorState &state, const QList<PersonPrefill> &persons)
{
    if (persons.isEmpty())
        return;
    // Persons beyond the fourth are ignored, and the count never exceeds the list's size, so
    // persons.at(i) below stays in range.
    const int count = std::clamp(int(persons.size()), 1, maxOrderPersons);
    // Done before personAt is called, so that the lookups see the new number of persons.
    if (count != state.persons.personCount)
        applyPersonCount(state, count);
    for (int i = 0; i < count; ++i) {
        MonumentPerson *person = personAt(state, i);
        if (!person)
            continue;
        const PersonPrefill &prefill = persons.at(i);
        // Empty texts overwrite too, so no name or date of the previous person remains beside the
        // new ones.
        person->surname = prefill.surname;
        person->firstName = prefill.firstName;
        person->patronymic = prefill.patronymic;
        person->born = prefill.born;
        person->died = prefill.died;
    }
}

} // namespace lapidor
