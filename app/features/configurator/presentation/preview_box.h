#pragma once

#include "core/widgets/card.h"

#include <QPointer>

namespace lapidor {

class Monument3DView;
class ProviderContainer;
class ThemedLabel;
struct Monument3DConfig;

// The box above the sections where the design is seen. Its height follows the window: 36 % of
// it, kept within 220..360 px. While the monument section is on it holds the live 3D view
// (kept, so the page stays loaded); while it is off it says how to bring the preview back.
class PreviewBox : public Card
{
    Q_OBJECT

public:
    static constexpr int minHeight = 220;
    static constexpr int maxHeight = 360;

    explicit PreviewBox(ProviderContainer &container, QWidget *parent = nullptr);

    // The 3D view of this config: made at the first call, kept in step afterwards.
    void showDesign(Monument3DConfig config);
    // The monument is off: the hint in place of the view, which goes.
    void showHint();
    // The live 3D view; null while the hint shows.
    Monument3DView *view3d() const;
    // Height for a window of that height.
    static int heightFor(int windowHeight);
    void fitTo(int windowHeight);

private:
    ProviderContainer &m_container;
    ThemedLabel *m_hint;
    QPointer<Monument3DView> m_view;
};

} // namespace lapidor
