#include "core/router/app_router.h"

#include "core/auth/access_watch.h"
#include "core/auth/auth_providers.h"
#include "core/router/leave_guard.h"
#include "core/router/route_table.h"
#include "core/router/screen_registry.h"

#include <QLoggingCategory>

#include <algorithm>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcRouter, "lapidor.router", QtWarningMsg)

bool isEntryPage(const QString &path)
{
    return path == QLatin1String("/login") || path == QLatin1String("/register");
}

// The session notifier ends a session the server refused with this text and keeps the local
// data for the same user; every other end (a sign-out, an access period that ran out) wipes.
bool endedByRefusal(const AuthState &state)
{
    return state.accessExpired && state.error == sessionExpiredReason();
}

} // namespace

AppRouter::AppRouter(ProviderContainer &container, std::shared_ptr<const ScreenRegistry> screens,
    const QString &initialLocation)
    : m_container(container)
    , m_screens(std::move(screens))
{
    if (!m_screens)
        m_screens = std::make_shared<ScreenRegistry>();
    const bool useInitial = !initialLocation.isEmpty() && initialLocation != QLatin1String("/");
    m_stack.append(resolve(useInitial ? initialLocation : homeLocation, QVariant()));
    m_sessionKnown = !sessionLoading();

    m_authSubscription = m_container.listen(
        authProvider, [this](const AuthState *previous, const AuthState &next) {
            followSession(previous, next);
        });
}

// Only a change of who is signed in, or of loading, moves the user elsewhere. The rule runs
// after the notification, so pages are never built inside a provider's update; whether the
// stack is held is decided here, while the ended session is still known.
void AppRouter::followSession(const AuthState *previous, const AuthState &next)
{
    if (previous && previous->authenticated && previous->user && previous->tenantId
        && !next.authenticated && endedByRefusal(next) && stackHoldsUnsavedInput()) {
        qCInfo(lcRouter) << "Session refused with unsaved input; its pages wait for its sign-in";
        m_held = std::pair(previous->user->id, *previous->tenantId);
    }
    if (!previous || previous->authenticated != next.authenticated
        || previous->isLoading != next.isLoading)
        QMetaObject::invokeMethod(this, &AppRouter::refresh, Qt::QueuedConnection);
}

bool AppRouter::stackHoldsUnsavedInput() const
{
    return std::any_of(m_stack.cbegin(), m_stack.cend(), [this](const RouteMatch &match) {
        const LeaveGuard *guard = m_leaveGuards.value(match.pageKey);
        return guard && guard->holdsUnsavedInput();
    });
}

AppRouter::~AppRouter() = default;

// An unreadable session counts as known: nothing would ever end the wait.
bool AppRouter::sessionLoading() const
{
    try {
        return m_container.read(authProvider).isLoading;
    } catch (...) {
        return false;
    }
}

std::optional<QString> AppRouter::redirectFor(const QString &location) const
{
    AuthState state;
    try {
        state = m_container.read(authProvider);
    } catch (...) {
        qCWarning(lcRouter).noquote()
            << "Session unreadable, not redirecting:" << describeError(std::current_exception());
        return std::nullopt;
    }
    if (state.isLoading)
        return std::nullopt;
    const bool entry = isEntryPage(locationPath(location));
    if (!state.authenticated && !entry)
        return QStringLiteral("/login");
    if (state.authenticated && entry)
        return homeLocation;
    return std::nullopt;
}

RouteMatch AppRouter::resolve(const QString &location, const QVariant &extra) const
{
    QString target = location;
    for (int redirects = 0;; ++redirects) {
        const std::optional<QString> next = redirectFor(target);
        if (!next || *next == target)
            break;
        if (redirects == redirectLimit) {
            RouteMatch failed;
            failed.location = failed.path = location;
            failed.error = QStringLiteral("too many redirects: ") + location;
            return failed;
        }
        target = *next;
    }
    RouteMatch match = matchLocation(target, target == location ? extra : QVariant());
    match.pageKey = match.location;
    return match;
}

void AppRouter::go(const QString &location, const QVariant &extra)
{
    m_held.reset(); // the held pages leave the stack
    RouteMatch match = resolve(location, extra);
    if (extra.isValid())
        match.pageKey += u'\x1f' + extra.toString();
    m_stack = { std::move(match) };
    ++m_goCount;
    dropStaleGuards();
    Q_EMIT changed();
}

void AppRouter::push(const QString &location, const QVariant &extra)
{
    RouteMatch match = resolve(location, extra);
    // A pushed page is always a new page, even at a location already on the stack.
    match.pageKey = QStringLiteral("push:%1:").arg(++m_pushSerial) + match.location;
    m_stack.append(std::move(match));
    Q_EMIT changed();
}

void AppRouter::pop()
{
    if (!canPop())
        return;
    m_stack.removeLast();
    dropStaleGuards();
    Q_EMIT changed();
}

void AppRouter::back(const QString &fallback)
{
    if (m_stack.isEmpty())
        return;
    if (LeaveGuard *guard = m_leaveGuards.value(m_stack.last().pageKey); guard && !guard->mayLeave())
        return;
    if (canPop())
        pop();
    else if (!fallback.isEmpty())
        go(fallback);
}

void AppRouter::leaveTo(const QString &location)
{
    // The only page, chosen again, is not left: it shows again, without the pages over it.
    const bool stays
        = m_stack.size() == 1 && resolve(location, QVariant()).pageKey == m_stack.last().pageKey;
    if (!m_stack.isEmpty() && !stays) {
        LeaveGuard *guard = m_leaveGuards.value(m_stack.last().pageKey);
        if (guard && !guard->mayLeaveTo(location))
            return;
    }
    go(location);
}

void AppRouter::setLeaveGuard(const QString &pageKey, LeaveGuard *guard)
{
    if (guard)
        m_leaveGuards.insert(pageKey, guard);
    else
        m_leaveGuards.remove(pageKey);
}

void AppRouter::dropStaleGuards()
{
    for (auto it = m_leaveGuards.begin(); it != m_leaveGuards.end();) {
        const bool onStack = std::any_of(m_stack.cbegin(), m_stack.cend(),
            [&](const RouteMatch &match) { return match.pageKey == it.key(); });
        it = onStack ? std::next(it) : m_leaveGuards.erase(it);
    }
}

void AppRouter::refresh()
{
    if (m_stack.isEmpty())
        return;
    const bool becameKnown = !m_sessionKnown && !sessionLoading();
    if (becameKnown)
        m_sessionKnown = true;
    if (m_held) {
        resumeOrDropHeld();
        return;
    }
    const QString here = location();
    if (const std::optional<QString> next = redirectFor(here); next && *next != here)
        go(*next);
    else if (becameKnown)
        Q_EMIT changed();
}

void AppRouter::resumeOrDropHeld()
{
    AuthState state;
    try {
        state = m_container.read(authProvider);
    } catch (...) {
        // Nobody can tell whose session this is now: the pages go.
        go(QStringLiteral("/login"));
        return;
    }
    if (!state.authenticated) {
        Q_EMIT changed(); // the sign-in page over the held stack
        return;
    }
    const bool same = state.user && state.tenantId && m_held->first == state.user->id
        && m_held->second == *state.tenantId;
    if (!same) {
        qCInfo(lcRouter) << "Another session signed in; the held pages are dropped";
        go(signedInLocation);
        return;
    }
    m_held.reset();
    // A sign-in page pushed over the held pages (the invite link) goes with the sign-in.
    while (canPop() && isEntryPage(m_stack.last().path))
        m_stack.removeLast();
    dropStaleGuards();
    Q_EMIT changed();
}

} // namespace lapidor
