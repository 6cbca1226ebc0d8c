#pragma once

#include "features/site_visits/domain/site_visit.h"

#include <QWidget>

namespace lapidor {

class ProviderContainer;

namespace site_visits {

// The photos of one visit by angle: takes, shows and removes them and lists the ones the
// server lost. It never closes by itself; leaving it emits left() with whether any photo was
// added or removed, then closes the page. Opened over its caller with openPageOver.
class VisitPhotosScreen : public QWidget
{
    Q_OBJECT

public:
    VisitPhotosScreen(
        ProviderContainer &container, const SiteVisit &visit, QWidget *parent = nullptr);
    ~VisitPhotosScreen() override;

    bool changed() const { return m_changed; }
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // Emitted once, right before the page closes.
    void left(bool changed);

private:
    ProviderContainer &m_container;
    const SiteVisit m_visit;
    QList<VisitPhoto> m_photos;
    bool m_changed = false;
    bool m_busy = false;
};

} // namespace site_visits
} // namespace lapidor
