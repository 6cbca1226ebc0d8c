#pragma once

#include "core/widgets/muted_icon.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLayout;
class QPushButton;

namespace lapidor {

class Card;
class ThemedLabel;

// The parts the customer card's sections share.
namespace customerparts {

// A text worth showing: given and not only blanks.
bool present(const std::optional<QString> &text);

// A section's heading row: the title on the left, a filled button with a plus icon on the right.
QWidget *headerRow(ThemedLabel *title, QPushButton *action, QWidget *parent);
ThemedLabel *sectionTitle(const QString &text, QWidget *parent);
QPushButton *addButton(const QString &text, const QString &name, QWidget *parent);
// A centred progress indicator.
QWidget *progress(QWidget *parent);
// A card with one text, centred or from the left.
Card *messageCard(const QString &text, const QString &name, bool centred, QWidget *parent);
// A small muted line of text.
ThemedLabel *note(const QString &text, const QString &name, QWidget *parent);
// Takes every widget out of the layout at once and deletes it later (a button may be
// removing its own block).
void clear(QLayout *layout);

} // namespace customerparts

} // namespace lapidor
