#pragma once

#include "core/widgets/card.h"

#include <QPointer>

#include <memory>

namespace lapidor {

class Monument3DView;
class ProviderContainer;
class ThemedLabel;
struct Monument3DConfig;

// The box above the sections where the design is seen. Its height follows the window: 36 % of
// it, kept within 220..360 px. While the monument section is on it holds the live 3D view
// (kept, so the page stays loaded); while it is off it says how to bring the preview back.
// The first 3D view waits for the box's first frame: the web view it brings blocks the UI
// thread, so the screen is on screen first, with the empty box standing in for the picture.
class PreviewBox : public Card
{
    Q_OBJECT

public:
    static constexpr int minHeight = 220;
    static constexpr int maxHeight = 360;

    explicit PreviewBox(ProviderContainer &container, QWidget *parent = nullptr);
    ~PreviewBox() override;

    // The 3D view of this config: made once the box has been on screen (on the loop's next
    // turn but one after its first frame), kept in step afterwards.
    void showDesign(Monument3DConfig config);
    // The monument is off: the hint in place of the view, which goes.
    void showHint();
    // The live 3D view; null while the hint shows and until the box's first frame.
    Monument3DView *view3d() const;
    // Height for a window of that height.
    static int heightFor(int windowHeight);
    void fitTo(int windowHeight);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void createView();

    ProviderContainer &m_container;
    ThemedLabel *m_hint;
    QWidget *m_placeholder;
    QPointer<Monument3DView> m_view;
    // The design waiting for the first frame; none once the view exists or the hint shows.
    std::unique_ptr<Monument3DConfig> m_pending;
    bool m_painted = false;
    bool m_creationQueued = false;
};

} // namespace lapidor
