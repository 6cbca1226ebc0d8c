#pragma once

// The whole program against the development backend (devserver/), walked as a user does. Each
// stage of the walk (tests/e2e/tst_walkthrough_*.cpp) is a test class on this fixture: it starts
// a backend of its own on a free port and the program with its own data folder, signs the owner
// in, and saves a picture of the window at each step under <build>/walkthrough/, named after the
// stage. Stages share nothing, so they run side by side.

#include "core/utils/json.h"
#include "support/fake_clipboard.h"
#include "support/fake_connectivity.h"
#include "support/fake_image_picker.h"
#include "support/fake_location_service.h"
#include "support/fake_secure_store.h"
#include "support/fake_share_service.h"
#include "support/tcp_relay.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <utility>

namespace lapidor {
class AppRouter;
class ProviderContainer;
} // namespace lapidor

namespace lapidor::test {

// The repository: CTest names it; else found from this file's own path.
QDir repositoryDir();

void tap(QWidget *widget);

class Walkthrough : public QObject
{
    Q_OBJECT

public:
    // `stage` names the stage's pictures: <build>/walkthrough/<stage>-NN-<step>.png.
    explicit Walkthrough(QString stage);
    ~Walkthrough() override;

protected:
    AppRouter &router() const;
    // A picture of the window, numbered in the order of the stage's steps.
    void shot(const QString &name);
    // Where the stage's next picture goes.
    QString nextShotPath(const QString &name);
    QString databasePath() const { return m_dir.filePath(QStringLiteral("lapidor.db")); }

    // A GET on the backend with the program's token; discarded JSON when it fails.
    Json backendJson(const QString &path);
    QList<QString> favoriteIdsOnBackend();
    // The first BYN order of that status on the backend other than `except`, with its line count.
    std::pair<QString, int> backendOrder(const QString &status, const QString &except = {});
    int backendLineCount(const QString &orderId);

    // Every picture shown inside `widget` has arrived and faded in.
    static bool picturesSettled(QWidget *widget);

    template <typename T> T *shown(const QString &name = QString()) const
    {
        for (T *widget : m_window->findChildren<T *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    // The first shown widget of that kind whose name starts so; null while there is none.
    template <typename T> T *shownStartingWith(const QString &prefix) const
    {
        for (T *widget : m_window->findChildren<T *>()) {
            if (widget->isVisible() && widget->objectName().startsWith(prefix))
                return widget;
        }
        return nullptr;
    }

    // The notice shown anywhere in the window: a page inside the router shows its notices
    // over the router's view, the board over the whole window.
    QString noticeText() const;
    // The notice of added lines stays until it is closed.
    void closeNotice();

    // Signs in through the sign-in screen.
    void signIn(const QString &emailText, const QString &passwordText);
    // Whoever is signed in signs out through the settings.
    void signOut();
    // Signs the owner in unless someone is signed in already.
    void signedIn();
    // The account is signed in, whoever was before.
    void signInAs(const QString &emailText, const QString &passwordText);
    // The owner is signed in, whoever was before.
    void signInAsOwner();

    QTemporaryDir m_dir;
    QByteArray m_serverOutput;
    // The walk's own checks go to the backend directly.
    QString m_baseUrl;
    // The program reaches the backend through the relay, so that the server can go down and
    // come back with its state.
    std::unique_ptr<TcpRelay> m_relay;
    std::shared_ptr<FakeSecureStore> m_store = std::make_shared<FakeSecureStore>();
    // The machine's links, under the walk's control: online until a step cuts them.
    std::shared_ptr<FakeConnectivity> m_links = std::make_shared<FakeConnectivity>();
    // The device's position and camera, answered by the walk.
    std::shared_ptr<FakeLocationService> m_location = std::make_shared<FakeLocationService>();
    std::shared_ptr<FakeImagePicker> m_camera = std::make_shared<FakeImagePicker>();
    std::shared_ptr<FakeClipboard> m_clipboard = std::make_shared<FakeClipboard>();
    // Files handed to the system's share sheet, kept instead of shown.
    std::shared_ptr<FakeShareService> m_share = std::make_shared<FakeShareService>();
    std::unique_ptr<QWidget> m_window;
    ProviderContainer *m_container = nullptr;

private Q_SLOTS:
    // Every stage starts from a backend of its own, freshly seeded, and the owner signed in.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

private:
    void startBackend();
    // The program as its start builds it, with the session kept in memory, the database in a
    // temporary folder and the base URL of the backend started above.
    void startProgram();
    // No synchronisation ran, or the last step of the one that ran, the reconcile of the
    // catalogue groups, is done.
    bool syncSettled();

    QString m_stage;
    QDir m_shots;
    QProcess m_server;
    int m_shotNumber = 0;
};

} // namespace lapidor::test
