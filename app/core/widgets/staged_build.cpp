#include "core/widgets/staged_build.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace lapidor {

StagedBuild::StagedBuild(QWidget *screen)
    : QObject(screen)
    , m_screen(screen)
{ }

StagedBuild::~StagedBuild()
{
    if (m_watching)
        QCoreApplication::instance()->removeEventFilter(this);
}

void StagedBuild::add(std::function<void()> step)
{
    m_steps.push_back(std::move(step));
    if (m_painted)
        queueNext(turnsBetweenSteps);
    else
        watchFirstFrame();
}

void StagedBuild::finish()
{
    if (m_steps.empty())
        return;
    ++m_generation;
    m_queued = false;
    while (!m_steps.empty()) {
        const std::function<void()> step = std::move(m_steps.front());
        m_steps.pop_front();
        step();
    }
    Q_EMIT done();
}

void StagedBuild::watchFirstFrame()
{
    if (m_watching || !QCoreApplication::instance())
        return;
    m_watching = true;
    // The screen may be covered by its children: any part painted counts.
    QCoreApplication::instance()->installEventFilter(this);
}

bool StagedBuild::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || m_painted || !watched->isWidgetType() || !m_screen)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != m_screen && !m_screen->isAncestorOf(widget))
        return false;
    m_painted = true;
    m_watching = false;
    QCoreApplication::instance()->removeEventFilter(this);
    // Painting is in the middle of the frame, which may have queued work of its own.
    queueNext(turnsAfterFrame);
    return false;
}

void StagedBuild::queueNext(int emptyTurns)
{
    if (m_queued || m_steps.empty())
        return;
    m_queued = true;
    const quint64 generation = m_generation;
    // One posted call a turn: the calls posted while a turn runs wait for the next one.
    QMetaObject::invokeMethod(
        this,
        [this, generation, emptyTurns] {
            if (generation != m_generation)
                return;
            m_queued = false;
            if (emptyTurns > 0)
                queueNext(emptyTurns - 1);
            else
                runNext();
        },
        Qt::QueuedConnection);
}

void StagedBuild::runNext()
{
    if (m_steps.empty())
        return;
    const std::function<void()> step = std::move(m_steps.front());
    m_steps.pop_front();
    step();
    if (m_steps.empty())
        Q_EMIT done();
    else
        queueNext(turnsBetweenSteps);
}

} // namespace lapidor
