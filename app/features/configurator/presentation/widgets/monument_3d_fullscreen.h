#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace lapidor {

class ArButton;
class Monument3DView;
class PageHeader;
class ProviderContainer;
struct Monument3DConfig;

// The design in a large 3D view over the configurator: camera presets, a turntable and AR.
// While it is open the persistent 3D views (the configurator's preview) are paused. On a
// window narrower than 600 px (or too narrow for them in the header) the view buttons move from
// the header into a scrolling row below it. Object names: "fullscreen-3d",
// "fullscreen-view-front" / "-three" / "-side" / "-top", "fullscreen-turntable", "fullscreen-ar",
// "fullscreen-view-row" (the narrow row).
class Monument3DFullscreen : public QWidget
{
    Q_OBJECT

public:
    Monument3DFullscreen(
        ProviderContainer &container, const Monument3DConfig &config, QWidget *parent = nullptr);
    ~Monument3DFullscreen() override;

    Monument3DView *view() const;
    bool autoRotate() const { return m_autoRotate; }
    bool busy() const { return m_busy; }
    bool narrow() const { return m_narrow; }

    // AR sharing of this page's scene; a press while one runs does nothing.
    QCoro::Task<void> ar();

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setView(const QString &name);
    void toggleAutoRotate();
    void placeViewButtons();
    void refreshButtons();

    ProviderContainer &m_container;
    PageHeader *m_header;
    QWidget *m_viewButtons;
    QWidget *m_headerSlot;
    QHBoxLayout *m_headerSlotLayout;
    QScrollArea *m_viewRow;
    QHBoxLayout *m_viewRowLayout;
    QToolButton *m_turntable;
    ArButton *m_arButton;
    QPointer<Monument3DView> m_view;
    bool m_autoRotate = false;
    bool m_busy = false;
    int m_arSeq = 0;
    bool m_narrow = false;
    bool m_viewButtonsPlaced = false;
};

} // namespace lapidor
