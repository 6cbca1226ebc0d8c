#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace lapidor {

class DateTime;
struct ConfiguratorState;
struct Deceased;

// One person to write into the configurator from a deceased of an order's customer. Absent
// values are empty texts.
struct PersonPrefill
{
    QString surname; // first word of the full name
    QString firstName; // second word
    QString patronymic; // the remaining words joined by one space
    QString born; // dd.mm.yyyy or empty
    QString died;

    friend bool operator==(const PersonPrefill &, const PersonPrefill &) = default;
};

PersonPrefill personPrefillOf(const Deceased &deceased);

// "05.03.1961": the day and month as held (no time-zone conversion), two digits each, then the
// year; empty for none.
QString dayText(const std::optional<DateTime> &date);

// The order's own deceased first, then the others: those with a death date, earliest first,
// then those without one by full name.
QList<Deceased> orderPersonsOrder(
    const std::optional<QString> &orderDeceasedId, const QList<Deceased> &persons);

// The ids ticked at first: the order's deceased and, in list order, those buried at its place
// (at most 4 together); without the order's deceased in the list, the first person alone.
QSet<QString> preselectedPersons(
    const std::optional<QString> &orderDeceasedId, const QList<Deceased> &ordered);

// "cemetery|section|row|place" trimmed and lower-cased, a missing part as "null"; none without
// a cemetery or without any of section, row and place.
std::optional<QString> placeKey(const Deceased &deceased);

// The most persons a stela holds.
inline constexpr int maxOrderPersons = 4;

// Writes the persons (at most 4) into the design as one change: the person count follows
// their number (persons 3 and 4 come back from their snapshots), then each person's names and
// dates are replaced. Portraits and placements stay.
void fillPersonsFromOrder(ConfiguratorState &state, const QList<PersonPrefill> &persons);

} // namespace lapidor
