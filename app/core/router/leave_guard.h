#pragma once

namespace lapidor {

// A page that may hold unsaved input implements this and registers itself with the router
// (AppRouter::setLeaveGuard) under its page key. Back attempts (AppRouter::back: the page's
// back buttons, Escape) ask it first; other navigation (go, pop, a sign-out redirect) does not.
class LeaveGuard
{
public:
    virtual ~LeaveGuard() = default;

    // True when the page may close now. False keeps it: the page asks the user itself and,
    // once the user agrees, calls back() again, answering true then.
    virtual bool mayLeave() = 0;
};

} // namespace lapidor
