#pragma once

#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace lapidor {

// A label that shows text as it is (never as markup).
QLabel *plainLabel(const QString &text, QWidget *parent, bool wordWrap = false);

// A borderless 48×48 button with a 24 px icon; the tooltip is also its accessible name.
QToolButton *iconButton(
    const QString &icon, const QString &tooltip, const QString &name, QWidget *parent);

// A page that holds content in its middle, between stretches.
QWidget *centred(QWidget *content, QWidget *parent);

} // namespace lapidor
