#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace lapidor {

// One person on the monument: the texts as typed, the portrait and where it stands. Persons 3
// and 4, and the snapshots kept of them while they are not shown, have the same shape.
struct MonumentPerson
{
    QString surname;
    QString firstName;
    QString patronymic;
    QString born; // "дд.мм.гггг" as typed
    QString died;
    QByteArray portraitBytes; // empty: no portrait
    QString portraitData; // the same picture as a data URL; empty with the bytes
    double dx = 0.0; // relative units for the 3D page, -0.45..0.45
    double dy = 0.0; // -0.45..0.9, positive is lower
    double scale = 1.0; // 0.5..1.8

    bool hasPortrait() const { return !portraitBytes.isEmpty(); }

    friend bool operator==(const MonumentPerson &, const MonumentPerson &) = default;
};

// The persons on the monument, left to right. Persons 1 and 2 are always kept (person 2 stays
// filled while the count is 1); persons 3 and 4 exist only while shown, and a lowered count
// keeps them in personSnapshots so that they come back when it grows again.
struct PersonsState
{
    int personCount = 1; // 1..4
    MonumentPerson person1;
    MonumentPerson person2;
    QList<MonumentPerson> extraPersons; // clamp(personCount - 2, 0, 2) entries: persons 3, 4
    QMap<int, MonumentPerson> personSnapshots; // by person number (3 or 4), hidden ones only

    friend bool operator==(const PersonsState &, const PersonsState &) = default;
};

} // namespace lapidor
