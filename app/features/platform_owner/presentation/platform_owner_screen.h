#pragma once

#include "core/utils/json.h"
#include "core/widgets/in_window_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lapidor {


class Clock;
class OrganizationForm;
class PlatformOwnerStore;
class ProviderContainer;

// Where the platform owner lists, creates and prepares organisations and invites, re-sends,
// copies or revokes their owners' invitations. The server decides who may; the screen asks it
// on every load.
class PlatformOwnerScreen : public QWidget
{
    Q_OBJECT

public:
    explicit PlatformOwnerScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~PlatformOwnerScreen() override;

    bool isBusy() const { return m_busy; }
    bool mayManage() const { return m_mayManage; }
    const QList<Json> &organizations() const { return m_organizations; }
    const QList<Json> &invitations() const { return m_invitations; }
    const std::optional<QString> &errorText() const { return m_error; }
    // The dialog open now (a form or a confirmation), if any.
    InWindowDialog *openDialog() const { return m_dialog; }

    // Fetches the right and both lists; a newer load or a session change drops its results.
    QCoro::Task<void> load();

Q_SIGNALS:
    // The app bar's back arrow: whoever pushed the page takes it away.
    void backRequested();

private:
    using Action = std::function<QCoro::Task<void>(std::shared_ptr<PlatformOwnerStore>)>;

    void setBusy(bool busy);
    void clearLists();
    void rebuild();
    QWidget *organizationCard(const Json &organization, QWidget *parent);
    QWidget *invitationCard(const Json &invitation, QWidget *parent);
    QAbstractButton *trackBusy(QAbstractButton *button, bool enabledWhenIdle = true);
    void showNotice(const QString &text);
    void startLoad();
    void start(Action action, QString successText);
    QCoro::Task<void> run(Action action, QString successText);
    void confirm(const QString &title, const QString &text, std::function<void()> onYes);

    void addOrganization();
    void provision(const Json &organization);
    void inviteOwner(const Json &organization);
    void sendInvitation(const QString &code);
    void copyCode(const QString &code);
    void revokeInvitation(const QString &code);

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;

    QList<Json> m_organizations;
    QList<Json> m_invitations;
    bool m_busy = false;
    bool m_mayManage = false;
    std::optional<QString> m_error;
    int m_loadGeneration = 0;

    QToolButton *m_refresh;
    QProgressBar *m_progress;
    QScrollArea *m_scroll;
    // Buttons that busy disables, with whether they are enabled otherwise.
    std::vector<std::pair<QPointer<QAbstractButton>, bool>> m_busyButtons;
    QPointer<InWindowDialog> m_dialog;
};

} // namespace lapidor
