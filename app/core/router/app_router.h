#pragma once

#include "core/auth/auth_state.h"
#include "core/router/route_match.h"
#include "core/state/container.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

namespace lapidor {

class LeaveGuard;
class ScreenRegistry;

// The application's navigation: a stack of resolved locations, the session redirects, and
// the route table. Widgets show the stack through a RouterView.
//
// go replaces the stack with one location; push adds one above; pop removes the top. Every
// navigation passes the redirect rule first, and the rule runs again whenever the session
// is signed in or out or starts or stops loading. Until the stored session has first been
// read (the session leaves its loading state), views build no page: where the user lands
// depends on it.
//
// When the server refuses the session ("Сессия истекла") while a page on the stack holds
// unsaved input, the stack is held instead of going to /login: views show the sign-in page
// over it, and a sign-in as the same user into the same organisation shows the pages again
// as they were (the sign-in page then leaves the navigation to the router). Any other sign-in,
// and any go(), drops them.
class AppRouter : public QObject
{
    Q_OBJECT

public:
    static constexpr int redirectLimit = 5;
    static inline const QString homeLocation = QStringLiteral("/home");
    // Where a completed sign-in lands.
    static inline const QString signedInLocation = QStringLiteral("/orders");

    // initialLocation: where to start; empty or "/" means /home.
    AppRouter(ProviderContainer &container, std::shared_ptr<const ScreenRegistry> screens,
        const QString &initialLocation = QString());
    ~AppRouter() override;

    // Pages opened over a page that stays (pages without a route) close too: the location
    // shows as itself.
    void go(const QString &location, const QVariant &extra = QVariant());
    void push(const QString &location, const QVariant &extra = QVariant());
    // Removes the top page; does nothing on the last one.
    void pop();
    bool canPop() const { return m_stack.size() > 1; }
    // A back attempt: unless the top page's leave guard keeps it, pops, or on the last page goes
    // to fallback (when given).
    void back(const QString &fallback = QString());
    // The user chose a destination (the side navigation): unless the top page's leave guard
    // keeps it, goes there. The only page, chosen again, is shown again without asking: the
    // pages opened over it close.
    void leaveTo(const QString &location);
    // The guard of the page with this key (RouteMatch::pageKey); null removes it. Removed
    // also when the page leaves the stack.
    void setLeaveGuard(const QString &pageKey, LeaveGuard *guard);

    // The top page's location (path and query).
    QString location() const { return m_stack.isEmpty() ? QString() : m_stack.last().location; }
    const RouteMatch &current() const { return m_stack.last(); }
    const QList<RouteMatch> &stack() const { return m_stack; }

    // Runs the redirect rule on the current location (the session changed).
    void refresh();

    // True while the stack waits under the sign-in page for its session to come back.
    bool holdsPages() const { return m_held.has_value(); }

    // Whether the session has left its first loading state (or cannot be read); stays true.
    bool sessionKnown() const { return m_sessionKnown; }

    // Counts the calls of go(): a view that sees it change shows the top page without the
    // pages opened over it.
    quint64 goCount() const { return m_goCount; }

    ProviderContainer &container() const { return m_container; }
    const ScreenRegistry &screens() const { return *m_screens; }

    // Where the redirect rule sends a location now, or none; public for tests.
    std::optional<QString> redirectFor(const QString &location) const;

Q_SIGNALS:
    // The stack changed (after go, push, pop or a redirect), or the session became known.
    void changed();

private:
    RouteMatch resolve(const QString &location, const QVariant &extra) const;
    bool sessionLoading() const;
    bool stackHoldsUnsavedInput() const;
    void followSession(const AuthState *previous, const AuthState &next);
    // After a sign-in, shows the held pages again when the session is theirs, else drops them.
    void resumeOrDropHeld();

    ProviderContainer &m_container;
    std::shared_ptr<const ScreenRegistry> m_screens;
    QList<RouteMatch> m_stack;
    void dropStaleGuards();

    QHash<QString, LeaveGuard *> m_leaveGuards;
    // The user id and tenant id of the refused session whose pages are held.
    std::optional<std::pair<QString, QString>> m_held;
    ProviderSubscription m_authSubscription;
    quint64 m_pushSerial = 0;
    quint64 m_goCount = 0;
    bool m_sessionKnown = false;
};

} // namespace lapidor
