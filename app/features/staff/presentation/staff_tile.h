#pragma once

#include "core/utils/date_time.h"
#include "features/staff/domain/staff_profile.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace lapidor {

class Switch;
class ThemedLabel;

// One member's row of the staff page: name, role, state and access period, the on/off switch
// and the access button. The switch always shows the profile's state: a change is asked for
// through onSwitch and shown only once the list is read again.
//
// Object names: "staff-<id>" with "staff-<id>-title", "staff-<id>-subtitle", the switch
// "staff-switch-<id>" and the button "staff-access-<id>".
class StaffTile : public QWidget
{
    Q_OBJECT

public:
    StaffTile(const StaffProfile &profile, bool own, bool busy, const DateTime &now,
        std::function<void(bool active)> onSwitch, std::function<void()> onAccess,
        QWidget *parent = nullptr);

    static QString roleLabel(const QString &role);
    // The row's access line; empty when neither the period nor its change is known.
    static QString accessLine(const StaffProfile &profile, const DateTime &now);

    void setBusy(bool busy);

private:
    StaffProfile m_profile;
    bool m_own;
    Switch *m_switch;
    QToolButton *m_access;
};

} // namespace lapidor
