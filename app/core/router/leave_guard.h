#pragma once

#include <QString>

namespace lapidor {

// A page that may hold unsaved input implements this and registers itself with the router
// (AppRouter::setLeaveGuard) under its page key. Back attempts (AppRouter::back: the page's
// back buttons, Escape) and the user's choice of another destination (AppRouter::leaveTo: the
// side navigation) ask it first; other navigation (go, pop, a sign-out redirect) does not.
class LeaveGuard
{
public:
    virtual ~LeaveGuard() = default;

    // True when the page may close now. False keeps it: the page asks the user itself and,
    // once the user agrees, calls back() again, answering true then.
    virtual bool mayLeave() = 0;

    // The same for going to location instead: once the user agrees, the page goes there itself
    // (AppRouter::go). Unless a page says otherwise, it may always leave that way.
    virtual bool mayLeaveTo(const QString &location)
    {
        Q_UNUSED(location);
        return true;
    }

    // Whether the page holds input that leaving would lose, also while a save of it runs (the
    // save may yet fail). Asks nothing; a session the server refused keeps such a page for
    // the same user's sign-in.
    virtual bool holdsUnsavedInput() const { return false; }
};

} // namespace lapidor
