#pragma once

#include <QObject>

#include <memory>
#include <optional>

namespace lapidor {

// Whether the application is in the foreground (Qt::ApplicationActive) or not, as far as it is
// known: the state is unknown until the platform first reports one.
class AppLifecycle : public QObject
{
    Q_OBJECT

public:
    explicit AppLifecycle(
        std::optional<Qt::ApplicationState> state = std::nullopt, QObject *parent = nullptr);

    // Follows QGuiApplication::applicationStateChanged from now on.
    static std::shared_ptr<AppLifecycle> followApplication();

    std::optional<Qt::ApplicationState> state() const { return m_state; }
    // True when the state is known and is not the foreground.
    bool isKnownNotForeground() const { return m_state && *m_state != Qt::ApplicationActive; }

    void setState(Qt::ApplicationState state);

Q_SIGNALS:
    void stateChanged(Qt::ApplicationState state);

private:
    std::optional<Qt::ApplicationState> m_state;
};

} // namespace lapidor
