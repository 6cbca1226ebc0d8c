#include "app_entry.h"

#include "core/app/lapidor_app.h"
#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_rejection.h"
#include "core/offline/widgets/sync_on_start_widget.h"
#include "core/startup/qt_translations.h"
#include "core/startup/single_instance_lock.h"
#include "core/startup/startup_failure_app.h"
#include "core/state/providers.h"
#include "core/storage/keychain_secure_store.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/storage/session_storage.h"
#include "core/theme/theme_controller.h"

#include <QApplication>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

Q_LOGGING_CATEGORY(lcApp, "lapidor.app")

// Owns the root provider container. Made a child of the window after the root widget, so
// it is destroyed after every screen that reads from the container.
class ContainerOwner final : public QObject
{
public:
    explicit ContainerOwner(QObject *parent)
        : QObject(parent)
        , container(
              std::vector<lapidor::Override> {}, lapidor::RetryRule(&lapidor::backendAwareRetry))
    { }
    lapidor::ProviderContainer container;
};

// With a stored session its refresh is the first request: what that request needs before it
// goes out (the TLS library, the system's proxy settings, the server's address) is made ready
// meanwhile, off the UI thread, rather than when the request starts. Without one the sign-in
// screen needs none of it.
QCoro::Task<void> prepareForRefresh(std::shared_ptr<lapidor::SecureStore> store, QUrl backend)
{
    std::optional<QString> refreshToken;
    try {
        refreshToken = co_await store->read(lapidor::storagekeys::backendRefreshToken);
    } catch (...) { }
    if (!refreshToken || refreshToken->isEmpty())
        co_return;
    // The lookup's answer is kept in Qt's host cache, which the request's connection reads.
    QHostInfo::lookupHost(backend.host(), qApp, [](const QHostInfo &) { });
    QThreadPool::globalInstance()->start([backend] {
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(backend));
    });
    if (backend.scheme() == QLatin1String("https"))
        QThreadPool::globalInstance()->start([] { QSslSocket::supportsSsl(); });
}

} // namespace

extern "C" Q_DECL_EXPORT void lapidor_app_prestart()
{
    // The keychain's first job would spend about 20 ms on its connections: made now, they are
    // ready when the stored session is read.
    lapidor::KeychainSecureStore::warmUpPlatformStore();
}

extern "C" Q_DECL_EXPORT int lapidor_app_main(QWidget *window, int argc, const char *const *argv)
{
    // No command-line option is interpreted.
    Q_UNUSED(argc);
    Q_UNUSED(argv);

    if (!window || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCCritical(lcApp, "The application needs a QApplication and a main window to start.");
        return 1;
    }
    if (window->layout()) {
        qCCritical(lcApp, "The main window already holds an application.");
        return 1;
    }

    // The application speaks Russian, Qt's standard dialogs included (when Qt's texts are there).
    lapidor::installQtTranslations(window);

    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    new lapidor::ThemeController(
        lapidor::ThemeMode::System, lapidor::ThemeController::platformPrefersDark, window);

    if (!lapidor::acquireSingleInstanceLock()) {
        // Another copy works on the shared data: show only why, start nothing else.
        auto *failure = new lapidor::StartupFailureApp(lapidor::StartupFailure::alreadyRunning);
        failure->setObjectName(QStringLiteral("lapidorRoot"));
        layout->addWidget(failure);
        return 0;
    }

    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("lapidorRoot"));
    layout->addWidget(root);
    auto *owner = new ContainerOwner(window);
    auto &container = owner->container;
    // The first screen waits for the stored session: its reads start now, on the secure
    // store's own thread, while the application and its window are built.
    lapidor::prefetchStoredSession(container.read(lapidor::secureStorageProvider));
    lapidor::launchDetached(prepareForRefresh(container.read(lapidor::secureStorageProvider),
                                QUrl(container.read(lapidor::backendBaseUrlProvider))),
        QStringLiteral("preparing the session's refresh"));

    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    auto *app = new lapidor::LapidorApp(container);
    rootLayout->addWidget(new lapidor::SyncOnStartWidget(container, app));
    // At the end, requests still on the wire are ended and the tasks waiting on them finish
    // while the screens and the providers they refer to still exist.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, owner, [&container] {
        if (container.exists(lapidor::backendApiClientProvider))
            container.read(lapidor::backendApiClientProvider)->close();
        lapidor::finishTasks(nullptr, lapidor::ProviderContainer::taskEndLimit);
    });
    // The session restores itself as soon as it is first read.
    container.read(lapidor::authProvider);
    return 0;
}
