#pragma once

#include <QFont>
#include <QString>

class QDialog;
class QLayout;
class QLabel;
class QPushButton;
class QRect;
class QScrollArea;
class QToolButton;
class QWidget;

namespace lapidor {

// The font at a pixel size and weight, for widgets that paint their own texts.
QFont sizedFont(QFont font, int pixelSize, QFont::Weight weight = QFont::Normal);

// A label that shows text as it is (never as markup).
QLabel *plainLabel(const QString &text, QWidget *parent, bool wordWrap = false);

// A borderless 48×48 button with a 24 px icon; the tooltip is also its accessible name.
QToolButton *iconButton(
    const QString &icon, const QString &tooltip, const QString &name, QWidget *parent);

// A 40-high push button of the kit's variant ("filled", "tonal", "outlined", "text") with an
// 18 px icon in front of its text; the style tints the icon like the text.
QPushButton *iconTextButton(const QString &text, const QString &icon, const QString &name,
    const QString &variant, QWidget *parent);

// A 40-high push button of the kit's "text" variant, without an icon.
QPushButton *textButton(const QString &text, const QString &name, QWidget *parent);

// The frameless scroll area of a page that scrolls only up and down: its content follows its
// width.
// Shows a widget that may not be in a page yet: one without a parent is not shown on its own as a
// window, but shows once a layout places it.
void showOncePlaced(QWidget *widget);

QScrollArea *pageScrollArea(QWidget *content, const QString &name, QWidget *parent);

// A page that holds content in its middle, between stretches.
QWidget *centred(QWidget *content, QWidget *parent);

// The part of the widget inside all of its ancestors (its window included), in its own
// coordinates: what can be seen of it.
QRect shownPart(const QWidget *widget);

// Empties a layout that is filled anew: its widgets leave the widget tree at once, so that
// nothing finds one of them any more (a press of one may be what asked for the refill), and are
// deleted later.
void discardLaidOutWidgets(QLayout *layout);

// Puts a floating button (or a column of them) at the bottom-right corner of the part of its
// parent that can be seen, margin px in, at its size hint, above its siblings. Call it again
// when the parent is resized.
void placeFloatingButton(QWidget *button, int margin);

// The room a list leaves below its last item for floating buttons of that height placed with
// placeFloatingButton(button, margin): the buttons and the margin below and above them, so that
// the list scrolled to its end shows its last item clear of them (not just touching).
constexpr int floatingButtonRoom(int buttonHeight, int margin)
{
    return buttonHeight + 2 * margin;
}

// Lays out a confirmation dialog: heading, text, then cancel and confirm at the right;
// cancel rejects the dialog, confirm accepts it.
void layOutConfirmation(
    QDialog *dialog, QWidget *heading, QWidget *text, QPushButton *cancel, QPushButton *confirm);

// The bar of a page opened over another: a back arrow (accessible name "Назад") and the title.
// The back button is handed out so the page can connect it.
QWidget *backTitleBar(const QString &title, QWidget *parent, QToolButton **back);

} // namespace lapidor
