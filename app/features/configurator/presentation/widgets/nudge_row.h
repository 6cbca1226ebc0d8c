#pragma once

#include <QWidget>

namespace lapidor {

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

Q_SIGNALS:
    void moved(double dx, double dy);
    void resized(double step);
};

} // namespace lapidor
