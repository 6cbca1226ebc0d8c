#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace lapidor {

class Pill;
class ThemedLabel;

// The parts of a record's card page.

// A small chip of a fact: an optional Material icon and the text, on the muted ground.
Pill *detailChip(const QString &icon, const QString &text, QWidget *parent);
// Chips in lines that wrap, 8 px apart; the row takes them.
QWidget *detailChipRow(const QList<QWidget *> &chips, QWidget *parent);
// A card of one fact: the icon in the primary colour, beside it the caption in small muted
// letters over the value. Object names: namePrefix + caption, its value namePrefix + "value".
QWidget *detailInfoCard(const QString &icon, const QString &caption, const QString &value,
    const QString &namePrefix, QWidget *parent);
// The bold heading of a section.
ThemedLabel *detailHeading(const QString &text, QWidget *parent);

} // namespace lapidor
