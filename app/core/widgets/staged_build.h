#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class QWidget;

namespace lapidor {

// Builds the parts of a screen its first frame does not need on later event-loop turns, once the
// screen has painted, so that opening it holds the UI thread for the part in view only. A part
// brings a layout on the next turn and a repaint on the one after: each part waits for both
// before it runs, so that no turn stacks a part on another one's work (the first part waits a
// turn more, for what the frame itself queued). finish() builds what is left at once, for a
// caller that needs every part now.
class StagedBuild final : public QObject
{
    Q_OBJECT

public:
    // screen: its first frame (any part of it painted) starts the build; it owns this object.
    explicit StagedBuild(QWidget *screen);
    ~StagedBuild() override;

    // Adds a step after those added before; a step may add more.
    void add(std::function<void()> step);
    // Runs every step left now, those the steps add included.
    void finish();
    bool isDone() const { return m_steps.empty(); }

Q_SIGNALS:
    // The last step has run.
    void done();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int turnsAfterFrame = 3;
    static constexpr int turnsBetweenSteps = 2;

    void watchFirstFrame();
    // Runs the next step after that many empty turns.
    void queueNext(int emptyTurns);
    void runNext();

    QPointer<QWidget> m_screen;
    std::deque<std::function<void()>> m_steps;
    bool m_watching = false;
    bool m_painted = false;
    bool m_queued = false;
    // Tells a queued turn from before finish() that its step is gone.
    quint64 m_generation = 0;
};

} // namespace lapidor
