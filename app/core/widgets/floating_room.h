#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

namespace lapidor {

// Lets the lists under pages scroll clear of a widget that floats over them (the pending-changes
// chip): while it shows, each vertically scrolling area whose visible part it covers gets that
// much room below its content, so that its last row can be scrolled above it. The room goes when
// the floating widget hides. Lives as long as the floating widget.
class FloatingRoom : public QObject
{
public:
    FloatingRoom(QWidget *floating, QWidget *pages);
    ~FloatingRoom() override;

    // Measures again now.
    void update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateLater();
    void watchShownAreas(bool watch);

    QPointer<QWidget> m_floating;
    QPointer<QWidget> m_pages;
    struct Given
    {
        QPointer<QWidget> content; // null once the content widget is gone
        int room = 0;
        int setBottom = 0; // the bottom margin as last set with the room
    };
    // By the content widget the room was given to.
    QHash<QWidget *, Given> m_given;
    bool m_queued = false;
    bool m_watching = false;
};

} // namespace lapidor
