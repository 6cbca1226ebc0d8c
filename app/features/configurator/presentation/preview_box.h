#pragma once

#include "core/widgets/card.h"

namespace lapidor {

class ThemedLabel;

// The box above the sections where the design is seen. Its height follows the window: 36 % of
// it, kept within 220..360 px. While the monument section is off it says how to bring the
// preview back.
class PreviewBox : public Card
{
    Q_OBJECT

public:
    static constexpr int minHeight = 220;
    static constexpr int maxHeight = 360;

    explicit PreviewBox(QWidget *parent = nullptr);

    void setMonumentOn(bool on);
    // Height for a window of that height.
    static int heightFor(int windowHeight);
    void fitTo(int windowHeight);

private:
    ThemedLabel *m_hint;
};

} // namespace lapidor
