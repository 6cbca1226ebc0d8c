#pragma once

#include "core/auth/auth_state.h"
#include "core/state/providers.h"
#include "core/utils/date_time.h"
#include "features/staff/domain/staff_profile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class ReloadFailureBanner;
struct ListLoadView;

class PageHeader;
class ProviderContainer;
class StaffAdmin;
class StaffTile;
class StateView;

// The current local time for the staff page; tests replace it as a whole.
extern const Provider<std::function<DateTime()>> staffClockProvider;

// "Сотрудники": the owner's list of staff with their role, state and access period; he
// switches members off and on (off also leaves the lead rotation) and sets how long each may
// work. Online only; a page without a route that asks to be closed by backRequested.
//
// Object names: "staff-screen", "staff-refresh" (F5 too), "staff-loading", "staff-retry",
// "staff-reload-failed" (above the list kept after a failed reload),
// "staff-not-admin", "staff-list", the rows of StaffTile; the access dialog "staff-access-dialog"
// with its options "staff-access-14", "-30", "-90", "-365", "-forever"; the switch-off question
// "staff-deactivate-dialog" with "staff-deactivate-cancel" and
// "staff-deactivate-confirm".
class StaffScreen : public QWidget
{
    Q_OBJECT

public:
    explicit StaffScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~StaffScreen() override;

    // What a failed change tells the user: a refusal its own text, a missing connection and
    // other failures after "Не сохранилось: ".
    static QString failureText(const std::exception_ptr &error);

Q_SIGNALS:
    void backRequested();

private:
    void reload();
    void rebuild();
    ListLoadView loadView() const;
    void setBusy(const QString &id, bool busy);
    void start(QCoro::Task<void> task, QString what);
    void notify(const QString &text);
    QCoro::Task<void> load(std::shared_ptr<StaffAdmin> admin, int generation);
    QCoro::Task<void> changeAccess(StaffProfile profile);
    QCoro::Task<void> toggle(StaffProfile profile, bool active);
    // Runs the change with its row busy, then tells how it went and, after a success (or a
    // failure with reloadOnFailure), reads the list again.
    QCoro::Task<void> commit(
        QString id, std::function<QCoro::Task<void>()> change, QString done, bool reloadOnFailure);

    ProviderContainer &m_container;
    std::optional<User> m_user;
    bool m_hasAdmin = false;
    std::optional<QList<StaffProfile>> m_profiles;
    QSet<QString> m_busy;
    QHash<QString, StaffTile *> m_tiles;
    int m_generation = 0;

    PageHeader *m_header;
    QStackedWidget *m_body;
    StateView *m_loading;
    StateView *m_retryPage;
    ReloadFailureBanner *m_reloadFailed = nullptr;
    QWidget *m_notAdminPage;
    QWidget *m_listPage;
    QVBoxLayout *m_list;
};

} // namespace lapidor
