#pragma once

#include "core/storage/secure_storage_keys.h"
#include "features/settings/presentation/font_licenses_screen.h"
#include "features/settings/presentation/integrations_screen.h"
#include "features/settings/presentation/legal_screen.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/settings/presentation/third_party_licenses_screen.h"
#include "features/telegram/presentation/telegram_link_screen.h"
#include "gallery/gallery_screens.h"
#include "support/sign_in_session.h"

#include <QVBoxLayout>

namespace lapidor::test {

// A settings page of a signed-in owner, with the session it reads; the page goes before the
// session.
class SettingsGalleryHost : public QWidget
{
public:
    using Build = std::function<QWidget *(ProviderContainer &)>;

    explicit SettingsGalleryHost(const Build &build)
    {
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
        named.tenantName = QStringLiteral("Гранит-Демо");
        m_session.notifier()->setState(named);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = build(*m_session.container);
        layout->addWidget(m_page);
        // Let the page's first requests answer.
        waitUntil([] { return false; }, 300);
    }
    ~SettingsGalleryHost() override
    {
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
        return [build] { return std::make_unique<SettingsGalleryHost>(build); };
    };
    return {
        { QStringLiteral("settings"),
            host([](ProviderContainer &c) -> QWidget * { return new SettingsScreen(c); }) },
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
