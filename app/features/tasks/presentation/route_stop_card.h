#pragma once

#include "core/widgets/card.h"
#include "features/tasks/domain/route_point.h"

class QHBoxLayout;
class QToolButton;

namespace lapidor {

class RouteStopNumber;
class RouteStopText;
class TintedIcon;

// One stop of the day's route: its place in the list, the order (or customer) and where it is,
// then its actions: "Добавить фото", "Голосовая заметка", and while the stop waits or is under
// way "Check-in" and "Check-out"; last a green marker when it has usable coordinates. The
// actions are off while the stop is busy, the voice note also while any recording runs. Compact
// is the layout of narrow windows: larger touch targets and more room.
//
// Object names: "route-stop-<position>" (the card, from 1), "route-stop-text", "route-stop-photo",
// "route-stop-voice", "route-stop-checkin", "route-stop-checkout", "route-stop-marker".
class RouteStopCard : public Card
{
    Q_OBJECT

public:
    RouteStopCard(const RoutePoint &point, int position, QWidget *parent = nullptr);

    const RoutePoint &point() const { return m_point; }
    int position() const { return m_position; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

    void setBusy(bool busy);
    void setRecording(bool recording);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    QToolButton *photoButton() const { return m_photo; }
    QToolButton *voiceButton() const { return m_voice; }
    // Null while the stop offers no marks.
    QToolButton *checkInButton() const { return m_checkIn; }
    QToolButton *checkOutButton() const { return m_checkOut; }

Q_SIGNALS:
    void photoRequested(const lapidor::RoutePoint &point);
    void voiceNoteRequested(const lapidor::RoutePoint &point);
    void checkInRequested(const lapidor::RoutePoint &point);
    void checkOutRequested(const lapidor::RoutePoint &point);

private:
    QToolButton *addAction(const QString &icon, const QString &tooltip, const QString &name);
    void updateEnabled();
    void applyMeasures();

    RoutePoint m_point;
    int m_position;
    QString m_title;
    QString m_subtitle;
    bool m_busy = false;
    bool m_recording = false;
    bool m_compact = false;
    QHBoxLayout *m_row;
    RouteStopNumber *m_number;
    RouteStopText *m_text;
    QToolButton *m_photo;
    QToolButton *m_voice;
    QToolButton *m_checkIn = nullptr;
    QToolButton *m_checkOut = nullptr;
    TintedIcon *m_marker = nullptr;
};

// A Material icon painted in a colour read when it paints (so a theme switch recolours it).
class TintedIcon : public QWidget
{
    Q_OBJECT

public:
    using Tone = QColor (*)();

    TintedIcon(const QString &name, Tone tone, int size, QWidget *parent = nullptr);

    void setIcon(const QString &name, Tone tone);
    void setIconSize(int size);
    QString iconName() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    Tone m_tone;
    int m_size;
};

} // namespace lapidor
