#pragma once

#include "core/theme/color_scheme.h"

#include <QLabel>

namespace lapidor {

// A plain-text label in one colour role of the theme of the moment (read when it paints, so a
// theme switch recolours it).
class ThemedLabel : public QLabel
{
    Q_OBJECT

public:
    using Role = QColor ColorScheme::*;

    explicit ThemedLabel(Role role = &ColorScheme::onSurface, QWidget *parent = nullptr);
    ThemedLabel(const QString &text, Role role, int pixelSize, QWidget *parent,
        QFont::Weight weight = QFont::Normal);

    // Every text a label shows goes through displayText: a name or a message from outside may
    // hold invisible format characters that reorder what is printed around them. Hides
    // QLabel::setText, which a label of the kit is not given directly.
    void setText(const QString &text);

    void setRole(Role role);
    Role role() const { return m_role; }
    // A colour outside the roles (kit::positiveColor and the like), read when it paints; it
    // takes the place of the role until cleared with null.
    using Tone = QColor (*)();
    void setTone(Tone tone);
    Tone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Role m_role;
    Tone m_tone = nullptr;
};

} // namespace lapidor
