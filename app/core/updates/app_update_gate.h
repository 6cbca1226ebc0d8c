#pragma once

#include "core/async/clock.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace lapidor {

class AppLifecycle;
class ProviderContainer;

// Wraps the routed content, once, above the root navigator, and runs the automatic update
// checks: after the first frame, every 30 minutes, and whenever the application returns to
// the foreground. Offers appear over the root navigator's window. Shows its child unchanged.
class AppUpdateGate : public QWidget
{
    Q_OBJECT

public:
    // child: the routed content (an empty widget when null). The container must outlive
    // the gate.
    AppUpdateGate(ProviderContainer &container, QWidget *rootNavigator, QWidget *child,
        QWidget *parent = nullptr);
    ~AppUpdateGate() override;

    QWidget *child() const { return m_child; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void runGateCheck();

    ProviderContainer &m_container;
    QPointer<QWidget> m_rootNavigator;
    QWidget *m_child = nullptr;
    std::shared_ptr<AppLifecycle> m_lifecycle;
    TimerHandle m_timer;
    bool m_firstFrameAsked = false;
};

} // namespace lapidor
