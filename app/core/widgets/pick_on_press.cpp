/*
 * Turns a line edit into something that acts like a button: an event filter runs the callback on a
 * mouse release or on Return, Enter or Space.
 */
#include "core/widgets/pick_on_press.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace lapidor {

namespace {

class PickOnPress final : public QObject
{
public:
    PickOnPress(QLineEdit *edit, std::function<void()> pick)
        : QObject(edit)
        , m_pick(std::move(pick))
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_pick();
            // Returning true keeps the event from the field itself.
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                m_pick();
                return true;
            }
        }
        // Other keys, such as Tab, go on to the field.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pick;
};

} // namespace

void pickOnPress(QLineEdit *edit, std::function<void()> pick)
{
    // The field is the filter's parent and deletes it, so nothing is returned to the caller.
    new PickOnPress(edit, std::move(pick));
}

} // namespace lapidor
