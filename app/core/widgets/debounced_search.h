#pragma once

#include "core/async/clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QWidget;

namespace lapidor {

// A list page's search field (listSearchField) whose user edits reach `apply` only after a
// pause on the clock: each edit starts the wait again, and text set in code starts none. The
// clear action shows only while there is text and clears at once.
class DebouncedSearch : public QObject
{
public:
    using Apply = std::function<void(const QString &)>;

    DebouncedSearch(const QString &hint, const QString &clearText, const QString &name,
        std::shared_ptr<Clock> clock, Milliseconds delay, Apply apply, QWidget *parent);

    QLineEdit *field() const { return m_field; }
    QAction *clearAction() const { return m_clear; }

    // Drops a search still waiting and empties the field; nothing is applied.
    void reset();
    // Empties the field and applies the empty search at once.
    void clear();
    // Drops a search still waiting.
    void cancel() { m_timer.cancel(); }

private:
    void onEdited(const QString &text);

    std::shared_ptr<Clock> m_clock;
    Milliseconds m_delay;
    Apply m_apply;
    // Before the field: building the field fills it in.
    QAction *m_clear = nullptr;
    QLineEdit *m_field;
    TimerHandle m_timer;
};

} // namespace lapidor
