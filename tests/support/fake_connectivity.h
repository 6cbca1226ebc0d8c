#pragma once

#include "core/platform/connectivity_service.h"

#include <memory>

namespace lapidor::test {

// ConnectivityService under the test's control. It reports [Wifi] until told otherwise.
class FakeConnectivity : public ConnectivityService
{
    Q_OBJECT

public:
    enum class CheckMode {
        Answer, // a check answers the current links at once
        Hang, // a check waits until releaseHeldChecks()
        Fail, // a check fails with ConnectivityError
    };

    explicit FakeConnectivity(QList<LinkKind> links = { LinkKind::Wifi });
    // Checks still held fail with ConnectivityError, so no waiting task is left behind.
    ~FakeConnectivity() override;

    QCoro::Task<QList<LinkKind>> checkConnectivity() override;

    // What later checks answer; no change is announced.
    void setLinks(QList<LinkKind> links);
    // setLinks, then linksChanged.
    void changeLinks(QList<LinkKind> links);
    QList<LinkKind> links() const;

    void setCheckMode(CheckMode mode);
    // Held checks end now: with the current links, or failing when the mode is Fail.
    void releaseHeldChecks();
    int heldChecks() const;
    int checkCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace lapidor::test
