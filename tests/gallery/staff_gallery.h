/*
 * Builds the pictures of the staff page: the list, its dialogs, its two kinds of failure and the
 * page for someone who is not an admin. One function covers them all: it sets up the clock, the
 * role and a staff source, waits for the rows, then presses refresh or a row's button by object
 * name. The source counts its reads where a failed reload is wanted, so that the first succeeds
 * and later ones throw.
 */
#pragma once

#include "core/utils/errors.h"
#include "core/widgets/switch_button.h"
#include "features/staff/data/staff_providers.h"
#include "features/staff/presentation/staff_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"
#include "support/widget_helpers.h"

#include <QToolButton>

namespace lapidor::test {

// The staff of a small salon on 12 March, or a list that does not load (from the first read,
// or from the second one on).
class GalleryStaffAdmin final : public StaffAdmin
{
public:
    // `fails` breaks every read from the first on; `reloadFails` lets one through. With both set,
    // `fails` wins, as it is checked first.
    explicit GalleryStaffAdmin(bool fails, bool reloadFails = false)
        : m_fails(fails)
        , m_reloadFails(reloadFails)
    { }

    QCoro::Task<QList<StaffProfile>> listAll() override
    {
        if (m_fails)
            throw StateError(QStringLiteral("сбой"));
        // The counter moves only when m_reloadFails is set. The first read sees 0 and passes, the
        // second sees 1 and throws, and so do those after it.
        if (m_reloadFails && m_reads++ > 0)
            throw StateError(QStringLiteral("Сервер временно не отвечает"));
        // Ids and roles are plain ASCII, but the names hold Cyrillic and must be read as UTF-8.
        const auto member
            = [](const char *id, const char *name, const char *role, bool active = true) {
                  StaffProfile made;
                  made.id = QString::fromLatin1(id);
                  made.fullName = QString::fromUtf8(name);
                  made.role = QString::fromLatin1(role);
                  made.active = active;
                  return made;
              };
        // Against the clock's 12 March, this access still runs until 1 April, while the one of u-3
        // ended on 10 March. The other three have no end date set.
        StaffProfile olga = member("u-2", "Ольга Вишневецкая-Залесская", "MANAGER");
        olga.accessUntil = DateTime::local(2026, 4, 1);
        olga.accessChangedAt = DateTime::local(2026, 3, 2, 10);
        olga.accessChangedByName = QStringLiteral("Анна Петрова");
        StaffProfile petr = member("u-3", "Пётр Иванов", "USER");
        petr.accessUntil = DateTime::local(2026, 3, 10);
        petr.accessChangedAt = DateTime::local(2026, 2, 24, 9);
        // The last two cover the odd rows: a member switched off and one with an empty name.
        co_return sortStaffProfiles({ member("u-1", "Анна Петрова", "ADMIN"), olga, petr,
            member("u-4", "Дмитрий", "MANAGER", false), member("u-5", "", "WORKER") });
    }
    // Accepts the change and drops it, so the next listAll() returns the same dates.
    QCoro::Task<void> setAccessUntil(QString, QString, QString, std::optional<DateTime>, QString,
        std::optional<DateTime>) override
    {
        co_return;
    }
    QCoro::Task<void> setActive(QString, bool, QString) override { co_return; }

private:
    bool m_fails;
    bool m_reloadFails;
    int m_reads = 0;
};

// The owner's list (with the access dialog or the switch-off question open), a list that
// failed, a list kept under the banner of its failed reload, and the page for anyone else.
inline std::unique_ptr<QWidget> galleryStaff(
    const QString &role, bool fails = false, const QString &press = {}, bool reloadFails = false)
{
    // Any role but "ADMIN" gets a null staff source, and `fails` and `reloadFails` then have no
    // effect on it.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(
            std::shared_ptr<Clock>(std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 12)))),
        authProvider.overrideWith([role] { return std::make_shared<FixedAuth>(signedInAs(role)); }),
        staffAdminProvider.overrideWithValue(role == QStringLiteral("ADMIN")
                ? std::shared_ptr<StaffAdmin>(
                    std::make_shared<GalleryStaffAdmin>(fails, reloadFails))
                : nullptr),
    });
    auto *screen = new StaffScreen(*host->container);
    host->hold(screen);
    // Waits for the row of u-2, whose buttons are pressed below. With `fails` set no row would
    // come, so the wait is left out.
    if (role == QStringLiteral("ADMIN") && !fails)
        waitUntil(
            [screen] { return screen->findChild<QWidget *>(QStringLiteral("staff-u-2")); });
    // Refresh is pressed only after the rows are there, which makes this the second read, the one
    // that throws.
    if (reloadFails) {
        if (auto *refresh = screen->findChild<QToolButton *>(QStringLiteral("staff-refresh")))
            refresh->click();
        waitUntil([screen] {
            auto *banner = screen->findChild<QWidget *>(QStringLiteral("staff-reload-failed"));
            return banner && !banner->isHidden();
        });
    }
    // The click is queued, so it runs from the event loop after this function has returned the
    // host, and a dialog it opens does not hold up the return. Looking for QAbstractButton lets
    // one path serve different kinds of button. An unknown name presses nothing.
    if (!press.isEmpty()) {
        if (auto *button = screen->findChild<QAbstractButton *>(press))
            QMetaObject::invokeMethod(
                button, [button] { button->click(); }, Qt::QueuedConnection);
    }
    return host;
}

inline QList<GalleryScreen> staffGalleryScreens()
{
    // Captured by value, since the entries are run after this function has returned.
    const QString admin = QStringLiteral("ADMIN");
    return {
        { QStringLiteral("staff"), [admin] { return galleryStaff(admin); } },
        { QStringLiteral("staff-access-dialog"),
            [admin] { return galleryStaff(admin, false, QStringLiteral("staff-access-u-2")); } },
        { QStringLiteral("staff-deactivate-dialog"),
            [admin] { return galleryStaff(admin, false, QStringLiteral("staff-switch-u-2")); } },
        { QStringLiteral("staff-failed"), [admin] { return galleryStaff(admin, true); } },
        { QStringLiteral("staff-reload-failed"),
            [admin] { return galleryStaff(admin, false, {}, true); } },
        { QStringLiteral("staff-not-admin"),
            [] { return galleryStaff(QStringLiteral("MANAGER")); } },
    };
}

} // namespace lapidor::test
