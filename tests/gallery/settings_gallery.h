/*
 * Builds the settings pages, most of them inside a widget that runs a signed-in session against
 * scripted replies. The widget signs in, names the organisation, builds the page from a callback,
 * lets it load, and can then cut the connection. Two scenes need the window to be shown or active,
 * so they leave a timer running that acts once this is so. The two licence pages need no session
 * and are built directly.
 */
#pragma once

#include "core/storage/secure_storage_keys.h"
#include "core/widgets/adaptive_scaffold.h"
#include "core/widgets/saved_file_notice.h"
#include "features/settings/presentation/font_licenses_screen.h"
#include "features/settings/presentation/integrations_screen.h"
#include "features/settings/presentation/legal_screen.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/settings/presentation/third_party_licenses_screen.h"
#include "features/telegram/presentation/telegram_link_screen.h"
#include "gallery/gallery_screens.h"
#include "support/run_task.h"
#include "support/sign_in_session.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor::test {

// A settings page of a signed-in owner, with the session it reads; the page goes before the
// session.
class SettingsGalleryHost : public QWidget
{
public:
    using Build = std::function<QWidget *(ProviderContainer &)>;
    using SessionBuild = std::function<QWidget *(SignInSession &)>;

    // offline: the server stops answering once the page has read it.
    explicit SettingsGalleryHost(const Build &build, bool offline = false)
        : SettingsGalleryHost(
              SessionBuild([build](SignInSession &session) { return build(*session.container); }),
              offline)
    { }
    // Both constructors end here. The other one wraps its callback so that it receives the
    // session's container; this form also gives access to the router and the clock.
    explicit SettingsGalleryHost(const SessionBuild &build, bool offline = false)
    {
        // The replies are set before the session starts, so that no request can come ahead of its
        // answer.
        m_session.backend.on("GET", "/api/platform-access",
            FakeReply::json(Json { { "manageOrganizations", true } }));
        // One integration has a stored value and the other has none, so the page shows both cases.
        m_session.backend.on("GET", "/api/integrations",
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "name", "TELEGRAM_BOT_TOKEN" }, { "source", "db" } },
                    Json { { "name", "EXPRESSPAY_TOKEN" }, { "source", "none" } } }) } }));
        m_session.backend.on("GET", "/api/telegram/link", FakeReply::json(Json { { "connected", false } }));
        m_session.start(QStringLiteral("/settings"));
        m_session.settle();
        m_session.signIn();
        // The organisation as the server names it.
        AuthState named = m_session.state();
        // Changed in a copy and put back whole, before the page is built, so that its first read
        // already finds the name.
        named.tenantName = QStringLiteral("Гранит-Демо");
        m_session.notifier()->setState(named);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = build(m_session);
        layout->addWidget(m_page);
        // Let the page's first requests answer.
        waitUntil([] { return false; }, 300);
        // The link goes down only after the wait above, so the page keeps the data it has loaded
        // and shows it offline. The second wait lets the change reach the page.
        if (offline) {
            m_session.connectivity->changeLinks({ LinkKind::None });
            waitUntil([] { return false; }, 100);
        }
    }
    ~SettingsGalleryHost() override
    {
        // As a child of this widget the page would otherwise be deleted by ~QWidget, after
        // m_session is destroyed, while it still refers to the session's container.
        delete m_page;
        m_session.stop();
    }

private:
    SignInSession m_session;
    QWidget *m_page;
};

inline QList<GalleryScreen> settingsGalleryScreens()
{
    const auto host = [](SettingsGalleryHost::Build build) {
        // The callback is copied into the builder, which is called after this function has
        // returned.
        return [build] { return std::make_unique<SettingsGalleryHost>(build); };
    };
    const SettingsGalleryHost::Build settings
        = [](ProviderContainer &c) -> QWidget * { return new SettingsScreen(c); };
    return {
        { QStringLiteral("settings"), host(settings) },
        // The shell while the server cannot be reached, with changes waiting, and the notice
        // of a file just saved.
        { QStringLiteral("shell-offline-saved"),
            [] {
                // This scene needs the SessionBuild form, because the shell takes the router and
                // the notice takes the clock.
                auto host = std::make_unique<SettingsGalleryHost>(
                    SettingsGalleryHost::SessionBuild([](SignInSession &session) -> QWidget * {
                        auto *shell = new AdaptiveScaffold(*session.container, *session.router);
                        shell->pages()->addWidget(new SettingsScreen(*session.container));
                        // Three changes are put in the queue while the session is still online;
                        // the host takes the link down after this callback has returned.
                        const auto database = session.container->read(appDatabaseProvider);
                        for (const QString &id : { u"o-1"_qs, u"o-2"_qs, u"o-3"_qs })
                            runTask(database->enqueueOperation(id, u"order"_qs, u"UPDATE"_qs));
                        // An interval of 0 fires on each pass of the event loop. The host's own
                        // waits also run that loop, before the shell is visible, so the timer
                        // keeps checking instead of showing the notice once and too early.
                        auto *notice = new QTimer(shell);
                        notice->setInterval(0);
                        // Copied as a shared pointer, so the timer's callback does not have to
                        // hold on to the session.
                        std::shared_ptr<Clock> clock = session.clock;
                        QObject::connect(notice, &QTimer::timeout, shell, [shell, notice, clock] {
                            if (!shell->isVisible())
                                return;
                            // The timer repeats, so it is stopped before the notice is shown;
                            // otherwise each pass would show another.
                            notice->stop();
                            showSavedFileNotice(shell, u"/home/anna/Документы/Смета ORD-1040.pdf"_qs,
                                clock, nullptr);
                        });
                        notice->start();
                        return shell;
                    }),
                    true);
                return host;
            } },
        { QStringLiteral("settings-offline"),
            [settings] { return std::make_unique<SettingsGalleryHost>(settings, true); } },
        // The sign-out question reached from the keyboard: its default answer shows the ring.
        { QStringLiteral("settings-logout-dialog"),
            [settings] {
                auto host = std::make_unique<SettingsGalleryHost>(settings);
                // The callback keeps the plain pointer, since the unique_ptr is moved out to the
                // caller while the widget stays where it is.
                QWidget *shown = host.get();
                // Keyboard focus shows only in the active window: once it is.
                auto *asking = new QTimer(shown);
                asking->setInterval(0);
                QObject::connect(asking, &QTimer::timeout, shown, [shown, asking] {
                    auto *logout = shown->findChild<QAbstractButton *>(u"settings-logout"_qs);
                    if (!shown->isActiveWindow() || !logout)
                        return;
                    // Stopped before the click, so later passes cannot press the button again
                    // while the question is open.
                    asking->stop();
                    // Qt marks the window as used from the keyboard when focus arrives with the
                    // Tab reason, and that is what lets the focus ring be drawn.
                    logout->setFocus(Qt::TabFocusReason);
                    logout->click();
                });
                asking->start();
                return host;
            } },
        { QStringLiteral("integrations"),
            host([](ProviderContainer &c) -> QWidget * { return new IntegrationsScreen(c); }) },
        { QStringLiteral("telegram-link"),
            host([](ProviderContainer &c) -> QWidget * { return new TelegramLinkScreen(c); }) },
        { QStringLiteral("legal"),
            host([](ProviderContainer &c) -> QWidget * { return new LegalScreen(c); }) },
        { QStringLiteral("font-licenses"), [] { return std::make_unique<FontLicensesScreen>(); } },
        { QStringLiteral("third-party-licenses"),
            [] { return std::make_unique<ThirdPartyLicensesScreen>(); } },
    };
}

} // namespace lapidor::test
