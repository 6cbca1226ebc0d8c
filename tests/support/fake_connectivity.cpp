/*
 * Answers connectivity checks from a State that the test changes through the fake. Each check is a
 * coroutine with its own reference to that State, so it can finish after the fake is gone. In Hang
 * mode it parks its handle there, and releasing the checks or destroying the fake resumes it.
 */
#include "support/fake_connectivity.h"

#include <coroutine>
#include <vector>

namespace lapidor::test {

// Shared with the running checks, which may outlive the fake.
struct FakeConnectivity::State
{
    QList<LinkKind> links;
    CheckMode mode = CheckMode::Answer;
    int checks = 0;
    std::vector<std::coroutine_handle<>> held;
    bool destroyed = false;
};

namespace {

struct Hold
{
    FakeConnectivity::State &state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { state.held.push_back(waiter); }
    void await_resume() const noexcept { }
};

QCoro::Task<QList<LinkKind>> check(std::shared_ptr<FakeConnectivity::State> state)
{
    ++state->checks;
    if (state->mode == FakeConnectivity::CheckMode::Hang)
        co_await Hold { *state };
    // Looked at after the wait, so a released check goes by the mode and links of that moment, not
    // those at its start. Destruction is tested first and outranks both.
    if (state->destroyed)
        throw ConnectivityError(
            QStringLiteral("The connectivity service went away during a check"));
    if (state->mode == FakeConnectivity::CheckMode::Fail)
        throw ConnectivityError(QStringLiteral("The connectivity check failed"));
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    co_return QList<LinkKind>(state->links);
}

void resumeAll(FakeConnectivity::State &state)
{
    // Resumed checks may start new ones; those wait for the next release.
    std::vector<std::coroutine_handle<>> waiters;
    // Emptied before the loop: a resumed caller may push a new handle onto held, which could
    // invalidate iterators into it.
    waiters.swap(state.held);
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

} // namespace

FakeConnectivity::FakeConnectivity(QList<LinkKind> links)
    : m_state(std::make_shared<State>())
{
    m_state->links = std::move(links);
}

FakeConnectivity::~FakeConnectivity()
{
    // Must be set before resuming, or held checks would answer as if the fake still existed.
    m_state->destroyed = true;
    resumeAll(*m_state);
}

QCoro::Task<QList<LinkKind>> FakeConnectivity::checkConnectivity()
{
    return check(m_state);
}

void FakeConnectivity::setLinks(QList<LinkKind> links)
{
    m_state->links = std::move(links);
}

void FakeConnectivity::changeLinks(QList<LinkKind> links)
{
    // Stored before the signal, so a slot that starts a check already gets the new links.
    setLinks(links);
    Q_EMIT linksChanged(links);
}

QList<LinkKind> FakeConnectivity::links() const
{
    return m_state->links;
}

void FakeConnectivity::setCheckMode(CheckMode mode)
{
    m_state->mode = mode;
}

void FakeConnectivity::releaseHeldChecks()
{
    resumeAll(*m_state);
}

int FakeConnectivity::heldChecks() const
{
    return int(m_state->held.size());
}

int FakeConnectivity::checkCount() const
{
    return m_state->checks;
}

} // namespace lapidor::test
