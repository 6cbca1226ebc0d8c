#pragma once

#include "features/site_visits/domain/site_visit.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QProgressBar;
class QVBoxLayout;

namespace lapidor {

class ListTile;
class ProviderContainer;

namespace site_visits {

struct LostVisitPhoto;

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
    // Asks for the source, then stores the picture; nothing while a picture is being stored.
    QCoro::Task<void> takePhoto(VisitPhotoAngle angle);
    QCoro::Task<void> openPhoto(VisitPhoto photo);
    // Closes the page with the answer whether anything changed.
    void leave();

Q_SIGNALS:
    // Emitted once, right before the page closes.
    void left(bool changed);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void showNotice(const QString &text);
    QWidget *angleRow(VisitPhotoAngle angle, bool required, bool photographed);
    QWidget *photoRow(const VisitPhoto &photo);

    ProviderContainer &m_container;
    const SiteVisit m_visit;
    QList<VisitPhoto> m_photos;
    QList<LostVisitPhoto> m_lost;
    QVBoxLayout *m_lostCards;
    QVBoxLayout *m_rows;
    ListTile *m_summary;
    QProgressBar *m_progress;
    bool m_changed = false;
    bool m_busy = false;
    bool m_closing = false;
};

} // namespace site_visits
} // namespace lapidor
