#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;

namespace lapidor {

class ProviderContainer;

// Links the signed-in user's account to the organisation's Telegram bot. A page pushed from
// the settings hub; it has no route. Texts are Russian only.
//
// Object names: "telegram-connect", "telegram-refresh", "telegram-unlink", "telegram-status",
// "telegram-error", "telegram-back".
class TelegramLinkScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TelegramLinkScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~TelegramLinkScreen() override;

    std::optional<bool> connected() const { return m_connected; }
    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error.value_or(QString()); }

Q_SIGNALS:
    void backRequested();

private:
    enum class Action { Refresh, Connect, Unlink };

    void start(Action action);
    QCoro::Task<void> run(Action action);
    QCoro::Task<void> perform(Action action);
    void refreshView();

    ProviderContainer &m_container;
    std::optional<bool> m_connected;
    bool m_busy = false;
    std::optional<QString> m_error;

    QLabel *m_statusIcon;
    QLabel *m_status;
    QLabel *m_errorLabel;
    QPushButton *m_connect;
    QPushButton *m_refresh;
    QPushButton *m_unlink;
};

} // namespace lapidor
