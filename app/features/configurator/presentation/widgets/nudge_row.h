#pragma once

#include <QWidget>

class QToolButton;

namespace lapidor {

class ThemedLabel;

// A compact 36 px icon button of the rows under the fields (several to a block).
QToolButton *compactIconButton(
    const QString &icon, const QString &tooltip, const QString &name, QWidget *parent);

// Moves and resizes an element drawn on the monument: its caption in small grey text, four
// arrows that move it by 0.03 of the face and, after a gap, minus and plus that change its size
// by 0.08. The owner adds the steps to the element's offset and size and clamps them to the
// element's bounds.
class NudgeRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr double moveStep = 0.03;
    static constexpr double sizeStep = 0.08;

    explicit NudgeRow(const QString &caption, QWidget *parent = nullptr);

    // The caption may follow the design ("Портрет:" becomes "Портрет 1:" with a second person).
    void setCaption(const QString &caption);
    QString caption() const;

Q_SIGNALS:
    void moved(double dx, double dy);
    void resized(double step);

private:
    ThemedLabel *m_caption;
};

} // namespace lapidor
