/*
 * Builds one row of the staff list from a profile and reports the user's wishes through two
 * callbacks, without changing the profile itself. The texts are composed once in the constructor,
 * so a changed profile needs a new tile; setBusy is the one thing that alters a row afterwards.
 * The static helpers turn a role and an access period into text and need no tile.
 */
#include "features/staff/presentation/staff_tile.h"

#include "core/widgets/muted_icon.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/home/presentation/home_account_bar.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

// Codes are matched exactly, including case. Any other one takes the text of homeRoleLabel up to
// the first " — ", or the whole text when it has no such dash.
QString StaffTile::roleLabel(const QString &role)
{
    // The row shows the part of each description before " — ".
    if (role == QLatin1String("ADMIN"))
        return QStringLiteral("Администратор");
    if (role == QLatin1String("MANAGER"))
        return QStringLiteral("Менеджер");
    if (role == QLatin1String("USER"))
        return QStringLiteral("Сотрудник");
    // The organisation's other roles (workers, foremen...) read as the account bar names them,
    // never as a raw code.
    return homeRoleLabel(role).section(QStringLiteral(" — "), 0, 0);
}

// The two parts are independent: with only a change known the line starts at "срок менял", and
// with both they are joined by " · ". An absent or empty name of the one who made the change reads
// as "руководитель".
QString StaffTile::accessLine(const StaffProfile &profile, const DateTime &now)
{
    QStringList parts;
    if (profile.accessUntil) {
        parts.append(*profile.accessUntil > now
                ? QStringLiteral("доступ ") + accessLabel(profile.accessUntil)
                : QStringLiteral("срок истёк ") + accessDay(*profile.accessUntil));
    }
    if (profile.accessChangedAt) {
        const QString by = profile.accessChangedByName.value_or(QString());
        parts.append(QStringLiteral("срок менял ")
            + (by.isEmpty() ? QStringLiteral("руководитель") : by) + QLatin1Char(' ')
            + accessDay(*profile.accessChangedAt));
    }
    return parts.join(QStringLiteral(" · "));
}

StaffTile::StaffTile(const StaffProfile &profile, bool own, bool busy, const DateTime &now,
    std::function<void(bool active)> onSwitch, std::function<void()> onAccess, QWidget *parent)
    : QWidget(parent)
    , m_profile(profile)
    , m_own(own)
    , m_switch(new Switch(this))
    , m_access(iconButton(QStringLiteral("event_available"), QStringLiteral("Срок доступа"),
          QStringLiteral("staff-access-") + profile.id, this))
{
    const QString name = QStringLiteral("staff-") + profile.id;
    setObjectName(name);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The labels wrap, so the row's height depends on its width; the policy lets the layout ask
    // for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    const QString title
        = profile.fullName.isEmpty() ? QStringLiteral("Без имени") : profile.fullName;
    // One's own row is tested first, so it shows the reason for the locked switch and not the
    // active state.
    const QString state = own ? QStringLiteral("это вы — себя не отключить")
        : profile.active      ? QStringLiteral("активен")
                              : QStringLiteral("отключён");
    QString subtitle = roleLabel(profile.role) + QStringLiteral(" · ") + state;
    const QString access = accessLine(profile, now);
    if (!access.isEmpty())
        subtitle += QLatin1Char('\n') + access;

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(16);
    line->addWidget(
        new MutedIcon(
            profile.active ? QStringLiteral("person") : QStringLiteral("person_off"), 24, this),
        0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *heading = new ThemedLabel(title, &ColorScheme::onSurface, 16, this);
    heading->setObjectName(name + QStringLiteral("-title"));
    heading->setWordWrap(true);
    texts->addWidget(heading);
    auto *below = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 14, this);
    below->setObjectName(name + QStringLiteral("-subtitle"));
    below->setWordWrap(true);
    texts->addWidget(below);
    texts->addStretch(1);
    line->addLayout(texts, 1);

    connect(m_access, &QToolButton::clicked, this, [onAccess] { onAccess(); });
    line->addWidget(m_access, 0, Qt::AlignVCenter);

    m_switch->setObjectName(QStringLiteral("staff-switch-") + profile.id);
    // Set before the connection below, so the initial state does not ask for a change.
    m_switch->setChecked(profile.active);
    m_switch->setText(
        (profile.active ? QStringLiteral("Включён: ") : QStringLiteral("Отключён: ")) + title);
    // For an active member a click brings checked as false; the switch goes back to true and
    // onSwitch gets false. The blocker keeps that return from being reported as another wish.
    connect(m_switch, &Switch::toggled, this, [this, onSwitch](bool checked) {
        // Back to the server's state until the list is read again.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(m_profile.active);
        onSwitch(checked);
    });
    line->addWidget(m_switch, 0, Qt::AlignVCenter);

    setAccessibleName(title + QLatin1Char('\n') + subtitle);
    // Called even for a row that is not busy, because it also locks the switch of one's own row.
    setBusy(busy);
}

void StaffTile::setBusy(bool busy)
{
    // One's own switch stays locked after a change ends, while the access button depends on busy
    // alone.
    m_switch->setEnabled(!busy && !m_own);
    m_access->setEnabled(!busy);
}

} // namespace lapidor
