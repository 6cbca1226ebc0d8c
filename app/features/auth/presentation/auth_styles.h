#pragma once

#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace lapidor {

// Style sheets of the sign-in pages' controls, in the colours of the current theme.
QString filledButtonStyle();
QString outlinedButtonStyle();
QString textButtonStyle();

// A label that shows text as it is (never as markup).
QLabel *plainLabel(QWidget *parent, int pixelSize = 14, bool bold = false);

// A scrolling page body whose content column is centred and at most maxWidth wide; the
// returned layout is the column's.
QVBoxLayout *centredScrollColumn(
    QScrollArea *scroll, int maxWidth, int sideMargin, int verticalMargin);

// A bar with a title and, when back is not null, that button before it (an arrow).
QWidget *pageAppBar(QWidget *parent, QLabel **title, QWidget *back);

} // namespace lapidor
