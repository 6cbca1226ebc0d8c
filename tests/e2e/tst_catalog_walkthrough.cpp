// Walks the catalogue as a user does, in the whole program against the development backend
// (devserver/), and saves a picture of the window at each step under <build>/walkthrough/.

#include "core/app/lapidor_app.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_rejection.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/offline/sync/sync_service.h"
#include "core/offline/widgets/sync_on_start_widget.h"
#include "core/platform/clipboard_service.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/platform/image_picker_provider.h"
#include "core/platform/location_service_provider.h"
#include "core/platform/share_service_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_router_provider.h"
#include "core/state/providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/theme_controller.h"
#include "core/utils/uuid.h"
#include "core/widgets/badge.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/page_header.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/settings_tile.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/suggestion_popup.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/tile_map_view.h"
#include "features/bundles/domain/bundle_records.h"
#include "features/bundles/presentation/bundle_detail_screen.h"
#include "features/bundles/presentation/bundle_form_screen.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/catalog/presentation/card_round_button.h"
#include "features/catalog/presentation/catalog_card_price.h"
#include "features/catalog/presentation/catalog_detail_header.h"
#include "features/catalog/presentation/catalog_detail_screen.h"
#include "features/catalog/presentation/catalog_form_screen.h"
#include "features/catalog/presentation/catalog_item_card.h"
#include "features/catalog/presentation/catalog_item_list.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/catalog/presentation/catalog_screen.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/catalog_tile_grid.h"
#include "features/catalog/presentation/catalog_variant_selection.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/comparison_screen.h"
#include "features/catalog/presentation/comparison_table.h"
#include "features/catalog/presentation/search_autocomplete_field.h"
#include "features/catalog/presentation/stone_swatch_circle.h"
#include "features/catalog/presentation/supplier_catalog_preview_screen.h"
#include "features/catalog/presentation/supplier_documents_screen.h"
#include "features/catalog/presentation/supplier_drawing_card.h"
#include "features/catalog/presentation/supplier_visual_configurations_screen.h"
#include "features/catalog/presentation/taxonomy_card.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/landscaping_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/domain/create_customer_dto.h"
#include "features/favorites/presentation/favorite_card.h"
#include "features/favorites/presentation/favorites_screen.h"
#include "features/inventory/domain/material_ledger.h"
#include "features/leads/presentation/chat_bubble.h"
#include "features/leads/presentation/conversation_row.h"
#include "features/leads/presentation/conversation_screen.h"
#include "features/leads/presentation/conversations_screen.h"
#include "features/leads/presentation/lead_row.h"
#include "features/leads/presentation/lead_sheet.h"
#include "features/leads/presentation/leads_screen.h"
#include "features/leads/presentation/morning_row.h"
#include "features/leads/presentation/morning_summary_screen.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/create_order_dto.h"
#include "features/orders/domain/order.h"
#include "features/payroll/presentation/payroll_screen.h"
#include "features/services/domain/calculator_state.h"
#include "features/services/presentation/calculator_providers.h"
#include "features/services/presentation/calculator_services_section.h"
#include "features/services/presentation/cost_calculator_screen.h"
#include "features/services/presentation/price_breakdown_widget.h"
#include "features/shifts/presentation/shift_screen.h"
#include "features/shifts/presentation/timesheet_screen.h"
#include "features/site_visits/presentation/site_visits_screen.h"
#include "features/staff/presentation/staff_screen.h"
#include "features/staff/presentation/staff_tile.h"
#include "features/tasks/presentation/kanban_board.h"
#include "features/tasks/presentation/kanban_task_card.h"
#include "features/tasks/presentation/route_stop_card.h"
#include "features/tasks/presentation/task_form_screen.h"
#include "features/templates/presentation/epitaph_card.h"
#include "features/templates/presentation/epitaph_screen.h"
#include "features/training/presentation/training_drill_screen.h"
#include "features/training/presentation/training_screen.h"
#include "features/training/presentation/training_test_screen.h"
#include "support/database_file.h"
#include "support/fake_clipboard.h"
#include "support/fake_connectivity.h"
#include "support/fake_image_picker.h"
#include "support/fake_location_service.h"
#include "support/fake_secure_store.h"
#include "support/fake_share_service.h"
#include "support/run_task.h"
#include "support/tcp_relay.h"
#include "support/widget_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using lapidor::site_visits::SiteVisitsScreen;
using namespace Qt::Literals::StringLiterals;

namespace {

// Generous: the machine may be loaded, and the sanitizer build is slow.
constexpr int longWait = 30000;

// The repository: CTest names it; else found from this file's own path.
QDir repositoryDir()
{
    // Taken as it stands when set; it matters when the sources are not where the compiler saw
    // them.
    const QString fromTest = qEnvironmentVariable("LAPIDOR_SOURCE_DIR");
    if (!fromTest.isEmpty())
        return QDir(fromTest);
    // Starts from the folder of this source file; two steps up from tests/e2e give the
    // repository's root. A relative __FILE__ is resolved against the current folder, so the result
    // then depends on where the test is run.
    QDir dir = QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir(); // tests/e2e
    dir.cdUp();
    dir.cdUp();
    return dir;
}

// Presses and releases the left button in the widget's middle, then lets queued events run, so
// slots and deferred calls have had a turn when it returns. Answers from the backend take longer
// and still need a QTRY wait. The widget must exist, and it may be gone afterwards, since many
// taps close the page they are on.
void tap(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    QCoreApplication::processEvents();
}

// The provider container of the program, owned by the window as the program's start does:
// made after the root widget, so it goes after every screen that reads from it.
class ContainerOwner final : public QObject
{
public:
    // The overrides are moved into the container and cannot be changed later; what the walk steers
    // afterwards is the fakes those overrides point to.
    ContainerOwner(std::vector<Override> overrides, QObject *parent)
        : QObject(parent)
        , container(std::move(overrides), RetryRule(&backendAwareRetry))
    { }
    // Held by value, so it lives exactly as long as this object. TestCatalogWalkthrough keeps a
    // plain pointer to it, which has to be dropped before the window is destroyed.
    ProviderContainer container;
};

} // namespace

// One long walk split into slots. Qt Test runs them in the order they are declared, and they share
// the backend, the window, the session and the database, so a step finds what earlier ones left:
// the first slot builds the window, the board step completes the task added just before it, and
// the second configurator step sells the design of the first. A slot run alone stops at its check
// of m_window. New steps have to leave a state the following ones can start from.
class TestCatalogWalkthrough : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after the temporary folder and before the window, so on destruction the window goes
    // first and the folder with the database last.
    QProcess m_server;
    // Everything the server has printed since its start, never cut. It gives the server's address,
    // serves as a request log for the uploads, the tiles and the synchronisation, and is printed
    // when a step fails. Counts taken from it cover the whole run, so a step compares before with
    // after.
    QByteArray m_serverOutput;
    // The backend's own address, ending in /api. The walk's checks use it, so they get answers
    // even while the program is cut off.
    QString m_baseUrl;
    // The program reaches the backend through the relay, so that the server can go down and
    // come back with its state; the walk's own checks go to the backend directly.
    std::unique_ptr<TcpRelay> m_relay;
    // The same path on the relay's port. The program is given it once, in startProgram, so the
    // relay has to come back on that port after a stop.
    QString m_programBaseUrl;
    // Emptied of old pictures in initTestCase, then filled by shot().
    QDir m_shots;
    // Raised before use, so the first picture is number 01. The picture taken from the 3D preview
    // draws from the same counter, which keeps the folder in the order of the walk.
    int m_shotNumber = 0;
    // Shared with the program, and the source of the token in backendJson: the walk's own requests
    // are made as whoever is signed in at that moment.
    std::shared_ptr<FakeSecureStore> m_store = std::make_shared<FakeSecureStore>();
    // The machine's links, under the walk's control: online until a step cuts them.
    std::shared_ptr<FakeConnectivity> m_links = std::make_shared<FakeConnectivity>();
    // The device's position and camera, answered by the walk.
    std::shared_ptr<FakeLocationService> m_location = std::make_shared<FakeLocationService>();
    // Its answers are queued: the file has to be queued before the tap that opens the camera.
    std::shared_ptr<FakeImagePicker> m_camera = std::make_shared<FakeImagePicker>();
    // Shared with the program, so a step can empty it before a copy and read it afterwards.
    std::shared_ptr<FakeClipboard> m_clipboard = std::make_shared<FakeClipboard>();
    // Files handed to the system's share sheet, kept instead of shown.
    std::shared_ptr<FakeShareService> m_share = std::make_shared<FakeShareService>();
    // Owns the widgets and, through ContainerOwner, the provider container. Resetting it ends the
    // program.
    std::unique_ptr<QWidget> m_window;
    // Borrowed from the ContainerOwner inside the window. Null until startProgram has run, and set
    // to null again before the window goes.
    ProviderContainer *m_container = nullptr;
    // The production task added from an order's page, completed later on the board.
    QString m_taskId;
    // Kept with the task's id because the ledger is searched by a note that is built from the
    // order's number.
    QString m_taskOrderNumber;

    // Starts the server under node and learns its address from what it prints, then puts the relay
    // in front of it. The QFAIL and QVERIFY macros return only from this function, which is why it
    // comes last in initTestCase: the failure is recorded and Qt Test runs none of the steps.
    void startBackend()
    {
        const QDir repo = repositoryDir();
        const QString node = QStandardPaths::findExecutable(u"node"_s);
        // A missing node is reported with its remedy here, not as a process that would not start.
        if (node.isEmpty())
            QFAIL("node is not installed (scripts/packages.txt lists nodejs)");
        // Looked for before the start, so that a missing module is reported with the command that
        // installs it and not as an address that never comes.
        if (!QFileInfo::exists(repo.filePath(u"devserver/node_modules/socket.io"_s)))
            QFAIL("devserver/node_modules has no socket.io: run scripts/install-node-deps.sh");

        // Setting a process environment replaces the inherited one as a whole, so it starts from a
        // copy of the test's own and changes only the port. The cache folders set in initTestCase
        // reach the server by this way too.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"PORT"_s, u"0"_s); // any free port
        m_server.setProcessEnvironment(environment);
        // Errors go into the same stream as the log, so the output printed after a failed step
        // holds both in the order they came.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setWorkingDirectory(repo.path());
        // Read as it comes, so that the request log never fills the pipe.
        connect(&m_server, &QProcess::readyRead, this,
            [this] { m_serverOutput += m_server.readAll(); });
        m_server.start(node, { repo.filePath(u"devserver/server.js"_s) });
        // This proves only that the process runs. Whether the server listens is known from its
        // output, which is waited for next.
        QVERIFY2(m_server.waitForStarted(longWait), qPrintable(m_server.errorString()));
        static const QRegularExpression listening(
            u"listening on (http://127\\.0\\.0\\.1:\\d+/api)"_s);
        // Kept outside the lambda, so the match that ended the wait is still there to be read
        // after it.
        QRegularExpressionMatch match;
        // The wait also ends when the process stops, so a server that dies at its start does not
        // use up the thirty seconds. Both ends count as success here; the next check tells them
        // apart and prints what the server said.
        QVERIFY2(waitUntil(
                     [&] {
                         match = listening.match(QString::fromUtf8(m_serverOutput));
                         return match.hasMatch() || m_server.state() == QProcess::NotRunning;
                     },
                     longWait),
            "the development backend did not report its address");
        QVERIFY2(match.hasMatch(), m_serverOutput.constData());
        m_baseUrl = match.captured(1);
        // Only the port is handed over: with the backend on 41873 the relay passes its connections
        // on to 41873. The program's address is put together after start(), when the relay's own
        // port is known.
        m_relay = std::make_unique<TcpRelay>(QUrl(m_baseUrl).port());
        QVERIFY(m_relay->start());
        m_programBaseUrl = u"http://127.0.0.1:%1/api"_s.arg(m_relay->port());
    }

    // The program as its start builds it, with the session kept in memory, the database in a
    // temporary folder and the base URL of the backend started above.
    void startProgram()
    {
        // Built in the order the teardown relies on: window, root widget, container, then the
        // screens inside the root.
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        new ThemeController(
            ThemeMode::System, ThemeController::platformPrefersDark, m_window.get());

        auto *root = new QWidget;
        root->setObjectName(u"lapidorRoot"_s);
        // Adding the root to the layout makes it a child of the window ahead of the container's
        // owner. QObject deletes children in the order they were added, so a change of these lines
        // would let screens outlive the container they read from.
        layout->addWidget(root);
        // Copied into the override below. Later steps put the same file name together to read the
        // cache and the queue straight from the database file.
        const QString dbPath = m_dir.filePath(u"lapidor.db"_s);
        // Each fake is passed as a pointer to its interface, the type the provider hands out,
        // while the walk keeps its own pointer to the same object. That is how a step can cut the
        // links or queue a photo in a running program.
        auto *owner = new ContainerOwner(
            std::vector<Override> {
                backendBaseUrlProvider.overrideWithValue(m_programBaseUrl),
                secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(m_store)),
                connectivityServiceProvider.overrideWithValue(
                    std::shared_ptr<ConnectivityService>(m_links)),
                locationServiceProvider.overrideWithValue(
                    std::shared_ptr<LocationService>(m_location)),
                imagePickerProvider.overrideWithValue(std::shared_ptr<ImagePicker>(m_camera)),
                clipboardServiceProvider.overrideWithValue(
                    std::shared_ptr<ClipboardService>(m_clipboard)),
                shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(m_share)),
                // The development backend draws the map's tiles, as scripts/run.sh points it.
                mapTileBaseUrlProvider.overrideWithValue(
                    m_programBaseUrl.chopped(QStringLiteral("/api").size()) + u"/tiles"_s),
                appDatabaseProvider.overrideWith([dbPath](Ref &ref) {
                    // Runs when the database is first asked for, not here, and takes its clock
                    // from the container like the rest of the program.
                    return std::make_shared<AppDatabase>(
                        createDatabaseConnection(dbPath), ref.read(clockProvider));
                }),
            },
            m_window.get());
        // Points into the owner made above; valid for as long as the window is.
        m_container = &owner->container;

        auto *rootLayout = new QVBoxLayout(root);
        rootLayout->setContentsMargins(0, 0, 0, 0);
        auto *app = new LapidorApp(*m_container);
        rootLayout->addWidget(new SyncOnStartWidget(*m_container, app));
        // The value is dropped. The read makes sure that the session state has been built before
        // the window is shown.
        m_container->read(authProvider);

        // A fixed size gives pictures that can be compared, and steps rely on it: the comparison
        // needs at least three cards in view at once.
        m_window->resize(1400, 900);
        m_window->show();
        // The walk looks for widgets by isVisible(), which holds for none of them until the window
        // itself is shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Read from the container on each call, so nothing here outlives it. Most steps set out with a
    // go() to their first page, whatever page the step before ended on.
    AppRouter &router() const { return *m_container->read(appRouterProvider); }

    // Lets pending layout and paint events run, then draws the window into a numbered file: the
    // first call, with "sign-in", writes 01-sign-in.png. A picture that cannot be written marks
    // the step as failed, but the return leaves only this function, so the step goes on to its
    // next check.
    void shot(const QString &name)
    {
        QCoreApplication::processEvents();
        const QString file = u"%1-%2.png"_s.arg(++m_shotNumber, 2, 10, QLatin1Char('0')).arg(name);
        QVERIFY2(renderToPng(m_window.get(), m_shots.filePath(file)), qPrintable(file));
    }

    // Null until the route has built the screen, so callers test it before they use it.
    CatalogScreen *screen() const { return m_window->findChild<CatalogScreen *>(); }

    // The catalogue's levels are pages of one stack under one route, so the level is told by the
    // page's object name: catalog-categories, catalog-subcategories or catalog-items. Needs the
    // screen to exist; gives an empty name while the stack has no page.
    QString currentPage() const
    {
        auto *body = screen()->findChild<QStackedWidget *>();
        return body && body->currentWidget() ? body->currentWidget()->objectName() : QString();
    }

    // Only the page in front is searched, so tiles of the level above are not mixed in. On the
    // item list there is no grid and the result is empty.
    QList<TaxonomyCard *> tiles() const
    {
        QList<TaxonomyCard *> cards;
        auto *page = screen()->findChild<QStackedWidget *>()->currentWidget();
        if (auto *grid = page->findChild<CatalogTileGrid *>()) {
            // The cast is not checked at run time: it holds as long as the grids of the catalogue
            // screen are filled with TaxonomyCard alone.
            for (QWidget *tile : grid->tiles())
                cards << static_cast<TaxonomyCard *>(tile);
        }
        return cards;
    }

    // Found by the title the user reads. Null while the grid is still loading, which lets a QTRY
    // wait use it directly.
    TaxonomyCard *tile(const QString &title) const
    {
        for (TaxonomyCard *card : tiles()) {
            if (card->title() == title)
                return card;
        }
        return nullptr;
    }

    CatalogItemList *itemList() const { return screen()->findChild<CatalogItemList *>(); }

    // Read again on each call, so a wait on one of its fields sees the change once the screen has
    // applied it.
    CatalogFilters filters() const { return m_container->read(catalogFiltersProvider); }

    // The families listed, once no batch is loading; -1 while one loads.
    int familiesShown() const
    {
        const auto value = m_container->read(catalogLoadMoreProvider);
        const CatalogLoadMoreState *state = value.valueOrNull();
        // Minus one keeps loading apart from an empty result, which is 0. A comparison such as "at
        // least 40" also stays false in the middle of a batch, so a wait cannot pass on a
        // half-grown list.
        if (!state || value.isLoading() || state->isLoadingMore)
            return -1;
        return int(state->items.size());
    }

    // The list shows its items and every card on screen that has a photo shows it loaded.
    bool listReady() const
    {
        // Stricter than a look at the view: the list has to be visible, in its item view and not
        // loading, because cards may be replaced while a batch arrives and pointers taken then
        // would go stale.
        CatalogItemList *list = itemList();
        if (!list || !list->isVisible() || list->view() != CatalogItemList::View::Items
            || familiesShown() < 0)
            return false;
        const QList<CatalogItemCard *> cards = list->visibleCards();
        // An item view without a card on screen has not been laid out yet, so it does not count as
        // ready.
        if (cards.isEmpty())
            return false;
        for (CatalogItemCard *card : cards) {
            // A card without photos has nothing that could load and would hold the wait up to its
            // end.
            if (card->item().images.isEmpty())
                continue;
            // A photo that failed to load is not Loaded either, so a broken picture shows up here
            // as a time-out. picturesSettled() is more lenient.
            if (card->picture()->state() != NetworkImageView::State::Loaded)
                return false;
            // Faded in, for the pictures of the walk.
            for (auto *fade : card->picture()->findChildren<QVariantAnimation *>()) {
                if (fade->state() == QAbstractAnimation::Running)
                    return false;
            }
        }
        return true;
    }

    // The id of a catalogue item with a price on the backend; empty when there is none.
    QString pricedItemId()
    {
        // Takes the first item of the first fifty whose base price is a number above zero. A
        // missing price reads as 0 and a null one stays null; both are passed over, and the number
        // is only fetched once its type is known.
        const Json items = backendJson(u"/catalog/items?page=1&pageSize=50"_s);
        if (items.is_object() && items["items"].is_array()) {
            for (const Json &item : items["items"]) {
                if (item.value("basePrice", Json(0)).is_number()
                    && item["basePrice"].get<double>() > 0)
                    return QString::fromStdString(item["id"].get<std::string>());
            }
        }
        return {};
    }

    // A GET on the backend with the program's token; discarded JSON when it fails.
    Json backendJson(const QString &path)
    {
        // Sends one request and waits for it. The address is the backend's own, past the relay and
        // past the program's cache, so the answer is what the server really holds. Text put into a
        // path has to be percent-encoded by the caller. The reply is declared after the manager
        // and therefore deleted before it.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_baseUrl + path));
        // Read at each call, because a step may have signed someone else in. Without a session the
        // token is empty.
        const QString token = m_store->value(storagekeys::backendAccessToken).value_or(QString());
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        // An HTTP error status counts as a network error in Qt, so a 403 or 404 ends here like a
        // lost connection. A discarded value is neither an object nor an array, and that is what
        // callers test before they look inside.
        if (!waitUntil([&] { return reply->isFinished(); }, longWait)
            || reply->error() != QNetworkReply::NoError)
            return Json(Json::value_t::discarded);
        // Told not to throw: a body that is not JSON gives a discarded value as well.
        return Json::parse(reply->readAll().toStdString(), nullptr, false);
    }

    // Keeps the order of the answer, which a caller uses to find the newest entry at the front. An
    // entry without an itemId still counts, as an empty id. A failed read gives an empty list, so
    // waits on a count simply try again.
    QList<QString> favoriteIdsOnBackend()
    {
        QList<QString> ids;
        const Json list = backendJson(u"/favorites"_s);
        if (list.is_array()) {
            for (const Json &favorite : list)
                ids << QString::fromStdString(favorite.value("itemId", std::string()));
        }
        return ids;
    }

    // Every picture shown inside `widget` has arrived and faded in.
    static bool picturesSettled(QWidget *widget)
    {
        for (auto *picture : widget->findChildren<NetworkImageView *>()) {
            // A hidden picture may have had no reason to load, so waiting for it could take for
            // ever.
            if (!picture->isVisible())
                continue;
            // Only a picture still on its way holds things up. One that failed counts as settled,
            // unlike in listReady().
            if (picture->state() == NetworkImageView::State::Loading)
                return false;
            for (auto *fade : picture->findChildren<QVariantAnimation *>()) {
                if (fade->state() == QAbstractAnimation::Running)
                    return false;
            }
        }
        return true;
    }

    // Looks for the visible page, since another one may still exist behind it or wait for its
    // deletion.
    CatalogDetailScreen *detail() const
    {
        for (auto *page : m_window->findChildren<CatalogDetailScreen *>()) {
            if (page->isVisible())
                return page;
        }
        return nullptr;
    }

    // Empty both without a page and without a visible label of that name, so a wait can compare
    // the text at once.
    QString detailText(const QString &name) const
    {
        CatalogDetailScreen *page = detail();
        if (!page)
            return {};
        // The area of the variant shown before may still wait for its deletion.
        for (auto *label : page->findChildren<QLabel *>(name)) {
            if (label->isVisible())
                return label->text();
        }
        return {};
    }

    // The item page shows its item with the family's controls, and its pictures are in.
    bool detailReady() const
    {
        // The null test of the page comes first and guards everything after it. Stone swatches are
        // required, so an item whose page has none would never count as ready.
        CatalogDetailScreen *page = detail();
        return page && page->header() && !page->selection().isSelectionWaiting()
            && page->selection().resolution() == VariantResolution::Resolved
            && !detailText(u"detail-price"_s).isEmpty()
            && !page->findChildren<StoneSwatchCircle *>().isEmpty() && picturesSettled(page);
    }

    // The item the page shows: its name in the bar over the photos and its price in the body.
    bool detailShows(const CatalogItem &item) const
    {
        // Ready first, which also proves the page is there. Then the selection, the title and the
        // price are compared separately, because while a variant changes one of them may already
        // be new and another still old.
        CatalogDetailScreen *page = detail();
        return detailReady() && page->selection().currentId() == item.id
            && page->header()->title() == item.name
            && detailText(u"detail-price"_s)
            == formatItemPrice(item.priceFrom, item.priceTo, item.priceUnknown(), item.basePrice);
    }

    CatalogItemCard *visibleCard(const QString &id) const
    {
        // Searches only the cards on screen: null can also mean that the item is scrolled out of
        // view.
        CatalogItemList *list = itemList();
        if (!list)
            return nullptr;
        for (CatalogItemCard *card : list->visibleCards()) {
            if (card->item().id == id)
                return card;
        }
        return nullptr;
    }

    // No synchronisation ran, or the last step of the one that ran, the reconcile of the
    // catalogue groups, is done.
    bool syncSettled()
    {
        // The request log tells whether a synchronisation ever began. Without this test a run that
        // never got so far would wait in vain for a time stamp nobody writes.
        if (!m_serverOutput.contains("/catalog/sync/"))
            return true;
        const auto database = m_container->read(appDatabaseProvider);
        return runTask(
            database->getLastSynced(SyncService::reconcileMetaKey(u"catalog_group"_s)), longWait)
            .has_value();
    }

    // The first widget of that class and name that the user could see; without a name any widget
    // of the class will do. isVisible() is false as well when a parent is hidden, so widgets on a
    // covered page are left out. Null means "not yet", which suits the QTRY waits around it.
    template <typename T> T *shown(const QString &name = QString()) const
    {
        for (T *widget : m_window->findChildren<T *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    // The first BYN order of that status on the backend other than `except`, with its line count.
    std::pair<QString, int> backendOrder(const QString &status, const QString &except = {})
    {
        // Looks at the first fifty orders of the status. Nothing found gives an empty id with a
        // count of 0, so callers test the id before they trust the count.
        const Json page = backendJson(u"/orders?page=1&pageSize=50&status="_s + status);
        if (!page.is_object() || !page["orders"].is_array())
            return {};
        for (const Json &order : page["orders"]) {
            const QString id = QString::fromStdString(order.value("id", std::string()));
            // Passing the first order as `except` gives a second, different one, as the offline
            // step needs.
            if (id != except && order.value("currency", std::string()) == "BYN")
                return { id, backendLineCount(id) };
        }
        return {};
    }

    // Minus one when the order could not be read, to keep that apart from an order that has no
    // lines yet.
    int backendLineCount(const QString &orderId)
    {
        const Json order = backendJson(u"/orders/"_s + orderId);
        return order.is_object() && order["items"].is_array() ? int(order["items"].size()) : -1;
    }

    // "Добавить в заказ" on an item's page, into the listed order.
    void addItemToOrder(const QString &itemId, const QString &orderId)
    {
        // Goes by the item's page as a user does: the button opens the list of orders, a tap on
        // one adds the line, and the notice ends the helper. The notice is left standing, so the
        // caller has to close it before the next addition.
        router().go(u"/catalog/"_s + itemId);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"detail-add-to-order"_s), longWait);
        tap(shown<QPushButton>(u"detail-add-to-order"_s));
        const QString cardName = u"add-to-order-card-"_s + orderId;
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(cardName), longWait);
        // The card is only the frame; the widget that takes the tap lies inside it. A disabled one
        // would swallow the click without a sign.
        auto *tile = shown<QWidget>(cardName)->findChild<QWidget *>(u"add-to-order-order"_s);
        QVERIFY(tile && tile->isEnabled());
        tap(tile);
        // The same words are expected with and without a connection: offline the line has only
        // been queued by then. Whether it reached the server is for the caller to check.
        QTRY_COMPARE_WITH_TIMEOUT(
            shownSnackText(m_window.get()), u"Позиция добавлена в заказ"_s, longWait);
    }

    // The card of a task in the board's column of that status. Cards are made as they come
    // into view: each try scrolls the column on, as a user does, until the card is there.
    KanbanTaskCard *boardCard(const QString &status, const QString &taskId) const
    {
        // Not a plain lookup: a miss scrolls the column to its end, so that more cards are made
        // and the next try may succeed. A hit is scrolled into view before it is returned.
        for (auto *column : m_window->findChildren<KanbanColumn *>()) {
            if (column->key() != status || !column->isVisible())
                continue;
            if (auto *card = column->findChild<KanbanTaskCard *>(u"kanban-card-"_s + taskId)) {
                column->list()->ensureWidgetVisible(card);
                return card;
            }
            QScrollBar *bar = column->list()->verticalScrollBar();
            // Each jump to the end makes the list build more cards, and that moves the end further
            // down.
            bar->setValue(bar->maximum());
        }
        return nullptr;
    }

    // A service's tile in the calculator. Rows are made as they come into view: each try
    // scrolls the page on, as a user does, until the tile is there.
    ServiceCheckTile *calculatorTile(
        CostCalculatorScreen *calculator, const QString &serviceId) const
    {
        // Rows are kept by key, and a service's key is "svc:" followed by its id. The cast relies
        // on such a row being a ServiceCheckTile.
        QWidget *row = calculator->servicesSection()->rowsView()->rowWidget(u"svc:"_s + serviceId);
        if (row) {
            calculator->scrollArea()->ensureWidgetVisible(row);
            return static_cast<ServiceCheckTile *>(row);
        }
        QScrollBar *bar = calculator->scrollArea()->verticalScrollBar();
        // One page per try, not a jump to the end, so the rows in between come into view and get
        // built. At the bottom the value stays where it is, and a service that is not there ends
        // as the caller's time-out.
        bar->setValue(bar->value() + bar->pageStep());
        return nullptr;
    }

    // A catalogue item on the backend by its code, from a page of the query.
    std::optional<CatalogItem> backendItem(const QString &query, const QString &code)
    {
        // Only the page that the query asks for is searched, so the page size has to be large
        // enough for the group. The code must match exactly; otherwise nothing is returned.
        const Json page = backendJson(u"/catalog/items?"_s + query);
        if (page.is_object() && page["items"].is_array()) {
            for (const Json &json : page["items"]) {
                if (json.value("code", std::string()) == code.toStdString())
                    return CatalogItem::fromJson(json);
            }
        }
        return std::nullopt;
    }

    double backendOrderTotal(const QString &orderId)
    {
        const Json order = backendJson(u"/orders/"_s + orderId);
        // The total arrives as text. If it is missing, "nan" is read as not-a-number, which equals
        // no amount, where a 0 could pass for a real one.
        return QString::fromStdString(order.value("totalAmount", std::string("nan"))).toDouble();
    }

    // The notice shown anywhere in the window: a page inside the router shows its notices
    // over the router's view, the board over the whole window.
    QString noticeText() const
    {
        // At most one text comes back, that of the first visible notice. Empty when there is none,
        // and a step uses that too: the export checks that no complaint was shown.
        for (SnackBar *bar : m_window->findChildren<SnackBar *>()) {
            if (bar->isVisible())
                return bar->text();
        }
        return {};
    }

    // Taps the task's card in the column of its status and picks a status in its sheet.
    void moveOnBoard(const QString &from, const QString &to)
    {
        // A card whose last change is still being written does not take another one, so the wait
        // asks for a card that is there and not busy. The lookup also scrolls, which is why it is
        // simply repeated.
        QTRY_VERIFY_WITH_TIMEOUT(
            boardCard(from, m_taskId) && !boardCard(from, m_taskId)->isBusy(), longWait);
        tap(boardCard(from, m_taskId));
        // For IN_PROGRESS the option is kanban-action-status-IN_PROGRESS and the picture is
        // board-actions-in_progress. The helper ends with the tap; the caller waits for the card
        // in its new column.
        const QString option = u"kanban-action-status-"_s + to;
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(option), longWait);
        shot(u"board-actions-"_s + to.toLower());
        tap(shown<QWidget>(option));
    }

    // The notice of added lines stays until it is closed.
    void closeNotice()
    {
        // Waits until the text is gone. The next step may expect the very same words, and a notice
        // left over would satisfy it before anything had happened.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"snack-bar-close"_s), longWait);
        tap(shown<QWidget>(u"snack-bar-close"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shownSnackText(m_window.get()).isEmpty(), longWait);
    }

    // Signs in through the sign-in screen.
    void signIn(const QString &emailText, const QString &passwordText)
    {
        // Works from any state in which the sign-in page is about to be shown. It returns once the
        // session is there and the router has left /login, because a go() made earlier could be
        // overtaken by that redirect.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"login-screen"_s), longWait);
        auto *login = shown<QWidget>(u"login-screen"_s);
        auto *email = requireChild<QLineEdit>(login, u"login-email-field"_s);
        auto *password = requireChild<QLineEdit>(login, u"login-password-field"_s);
        email->setFocus();
        // Cleared first, as the field may still hold the address of an earlier session.
        email->clear();
        QTest::keyClicks(email, emailText);
        password->setFocus();
        password->clear();
        QTest::keyClicks(password, passwordText);
        shot(u"sign-in"_s);
        tap(requireChild<QPushButton>(login, u"login-submit"_s));
        // The session and the page change at different moments, so each has its own wait.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(authProvider).authenticated, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(router().location() != u"/login"_s, longWait);
    }

    // The backend's events of the local day, by id.
    QMap<QString, Json> installationsOn(const QDate &day)
    {
        // Turns a local day's start into the UTC text the backend is asked with. Three hours east
        // of Greenwich, midnight becomes 21:00:00.000Z of the day before; the colons are
        // percent-encoded because the text goes into a query.
        const auto edge = [](const QDate &date) {
            return QString::fromUtf8(
                QUrl::toPercentEncoding(date.startOfDay().toUTC().toString(Qt::ISODateWithMs)));
        };
        QMap<QString, Json> events;
        // The range runs from the day's midnight to the next one, both taken in local time, so a
        // day with a clock change keeps its true length.
        const Json list
            = backendJson(u"/installations?from=%1&to=%2"_s.arg(edge(day), edge(day.addDays(1))));
        if (list.is_object() && list["items"].is_array()) {
            for (const Json &event : list["items"])
                events.insert(QString::fromStdString(event.value("id", std::string())), event);
        }
        return events;
    }

    // The route's stop shown for that task, once it shows the status.
    RouteStopCard *routeStop(const QString &taskId, const QString &status) const
    {
        // Null also for a stop that is there but has another status, so a wait on this function
        // waits for the change as well.
        for (auto *card : m_window->findChildren<RouteStopCard *>()) {
            if (card->isVisible() && card->point().taskId == taskId)
                return card->point().status == status ? card : nullptr;
        }
        return nullptr;
    }

    // The worker's stop of nine o'clock at the Northern cemetery; the day may hold others there.
    RouteStopCard *workersMorningStop(const QString &workerId) const
    {
        // The time is compared in local hours, since nine o'clock means nine at the cemetery. The
        // test for a planned date comes before its use, as a stop may have none.
        for (auto *card : m_window->findChildren<RouteStopCard *>()) {
            const RoutePoint &point = card->point();
            if (card->isVisible() && point.cemetery == u"Северное кладбище"_s
                && point.assigneeId == workerId && point.plannedDate
                && point.plannedDate->toLocal().hour() == 9
                && point.plannedDate->toLocal().minute() == 0)
                return card;
        }
        return nullptr;
    }

    // How many uploads the backend took in.
    int uploadsStored() const { return int(m_serverOutput.count("POST /api/media/upload 201")); }

    // Site visits: the surveyor's day from the calendar, the works of a done visit into an
    // order, a visit's place and plot in the forms that take them, and the offline map.

    // Signs the owner in unless someone is signed in already.
    void signedIn()
    {
        if (!m_container->read(authProvider).authenticated)
            signIn(u"owner@demo.lapidor"_s, u"owner-demo-1"_s);
    }

    // The first shown widget of that kind whose name starts so; null while there is none.
    template <typename T> T *shownStartingWith(const QString &prefix) const
    {
        // For widgets whose names end in an id the walk cannot know beforehand, such as
        // visit-start chips or the rows of a picker. The id can then be cut out of the name that
        // was found.
        for (T *widget : m_window->findChildren<T *>()) {
            if (widget->isVisible() && widget->objectName().startsWith(prefix))
                return widget;
        }
        return nullptr;
    }

    // The visit's row on the day page opens its sheet; `key` picks a row of the sheet.
    void pickInVisitSheet(const QString &visitId, const QString &key)
    {
        // Two waits for two surfaces: the row belongs to the day's page, the key to the sheet that
        // opens over it. The sheet is not waited for again, since some keys lead on to another
        // page.
        QTRY_VERIFY_WITH_TIMEOUT(shown<ListTile>(u"visit-"_s + visitId), longWait);
        tap(shown<ListTile>(u"visit-"_s + visitId));
        QTRY_VERIFY_WITH_TIMEOUT(shown<ListTile>(key), longWait);
        tap(shown<ListTile>(key));
    }

    QString backendVisitStatus(const QString &visitId)
    {
        const Json visit = backendJson(u"/site-visits/"_s + visitId);
        // The visit may come wrapped in a "data" member or bare; both are read. Anything else
        // gives an empty status, which matches no expected one.
        const Json data = visit.is_object() && visit.contains("data") ? visit.at("data") : visit;
        return data.is_object() ? QString::fromStdString(data.value("status", std::string()))
                                : QString();
    }

    // Whoever is signed in signs out through the settings.
    void signOut()
    {
        // The settings ask before they end the session, hence the two taps. It is done once the
        // session state says so; the sign-in page may still be on its way, and signIn() waits for
        // that.
        router().go(u"/settings"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QAbstractButton>(u"settings-logout"_s), longWait);
        tap(shown<QAbstractButton>(u"settings-logout"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"settings-logout-ok"_s), longWait);
        tap(shown<QPushButton>(u"settings-logout-ok"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!m_container->read(authProvider).authenticated, longWait);
    }

    // The owner is signed in, whoever was before.
    void signInAsOwner()
    {
        // Judged by the role in the session, so a step does not depend on who was signed in before
        // it: the crew member's session left by the route step is ended first.
        const AuthState session = m_container->read(authProvider);
        if (session.authenticated && session.user && session.user->role == u"ADMIN"_s)
            return;
        if (session.authenticated) {
            signOut();
            // A failed check inside signOut() returned only from there. Without this test the
            // sign-in below would run on and bury the first failure under a second one.
            if (QTest::currentTestFailed())
                return;
        }
        signIn(u"owner@demo.lapidor"_s, u"owner-demo-1"_s);
    }

    // The button of that text in a shown in-window dialog whose title starts so.
    QPushButton *dialogButton(const QString &titleStart, const QString &text) const
    {
        // The title is compared by its start because it goes on with a name or a month, and the
        // button by its text because it is found no other way here. Needed when another dialog has
        // a button with the same word.
        for (InWindowDialog *dialog : m_window->findChildren<InWindowDialog *>()) {
            if (!dialog->isVisible() || !dialog->title().startsWith(titleStart))
                continue;
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == text && button->isVisible())
                    return button;
        }
        return nullptr;
    }

    // The shift page opened from home's "Смена".
    ShiftScreen *openShiftFromHome()
    {
        // Returns a page, so it cannot use the QTRY macros, which leave a function by a plain
        // return. It waits with waitUntil() instead and the caller checks the pointer.
        router().go(u"/home"_s);
        if (!waitUntil([this] { return shown<QToolButton>(u"home-shift"_s) != nullptr; }, longWait))
            return nullptr;
        tap(shown<QToolButton>(u"home-shift"_s));
        ShiftScreen *page = nullptr;
        waitUntil(
            [&] {
                // The page alone is not enough: its card appears once the shift has been read, and
                // the actions stand on that card.
                page = shown<ShiftScreen>();
                return page && page->findChild<QWidget *>(u"shift-card"_s);
            },
            longWait);
        return page;
    }

    // The staff timesheet opened from the shift page.
    TimesheetScreen *openTimesheet(ShiftScreen *shift)
    {
        QToolButton *open = nullptr;
        // The button must be enabled too, because a click on a disabled one does nothing and the
        // second wait would then run out.
        if (!waitUntil(
                [&] {
                    open = shift->findChild<QToolButton *>(u"shift-timesheet"_s);
                    return open && open->isVisible() && open->isEnabled();
                },
                longWait))
            return nullptr;
        tap(open);
        waitUntil([this] { return shown<TimesheetScreen>() != nullptr; }, longWait);
        return shown<TimesheetScreen>();
    }

    // The enabled shift action of that name, once the page offers it.
    QPushButton *shiftAction(ShiftScreen *page, const QString &name) const
    {
        // Null for an action that is hidden or disabled, not only for a missing one. The actions
        // on offer therefore tell the state of the shift, and one wait covers all three
        // conditions.
        auto *button = page->findChild<QPushButton *>(name);
        return button && button->isVisible() && button->isEnabled() ? button : nullptr;
    }

    QString shiftState(ShiftScreen *page) const
    {
        // An empty text while the line does not exist, so a comparison fails with a readable value
        // and not with a crash.
        auto *line = page->findChild<QLabel *>(u"shift-state"_s);
        return line ? line->text() : QString();
    }

    // Closes a page opened over another with its own back arrow.
    void closePage(QWidget *page)
    {
        // Going back may delete the page, so it is watched through a guarded pointer and either
        // way of vanishing will do. The caller's own pointer must not be used after this.
        QPointer<QWidget> guard(page);
        tap(requireChild<QToolButton>(page, u"page-back"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), longWait);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without the folder there is no place for the database or for the caches set below.
        QVERIFY(m_dir.isValid());
        // Caches and settings of this run stay in its own folder.
        for (const char *name : { "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
            qputenv(name, m_dir.filePath(QString::fromLatin1(name)).toUtf8());
        // A test in <build>/tests puts its pictures into <build>/walkthrough. A binary that lies
        // elsewhere uses a folder beside itself.
        QDir build(QCoreApplication::applicationDirPath()); // <build>/tests
        if (build.dirName() == u"tests"_s)
            build.cdUp();
        // Succeeds as well when the folder is there from an earlier run.
        QVERIFY(build.mkpath(u"walkthrough"_s));
        m_shots = QDir(build.filePath(u"walkthrough"_s));
        // Pictures are numbered anew in each run. Old ones would stay between the new wherever a
        // step was added or renamed.
        for (const QString &old : m_shots.entryList({ u"*.png"_s }, QDir::Files))
            m_shots.remove(old);
        // After the variables above, so that the server inherits them with the rest of the
        // environment.
        startBackend();
    }

    void cleanupTestCase()
    {
        // Runs even when the start failed, in which case there is no container and the waits are
        // skipped. The order is fixed: let the reads finish, let the synchronisation finish, drop
        // the pointer, destroy the window, and only then stop the server they all talk to.
        if (m_container) {
            // Reads under way answer before the program goes.
            waitUntil(
                [this] {
                    // Asked with exists() first, because reading a provider that was never used
                    // would build it now and start a load in the middle of the teardown.
                    return !m_container->exists(catalogLoadMoreProvider)
                        || !m_container->read(catalogLoadMoreProvider).isLoading();
                },
                longWait);
        }
        // A synchronisation cut off by the teardown would leave its work behind.
        if (m_container && !waitUntil([this] { return syncSettled(); }, longWait))
            qWarning("the synchronisation after the sign-in did not finish");
        // Gives results already delivered a last turn while the screens that wait for them still
        // exist.
        QCoreApplication::processEvents();
        // The container dies with the window in the next line, so the pointer to it goes first.
        m_container = nullptr;
        m_window.reset();
        // Runs what the destruction itself has posted, before the server is stopped.
        QCoreApplication::processEvents();
        // The backend keeps nothing worth a graceful stop.
        if (m_server.state() != QProcess::NotRunning) {
            // The wait after it lets the process end before the QProcess object is destroyed with
            // the test.
            m_server.kill();
            m_server.waitForFinished(longWait);
        }
    }

    void cleanup()
    {
        // Called after every step. The output printed is the whole run's so far, so the requests
        // of the failed step stand at its end.
        if (QTest::currentTestFailed())
            qWarning().noquote() << "The backend's output:\n" << QString::fromUtf8(m_serverOutput);
    }

    // Builds the program and goes once through the catalogue: categories, a group, a search, a
    // filter by granite, loading more, a favourite and the comparison. It ends on the category
    // grid with search and filter cleared, which the next catalogue steps count on; the favourite
    // and two marked items stay behind.
    void walkTheCatalogue()
    {
        startProgram();

        signIn(u"owner@demo.lapidor"_s, u"owner-demo-1"_s);
        // QVERIFY inside a helper leaves only the helper. A step that cannot go on without it
        // therefore asks whether the test has failed already.
        if (QTest::currentTestFailed())
            return;

        // The category grid with the taxonomy's categories and their counts.
        router().go(u"/catalog"_s);
        // The screen is tested for null first, as the route builds it some time after go().
        QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->isVisible(), longWait);
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-categories"_s, longWait);
        // Waits for the count together with the tile, since the exact texts are compared without a
        // further wait below.
        QTRY_VERIFY_WITH_TIMEOUT(
            tile(u"Памятники"_s) && !tile(u"Памятники"_s)->countText().isEmpty(), longWait);
        QStringList titles;
        for (TaxonomyCard *card : tiles())
            titles << card->title();
        for (const QString &category :
            { u"Памятники"_s, u"Ограды"_s, u"Аксессуары"_s, u"Бронзовые буквы"_s, u"Прочее"_s })
            QVERIFY2(titles.contains(category), qPrintable(titles.join(u", "_s)));
        // The numbers also test the Russian plural: 134 ends in 4 and takes "товара", while 12
        // belongs to the exceptions from 11 to 14 and takes "товаров".
        QCOMPARE(tile(u"Памятники"_s)->countText(), u"134 товара"_s);
        QCOMPARE(tile(u"Бронзовые буквы"_s)->countText(), u"12 товаров"_s);
        shot(u"categories"_s);

        // Monuments: the subcategory grid, then the single ones with their photos.
        tap(tile(u"Памятники"_s));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-subcategories"_s, longWait);
        QVERIFY(tile(u"Одиночные"_s));
        QCOMPARE(tile(u"Одиночные"_s)->countText(), u"82 товара"_s);
        shot(u"monuments"_s);
        tap(tile(u"Одиночные"_s));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-items"_s, longWait);
        // The tile is turned into a filter by the group's slug, and exactly one: the group chosen
        // above it is not kept beside it.
        QCOMPARE(filters().groupSlugs, QStringList { u"monuments-single"_s });
        QTRY_VERIFY_WITH_TIMEOUT(listReady(), longWait);
        // The tile counted 82 items, the list shows 14 cards: variants in other stones and sizes
        // share one card per family. Nothing is left to load, so the next line expects no footer
        // button.
        QCOMPARE(familiesShown(), 14); // all of the group's families, in one batch
        QVERIFY(!itemList()->footerButton()->isVisible());
        shot(u"single-monuments"_s);

        // Back to the categories, and a search over the whole catalogue.
        tap(requireChild<QToolButton>(screen(), u"catalog-back"_s));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-subcategories"_s, longWait);
        // Two presses, each undoing one level, and each awaited, since a second tap in the middle
        // of a change could be lost.
        tap(requireChild<QToolButton>(screen(), u"catalog-back"_s));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-categories"_s, longWait);
        auto *input = requireChild<QLineEdit>(screen(), u"search-input"_s);
        input->setFocus();
        // Typed through the helper because the text is Cyrillic.
        typeText(input, u"габ"_s);
        auto *field = screen()->findChild<SearchAutocompleteField *>();
        QVERIFY(field);
        // The popup does not exist before there is something to suggest, so it is tested for null,
        // then for being shown, then for its entries.
        QTRY_VERIFY_WITH_TIMEOUT(
            field->popup() && field->popup()->isShown() && !field->popup()->items().isEmpty(),
            longWait);
        QStringList suggestions;
        for (const auto &suggestion : field->popup()->items())
            suggestions << suggestion.title;
        QVERIFY2(suggestions.contains(u"Габбро-диабаз"_s), qPrintable(suggestions.join(u", "_s)));
        // The field applies the search by itself while the popup is still open, and a search leads
        // from the categories straight to the item list.
        QTRY_COMPARE_WITH_TIMEOUT(filters().search, std::optional(u"габ"_s), longWait);
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-items"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(listReady(), longWait);
        shot(u"search-suggestions"_s);
        // Escape closes only the suggestions; the text stays, so the results in the next picture
        // are those of the same search.
        QTest::keyClick(input, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!field->popup() || !field->popup()->isShown(), longWait);
        // The value is certain to be there, since listReady() has just held and demands a finished
        // load.
        const qint64 searchTotal = m_container->read(catalogLoadMoreProvider).valueOrNull()->total;
        QVERIFY(searchTotal > 0 && searchTotal < 321);
        shot(u"search-results"_s);

        // Two granites chosen in the granite sheet.
        tap(requireChild<QWidget>(screen(), u"chip-granite"_s));
        // Assigned inside the wait below: the macro evaluates its expression again and again, and
        // the variable keeps what the last, successful try found. The same pattern returns in many
        // steps.
        BottomSheet *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sheet = m_window->findChild<BottomSheet *>()) && sheet->isOpen(), longWait);
        const auto row = [&sheet](const QString &stone) -> QAbstractButton * {
            // The rows all carry one object name, so they are told apart by the stone written on
            // them.
            for (auto *row : sheet->findChildren<QAbstractButton *>(u"granite-row"_s)) {
                if (row->text() == stone)
                    return row;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(row(u"Габбро-диабаз"_s) && row(u"Покостовский"_s), longWait);
        shot(u"granite-sheet"_s);
        tap(row(u"Габбро-диабаз"_s));
        tap(row(u"Покостовский"_s));
        // Checked in the sheet only; the filter of the list changes with the apply button.
        QVERIFY(row(u"Габбро-диабаз"_s)->isChecked());
        shot(u"granites-chosen"_s);
        tap(requireChild<QWidget>(sheet, u"granite-apply"_s));
        const QStringList granites { u"Габбро-диабаз"_s, u"Покостовский"_s };
        // Comparing lists compares their order too, so the stone tapped first is expected first.
        QCOMPARE(filters().stoneNames, granites);
        // The sheet deletes itself after it has closed. Waiting for that keeps a later search for
        // a sheet from finding the old one, and `sheet` itself must not be touched any more.
        QPointer<BottomSheet> closing(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(!closing, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(listReady(), longWait);
        // A card without a stone reads as an empty name, which is not in the list, so it would
        // fail the check as well.
        for (CatalogItemCard *card : itemList()->visibleCards())
            QVERIFY(granites.contains(card->item().stoneName.value_or(QString())));
        shot(u"granite-results"_s);

        // The search cleared with its button: every family of the two granites.
        QToolButton *clear = nullptr;
        // The button is made by the line edit for its action and has no name of its own. It is
        // recognised by the name of the action it stands for.
        for (auto *button : input->findChildren<QToolButton *>()) {
            if (button->defaultAction()
                && button->defaultAction()->objectName() == u"search-clear"_s)
                clear = button;
        }
        QVERIFY(clear && clear->isVisible());
        tap(clear);
        // The search is removed, not set to an empty text: the two are different values of the
        // optional.
        QTRY_COMPARE_WITH_TIMEOUT(filters().search, std::nullopt, longWait);
        QCOMPARE(filters().stoneNames, granites);
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-items"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(listReady(), longWait);
        // A batch gathers at least 20 families, whole pages of items at a time.
        const int firstBatch = familiesShown();
        // The count is minus one during a load, so this also proves that the first batch is
        // complete.
        QVERIFY2(firstBatch >= 20, qPrintable(QString::number(firstBatch)));
        QVERIFY(itemList()->footerButton()->isVisible());
        shot(u"granites-only"_s);

        // Scrolled to the end: 20 more families load.
        QScrollBar *bar = itemList()->verticalScrollBar();
        // Reaching the end is what starts the next batch. If the first one held 23 families, the
        // wait is for 43 or more, and the count reads minus one until the batch is in.
        bar->setValue(bar->maximum());
        QTRY_VERIFY2_WITH_TIMEOUT(familiesShown() >= firstBatch + 20,
            qPrintable(u"%1 families after %2"_s.arg(familiesShown()).arg(firstBatch)), longWait);
        // The new cards have moved the end away; scrolling again brings the last of them into the
        // picture.
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(listReady(), longWait);
        shot(u"loaded-more"_s);

        // A favourite: the heart fills, and the backend holds it.
        CatalogItemCard *liked = nullptr;
        // Whether an item is a favourite is unknown at first, and the heart then shows no value.
        // The wait asks for a known state, so that the "false" compared below is an answer and not
        // a default.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            const auto cards = itemList()->visibleCards();
            liked = cards.isEmpty() ? nullptr : cards.first();
            return liked && liked->favoriteShown().has_value();
        }()),
            longWait);
        QCOMPARE(liked->favoriteShown(), std::optional(false));
        QCOMPARE(liked->favoriteButton()->iconName(), u"favorite_border"_s);
        // Copied before the tap, because the card may be given another item or be replaced later.
        const QString likedId = liked->item().id;
        tap(liked->favoriteButton());
        QTRY_COMPARE_WITH_TIMEOUT(liked->favoriteShown(), std::optional(true), longWait);
        QCOMPARE(liked->favoriteButton()->iconName(), u"favorite"_s);
        // The heart fills at once; the backend has it, newest first beside the demo favourites,
        // once the write is through.
        QTRY_COMPARE_WITH_TIMEOUT(favoriteIdsOnBackend().value(0), likedId, longWait);
        shot(u"favourite"_s);

        // Two items to compare: the compare button appears with 2.
        auto *compare = requireChild<QPushButton>(screen(), u"catalog-compare"_s);
        // With nothing marked there is no button; after one mark it is still hidden, and the
        // second brings it out with a badge of 2.
        QVERIFY(!compare->isVisible());
        const QList<CatalogItemCard *> cards = itemList()->visibleCards();
        QVERIFY(cards.size() >= 2);
        tap(cards.at(0)->compareButton());
        QTRY_VERIFY_WITH_TIMEOUT(cards.at(0)->isCompared(), longWait);
        QVERIFY(!compare->isVisible());
        tap(cards.at(1)->compareButton());
        QTRY_VERIFY_WITH_TIMEOUT(compare->isVisible(), longWait);
        QCOMPARE(requireChild<Badge>(screen(), u"catalog-compare-badge"_s)->text(), u"2"_s);
        shot(u"compare"_s);

        // Back steps out of the search to the category grid.
        for (int step = 0; step < 4 && currentPage() != u"catalog-categories"_s; ++step) {
            tap(requireChild<QToolButton>(screen(), u"catalog-back"_s));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-categories"_s, longWait);
        // Going back has to undo the filters, not only the page: a filter left behind would narrow
        // what the next step sees.
        QCOMPARE(filters().search, std::nullopt);
        QCOMPARE(filters().stoneNames, QStringList());
        // The levels are not routes of their own, so the address has stayed the same through the
        // whole step.
        QCOMPARE(router().location(), u"/catalog"_s);
        QTRY_VERIFY_WITH_TIMEOUT(tile(u"Памятники"_s), longWait);
        shot(u"back-to-categories"_s);
    }

    // The token names nobody: the sign-in answer's profile names the owner and her
    // organisation, and the settings show them.
    void theSignedInOwnerIsNamed()
    {
        signInAsOwner();
        const AuthState session = m_container->read(authProvider);
        QCOMPARE(session.user->fullName, u"Ирина Ковалёва"_s);
        QCOMPARE(session.tenantName, u"Гранит-Демо"_s);
        router().go(u"/settings"_s);
        // One tile is awaited and both are read, as they belong to the same page. The person's
        // name is a title, the organisation's name a subtitle under a fixed title.
        QTRY_VERIFY_WITH_TIMEOUT(shown<SettingsTile>(u"settings-organization"_s), longWait);
        QCOMPARE(shown<SettingsTile>(u"settings-account"_s)->title(), u"Ирина Ковалёва"_s);
        QCOMPARE(shown<SettingsTile>(u"settings-organization"_s)->subtitle(), u"Гранит-Демо"_s);
        shot(u"settings-named"_s);
    }

    // An item of a family in three granites and two sizes: its page, another granite, another
    // size, then a new base price through the form, seen on the page and on the grid card.
    void editAnItemsPrice()
    {
        // Guards a step that is run without the first one, which builds the window.
        QVERIFY(m_window);
        router().go(u"/catalog"_s);
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-categories"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(tile(u"Памятники"_s), longWait);
        tap(tile(u"Памятники"_s));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-subcategories"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(tile(u"Одиночные"_s), longWait);
        tap(tile(u"Одиночные"_s));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-items"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(listReady(), longWait);

        // The first card with a plain price (single stelae come in three granites, two sizes).
        CatalogItem item;
        // Looks for a card whose price is simply its base price. With a lower price set, the card
        // would show that one and a new base price could not be seen on it. The item is copied,
        // since the cards are rebuilt before the step is over.
        for (CatalogItemCard *card : itemList()->visibleCards()) {
            const CatalogItem &shown = card->item();
            if (!shown.priceUnknown() && !shown.priceFrom && shown.basePrice > 0) {
                item = shown;
                break;
            }
        }
        QVERIFY(!item.id.isEmpty());
        // Without a family there would be no other granite and no other size to choose on the
        // page.
        QVERIFY(item.productFamily.has_value());
        CatalogItemCard *card = visibleCard(item.id);
        // Formatted with the program's own function, so the check is about which price is shown,
        // not about how it is written.
        QCOMPARE(card->priceText(), formatCardPrice(std::nullopt, false, item.basePrice));

        // The item's page: its name and price, the granite swatches and the size chips.
        tap(card);
        QTRY_VERIFY_WITH_TIMEOUT(detailShows(item), longWait);
        CatalogDetailScreen *page = detail();
        QCOMPARE(page->routeItemId(), item.id);
        QCOMPARE(router().location(), u"/catalog/"_s + item.id);
        const QList<StoneSwatchCircle *> swatches = page->findChildren<StoneSwatchCircle *>();
        // One swatch per granite of the family, and below it one chip per size: three by two
        // variants in all.
        QCOMPARE(swatches.size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(
            page->findChildren<Chip *>(u"variant-size-chip"_s).size() == 2, longWait);
        shot(u"item-page"_s);

        // Another granite: the page describes that variant.
        const auto variant = [page](const QString &id) {
            // Looks a variant up among those the page has loaded. An unknown id gives an empty
            // item, whose name and stone make the checks that follow fail.
            for (const CatalogItem &candidate : *page->selection().variants().valueOrNull()) {
                if (candidate.id == id)
                    return candidate;
            }
            return CatalogItem();
        };
        StoneSwatchCircle *otherStone = nullptr;
        // Takes the first swatch that does not stand for the item itself; tapping that one would
        // change nothing.
        for (StoneSwatchCircle *swatch : swatches) {
            if (swatch->variantId() != item.id && !otherStone)
                otherStone = swatch;
        }
        QVERIFY(otherStone);
        const CatalogItem stoneVariant = variant(otherStone->variantId());
        QVERIFY(stoneVariant.stoneName != item.stoneName);
        // The variant controls at the top, under the toolbar, for the pictures.
        auto *detailScroll = requireChild<QScrollArea>(page, u"detail-scroll"_s);
        auto *controls = requireChild<QWidget>(page, u"variant-controls"_s);
        // The controls' position inside the scrolled content, less the toolbar that lies over it
        // and 8 pixels of air. Controls 900 pixels down are scrolled to 900 minus the toolbar's
        // height minus 8, just clear of the bar.
        detailScroll->verticalScrollBar()->setValue(
            controls->mapTo(detailScroll->widget(), QPoint(0, 0)).y()
            - CatalogDetailHeader::toolbarHeight - 8);
        tap(otherStone);
        QTRY_VERIFY_WITH_TIMEOUT(detailShows(stoneVariant), longWait);
        // The page now describes another variant, but the route still belongs to the first item.
        // The edit further down depends on that difference.
        QCOMPARE(page->routeItemId(), item.id);
        shot(u"other-granite"_s);

        // The other size of the route item's granite.
        Chip *otherSize = nullptr;
        // Each chip carries the id of the variant it leads to, so no text has to be compared.
        for (Chip *chip : page->findChildren<Chip *>(u"variant-size-chip"_s)) {
            if (chip->property("variantId").toString() != item.id)
                otherSize = chip;
        }
        QVERIFY(otherSize);
        const CatalogItem sizeVariant = variant(otherSize->property("variantId").toString());
        // The size chips belong to the stone of the route's item, though another granite was
        // chosen last: this variant differs in size, not in stone.
        QCOMPARE(sizeVariant.stoneName, item.stoneName);
        QVERIFY(sizeVariant.name != item.name);
        tap(otherSize);
        QTRY_VERIFY_WITH_TIMEOUT(detailShows(sizeVariant), longWait);
        QVERIFY(otherSize->isChecked());
        shot(u"other-size"_s);

        // Edit from the menu: the form opens on the route's item, not the variant shown.
        tap(page->header()->menuButton());
        // Null until the menu is open; the search is repeated inside the wait.
        QWidget *editEntry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (editEntry = m_window->findChild<QWidget *>(u"catalog-menu-edit"_s))
                && editEntry->isVisible(),
            longWait);
        // The texts are compared as a whole list, so a third entry or another order would fail
        // too.
        QCOMPARE(m_window->findChild<PopupMenu *>()->texts(),
            (QStringList { u"Редактировать"_s, u"Удалить"_s }));
        shot(u"item-menu"_s);
        tap(editEntry);
        CatalogFormScreen *form = nullptr;
        QLineEdit *basePrice = nullptr;
        QTRY_COMPARE_WITH_TIMEOUT(
            router().location(), u"/catalog/"_s + item.id + u"/edit"_s, longWait);
        // The address changes first and the form appears after it, hence two waits.
        QTRY_VERIFY_WITH_TIMEOUT(
            (form = m_window->findChild<CatalogFormScreen *>()) && form->isVisible(), longWait);
        basePrice = requireChild<QLineEdit>(form, u"catalog-form-base-price"_s);
        // The form is filled when the item has been read. Typing before that would be overwritten,
        // so the wait is for a price in the field and not for the field alone.
        QTRY_VERIFY2_WITH_TIMEOUT(basePrice->isVisible() && !basePrice->text().isEmpty(),
            qPrintable(
                u"visible %1, text '%2'"_s.arg(basePrice->isVisible()).arg(basePrice->text())),
            longWait);
        QCOMPARE(requireChild<QLineEdit>(form, u"catalog-form-name"_s)->text(), item.name);
        // Compared as a number, because the form may write the same price with or without
        // decimals.
        QCOMPARE(basePrice->text().toDouble(), item.basePrice);
        // A lower price would take the card's place, and an upper one needs a lower one.
        for (const QString &name : { u"catalog-form-price-from"_s, u"catalog-form-price-to"_s }) {
            auto *field = requireChild<QLineEdit>(form, name);
            // Select and delete by keyboard, as a user would, so the form notices the change in
            // its usual way.
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QVERIFY(field->text().isEmpty());
        }
        basePrice->setFocus();
        // The selection makes the first digit replace the old price; otherwise the digits would be
        // added to it.
        basePrice->selectAll();
        QTest::keyClicks(basePrice, u"1999"_s);
        QCOMPARE(basePrice->text(), u"1999"_s);
        QVERIFY(form->isDirty());
        // The margin of 160 pixels keeps the neighbouring fields in the picture too.
        form->findChild<QScrollArea *>(u"catalog-form-scroll"_s)
            ->ensureWidgetVisible(basePrice, 0, 160);
        shot(u"edit-form"_s);
        auto *submit = requireChild<QPushButton>(form, u"catalog-form-submit"_s);
        // The button is at the far end of a long form and is brought into view before it is
        // pressed.
        form->findChild<QScrollArea *>(u"catalog-form-scroll"_s)->ensureWidgetVisible(submit);
        tap(submit);

        // Saved: back on the item's page, which shows the new price once the route item is chosen.
        QTRY_COMPARE_WITH_TIMEOUT(router().location(), u"/catalog/"_s + item.id, longWait);
        // The form must be gone and not just covered, so that the fields found from here on are
        // those of the item's page.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<CatalogFormScreen *>(), longWait);
        // What the page should show from now on: the old item with the one price changed. Its
        // lower price was absent from the start, so the base price is the one displayed.
        CatalogItem edited = item;
        edited.basePrice = 1999;
        // The page is looked up afresh on each try, since it may have been rebuilt after the save,
        // and the wait is for the route item to be read again with the new price.
        QTRY_VERIFY_WITH_TIMEOUT(detail() && detail()->selection().routeItem()
                && detail()->selection().routeItem()->basePrice == 1999,
            longWait);
        page = detail();
        // The other size was on show when the form was opened, and the page may have kept that
        // choice. The price was changed on the route's item, so its chip is tapped if need be.
        if (page->selection().currentId() != item.id) {
            Chip *back = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(([&] {
                for (Chip *chip : page->findChildren<Chip *>(u"variant-size-chip"_s)) {
                    if (chip->property("variantId").toString() == item.id && chip->isVisible())
                        back = chip;
                }
                return back != nullptr;
            }()),
                longWait);
            tap(back);
        }
        QTRY_VERIFY_WITH_TIMEOUT(detailShows(edited), longWait);
        QCOMPARE(detailText(u"detail-price"_s), u"1 999 BYN"_s);
        shot(u"item-new-price"_s);

        // And on the grid card.
        tap(page->header()->backButton());
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-items"_s, longWait);
        // On the card the thousands are set off by a no-break space, so an ordinary space in the
        // expected text would not match.
        QTRY_VERIFY_WITH_TIMEOUT(listReady() && visibleCard(item.id)
                && visibleCard(item.id)->priceText() == u"1\u00A0999 BYN"_s,
            longWait);
        // The item behind the card is checked as well, so that the text is known to come from
        // fresh data.
        QCOMPARE(visibleCard(item.id)->item().basePrice, 1999.0);
        shot(u"grid-new-price"_s);
    }

    // The supplier's material from the catalogue menu: the drawings page by page, the shipped
    // drawings with a search, a sketch's inquiry copied; then three items side by side.
    void supplierMaterialAndComparison()
    {
        QVERIFY(m_window);
        router().go(u"/catalog"_s);
        QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->isVisible(), longWait);
        // The price step ended inside a group. The levels are closed one by one, with the same
        // limit as before.
        for (int step = 0; step < 4 && currentPage() != u"catalog-categories"_s; ++step) {
            tap(requireChild<QToolButton>(screen(), u"catalog-back"_s));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-categories"_s, longWait);
        tap(requireChild<QToolButton>(screen(), u"catalog-menu-button"_s));
        QWidget *entry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (entry = m_window->findChild<QWidget *>(u"catalog-menu-supplier-preview"_s))
                && entry->isVisible(),
            longWait);
        tap(entry);

        // The organisation's drawings: 50 on the first page, the other 10 on the second.
        SupplierDocumentsScreen *documents = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((documents = m_window->findChild<SupplierDocumentsScreen *>())
                && documents->isVisible(),
            longWait);
        // Counts the cards that are not hidden within their page, whether they are scrolled out of
        // view or not. isVisible() would also depend on the page itself being on top.
        const auto shownCards = [](QWidget *page) {
            int shown = 0;
            for (SupplierDrawingCard *card : page->findChildren<SupplierDrawingCard *>())
                shown += card->isVisibleTo(page) ? 1 : 0;
            return shown;
        };
        auto *pageNumber = requireChild<QLabel>(documents, u"supplier-documents-page"_s);
        auto *next = requireChild<QPushButton>(documents, u"supplier-documents-next"_s);
        auto *back = requireChild<QPushButton>(documents, u"supplier-documents-back"_s);
        QTRY_COMPARE_WITH_TIMEOUT(shownCards(documents), 50, longWait);
        QCOMPARE(pageNumber->text(), u"Страница 1"_s);
        // On the first page there is nothing to go back to, on the last nothing further: the two
        // buttons swap their states between the pages.
        QVERIFY(!back->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), longWait);
        auto *first = documents->findChildren<SupplierDrawingCard *>().constFirst();
        // The card opens by its header; the rest of it takes no part.
        tap(first->header());
        QTRY_VERIFY_WITH_TIMEOUT(first->isExpanded(), longWait);
        shot(u"supplier-documents"_s);
        tap(next);
        // The number and the cards are awaited one after the other, as the page of drawings has to
        // be fetched. 60 drawings at 50 a page leave 10.
        QTRY_COMPARE_WITH_TIMEOUT(pageNumber->text(), u"Страница 2"_s, longWait);
        QTRY_COMPARE_WITH_TIMEOUT(shownCards(documents), 10, longWait);
        QVERIFY(!next->isEnabled());
        QVERIFY(back->isEnabled());
        shot(u"supplier-documents-page-2"_s);
        tap(back);
        QTRY_COMPARE_WITH_TIMEOUT(pageNumber->text(), u"Страница 1"_s, longWait);
        QTRY_COMPARE_WITH_TIMEOUT(shownCards(documents), 50, longWait);

        // The shipped drawings, searched by name.
        tap(requireChild<QPushButton>(documents, u"supplier-documents-open-preview"_s));
        SupplierCatalogPreviewScreen *preview = nullptr;
        // The label with the count is made once the shipped drawings are read, so its presence
        // shows that the cards may be counted.
        QTRY_VERIFY_WITH_TIMEOUT((preview = m_window->findChild<SupplierCatalogPreviewScreen *>())
                && preview->isVisible()
                && preview->findChild<QLabel *>(u"supplier-preview-count"_s),
            longWait);
        // Counted, not fixed: drawings may be added to those shipped. If seven cards are shown,
        // the label has to begin with "Проверено чертежей: 7.".
        const int shipped = shownCards(preview);
        QVERIFY(shipped >= 2);
        QVERIFY(requireChild<QLabel>(preview, u"supplier-preview-count"_s)
                    ->text()
                    .startsWith(u"Проверено чертежей: %1."_s.arg(shipped)));
        auto *search = requireChild<QLineEdit>(preview, u"supplier-preview-search"_s);
        search->setFocus();
        search->setText(u"  ВЕРТИКАЛЬНЫЙ "_s); // key clicks cannot type Cyrillic
        // Asks for some but fewer than all. With "all" allowed, the wait would pass at once,
        // before the search had taken effect. The capitals and the spaces around the word must not
        // matter.
        QTRY_VERIFY_WITH_TIMEOUT(
            shownCards(preview) >= 1 && shownCards(preview) < shipped, longWait);
        for (SupplierDrawingCard *card : preview->findChildren<SupplierDrawingCard *>()) {
            if (card->isVisibleTo(preview))
                QVERIFY(card->title().toLower().contains(u"вертикальный"_s));
        }
        shot(u"supplier-preview-search"_s);

        // A sketch's inquiry, copied in one click.
        tap(requireChild<QPushButton>(preview, u"supplier-preview-configurations"_s));
        SupplierVisualConfigurationsScreen *sketches = nullptr;
        // Found inside the same wait as its screen, because the cards come after the page.
        ExpansionCard *sketch = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sketches = m_window->findChild<SupplierVisualConfigurationsScreen *>())
                && (sketch
                    = sketches->findChild<ExpansionCard *>(u"supplier-configuration-card"_s)),
            longWait);
        tap(sketch->header());
        // The body is made or shown only when the card is opened, and the copy button lies in it.
        QTRY_VERIFY_WITH_TIMEOUT(sketch->body() && sketch->body()->isVisible(), longWait);
        tap(requireChild<QPushButton>(sketch->body(), u"supplier-configuration-copy"_s));
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            for (SnackBar *bar : m_window->findChildren<SnackBar *>()) {
                if (bar->text() == u"Запрос скопирован. Отправьте его поставщику после проверки."_s)
                    return true;
            }
            return false;
        }()),
            longWait);
        // Read through the program's provider, which hands out the fake of this test, so the
        // system's clipboard is left alone.
        const QString inquiry = m_container->read(clipboardServiceProvider)->text();
        // Only the frame of the text is fixed: an opening, at least one file line and the closing
        // sentence that this is not an order. The sketch in the middle depends on the data.
        QVERIFY2(inquiry.startsWith(u"Прошу уточнить комплектацию памятника по эскизам:\n"_s),
            qPrintable(inquiry));
        QVERIFY(inquiry.contains(u"\nФайл: /"_s));
        QVERIFY(inquiry.endsWith(u"Это запрос информации, не заказ."_s));
        shot(u"supplier-sketch-copied"_s);

        // Back through the three pages to the catalogue.
        for (QWidget *page : { static_cast<QWidget *>(sketches), static_cast<QWidget *>(preview),
                 static_cast<QWidget *>(documents) }) {
            // The pages are closed from the top down, the sketches first, since each was opened
            // from the one after it. A page has to be deleted, not just hidden, before the next
            // arrow is pressed.
            QPointer<QWidget> alive(page);
            tap(page->findChild<PageHeader *>()->backButton());
            QTRY_VERIFY_WITH_TIMEOUT(!alive, longWait);
        }
        QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->isVisible(), longWait);

        // Three single monuments side by side.
        m_container->read(comparisonProvider.notifier())->clear();
        tap(tile(u"Памятники"_s));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-subcategories"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(tile(u"Одиночные"_s), longWait);
        tap(tile(u"Одиночные"_s));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), u"catalog-items"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(listReady(), longWait);
        const QList<CatalogItemCard *> cards = itemList()->visibleCards();
        // The comparison takes three, and all have to be on screen to be tapped.
        QVERIFY(cards.size() >= 3);
        // Collected in the order of the taps. The marks left by the first step were cleared above,
        // so the table must show these three and in this order.
        QStringList marked;
        for (int index = 0; index < 3; ++index) {
            tap(cards.at(index)->compareButton());
            QTRY_VERIFY_WITH_TIMEOUT(cards.at(index)->isCompared(), longWait);
            marked << cards.at(index)->item().id;
        }
        tap(requireChild<QPushButton>(screen(), u"catalog-compare"_s));
        QTRY_COMPARE_WITH_TIMEOUT(router().location(), u"/catalog/compare"_s, longWait);
        ComparisonScreen *comparison = nullptr;
        // The screen also has a view for fewer than two items, so the table itself is waited for.
        QTRY_VERIFY_WITH_TIMEOUT((comparison = m_window->findChild<ComparisonScreen *>())
                && comparison->view() == ComparisonScreen::View::Table,
            longWait);
        QStringList shown;
        for (const CatalogItem &item : comparison->table()->items())
            shown << item.id;
        QCOMPARE(shown, marked);
        // Single monuments differ at least in their names; the label column stays put.
        QVERIFY(comparison->clearButton()->isEnabled());
        shot(u"comparison"_s);

        // Removing one keeps a table of two; clearing leaves the view for fewer than two.
        tap(comparison->table()->removeButton(marked.at(2)));
        // Once there is no table the function gives null, and the 0 keeps the comparison valid
        // while the view changes.
        QTRY_COMPARE_WITH_TIMEOUT(
            comparison->table() ? comparison->table()->items().size() : 0, 2, longWait);
        tap(comparison->clearButton());
        // Even one item makes no comparison, so clearing leads to the view for fewer than two,
        // where there is nothing left to clear.
        QTRY_COMPARE_WITH_TIMEOUT(
            comparison->view(), ComparisonScreen::View::FewerThanTwo, longWait);
        QVERIFY(!comparison->clearButton()->isEnabled());
        shot(u"comparison-cleared"_s);
        tap(comparison->header()->backButton());
        QTRY_COMPARE_WITH_TIMEOUT(router().location(), u"/catalog"_s, longWait);
    }

    // A synchronisation, as the account bar's button starts it, pulls the organisation's
    // customers, deceased persons, orders, payments and production tasks into the cache.
    void syncPulledCustomers()
    {
        QVERIFY(m_window);
        // The counts are read from the database file itself, so they show what was stored and not
        // what a provider holds in memory.
        const QString db = m_dir.filePath(u"lapidor.db"_s);
        // Started directly and awaited to its end, with twice the usual time because it fetches
        // every kind of record.
        runTask(m_container->read(syncServiceProvider)->fullSync(), longWait * 2);
        // The limits are lower bounds, so records that other steps add do no harm.
        QTRY_VERIFY_WITH_TIMEOUT(countCachedRows(db, u"customer"_s) >= 150, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(countCachedRows(db, u"deceased"_s) > 100, longWait);
        // Orders and payments come in their client form, readable by the cache's readers.
        QTRY_VERIFY_WITH_TIMEOUT(countCachedRows(db, u"order"_s) >= 40, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(countCachedRows(db, u"payment"_s) >= 40, longWait);
        // So do the production tasks of those orders.
        QTRY_VERIFY_WITH_TIMEOUT(countCachedRows(db, u"task"_s) >= 100, longWait);
        // Pulling must not look like editing: a customer that came from the server and landed in
        // the queue would be sent straight back.
        const QList<QueueFileRow> queued = readQueueRows(db);
        QVERIFY(std::none_of(queued.begin(), queued.end(),
            [](const QueueFileRow &row) { return row.entityType == u"customer"_s; }));
    }

    // The owner finds a customer by a phone typed otherwise than it is stored, records a
    // deceased person, edits the extra values, and removes a favourite and takes it back.
    void customerCardIndex()
    {
        QVERIFY(m_window);
        // A customer whose phone is stored with brackets and dashes, typed as digit groups.
        const Json page = backendJson(u"/customers?page=1&pageSize=100"_s);
        QVERIFY(page.is_object() && page["items"].is_array());
        QString customerId;
        QString customerName;
        QString typed;
        for (const Json &customer : page["items"]) {
            // A phone may be missing, null or text. Only text is taken; the rest becomes an empty
            // string, which fails the tests below.
            const QString phone = QString::fromStdString(customer.value("phone", Json()).is_string()
                    ? customer["phone"].get<std::string>()
                    : std::string());
            QString digits = phone;
            digits.remove(QRegularExpression(u"[^0-9]"_s));
            // Wants a number stored with brackets whose twelve digits begin with 375. "+375 (29)
            // 555-12-34" gives 375295551234, which is typed as "375 29 5551234": the same digits
            // grouped in another way, so a plain text search would not find it.
            if (phone.contains(u'(') && digits.startsWith(u"375"_s) && digits.size() == 12) {
                customerId = QString::fromStdString(customer["id"].get<std::string>());
                customerName = QString::fromStdString(customer["fullName"].get<std::string>());
                typed = digits.left(3) + u' ' + digits.mid(3, 2) + u' ' + digits.mid(5);
                break;
            }
        }
        // A changed seed is named as the cause here, rather than leaving a search for an empty
        // card name to time out.
        QVERIFY2(!customerId.isEmpty(), "no seeded customer with a formatted phone");

        router().go(u"/customers"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"customers-list"_s), longWait);
        // The list is there before its rows, so the wait is for something inside it.
        QTRY_VERIFY_WITH_TIMEOUT(
            !shown<QWidget>(u"customers-list"_s)->findChildren<QWidget *>().isEmpty(), longWait);
        shot(u"customers-list"_s);

        auto *search = shown<QLineEdit>(u"customers-search"_s);
        QVERIFY(search);
        search->setFocus();
        // Typed like a user's input, so that the search starts the way it does in use.
        typeText(search, typed);
        const QString cardName = u"customer-card-"_s + customerId;
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(cardName), longWait);
        // Only the customers of that phone are left.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(customersListProvider).valueOrNull()
                && m_container->read(customersListProvider).valueOrNull()->total <= 3,
            longWait);
        shot(u"customers-found-by-phone"_s);

        tap(shown<QWidget>(cardName));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"customer-detail-screen"_s), longWait);
        // The heading counts the persons in brackets, and its start shows that the list has been
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"deceased-title"_s)
                && shown<QLabel>(u"deceased-title"_s)->text().startsWith(u"Усопшие ("_s),
            longWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"custom-values-card"_s), longWait);
        // Copied as text: the label may be replaced when the list is read again.
        const QString titleBefore = shown<QLabel>(u"deceased-title"_s)->text();
        shot(u"customer-detail"_s);

        // A deceased person with a name only.
        tap(shown<QPushButton>(u"deceased-add"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"deceased-form-screen"_s), longWait);
        auto *fullName = shown<QLineEdit>(u"deceased-form-full-name"_s);
        QVERIFY(fullName);
        // Set at once, because the test's key clicks cannot produce Cyrillic.
        fullName->setText(u"Ковальчук Пётр Андреевич"_s);
        shot(u"deceased-form"_s);
        tap(shown<QPushButton>(u"deceased-form-submit"_s));
        // The form closes itself after the save. Then the count in the heading changes and the
        // name appears, each awaited on its own, since the list is read again.
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>(u"deceased-form-screen"_s), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(u"deceased-title"_s)
                && shown<QLabel>(u"deceased-title"_s)->text() != titleBefore,
            longWait);
        // Set inside the wait by a search through the visible name labels; there is one per
        // person.
        bool listed = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            (listed =
                    [this] {
                        for (auto *label : m_window->findChildren<QLabel *>(u"deceased-name"_s)) {
                            if (label->isVisible()
                                && label->text() == u"Ковальчук Пётр Андреевич"_s)
                                return true;
                        }
                        return false;
                    }()),
            longWait);

        // The extra values: the relative's phone, kept masked in the log.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"custom-values-edit"_s)
                && shown<QPushButton>(u"custom-values-edit"_s)->isEnabled(),
            longWait);
        tap(shown<QPushButton>(u"custom-values-edit"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"custom-values-dialog"_s), longWait);
        // The dialog's fields are told apart by their accessible names. Comparing the start leaves
        // room for anything the form adds behind the label.
        FormTextField *relative = nullptr;
        for (auto *field :
            shown<QWidget>(u"custom-values-dialog"_s)->findChildren<FormTextField *>()) {
            if (field->edit()->accessibleName().startsWith(u"Телефон родственника"_s))
                relative = field;
        }
        QVERIFY(relative);
        relative->setText(u"+375 (29) 555-01-02"_s);
        shot(u"custom-values-edit"_s);
        tap(shown<QPushButton>(u"custom-values-save"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>(u"custom-values-dialog"_s), longWait);
        // Asked from the backend, since the dialog has already closed. The text is looked for in
        // the whole answer, so the place of the value in it does not matter.
        const Json values
            = backendJson(u"/custom-fields/values?entity=customer&entityId="_s + customerId);
        QVERIFY2(QString::fromStdString(values.dump()).contains(u"+375 (29) 555-01-02"_s),
            values.dump().c_str());
        shot(u"customer-detail-edited"_s);

        // A favourite removed by its heart, then taken back from the notice.
        const int favouritesBefore = int(favoriteIdsOnBackend().size());
        router().go(u"/favorites"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"favorite-heart"_s), longWait);
        shot(u"favorites"_s);
        // Takes the first heart on the page, whichever favourite that is; only the number on the
        // backend is compared.
        tap(shown<QWidget>(u"favorite-heart"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"snack-bar-action"_s), longWait);
        // The removal is seen on the server before it is undone. Otherwise the final count could
        // be right simply because nothing had been sent yet.
        QTRY_COMPARE_WITH_TIMEOUT(
            int(favoriteIdsOnBackend().size()), favouritesBefore - 1, longWait);
        shot(u"favorites-removed"_s);
        tap(shown<QPushButton>(u"snack-bar-action"_s));
        QTRY_COMPARE_WITH_TIMEOUT(int(favoriteIdsOnBackend().size()), favouritesBefore, longWait);

        // The owner keeps the extra fields in the settings.
        router().go(u"/settings"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"settings-custom-fields"_s), longWait);
        tap(shown<QWidget>(u"settings-custom-fields"_s));
        // The page is open when the section for customers is on it, the kind whose extra value was
        // edited above.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"custom-fields-section-customer"_s), longWait);
        shot(u"custom-fields"_s);
    }

    // A line goes from an item's page into an open order on the server; offline, a line and a
    // status change are queued and reach the server once the links are back.
    void addToOrderOnlineAndOffline()
    {
        // First the same action with a connection, then without one, on two different orders, so
        // that the count of one cannot be blurred by the other.
        QVERIFY(m_window);
        const QString itemId = pricedItemId();
        QVERIFY2(!itemId.isEmpty(), "no catalogue item with a price on the backend");

        const auto [online, onlineLines] = backendOrder(u"NEW"_s);
        QVERIFY2(!online.isEmpty() && onlineLines >= 0, "no open BYN order on the backend");
        addItemToOrder(itemId, online);
        shot(u"added-to-order"_s);
        // The notice came from the program; this asks the server. An order with two lines must now
        // have three.
        QTRY_COMPARE_WITH_TIMEOUT(backendLineCount(online), onlineLines + 1, longWait);
        // The offline addition ends with the same words, so this notice has to be gone before it.
        closeNotice();

        // Offline: the cached orders answer, the change waits in the queue.
        const auto [offline, offlineLines] = backendOrder(u"NEW"_s, online);
        QVERIFY2(!offline.isEmpty(), "no second open BYN order on the backend");
        // No link at all: the program learns of it from the connectivity service, not from a
        // failed request.
        m_links->changeLinks({});
        // The state has to be known before the next change. A change made a moment too early would
        // try the server first.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(isOnlineProvider).valueOrNull()
                && !*m_container->read(isOnlineProvider).valueOrNull(),
            longWait);
        addItemToOrder(itemId, offline);
        shot(u"added-to-order-offline"_s);
        closeNotice();
        // Made on the repository without a page, since this step is about the queue and not about
        // the order's screen.
        runTask(
            m_container->read(ordersRepositoryProvider)->updateStatus(offline, OrderStatus::quote),
            longWait);
        const QString db = m_dir.filePath(u"lapidor.db"_s);
        const QList<QueueFileRow> queued = readQueueRows(db);
        // Exactly two: the line and the status. Rows of other kinds are not counted, so leftovers
        // of other steps do no harm.
        QVERIFY(std::count_if(queued.begin(), queued.end(), [&](const QueueFileRow &row) {
            return row.entityType == u"order_item"_s || row.entityType == u"order_status"_s;
        }) == 2);
        // The walk's requests do not depend on the program's links, so the server can be asked
        // now, and it must not know of the change.
        QCOMPARE(backendLineCount(offline), offlineLines);

        m_links->changeLinks({ LinkKind::Wifi });
        // The synchronisation started below would have nothing to talk to while the program still
        // thinks itself offline.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(isOnlineProvider).valueOrNull()
                && *m_container->read(isOnlineProvider).valueOrNull(),
            longWait);
        runTask(m_container->read(syncServiceProvider)->fullSync(), longWait * 2);
        // One line more, not two: the queued row is sent once. The status follows it, so it can be
        // compared directly after the run has ended.
        QTRY_COMPARE_WITH_TIMEOUT(backendLineCount(offline), offlineLines + 1, longWait);
        QCOMPARE(QString::fromStdString(
                     backendJson(u"/orders/"_s + offline).value("status", std::string())),
            u"QUOTE"_s);
    }

    // The server goes down while the network stays up: a new customer, an order for them, a
    // line and a status change are queued, not refused. When the server is back the probe finds
    // it and the queue is replayed by itself: each change arrives once, and the cached order
    // carries the server's customer.
    void serverDownAndBack()
    {
        // Here the links stay up and only the relay stops, so the program has to find out from its
        // own failed request. It makes four changes that build on each other, then gets the server
        // back without any help.
        QVERIFY(m_window);
        const QString db = m_dir.filePath(u"lapidor.db"_s);
        const QString itemId = pricedItemId();
        QVERIFY2(!itemId.isEmpty(), "no catalogue item with a price on the backend");
        // The links came back in the step before; this step has to begin online, or the first
        // change would be queued for the wrong reason.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(isOnlineProvider).valueOrNull()
                && *m_container->read(isOnlineProvider).valueOrNull(),
            longWait);
        // Only rows behind this position are looked at later, so whatever was waiting before does
        // not disturb the list.
        const int queuedBefore = int(readQueueRows(db).size());

        m_relay->stop();
        const QString name = u"Связь Пропала Тестовый"_s;
        CreateCustomerDto customerDto;
        customerDto.fullName = name;
        // Returns a customer although the server cannot be reached: the record is made locally and
        // has an id the order below can refer to.
        const Customer customer = runTask(
            m_container->read(customersRepositoryProvider)->createCustomer(customerDto), longWait);
        // The failed request above has to turn the state to offline. The changes after it are then
        // queued from the start.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(isOnlineProvider).valueOrNull()
                && !*m_container->read(isOnlineProvider).valueOrNull(),
            longWait);
        CreateOrderDto orderDto;
        // A customer the server has never seen. Its id must be translated when the queue is
        // replayed, which the check of customerId at the end covers.
        orderDto.customerId = customer.id;
        const Order order
            = runTask(m_container->read(ordersRepositoryProvider)->createOrder(orderDto), longWait);
        AddOrderItemDto line;
        line.catalogItemId = itemId;
        line.quantity = 1;
        runTask(
            m_container->read(ordersRepositoryProvider)->addOrderItem(order.id, line), longWait);
        runTask(
            m_container->read(ordersRepositoryProvider)->updateStatus(order.id, OrderStatus::quote),
            longWait);

        QStringList queued;
        // Read from the file in the order in which the rows will be sent.
        const QList<QueueFileRow> rows = readQueueRows(db);
        for (qsizetype i = queuedBefore; i < rows.size(); ++i)
            queued << rows[i].entityType + u' ' + rows[i].operation;
        // The order is the point: the customer has to exist before the order, the order before its
        // line, and the line and the order before the change of status.
        QCOMPARE(queued,
            (QStringList { u"customer CREATE"_s, u"order CREATE"_s, u"order_item CREATE"_s,
                u"order_status UPDATE"_s }));
        // Looks the customer up by name, because the id on the server is not known. The name is
        // Cyrillic and has to be encoded; a failed read gives an empty array.
        const auto onBackend = [this, &name] {
            const Json found = backendJson(
                u"/customers?search="_s + QString::fromUtf8(QUrl::toPercentEncoding(name)));
            return found.is_object() && found["items"].is_array() ? found["items"] : Json::array();
        };
        // None there yet, which shows that the stopped relay really kept the request away.
        QCOMPARE(onBackend().size(), size_t(0));

        // Back: the probe finds it and the queue goes by itself, nobody presses anything.
        QVERIFY(m_relay->start());
        // The queue is empty when this reads 0. Four times the usual wait, as the server must
        // first be noticed again and then four changes sent one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(pendingSyncCountProvider).valueOrNull()
                && *m_container->read(pendingSyncCountProvider).valueOrNull() == 0,
            longWait * 4);
        const Json customers = onBackend();
        // One customer, not two: a request that is repeated after a failure must not make a second
        // record.
        QCOMPARE(customers.size(), size_t(1));
        const QString serverCustomerId
            = QString::fromStdString(customers[0]["id"].get<std::string>());
        // The order is asked for by the id it was given offline, so that id has to be valid on the
        // server too.
        const Json served = backendJson(u"/orders/"_s + order.id);
        QVERIFY2(served.is_object(), "the order made offline is not on the backend");
        QCOMPARE(
            QString::fromStdString(served.value("customerId", std::string())), serverCustomerId);
        QCOMPARE(QString::fromStdString(served.value("status", std::string())), u"QUOTE"_s);
        QVERIFY(served["items"].is_array() && served["items"].size() == 1);
        const Json orders = backendJson(u"/orders?customerId="_s + serverCustomerId);
        // Counts the orders of the new customer, which would show a second copy of the order.
        QCOMPARE(orders.value("total", 0), 1);
        // The replay reads what it made again: the cached order becomes the server's copy,
        // with the server's number and customer.
        const auto cachedOrder
            = [&] { return readCachedJson(db, u"order"_s, order.id).value_or(Json()); };
        // A number made without the server contains OFFLINE. Once it has gone, the cached row is
        // the server's copy and can be compared with it.
        QTRY_VERIFY_WITH_TIMEOUT(cachedOrder().is_object()
                && !QString::fromStdString(cachedOrder().value("orderNumber", std::string()))
                        .contains(u"OFFLINE"_s),
            longWait);
        const Json cached = cachedOrder();
        QCOMPARE(QString::fromStdString(cached.value("orderNumber", std::string())),
            QString::fromStdString(served.value("orderNumber", std::string())));
        QCOMPARE(
            QString::fromStdString(cached.value("customerId", std::string())), serverCustomerId);
        // The customer is also embedded in the cached order, and the pages show it from there, so
        // the name has to be in it.
        QVERIFY2(cached.contains("customer") && cached["customer"].is_object()
                && QString::fromStdString(cached["customer"].value("fullName", std::string()))
                    == name,
            cached.dump().c_str());
    }

    // A bundle made while the links are down waits in the queue; once they are back it reaches
    // the server whole, and the cached copy moves to the server's id.
    void offlineBundleReachesTheServer()
    {
        QVERIFY(m_window);
        const QString db = m_dir.filePath(u"lapidor.db"_s);
        const QString itemId = pricedItemId();
        QVERIFY2(!itemId.isEmpty(), "no catalogue item with a price on the backend");
        // The code is the only thing that stays the same: the id changes when the bundle reaches
        // the server.
        const QString code = u"OFFLINE-BND-1"_s;
        // Null when the bundle is not there, and also when the answer cannot be read, so the wait
        // below tries again in both cases.
        const auto bundleOnBackend = [this, &code] {
            const Json page = backendJson(u"/catalog/bundles?active=true&pageSize=100&page=1"_s);
            if (page.is_object() && page["items"].is_array()) {
                for (const Json &bundle : page["items"]) {
                    if (bundle.value("code", std::string()) == code.toStdString())
                        return bundle;
                }
            }
            return Json();
        };

        // A run still going reads no rows queued meanwhile: the synchronisation asked for
        // below must be a new one.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_container->read(syncServiceProvider)->isRunning(), longWait * 2);
        m_links->changeLinks({});
        // The form has to find the program offline when it saves, otherwise the bundle would go
        // out directly.
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(isOnlineProvider).valueOrNull()
                && !*m_container->read(isOnlineProvider).valueOrNull(),
            longWait);
        // Made in the form; the line is what the add-line sheet hands over for a product.
        router().go(u"/bundles/create"_s);
        // The form is ready a little after it is shown; lines added before that could be lost.
        QTRY_VERIFY_WITH_TIMEOUT(
            shown<BundleFormScreen>() && shown<BundleFormScreen>()->isReady(), longWait);
        auto *form = shown<BundleFormScreen>();
        const QString name = u"Комплект без связи"_s;
        QTest::keyClicks(requireChild<QLineEdit>(form, u"bundle-form-code"_s), code);
        // Typed as one key press: the test's key clicks know only Latin letters.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, name);
        QCoreApplication::sendEvent(requireChild<QLineEdit>(form, u"bundle-form-name"_s), &typed);
        // Two pieces at a price of 100, handed to the form directly. The quantity is looked for on
        // the server at the end.
        form->addLine({ itemId, u"product"_s, u"Позиция"_s, 2, 100.0, std::nullopt });
        shot(u"bundle-form-offline"_s);
        tap(requireChild<QPushButton>(form, u"bundle-form-save"_s));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"Комплект создан"_s, longWait);
        // The notice does not tell the id, so it is taken from the queue, where the creation waits
        // under it.
        QString localId;
        for (const QueueFileRow &row : readQueueRows(db)) {
            if (row.entityType == u"catalog_bundle"_s && row.operation == u"CREATE"_s)
                localId = row.entityId;
        }
        // An empty id fails here as well, which covers the case that no such row was found.
        QVERIFY(isUuid(localId));
        QVERIFY(bundleOnBackend().is_null());

        m_links->changeLinks({ LinkKind::Wifi });
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(isOnlineProvider).valueOrNull()
                && *m_container->read(isOnlineProvider).valueOrNull(),
            longWait);
        // Asked for explicitly, so the step does not depend on when the program would begin by
        // itself.
        runTask(m_container->read(syncServiceProvider)->fullSync(), longWait * 2);
        QTRY_VERIFY_WITH_TIMEOUT(bundleOnBackend().is_object(), longWait);
        const Json served = bundleOnBackend();
        QCOMPARE(QString::fromStdString(served.value("name", std::string())), name);
        // Whole means with its line: a bundle whose line was lost on the way would have an empty
        // list here.
        QVERIFY2(served["items"].is_array() && served["items"].size() == 1, served.dump().c_str());
        QCOMPARE(QString::fromStdString(served["items"][0].value("catalogItemId", std::string())),
            itemId);
        QCOMPARE(served["items"][0].value("qty", 0), 2);
        const QString serverId = QString::fromStdString(served.value("id", std::string()));
        QVERIFY(serverId != localId);
        // The row under the local id must vanish and one under the server's id appear. If both
        // stayed, the bundle would be listed twice.
        QTRY_VERIFY_WITH_TIMEOUT(!readCachedJson(db, u"catalog_bundle"_s, localId), longWait);
        QVERIFY(readCachedJson(db, u"catalog_bundle"_s, serverId));
    }

    // A bundle among the favourites opens its card.
    void favouriteBundleOpens()
    {
        QVERIFY(m_window);
        router().go(u"/favorites"_s);
        // Needs the page to show its list, not its loading or empty view. Null until then, so it
        // serves as the condition of the wait.
        const auto bundleCard = [this]() -> FavoriteCard * {
            auto *favourites = shown<FavoritesScreen>();
            if (!favourites || !favourites->showsList())
                return nullptr;
            for (FavoriteCard *card : favourites->cards()) {
                if (card->favorite().itemType == FavoriteItemType::bundle)
                    return card;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bundleCard(), longWait);
        // Taken before the tap, since the card's page is left by it.
        const QString bundleId = bundleCard()->favorite().itemId;
        tap(bundleCard());
        QTRY_VERIFY_WITH_TIMEOUT(
            shown<BundleDetailScreen>() && shown<BundleDetailScreen>()->body(), longWait);
        // The page has been opened for the same bundle; the name is then compared with the
        // server's, as the favourite could hold an older one.
        QCOMPARE(shown<BundleDetailScreen>()->bundleId(), bundleId);
        const Json served = backendJson(u"/catalog/bundles/"_s + bundleId);
        QVERIFY2(served.is_object(), "the favourite bundle is not on the backend");
        QCOMPARE(requireChild<QLabel>(shown<BundleDetailScreen>(), u"bundle-detail-name"_s)->text(),
            QString::fromStdString(served.value("name", std::string())));
        shot(u"favourite-bundle"_s);
    }

    // An epitaph of the library goes to the clipboard whole from its card.
    void epitaphCopied()
    {
        QVERIFY(m_window);
        router().go(u"/epitaph"_s);
        // Takes the first card that offers a copy button; others may have none.
        const auto copyable = [this]() -> EpitaphCard * {
            auto *library = shown<EpitaphScreen>();
            if (!library || !library->showsList())
                return nullptr;
            for (EpitaphCard *card : library->cards()) {
                if (card->copyButton())
                    return card;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(copyable(), longWait);
        shot(u"epitaphs"_s);
        EpitaphCard *card = copyable();
        // An earlier step left the supplier inquiry there. Emptied, so that the text found
        // afterwards can only come from this tap.
        m_clipboard->setText(QString());
        tap(card->copyButton());
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"Эпитафия скопирована в буфер обмена"_s, longWait);
        // Two empty texts would also be equal, so the card's text is tested first.
        QVERIFY(!card->text().isEmpty());
        QCOMPARE(m_clipboard->text(), card->text());
        const Json served = backendJson(u"/epitaph?lang=ru&active=true"_s);
        QVERIFY(served.is_array());
        // The card's text must be one of the library's, letter for letter: a text cut to fit the
        // card would match none of them.
        QVERIFY2(std::any_of(served.begin(), served.end(),
                     [&](const Json &epitaph) {
                         return QString::fromStdString(epitaph.value("text", std::string()))
                             == card->text();
                     }),
            "not one of the backend's epitaphs");
    }

    // An order paid partly in dollars: its payments card keeps the dollars apart, a payment is
    // recorded from the card, and the payments page lists it.
    void orderPayments()
    {
        QVERIFY(m_window);
        // Looks among the card payments for one in dollars and goes on with its order. The first
        // match is enough.
        const Json usd = backendJson(u"/finance/payments?page=1&pageSize=500&method=CARD"_s);
        QString orderId;
        if (usd.is_object() && usd["items"].is_array()) {
            for (const Json &payment : usd["items"]) {
                if (payment.value("currency", std::string()) == "USD") {
                    orderId = QString::fromStdString(payment["orderId"].get<std::string>());
                    break;
                }
            }
        }
        QVERIFY2(!orderId.isEmpty(), "no seeded order paid in dollars");

        router().go(u"/orders/"_s + orderId);
        // This line is on the card only if the order has money in another currency, kept apart
        // from the total in roubles.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"order-payments-other-USD"_s), longWait);
        auto *scroll = shown<QScrollArea>(u"order-detail-scroll"_s);
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-payments-card"_s), 0, 0);
        shot(u"order-payments"_s);

        // Counted before the payment is added, as the seed decides how many there are.
        const int rows = int(shown<QWidget>(u"order-payments-card"_s)
                                 ->findChildren<QWidget *>(u"order-payment-row"_s)
                                 .size());
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"order-payments-add"_s)
                && shown<QPushButton>(u"order-payments-add"_s)->isEnabled(),
            longWait);
        tap(shown<QPushButton>(u"order-payments-add"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLineEdit>(u"add-payment-amount"_s), longWait);
        auto *amount = shown<QLineEdit>(u"add-payment-amount"_s);
        amount->setFocus();
        // With a decimal comma, the way it is written in Russian; the form has to accept it.
        typeText(amount, u"25,50"_s);
        shot(u"add-payment"_s);
        tap(shown<QPushButton>(u"add-payment-save"_s));
        // A paid-up order asks before going over its total.
        QTRY_VERIFY_WITH_TIMEOUT(
            !shown<QWidget>(u"add-payment-dialog"_s) || shown<QWidget>(u"add-payment-excess"_s),
            longWait);
        // Whether the question comes depends on how much of the seeded order is still open. Both
        // courses are right, so it is answered only if it is there.
        if (auto *excess = shown<QWidget>(u"add-payment-excess"_s)) {
            shot(u"add-payment-excess"_s);
            for (QPushButton *button : excess->findChildren<QPushButton *>())
                if (button->text() == u"Сохранить"_s)
                    tap(button);
        }
        // The card is looked up again on every try, because it may be rebuilt with the new
        // payment.
        QTRY_COMPARE_WITH_TIMEOUT(int(shown<QWidget>(u"order-payments-card"_s)
                                          ->findChildren<QWidget *>(u"order-payment-row"_s)
                                          .size()),
            rows + 1, longWait);
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-payments-card"_s), 0, 0);
        shot(u"order-payment-added"_s);
        // The order's ERIP invoices stand under its payments.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"erip-show-qr"_s)
                || shown<QWidget>(u"erip-empty"_s) || shown<QWidget>(u"erip-issue"_s),
            longWait);
        // The invoices lie in a card of their own below; which of the three states it shows
        // depends on the order.
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-erip-card"_s), 0, 0);
        shot(u"order-erip"_s);

        // The page writes its payments into the cache before it shows them: let the sync of
        // the step before finish with the database first.
        QVERIFY(drainDatabaseWork(longWait * 2));
        // Two times the usual wait below, since the list is written to the cache before it
        // appears.
        router().go(u"/payments"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"payment-card"_s), longWait * 2);
        shot(u"payments"_s);
    }

    // The configurator prices the defaults, then a stela model picked from the catalogue.
    void configuratorPricesAModel()
    {
        QVERIFY(m_window);
        router().go(u"/configurator"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"model-choose"_s), longWait);
        // The price of the defaults, kept as text, to see later that the model has changed it.
        const QString before = shown<QLabel>(u"configurator-total"_s)->text();
        shot(u"configurator"_s);
        tap(shown<QPushButton>(u"model-choose"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QListView>(u"picker-items"_s)
                && shown<QListView>(u"picker-items"_s)->model()->rowCount() > 0,
            longWait);
        shot(u"configurator-models"_s);
        auto *list = shown<QListView>(u"picker-items"_s);
        // The rows of a list view are painted, not widgets of their own, so the click goes to the
        // viewport at the middle of the first row's rectangle.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualRect(list->model()->index(0, 0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"model-name"_s), longWait);
        // Any other text will do: what the model costs depends on the catalogue. The page is left
        // as it is, since the next step sells this design.
        QTRY_VERIFY_WITH_TIMEOUT(
            shown<QLabel>(u"configurator-total"_s)->text() != before, longWait);
        shot(u"configurator-model"_s);
    }

    // The design priced above, with a fence and landscaping, goes into the open order of the
    // family the backend seeds; the order then holds the configurator's total.
    void configuratorToAnOpenOrder()
    {
        QVERIFY(m_window);
        // The step before left the configurator open with its model chosen. Going there again
        // could start a fresh design, so the page is only looked for.
        auto *screen = m_window->findChild<CatalogConfiguratorScreen *>();
        QVERIFY2(screen && screen->isVisible(), "the configurator of the step before is not shown");
        QVERIFY(screen->model()->state().model.has_value());

        // The fence: the section switched on, a model picked from the catalogue.
        auto *fence = shown<QWidget>(u"section-fence"_s);
        QVERIFY(fence);
        // The section's switch is found by its type inside the section. The choice of a fence
        // appears only once it is on.
        auto *fenceOn = fence->findChild<QCheckBox *>();
        QVERIFY(fenceOn);
        tap(fenceOn);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"fence-choose"_s), longWait);
        tap(shown<QPushButton>(u"fence-choose"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QListView>(u"picker-items"_s)
                && shown<QListView>(u"picker-items"_s)->model()->rowCount() > 0,
            longWait);
        auto *list = shown<QListView>(u"picker-items"_s);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualRect(list->model()->index(0, 0)).center());
        // The name of the model replaces the empty choice when the fence has been taken over into
        // the design.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"fence-name"_s), longWait);

        // Landscaping: a priced service of the catalogue as a line of the section.
        const Json services = backendJson(u"/catalog/items?page=1&pageSize=50&group=services"_s);
        // Left empty when nothing in the group suits, which is reported just below rather than
        // priced as nothing.
        std::optional<CatalogItem> service;
        if (services.is_object() && services["items"].is_array())
            for (const Json &json : services["items"]) {
                const CatalogItem item = CatalogItem::fromJson(json);
                // Asks the program's own rule whether the item may become a line, so the walk does
                // not pick a service that would be turned down.
                if (canAddLandscapeLine(item) && !item.code.startsWith(u"BLG-"_s)) {
                    service = item;
                    break;
                }
            }
        QVERIFY2(service, "no priced service on the backend");
        // The switch and the line are set in one update, so the price is worked out for both
        // together and never for a section that is on but empty.
        screen->model()->update([&](ConfiguratorState &s) {
            s.sections.landscapingOn = true;
            addLandscapeLine(s, *service);
        });
        shot(u"configurator-fence"_s);
        // Where the platform has a web engine (an X server), the live 3D preview's own picture
        // of the design; offscreen the preview shows its notice and has no page.
        if (Monument3DView *view = screen->preview3d(); view && view->state()) {
            // Only reached where the preview has a real page; elsewhere the whole block is passed
            // over.
            QTRY_VERIFY_WITH_TIMEOUT(view->state()->ready(), longWait);
            // Ready means the page takes calls; the design and its textures are drawn a moment
            // later, as for a user who looks at the preview before printing.
            QTest::qWait(5000);
            // The picture is asked from the page itself, because the window's own rendering need
            // not contain what a web view draws.
            const std::optional<QByteArray> still
                = runTask(view->state()->captureScreenshot(), longWait);
            QVERIFY(still && !still->isEmpty());
            QFile file(m_shots.filePath(
                u"%1-configurator-3d.png"_s.arg(++m_shotNumber, 2, 10, QLatin1Char('0'))));
            // The number of bytes written has to match, so a file cut short does not pass as a
            // picture.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(*still) == still->size());
        }

        // The family's open order, still without lines.
        const Json customers = backendJson(u"/customers?pageSize=5&search="_s
            + QString::fromUtf8(QUrl::toPercentEncoding(u"Ковалёва Ирина"_s)));
        // Exactly one customer may match. With two the wrong family's order could be filled.
        QVERIFY2(customers.is_object() && customers["items"].size() == 1, customers.dump().c_str());
        const QString customerId
            = QString::fromStdString(customers["items"][0]["id"].get<std::string>());
        const Json orders
            = backendJson(u"/orders?page=1&pageSize=20&status=NEW&customerId="_s + customerId);
        QVERIFY2(orders.is_object() && orders["orders"].size() == 1, orders.dump().c_str());
        const QString orderId
            = QString::fromStdString(orders["orders"][0]["id"].get<std::string>());
        // The order has to be empty, since its whole total is compared with the design below.
        QCOMPARE(backendLineCount(orderId), 0);

        // Worked out before the tap, while the design is certain to be the one that is sold.
        const double designTotal = total(screen->model()->state());
        QVERIFY(designTotal > 0);
        tap(screen->toOrderButton());
        const QString cardName = u"add-to-order-card-"_s + orderId;
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(cardName), longWait);
        shot(u"configurator-to-order"_s);
        auto *tile = shown<QWidget>(cardName)->findChild<QWidget *>(u"add-to-order-order"_s);
        QVERIFY(tile && tile->isEnabled());
        tap(tile);
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen->model()->state().output.lastOrderNumber.isEmpty(), longWait);
        // The design remembers the order it went into, and the number shown must be that of the
        // order picked in the sheet.
        QCOMPARE(screen->model()->state().output.lastOrderNumber,
            QString::fromStdString(orders["orders"][0]["orderNumber"].get<std::string>()));
        const Json order = backendJson(u"/orders/"_s + orderId);
        // The model, the fence and the landscaping service make three at the least; parts that are
        // on by default may add more.
        const int lines = int(order["items"].size());
        QVERIFY(lines >= 3);
        // Each line is kept in whole kopecks.
        const double orderTotal
            = QString::fromStdString(order["totalAmount"].get<std::string>()).toDouble();
        // Rounding a line to whole kopecks moves it by at most half of one, 0.005. With four lines
        // the two totals may therefore differ by 0.02.
        QVERIFY2(qAbs(orderTotal - designTotal) <= 0.005 * lines,
            qPrintable(u"order %1, design %2"_s.arg(orderTotal).arg(designTotal)));
        // And yet both must read the same once they are written as money, which is what the
        // customer sees.
        QCOMPARE(money(orderTotal), money(designTotal));
        shot(u"configurator-in-order"_s);
        closeNotice();
    }

    // The calculator prices a monument with installation and two engraved portraits; the
    // calculation goes into an open order as three lines, and the calculator starts anew.
    void calculatorToAnOpenOrder()
    {
        QVERIFY(m_window);
        // The three are taken from the backend by their codes, so their prices are the current
        // ones and can be added up below.
        const std::optional<CatalogItem> monument
            = backendItem(u"productFamily=PM-11&pageSize=50"_s, u"PM-11-1"_s);
        const std::optional<CatalogItem> installation
            = backendItem(u"groups=services&pageSize=200"_s, u"SV-501"_s);
        const std::optional<CatalogItem> portrait
            = backendItem(u"groups=services&pageSize=200"_s, u"SV-508"_s);
        QVERIFY(monument && installation && portrait);
        const auto [orderId, linesBefore] = backendOrder(u"NEW"_s);
        // A count of minus one means that the order could not be read, and the comparison at the
        // end would be worthless.
        QVERIFY2(!orderId.isEmpty() && linesBefore >= 0, "no open BYN order on the backend");
        // This order may hold lines from earlier steps, so only the growth of its total is
        // compared.
        const double orderBefore = backendOrderTotal(orderId);

        router().go(u"/calculator"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<CostCalculatorScreen>(), longWait);
        auto *calculator = shown<CostCalculatorScreen>();
        // Begins empty: a leftover from elsewhere would be counted into the total and into the
        // order.
        QVERIFY(!m_container->read(calculatorProvider).hasContent());

        // The monument, found by its code in the picker.
        tap(shown<QWidget>(u"product-choose"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLineEdit>(u"picker-search"_s), longWait);
        typeText(shown<QLineEdit>(u"picker-search"_s), monument->code);
        // Waits until the search has narrowed the list to the one item, so that the row tapped
        // below cannot be another.
        QTRY_VERIFY_WITH_TIMEOUT(shown<LazyColumn>(u"picker-list"_s)
                && shown<LazyColumn>(u"picker-list"_s)->itemCount() == 1
                && shown<QWidget>(u"picker-row"_s),
            longWait);
        shot(u"calculator-picker"_s);
        tap(shown<QWidget>(u"picker-row"_s));
        // The label does not exist before a product is chosen; until then an empty text is
        // compared.
        QTRY_COMPARE_WITH_TIMEOUT(
            shown<QLabel>(u"product-name"_s) ? shown<QLabel>(u"product-name"_s)->text() : QString(),
            monument->name, longWait);

        // Installation once, engraving for two portraits.
        ServiceCheckTile *tile = nullptr;
        // Each try of the wait scrolls the page further down until the row has been built, then
        // stops at it.
        QTRY_VERIFY_WITH_TIMEOUT((tile = calculatorTile(calculator, installation->id)), longWait);
        // The check mark is tapped and not the tile, whose middle may belong to something else.
        tap(tile->check());
        QTRY_VERIFY_WITH_TIMEOUT((tile = calculatorTile(calculator, portrait->id)), longWait);
        tap(tile->check());
        // The quantity can be set only for a service that is chosen, so the selector appears after
        // the tap. It starts at one, and a single press of plus gives the two portraits.
        QTRY_VERIFY_WITH_TIMEOUT(tile->selector()->isVisible(), longWait);
        tap(requireChild<QToolButton>(tile->selector(), u"quantity-plus"_s));
        const CalculatorState state = m_container->read(calculatorProvider);
        // Read after the taps as a copy; the sums below refer to this moment.
        QCOMPARE(state.selectedServices.size(), 2);
        QCOMPARE(state.getServiceQuantity(portrait->id), 2.0);

        // A lower price counts before the base price. With a monument from 1000, an installation
        // for 300 and portraits at 150 it would be 1000 + 300 + 2 × 150 = 1600.
        const double total = monument->priceFrom.value_or(monument->basePrice)
            + installation->basePrice + 2 * portrait->basePrice;
        QCOMPARE(state.totalPrice(), total);
        // The same total is expected in the calculation's last line, written by the same
        // formatter.
        auto *totalLine = requireChild<QWidget>(calculator->breakdown(), u"breakdown-total"_s);
        calculator->scrollArea()->ensureWidgetVisible(totalLine);
        QCOMPARE(requireChild<QLabel>(totalLine, u"price-amount"_s)->text(),
            PriceBreakdownWidget::formatPrice(total));
        shot(u"calculator"_s);

        tap(shown<QPushButton>(u"calculator-add-to-order"_s));
        const QString cardName = u"add-to-order-card-"_s + orderId;
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(cardName), longWait);
        auto *order = shown<QWidget>(cardName)->findChild<QWidget *>(u"add-to-order-order"_s);
        QVERIFY(order && order->isEnabled());
        tap(order);
        // Three lines, not four: the two portraits are one line with a quantity of two.
        QTRY_COMPARE_WITH_TIMEOUT(backendLineCount(orderId), linesBefore + 3, longWait);
        // Empty again once everything is in the order, so the same calculation cannot be added a
        // second time by mistake.
        QTRY_VERIFY_WITH_TIMEOUT(!m_container->read(calculatorProvider).hasContent(), longWait);
        // The difference of two decimal totals may be off in its last digits, so both sides are
        // compared as the price is written.
        QCOMPARE(PriceBreakdownWidget::formatPrice(backendOrderTotal(orderId) - orderBefore),
            PriceBreakdownWidget::formatPrice(total));
        shot(u"calculator-in-order"_s);
        closeNotice();
    }

    // An order in production gets a production task from its page: "Добавить задачу" opens
    // the task form for that order, and the saved task is counted on the order's page.
    void addATaskFromAnOrder()
    {
        QVERIFY(m_window);
        // An order in production whose materials are reserved, so that its production stage
        // has something to write off.
        const Json orders = backendJson(u"/orders?page=1&pageSize=50&status=IN_PROGRESS"_s);
        QVERIFY2(orders.is_object() && orders["orders"].is_array(), orders.dump().c_str());
        QString orderId;
        // Tries the orders in turn, with two requests for each, until one has material reserved
        // and none written off. Only there can the completion of a stage in the next step move
        // anything.
        for (const Json &order : orders["orders"]) {
            const QString number
                = QString::fromStdString(order.value("orderNumber", std::string()));
            // The moves have no filter by order here; they are found by the note that carries the
            // order's number. The program builds that note itself, and it has to be encoded for
            // the query.
            const Json reserve = backendJson(u"/inventory/moves?pageSize=500&notes="_s
                + QString::fromUtf8(QUrl::toPercentEncoding(reserveNoteFor(number))));
            const Json consumed = backendJson(u"/inventory/moves?pageSize=500&notes="_s
                + QString::fromUtf8(QUrl::toPercentEncoding(consumptionNoteFor(number))));
            if (reserve.is_object() && !reserve["items"].empty() && consumed.is_object()
                && consumed["items"].empty()) {
                orderId = QString::fromStdString(order["id"].get<std::string>());
                m_taskOrderNumber = number;
                break;
            }
        }
        QVERIFY2(!orderId.isEmpty(), "no order in production with reserved materials");
        const auto taskCount = [&] {
            // The server sends the number of tasks inside "_count". Minus one stands for an answer
            // without it, which the check before the form is opened refuses.
            const Json order = backendJson(u"/orders/"_s + orderId);
            return order.is_object() ? order.value("_count", Json::object()).value("tasks", -1)
                                     : -1;
        };
        // The ids and not only the number, because the new task is found as the difference between
        // two such sets.
        const auto taskIds = [&] {
            QSet<QString> ids;
            const Json tasks = backendJson(u"/production/tasks?pageSize=200&orderId="_s + orderId);
            if (tasks.is_object() && tasks["items"].is_array()) {
                for (const Json &task : tasks["items"])
                    ids.insert(QString::fromStdString(task.value("id", std::string())));
            }
            return ids;
        };
        const int tasksBefore = taskCount();
        QVERIFY(tasksBefore >= 0);
        const QSet<QString> idsBefore = taskIds();

        router().go(u"/orders/"_s + orderId);
        const auto tasksTitle = [this] {
            auto *title = shown<QLabel>(u"order-tasks-title"_s);
            return title ? title->text() : QString();
        };
        // The heading must agree with the server before the task is added, for instance "Задачи
        // (3)", so that the "(4)" later is due to this step.
        QTRY_COMPARE_WITH_TIMEOUT(tasksTitle(), u"Задачи (%1)"_s.arg(tasksBefore), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"order-add-task"_s), longWait);
        auto *scroll = shown<QScrollArea>(u"order-detail-scroll"_s);
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(shown<QPushButton>(u"order-add-task"_s));
        shot(u"order-tasks"_s);
        tap(shown<QPushButton>(u"order-add-task"_s));

        // The form comes for that order: no order to pick, a production task by default.
        QTRY_VERIFY_WITH_TIMEOUT(shown<TaskFormScreen>()
                && shown<TaskFormScreen>()->orderId() == orderId
                && shown<QPushButton>(u"task-save"_s)
                && shown<QPushButton>(u"task-save"_s)->isEnabled(),
            longWait);
        auto *form = shown<TaskFormScreen>();
        // The field exists but stays hidden, since the order is settled by the page the form came
        // from.
        QVERIFY(!form->findChild<QLineEdit *>(u"task-order"_s)->isVisible());
        auto *type = form->findChild<QComboBox *>(u"task-type"_s);
        QVERIFY(type);
        // The kind is left as the form proposes it; the ledger check of the next step needs a
        // production task.
        QCOMPARE(type->currentText(), u"Производство"_s);
        auto *stage = form->findChild<QLineEdit *>(u"task-stage"_s);
        QVERIFY(stage);
        stage->setFocus();
        typeText(stage, u"Полировка"_s);
        shot(u"task-form"_s);
        tap(shown<QPushButton>(u"task-save"_s));

        // Back on the order's page, which counts the new task.
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"Задача создана"_s, longWait);
        // The form returns to the page it was opened from, and that page has to count again by
        // itself.
        QTRY_COMPARE_WITH_TIMEOUT(router().location(), u"/orders/"_s + orderId, longWait);
        QTRY_COMPARE_WITH_TIMEOUT(tasksTitle(), u"Задачи (%1)"_s.arg(tasksBefore + 1), longWait);
        QCOMPARE(taskCount(), tasksBefore + 1);
        shot(u"task-added"_s);

        const QSet<QString> added = taskIds() - idsBefore;
        // Exactly one new id. None would mean that nothing was saved, two that the tap was handled
        // twice.
        QCOMPARE(int(added.size()), 1);
        // Handed on to the board step, which refuses to run without it.
        m_taskId = *added.begin();
        // The server's copy is read: kind, stage and the status a new task begins with.
        const Json task = backendJson(u"/production/tasks/"_s + m_taskId);
        QVERIFY2(task.is_object(), task.dump().c_str());
        QCOMPARE(QString::fromStdString(task.value("type", std::string())), u"PRODUCTION"_s);
        QCOMPARE(QString::fromStdString(task.value("stage", std::string())), u"Полировка"_s);
        QCOMPARE(QString::fromStdString(task.value("status", std::string())), u"PENDING"_s);
    }

    // The task added above is started and completed on the board: completing a production
    // stage writes the order's reserved materials off, and the notice says so.
    void completeATaskOnTheBoard()
    {
        // Two moves on the board, each through the card's sheet, and then a look into the stock
        // ledger. Starting a task writes nothing off; completing the stage does.
        QVERIFY(m_window);
        QVERIFY2(!m_taskId.isEmpty(), "the step before added no task");
        router().go(u"/tasks"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"tasks-kanban"_s), longWait);
        shot(u"tasks-hub"_s);
        tap(shown<QPushButton>(u"tasks-kanban"_s));
        QTRY_COMPARE_WITH_TIMEOUT(router().location(), u"/tasks/kanban"_s, longWait);

        moveOnBoard(u"PENDING"_s, u"IN_PROGRESS"_s);
        QTRY_VERIFY_WITH_TIMEOUT(boardCard(u"IN_PROGRESS"_s, m_taskId), longWait);
        // The card may stand in the new column before the server has stored it. The second move
        // waits for the stored status, so that it starts from IN_PROGRESS on both sides.
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromStdString(
                backendJson(u"/production/tasks/"_s + m_taskId).value("status", std::string())),
            u"IN_PROGRESS"_s, longWait);

        moveOnBoard(u"IN_PROGRESS"_s, u"COMPLETED"_s);
        // The number is captured from the notice: "(3 мат.)" gives 3, the count of materials the
        // program says it wrote off.
        static const QRegularExpression writtenOff(
            u"^Этап выполнен: материалы списаны \\((\\d+) мат\\.\\)$"_s);
        QRegularExpressionMatch notice;
        // The match is kept by the wait, since the notice disappears by itself and could not be
        // read again later.
        QTRY_VERIFY2_WITH_TIMEOUT((notice = writtenOff.match(noticeText())).hasMatch(),
            qPrintable(noticeText()), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(boardCard(u"COMPLETED"_s, m_taskId), longWait);
        shot(u"board-completed"_s);

        // The ledger holds the write-off of the order, each move tied to the task, one per
        // material the notice counts.
        const Json task = backendJson(u"/production/tasks/"_s + m_taskId);
        QCOMPARE(QString::fromStdString(task.value("status", std::string())), u"COMPLETED"_s);
        // Searched by the note for consumption, the one that had no moves when the order was
        // chosen.
        const Json moves = backendJson(u"/inventory/moves?pageSize=500&notes="_s
            + QString::fromUtf8(QUrl::toPercentEncoding(consumptionNoteFor(m_taskOrderNumber))));
        QVERIFY2(moves.is_object() && moves["items"].is_array(), moves.dump().c_str());
        // A set, because a material could take more than one move while the notice counts
        // materials.
        QSet<QString> materials;
        for (const Json &move : moves["items"]) {
            // The type is tested before the value is read: a move with no task has a null there.
            QVERIFY2(move["taskId"].is_string(), move.dump().c_str());
            QCOMPARE(QString::fromStdString(move["taskId"].get<std::string>()), m_taskId);
            materials.insert(QString::fromStdString(move.value("materialId", std::string())));
        }
        // The ledger has to confirm the notice. The check after it rules out that both are zero.
        QCOMPARE(int(materials.size()), notice.captured(1).toInt());
        QVERIFY(!materials.isEmpty());
    }

    // An installation planned in the calendar for today: the backend stores it and the day's
    // list shows it.
    void planAnInstallation()
    {
        QVERIFY(m_window);
        // Taken once, so that the range asked for before and after is the same day even close to
        // midnight.
        const QDate today = QDate::currentDate();
        // The demo data may hold events today, so the new one is found by taking these away.
        const QMap<QString, Json> before = installationsOn(today);

        router().go(u"/scheduler"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            shown<QWidget>(u"scheduler-content"_s) && shown<QPushButton>(u"scheduler-create"_s),
            longWait);
        shot(u"calendar"_s);
        tap(shown<QPushButton>(u"scheduler-create"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"add-installation"_s), longWait);
        auto *form = shown<QWidget>(u"add-installation"_s);
        auto *notes = form->findChild<QPlainTextEdit *>();
        QVERIFY(notes);
        const QString note = u"Установка памятника, бригада Жука"_s;
        notes->setFocus();
        // The notes are the only thing filled in; the kind, the day and the hour are those the
        // form proposes.
        typeText(notes, note);
        shot(u"plan-installation"_s);
        tap(requireChild<QPushButton>(form, u"add-installation-save"_s));

        // Stored for today at nine with the notes, and listed under the day.
        QMap<QString, Json> added;
        // Asked again until something is left after the old ids are removed. The extra parentheses
        // keep the lambda a single argument of the macro.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            added = installationsOn(today);
            for (const QString &id : before.keys())
                added.remove(id);
            return !added.isEmpty();
        }()),
            longWait);
        QCOMPARE(int(added.size()), 1);
        const QString id = added.firstKey();
        const Json event = added.first();
        QCOMPARE(QString::fromStdString(event.value("type", std::string())), u"installation"_s);
        QCOMPARE(QString::fromStdString(event.value("status", std::string())), u"planned"_s);
        QCOMPARE(QString::fromStdString(event.value("notes", std::string())), note);
        const QDateTime at = QDateTime::fromString(
            QString::fromStdString(event.value("scheduledDate", std::string())), Qt::ISODateWithMs);
        // The server keeps the moment in UTC; it has to be nine in the morning again in local
        // time.
        QCOMPARE(at.toLocalTime(), QDateTime(today, QTime(9, 0)));
        // The new row is named after the server's id, so the day's list has been filled from the
        // stored event.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"installation-"_s + id), longWait);
        // The full text is read, because a narrow row may show the title cut short.
        QCOMPARE(requireChild<ElidedLabel>(shown<QWidget>(u"installation-"_s + id), u"tile-title"_s)
                     ->fullText(),
            u"Монтаж"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>(u"add-installation"_s), longWait);
        shot(u"installation-planned"_s);
    }

    // The crew member signs in, opens today's route from the hub, checks in at the first stop
    // with the device's position and adds a photo from the camera; the backend holds both.
    void checkInAndAddAPhotoAsAWorker()
    {
        // Changes the session from the owner to a crew member, and with it the token of the walk's
        // own requests. That session stays for the next step.
        QVERIFY(m_window);
        signOut();
        if (QTest::currentTestFailed())
            return;
        signIn(u"worker@demo.lapidor"_s, u"worker-demo-1"_s);
        if (QTest::currentTestFailed())
            return;
        // The id picks out this worker's stop among those of the day.
        const std::optional<User> worker = m_container->read(authProvider).user;
        QVERIFY(worker);

        // The device stands at the cemetery; the route asks for the position as it opens.
        m_location->position = GeoPosition { 53.9747, 27.6118 };
        router().go(u"/tasks"_s);
        // The hub offers the routes to a worker too, so the way there is the one used in the
        // field.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"tasks-routes"_s), longWait);
        tap(shown<QPushButton>(u"tasks-routes"_s));
        QTRY_COMPARE_WITH_TIMEOUT(router().location(), u"/tasks/routes"_s, longWait);

        // The nine o'clock stop waits for the worker.
        QTRY_VERIFY_WITH_TIMEOUT(workersMorningStop(worker->id), longWait);
        RouteStopCard *stop = workersMorningStop(worker->id);
        // A copy of the stop's data: after the check-in its card is replaced, and the id is still
        // needed.
        const RoutePoint point = stop->point();
        QCOMPARE(point.status, u"PENDING"_s);
        // The button exists only on a stop that can be checked in, hence the test for null before
        // the one for enabled.
        QVERIFY(stop->checkInButton() && stop->checkInButton()->isEnabled());
        shot(u"day-route"_s);

        // Check-in where the device stands.
        tap(stop->checkInButton());
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"Check-in выполнен"_s, longWait);
        // Status and position are read from the server, since the notice alone only says what the
        // program believes.
        const Json task = backendJson(u"/production/tasks/"_s + point.taskId);
        QVERIFY2(task.is_object() && task["geoCheckin"].is_object(), task.dump().c_str());
        QCOMPARE(QString::fromStdString(task.value("status", std::string())), u"IN_PROGRESS"_s);
        // Exactly the coordinates given to the fake device, so they were neither swapped nor
        // rounded on the way.
        QCOMPARE(task["geoCheckin"].value("latitude", 0.0), 53.9747);
        QCOMPARE(task["geoCheckin"].value("longitude", 0.0), 27.6118);
        // The stop has to come back under its new status, and with its photo button enabled,
        // before the photo can be taken.
        QTRY_VERIFY_WITH_TIMEOUT(routeStop(point.taskId, u"IN_PROGRESS"_s)
                && routeStop(point.taskId, u"IN_PROGRESS"_s)->photoButton()->isEnabled(),
            longWait);
        shot(u"checked-in"_s);

        // A photo from the camera: a copy, since the program may remove the files it is given.
        const QString photo = m_dir.filePath(u"stop-photo.png"_s);
        // The file comes from the server's own demo photos.
        QVERIFY(QFile::copy(
            repositoryDir().filePath(u"devserver/photos/monument-straight-grey.png"_s), photo));
        // Queued before the tap, because the program asks for the picture as soon as the button is
        // pressed.
        m_camera->queueAnswer(PickedFile::onDisk(photo, u"image/png"_s));
        const int uploadsBefore = uploadsStored();
        tap(routeStop(point.taskId, u"IN_PROGRESS"_s)->photoButton());
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"Фото добавлено"_s, longWait);
        // The calls of the whole run are counted: this is the first step that uses the camera, and
        // one tap may open it only once.
        QCOMPARE(int(m_camera->calls().size()), 1);
        QCOMPARE(m_camera->calls().first().source, ImageSource::Camera);
        // The backend logs the request once it has answered it.
        QTRY_COMPARE_WITH_TIMEOUT(uploadsStored(), uploadsBefore + 1, longWait);
        shot(u"photo-added"_s);
    }

    // The inbox from home: a new Telegram conversation goes into the funnel as a lead, and the
    // reply after it is sent through the conversation and counts as the lead's first touch; a
    // WhatsApp conversation from the number of an open lead is linked to that lead.
    void answerAConversationAndPutItIntoTheFunnel()
    {
        // Follows one conversation from unread to answered and checks it on both sides, in the
        // pages and on the server; then it links a second one to a lead that exists.
        QVERIFY(m_window);
        // The "data" of a backend answer; an empty object when there is none.
        const auto dataOf = [this](const QString &path) {
            // The inner object is returned as a copy, since the answer it lies in ends with this
            // function.
            Json answer = backendJson(path);
            return answer.is_object() && answer["data"].is_object() ? Json(answer["data"])
                                                                    : Json::object();
        };
        // Found by the contact's name, and looked up anew each time, because the inbox is read
        // again after each change.
        const auto row = [this](const QString &title) -> ConversationRow * {
            for (ConversationRow *candidate : m_window->findChildren<ConversationRow *>()) {
                if (candidate->isVisible() && candidate->title() == title)
                    return candidate;
            }
            return nullptr;
        };
        router().go(u"/home"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QToolButton>(u"home-conversations"_s), longWait);
        tap(shown<QToolButton>(u"home-conversations"_s));
        QTRY_VERIFY_WITH_TIMEOUT(row(u"Марина"_s), longWait);
        QVERIFY(row(u"Марина"_s)->isEmphasised());
        QCOMPARE(row(u"Марина"_s)->unreadBadge()->text(), u"2"_s);
        // Kept for the requests below; the row itself is replaced when the inbox refreshes.
        const QString conversationId = row(u"Марина"_s)->conversation().id;
        const QString path = u"/messaging/conversations/"_s + conversationId;
        shot(u"conversations"_s);

        // Opening the chat reads it.
        tap(row(u"Марина"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<ConversationScreen>(), longWait);
        ConversationScreen *chat = shown<ConversationScreen>();
        // Two messages in the chat, the same number as on the badge before.
        QTRY_COMPARE_WITH_TIMEOUT(chat->bubbles().size(), 2, longWait);
        // No button marks the messages as read: opening the chat has to tell the server.
        QTRY_COMPARE_WITH_TIMEOUT(dataOf(path).value("unreadCount", -1), 0, longWait);

        // Into the funnel: a new lead of the conversation.
        tap(chat->funnelButton());
        // The notice is looked for on the host the chat names, because a page shows its notices
        // over itself.
        QTRY_COMPARE_WITH_TIMEOUT(
            shownSnackText(chat->noticeHost()), u"Обращение заведено в воронке"_s, longWait);
        QVERIFY(chat->leadId());
        const QString leadId = *chat->leadId();
        // The link is stored at both ends: the conversation names the lead here, and the lead
        // names the conversation below.
        QCOMPARE(QString::fromStdString(dataOf(path).value("leadId", std::string())), leadId);
        const Json lead = dataOf(u"/leads/"_s + leadId);
        QCOMPARE(QString::fromStdString(lead.value("contactName", std::string())), u"Марина"_s);
        QCOMPARE(QString::fromStdString(lead.value("stage", std::string())), u"INQUIRY"_s);
        QCOMPARE(QString::fromStdString(lead.value("source", std::string())), u"MESSENGER"_s);
        QCOMPARE(
            QString::fromStdString(lead.value("conversationId", std::string())), conversationId);
        // The rotation gave it an owner.
        QVERIFY2(lead.contains("ownerId") && lead.at("ownerId").is_string(), lead.dump().c_str());
        // The history has to hold an entry before its last one is read; its reason tells that the
        // owner was set by the program and not by a person.
        QVERIFY(lead.contains("history") && lead.at("history").is_array()
            && !lead.at("history").empty());
        QCOMPARE(QString::fromStdString(lead.at("history").back().value("reason", std::string())),
            u"auto"_s);
        shot(u"conversation-in-funnel"_s);

        // The reply goes out and touches the lead.
        chat->replyField()->setFocus();
        // The text is used again below, in the bubble and in the row of the inbox, so it has to
        // stay the same in all places.
        typeText(chat->replyField(), u"Добрый день! Пришлём расчёт сегодня."_s);
        tap(chat->sendButton());
        // The reply adds one bubble to the two. The field is emptied, which keeps it from being
        // sent twice.
        QTRY_COMPARE_WITH_TIMEOUT(chat->bubbles().size(), 3, longWait);
        QCOMPARE(chat->bubbles().last()->body(), u"Добрый день! Пришлём расчёт сегодня."_s);
        QVERIFY(chat->replyField()->toPlainText().isEmpty());
        // The lead's first touch is written by the server as a consequence of the message, perhaps
        // a moment after it, so it is asked for repeatedly.
        QTRY_VERIFY_WITH_TIMEOUT(
            dataOf(u"/leads/"_s + leadId).value("firstTouchSrc", std::string()) == "msg_out",
            longWait);
        shot(u"conversation-answered"_s);

        // Back in the inbox the conversation shows it is in the funnel.
        tap(requireChild<QToolButton>(chat, u"conversation-back"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<ConversationScreen>(), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(row(u"Марина"_s)
                && row(u"Марина"_s)->subtitle()
                    == u"Telegram · Новое · в воронке\nДобрый день! Пришлём расчёт сегодня."_s
                && !row(u"Марина"_s)->unreadBadge()->isVisible(),
            longWait);

        // The same number as an open lead: linked to it.
        QTRY_VERIFY_WITH_TIMEOUT(row(u"Игорь"_s), longWait);
        // This person wrote from a number that an open lead already has.
        tap(row(u"Игорь"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<ConversationScreen>(), longWait);
        chat = shown<ConversationScreen>();
        tap(chat->funnelButton());
        // Only the start is compared: what follows in brackets is the lead's stage, which the seed
        // decides.
        QTRY_VERIFY_WITH_TIMEOUT(shownSnackText(chat->noticeHost())
                                     .startsWith(u"Диалог привязан к обращению «Игорь Зайцев» ("_s),
            longWait);
        shot(u"conversation-linked"_s);
        tap(requireChild<QToolButton>(chat, u"conversation-back"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<ConversationScreen>(), longWait);
        // The inbox is closed too, so that the next step does not find its rows behind a page.
        tap(requireChild<QToolButton>(shown<ConversationsScreen>(), u"page-back"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<ConversationsScreen>(), longWait);
    }

    // The summary's row of the lead, null while there is none.
    static MorningRow *firstRowOf(MorningSummaryScreen *summary, const QString &leadId)
    {
        // Only an exact name will do, as the id is known by now.
        for (MorningRow *row : summary->findChildren<MorningRow *>())
            if (row->isVisible() && row->objectName() == u"morning-row-"_s + leadId)
                return row;
        return nullptr;
    }

    // Works through the head's morning summary: the first lead that waits is marked as dealt with,
    // and the mark is looked up on the server. The row then leads to the funnel, where a new call
    // is entered, moved on by one stage and turned into an order. At the end the lead has to be
    // won and to name that order.
    void resolveAMorningRowAndTurnACallIntoAnOrder()
    {
        QVERIFY(m_window);
        // The summary is the head's: whoever came before signs out.
        if (m_container->read(authProvider).authenticated) {
            // Signed out even if it is the owner already, so the summary is opened in a new
            // session.
            signOut();
            if (QTest::currentTestFailed())
                return;
        }
        signIn(u"owner@demo.lapidor"_s, u"owner-demo-1"_s);
        if (QTest::currentTestFailed())
            return;

        router().go(u"/home"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QToolButton>(u"morning-summary"_s), longWait);
        tap(shown<QToolButton>(u"morning-summary"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<MorningSummaryScreen>(), longWait);
        MorningSummaryScreen *summary = shown<MorningSummaryScreen>();
        // The demo's leads waiting past their first answer come first, each to be resolved.
        const auto firstOpenRow = [summary]() -> MorningRow * {
            // A row is open as long as it offers the button to resolve it; a row that has been
            // dealt with shows a mark instead.
            for (MorningRow *row : summary->findChildren<MorningRow *>()) {
                if (row->isVisible() && row->objectName().startsWith(u"morning-row-"_s)
                    && row->findChild<QToolButton *>(u"morning-resolve"_s))
                    return row;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(firstOpenRow(), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(u"morning-review-debt"_s), longWait);
        MorningRow *row = firstOpenRow();
        // The id is part of the row's name: "morning-row-" followed by the lead's id. Taken now,
        // because the row is replaced after the save.
        const QString leadId = row->objectName().mid(QStringLiteral("morning-row-").size());
        shot(u"morning-summary"_s);

        tap(requireChild<QToolButton>(row, u"morning-resolve"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<InWindowDialog>(u"morning-review-dialog"_s), longWait);
        auto *dialog = shown<InWindowDialog>(u"morning-review-dialog"_s);
        // The dialog names the row it was opened from, so a note cannot end up with another person
        // unnoticed.
        QCOMPARE(dialog->title(), u"Разобрать: "_s + row->title());
        auto *note = requireChild<QLineEdit>(dialog, u"morning-review-note"_s);
        note->setFocus();
        typeText(note, u"Перезвонил, ждёт расчёт"_s);
        tap(requireChild<QPushButton>(dialog, u"morning-review-save"_s));
        // No action was picked in the dialog, so the notice shows the one that is set from the
        // start; the server has to hold the same one as "talked".
        QTRY_COMPARE_WITH_TIMEOUT(
            shownSnackText(summary), u"Разобрано: Поговорил с человеком"_s, longWait);

        // The server keeps today's mark of the row, signed by the owner.
        const Json marks = backendJson(u"/morning-review?day="_s + summary->day());
        // Stays null if no mark refers to the lead, and the check below then prints all the marks
        // of the day.
        Json kept;
        if (marks.is_object() && marks.contains("marks") && marks.at("marks").is_array()) {
            for (const Json &mark : marks.at("marks"))
                if (mark.is_object() && mark.value("ref", std::string()) == leadId.toStdString())
                    kept = mark;
        }
        QVERIFY2(kept.is_object(), marks.dump().c_str());
        QCOMPARE(QString::fromStdString(kept.value("action", std::string())), u"talked"_s);
        QCOMPARE(QString::fromStdString(kept.value("note", std::string())),
            u"Перезвонил, ждёт расчёт"_s);
        QCOMPARE(QString::fromStdString(kept.value("byId", std::string())),
            m_container->read(authProvider).user->id);
        // Read again, the row shows it resolved.
        QTRY_VERIFY_WITH_TIMEOUT(firstRowOf(summary, leadId)
                && firstRowOf(summary, leadId)->findChild<QWidget *>(u"morning-marked"_s),
            longWait);
        shot(u"morning-resolved"_s);

        // From the row to the funnel, where a call comes in and becomes an order.
        tap(firstRowOf(summary, leadId));
        // A tap on the row itself, not on its button, opens the funnel.
        QTRY_VERIFY_WITH_TIMEOUT(shown<LeadsScreen>(), longWait);
        LeadsScreen *funnel = shown<LeadsScreen>();
        QTRY_VERIFY_WITH_TIMEOUT(funnel->newLeadButton()->isEnabled(), longWait);
        tap(funnel->newLeadButton());
        QTRY_VERIFY_WITH_TIMEOUT(shown<InWindowDialog>(u"new-lead-dialog"_s), longWait);
        auto *create = shown<InWindowDialog>(u"new-lead-dialog"_s);
        const QString caller = u"Лидия Морозова"_s;
        auto *name = requireChild<QLineEdit>(create, u"new-lead-name"_s);
        name->setFocus();
        // The name has to be unlike those of the demo leads, since the new row is found by it.
        typeText(name, caller);
        auto *phone = requireChild<QLineEdit>(create, u"new-lead-phone"_s);
        phone->setFocus();
        typeText(phone, u"+375 44 987-65-43"_s);
        tap(requireChild<QPushButton>(create, u"new-lead-create"_s));
        QTRY_VERIFY_WITH_TIMEOUT(
            shownSnackText(funnel).startsWith(u"Обращение создано"_s), longWait);
        // Looked up on each call: the rows are made anew whenever the funnel is read, and a
        // pointer kept from before could be stale.
        const auto callerRow = [funnel, caller]() -> LeadRow * {
            for (LeadRow *row : funnel->rows())
                if (row->isVisible() && row->lead().contactName == caller)
                    return row;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(callerRow(), longWait);
        const QString newId = callerRow()->lead().id;
        // Opens the sheet of the new lead and returns it. It waits with waitUntil(), as the macros
        // cannot leave a function that returns a value; the caller tests the pointer.
        const auto openSheet = [this, &callerRow]() -> LeadSheet * {
            tap(callerRow());
            LeadSheet *sheet = nullptr;
            waitUntil(
                [&] {
                    sheet = shown<LeadSheet>();
                    return sheet != nullptr;
                },
                longWait);
            return sheet;
        };

        LeadSheet *sheet = openSheet();
        QVERIFY(sheet);
        tap(requireChild<ListTile>(sheet, u"lead-sheet-move-QUALIFIED"_s));
        QTRY_COMPARE_WITH_TIMEOUT(
            shownSnackText(funnel), u"«Лидия Морозова»: Потребность выяснена"_s, longWait);
        // The row has to show the new stage before the sheet is opened again, because what the
        // sheet offers depends on it.
        QTRY_VERIFY_WITH_TIMEOUT(
            callerRow() && callerRow()->lead().stage == LeadStage::qualified, longWait);

        sheet = openSheet();
        QVERIFY(sheet);
        tap(requireChild<ListTile>(sheet, u"lead-sheet-to-order"_s));
        InWindowDialog *confirm = nullptr;
        // The dialog has no name here and is recognised by its question. The lambda leaves it in
        // the variable.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (InWindowDialog *dialog : m_window->findChildren<InWindowDialog *>())
                    if (dialog->isVisible() && dialog->title() == u"Оформить заказ на смете?"_s)
                        confirm = dialog;
                return confirm != nullptr;
            }(),
            longWait);
        QPushButton *place = nullptr;
        // Its button is found by its text among those of the dialog.
        for (QPushButton *button : confirm->findChildren<QPushButton *>())
            if (button->text() == u"Оформить"_s)
                place = button;
        QVERIFY(place);
        tap(place);
        QTRY_VERIFY_WITH_TIMEOUT(shownSnackText(funnel).startsWith(u"Заказ "_s), longWait);
        shot(u"lead-to-order"_s);
        const Json won = backendJson(u"/leads/"_s + newId);
        // Read with and without the outer "data", like the visits.
        const Json wonLead = won.is_object() && won.contains("data") ? won.at("data") : won;
        QCOMPARE(QString::fromStdString(wonLead.value("stage", std::string())), u"WON"_s);
        // The order is known only through the lead, so an empty id would leave nothing to open.
        const QString orderId = QString::fromStdString(wonLead.value("orderId", std::string()));
        QVERIFY2(!orderId.isEmpty(), wonLead.dump().c_str());

        // The notice opens the order.
        SnackBar *notice = SnackBar::current(funnel);
        // The action is on the notice itself, so it is used while the notice is still shown.
        QVERIFY(notice && notice->actionButton());
        tap(notice->actionButton());
        QTRY_COMPARE_WITH_TIMEOUT(router().location(), u"/orders/"_s + orderId, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QScrollArea>(u"order-detail-scroll"_s), longWait);
        shot(u"lead-order"_s);
    }

    // From the installation calendar: a visit planned on the first day with free time, confirmed,
    // checked in on site, its checklist filled and a photo of the plot added.
    void planAndWorkASiteVisit()
    {
        // Goes through a whole visit: planned, confirmed, on site, checklist and photo. Status
        // changes are checked on the server, since the later steps offer the works of visits from
        // there.
        QVERIFY(m_window);
        signedIn();
        if (QTest::currentTestFailed())
            return;
        router().go(u"/scheduler"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QToolButton>(u"scheduler-visits"_s), longWait);
        tap(shown<QToolButton>(u"scheduler-visits"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<SiteVisitsScreen>(), longWait);
        SiteVisitsScreen *day = shown<SiteVisitsScreen>();
        // Either view means that the day has been read; which one it is depends on the demo data.
        QTRY_VERIFY_WITH_TIMEOUT(
            shown<QWidget>(u"visits-list"_s) || shown<QWidget>(u"visits-empty"_s), longWait);
        shot(u"visits-day"_s);

        // Tomorrow or the next day the surveyor works: today may be over.
        const QString surveyor = u"Андрей Ничипорук"_s;
        Chip *start = nullptr;
        // Each try goes one day on and asks for free times there, so the first day tried is
        // tomorrow. A day with none has its dialog cancelled. When a time is found the loop ends
        // with the form still open.
        for (int tries = 0; tries < 7 && !start; ++tries) {
            tap(requireChild<QToolButton>(day, u"visits-next-day"_s));
            tap(requireChild<QPushButton>(day, u"visits-plan"_s));
            QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"plan-visit-form"_s), longWait);
            auto *form = shown<QWidget>(u"plan-visit-form"_s);
            auto *who = requireChild<QLineEdit>(form, u"plan-visit-surveyor"_s);
            who->setFocus();
            typeText(who, surveyor);
            tap(requireChild<QPushButton>(form, u"plan-visit-search"_s));
            // Both answers end the search: the hint that nothing is free, or the first time
            // offered.
            QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"plan-visit-none"_s)
                    || shownStartingWith<Chip>(u"plan-visit-start-"_s),
                longWait);
            start = shownStartingWith<Chip>(u"plan-visit-start-"_s);
            if (!start) {
                // The cancel button is found by its text, and the dialog must be gone before the
                // next day is opened.
                for (QPushButton *button :
                    shown<InWindowDialog>(u"plan-visit-dialog"_s)->findChildren<QPushButton *>())
                    if (button->isVisible() && button->text() == u"Отмена"_s)
                        tap(button);
                QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>(u"plan-visit-form"_s), longWait);
            }
        }
        QVERIFY2(start, "no day of the week ahead has free time");
        // The same form in which the time was found, looked up again because the loop's own
        // variable has ended.
        auto *form = shown<QWidget>(u"plan-visit-form"_s);
        const auto fill = [form](const QString &key, const QString &text) {
            auto *field = requireChild<QLineEdit>(form, key);
            field->setFocus();
            typeText(field, text);
        };
        const QString client = u"Тамара Лукашевич"_s;
        fill(u"plan-visit-name"_s, client);
        fill(u"plan-visit-phone"_s, u"+375 29 555-12-34"_s);
        fill(u"plan-visit-cemetery"_s, u"Северное кладбище"_s);
        fill(u"plan-visit-section"_s, u"12"_s);
        fill(u"plan-visit-row"_s, u"4"_s);
        fill(u"plan-visit-place"_s, u"7"_s);
        // Chosen after the fields have been filled, so that nothing typed afterwards can discard
        // the choice.
        tap(start);
        // The chip's text is the time, and the notice has to repeat it.
        const QString time = start->text();
        shown<QScrollArea>(u"plan-visit-scroll"_s)->ensureWidgetVisible(start);
        shot(u"plan-visit"_s);
        tap(shown<QPushButton>(u"plan-visit-submit"_s));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"Выезд запланирован на "_s + time, longWait);

        ListTile *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            // Reset on each try, so that a row from an earlier list is not taken for the current
            // one.
            row = nullptr;
            for (ListTile *tile : day->findChildren<ListTile *>())
                if (tile->isVisible() && tile->title() == client)
                    row = tile;
            return row != nullptr;
        }()),
            longWait);
        // The rest of the row's name after "visit-" is the id given by the server.
        const QString visitId = row->objectName().mid(QStringLiteral("visit-").size());
        QCOMPARE(backendVisitStatus(visitId), u"PLANNED"_s);
        shot(u"visit-planned"_s);

        // Confirmed, then on site where the device stands.
        pickInVisitSheet(visitId, u"visit-sheet-status-confirmed"_s);
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"«"_s + client + u"»: Подтверждён"_s, longWait);
        // Read once without a wait: the notice appears after the server has answered.
        QCOMPARE(backendVisitStatus(visitId), u"CONFIRMED"_s);
        // Set before the check-in, which asks the device for its position.
        m_location->position = GeoPosition { 53.9747, 27.6118 };
        QTRY_VERIFY_WITH_TIMEOUT(shown<ListTile>(u"visit-"_s + visitId), longWait);
        tap(shown<ListTile>(u"visit-"_s + visitId));
        QTRY_VERIFY_WITH_TIMEOUT(shown<ListTile>(u"visit-sheet-status-onsite"_s), longWait);
        shot(u"visit-sheet"_s);
        tap(shown<ListTile>(u"visit-sheet-status-onsite"_s));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"«"_s + client + u"»: На месте"_s, longWait);
        QCOMPARE(backendVisitStatus(visitId), u"ONSITE"_s);

        // The checklist, every required answer given.
        pickInVisitSheet(visitId, u"visit-sheet-checklist"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"visit-checklist-screen"_s), longWait);
        auto *checklist = shown<QWidget>(u"visit-checklist-screen"_s);
        // Length and width of the plot in centimetres. The 220 is looked for on the server at the
        // end.
        for (const auto &[key, text] :
            { std::pair { u"cl-length"_s, u"220"_s }, std::pair { u"cl-width"_s, u"120"_s } }) {
            auto *field = requireChild<QLineEdit>(checklist, key);
            field->setFocus();
            typeText(field, text);
        }
        // Each entry names a chip or the start of a group of chips. For a group the first option
        // is as good as any; where the answer "Нет" is wanted, the name is given in full, so that
        // no further answers become due.
        for (const QString &prefix :
            { u"cl-CemeteryType-"_s, u"cl-Ограда есть-Нет"_s, u"cl-SoilSettlement-"_s,
                u"cl-SoilType-"_s, u"cl-FoundationProposal-"_s, u"cl-bare"_s,
                u"cl-DemolitionScope-"_s, u"cl-VehicleAccess-"_s, u"cl-Нужен подъёмник-Нет"_s }) {
            Chip *chip = nullptr;
            // The first match wins and later ones are passed over, so exactly one chip is tapped
            // per entry.
            for (Chip *candidate : checklist->findChildren<Chip *>())
                if (!chip && candidate->objectName().startsWith(prefix))
                    chip = candidate;
            QVERIFY2(chip, qPrintable(prefix));
            tap(chip);
        }
        // The line lists what is still missing, and the length must have left it. This shows that
        // typed values count as well as chips.
        QTRY_VERIFY_WITH_TIMEOUT(
            !requireChild<QLabel>(checklist, u"cl-missing-text"_s)->text().contains(u"длина"_s),
            longWait);
        shot(u"visit-checklist"_s);
        tap(requireChild<QPushButton>(checklist, u"cl-save"_s));
        QTRY_COMPARE_WITH_TIMEOUT(
            noticeText(), u"Чек-лист сохранён — можно отметить «Выполнен»"_s, longWait);

        // A photo of the plot from the foot end, from the camera.
        const QString photo = m_dir.filePath(u"plot-photo.png"_s);
        // QFile::copy does not overwrite, so a file of that name has to go first.
        QFile::remove(photo);
        QVERIFY(QFile::copy(
            repositoryDir().filePath(u"devserver/photos/monument-straight-grey.png"_s), photo));
        m_camera->queueAnswer(PickedFile::onDisk(photo, u"image/png"_s));
        pickInVisitSheet(visitId, u"visit-sheet-photos"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(u"visit-photos-screen"_s), longWait);
        auto *photos = shown<QWidget>(u"visit-photos-screen"_s);
        tap(requireChild<QToolButton>(photos, u"vp-shoot-FROM_FOOT"_s));
        // The source is asked for first; the queued answer stands for the camera only.
        QTRY_VERIFY_WITH_TIMEOUT(shown<ListTile>(u"vp-source-camera"_s), longWait);
        tap(shown<ListTile>(u"vp-source-camera"_s));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"Фото «От ног» сохранено"_s, longWait);
        // The stored photo has its own row, and the picture in it has to arrive before the window
        // is drawn.
        QTRY_VERIFY_WITH_TIMEOUT(shownStartingWith<ListTile>(u"vp-photo-"_s), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(picturesSettled(photos), longWait);
        shot(u"visit-photo"_s);
        tap(requireChild<QToolButton>(photos, u"page-back"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>(u"visit-photos-screen"_s), longWait);
        const Json stored = backendJson(u"/site-visits/"_s + visitId);
        const Json data
            = stored.is_object() && stored.contains("data") ? stored.at("data") : stored;
        // One photo and the length on the server: the two pieces of the visit that were added on
        // other pages.
        QVERIFY2(data.is_object() && data["photos"].is_array() && data["photos"].size() == 1,
            data.dump().c_str());
        QCOMPARE(data["checklist"].value("plotLengthCm", 0), 220);
        tap(requireChild<QToolButton>(day, u"page-back"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<SiteVisitsScreen>(), longWait);
    }

    // "Из выезда" on an order's page: a done visit's works go into the order as priced lines.
    void addAVisitsWorksToAnOrder()
    {
        QVERIFY(m_window);
        signedIn();
        if (QTest::currentTestFailed())
            return;
        // Any new order in roubles will do; its lines are counted now, as earlier steps may have
        // filled it.
        const auto [orderId, linesBefore] = backendOrder(u"NEW"_s);
        QVERIFY2(!orderId.isEmpty(), "the backend has no new order");
        router().go(u"/orders/"_s + orderId);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"order-from-visit"_s), longWait);
        shown<QScrollArea>(u"order-detail-scroll"_s)
            ->ensureWidgetVisible(shown<QPushButton>(u"order-from-visit"_s));
        tap(shown<QPushButton>(u"order-from-visit"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shownStartingWith<ListTile>(u"estimate-visit-"_s), longWait);
        shot(u"estimate-visits"_s);
        ListTile *withWorks = nullptr;
        // The text at a row's end begins with the number of works, so a visit starting with "0 "
        // has nothing to offer. The first visible one with works is taken.
        for (ListTile *row : m_window->findChildren<ListTile *>())
            if (!withWorks && row->isVisible() && row->objectName().startsWith(u"estimate-visit-"_s)
                && !row->trailingText().startsWith(u"0 "_s))
                withWorks = row;
        QVERIFY2(withWorks, "no done visit proposes works");
        tap(withWorks);

        // The lines the price list prices, as proposed.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"estimate-add"_s), longWait);
        // Counts the ticked lines, which is the number of lines the order has to gain and the
        // number the notice has to name.
        int checked = 0;
        for (QCheckBox *line : m_window->findChildren<QCheckBox *>()) {
            if (!line->isVisible() || !line->objectName().startsWith(u"estimate-line-"_s))
                continue;
            // Line and price field share the code in their names: estimate-line-X belongs to
            // estimate-price-X.
            const QString code = line->objectName().mid(QStringLiteral("estimate-line-").size());
            auto *price = shown<QLineEdit>(u"estimate-price-"_s + code);
            if (price && !price->text().isEmpty()) {
                line->setChecked(true);
                ++checked;
            } else {
                // Unticked on purpose, whatever the page proposes, so that only lines with a price
                // are added and the count stays right.
                line->setChecked(false);
            }
        }
        QVERIFY2(checked > 0, "no line of the visit is priced");
        shot(u"estimate-lines"_s);
        tap(shown<QPushButton>(u"estimate-add"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>(u"visit-estimate-screen"_s), longWait);
        // With two lines before and three ticked the server has to report five.
        QTRY_COMPARE_WITH_TIMEOUT(backendLineCount(orderId), linesBefore + checked, longWait);
        QTRY_COMPARE_WITH_TIMEOUT(
            noticeText(), u"В смету добавлено строк: "_s + QString::number(checked), longWait);
        shot(u"estimate-added"_s);
        // Its notice would stay over the next pages for its few seconds.
        if (SnackBar *notice = SnackBar::current(m_window.get()))
            notice->dismiss();
    }

    // A done visit's place into a new deceased person's form, and its plot into the configurator.
    void takeAVisitsPlaceAndPlot()
    {
        QVERIFY(m_window);
        signedIn();
        if (QTest::currentTestFailed())
            return;
        const Json customers = backendJson(u"/customers?page=1&pageSize=5"_s);
        QString customerId;
        // The list is looked for under three names, so the step does not depend on which one the
        // answer uses.
        for (const char *key : { "customers", "items", "data" })
            if (customers.is_object() && customers.contains(key) && customers[key].is_array()
                && !customers[key].empty())
                customerId = QString::fromStdString(customers[key][0].value("id", std::string()));
        QVERIFY2(!customerId.isEmpty(), customers.dump().c_str());
        // Opened by its address: only the new form is wanted here, not the way to it.
        router().go(u"/customers/"_s + customerId + u"/deceased/create"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"deceased-form-from-visit"_s), longWait);
        tap(shown<QPushButton>(u"deceased-form-from-visit"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shownStartingWith<ListTile>(u"place-visit-"_s), longWait);
        ListTile *withPlace = nullptr;
        // A disabled row is a visit that has nothing to take over, so the first enabled one is
        // used.
        for (ListTile *row : m_window->findChildren<ListTile *>())
            if (!withPlace && row->isVisible() && row->objectName().startsWith(u"place-visit-"_s)
                && row->isEnabled())
                withPlace = row;
        QVERIFY(withPlace);
        shot(u"visit-place-picker"_s);
        tap(withPlace);
        // The changes are shown first and written into the form only after they have been
        // confirmed.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"visit-place-apply"_s), longWait);
        shot(u"visit-place-changes"_s);
        tap(shown<QPushButton>(u"visit-place-apply"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>(u"visit-place-picker"_s), longWait);
        // Any cemetery will do, as the visit decides which; the field was empty in the new form.
        QTRY_VERIFY_WITH_TIMEOUT(
            !shown<QLineEdit>(u"deceased-form-cemetery"_s)->text().isEmpty(), longWait);
        shot(u"deceased-place-from-visit"_s);

        router().go(u"/configurator"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"plot-from-visit"_s), longWait);
        auto *plotButton = shown<QPushButton>(u"plot-from-visit"_s);
        // The page has more than one scroll area, so the one that contains the button is looked
        // for and scrolled.
        for (QScrollArea *area : m_window->findChildren<QScrollArea *>())
            if (area->isVisible() && area->isAncestorOf(plotButton))
                area->ensureWidgetVisible(plotButton, 0, 200);
        tap(plotButton);
        QTRY_VERIFY_WITH_TIMEOUT(shownStartingWith<ListTile>(u"done-visit-"_s), longWait);
        ListTile *sized = nullptr;
        // The cancel row begins with the same words as the visits and is enabled too, so it is
        // left out by its full name.
        for (ListTile *row : m_window->findChildren<ListTile *>())
            if (!sized && row->isVisible() && row->objectName().startsWith(u"done-visit-"_s)
                && row->isEnabled() && row->objectName() != u"done-visit-cancel"_s)
                sized = row;
        QVERIFY(sized);
        shot(u"done-visit-picker"_s);
        tap(sized);
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>(u"done-visit-picker"_s), longWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(u"plot-visit-text"_s)
                && !shown<QLabel>(u"plot-visit-text"_s)->text().isEmpty(),
            longWait);
        // The card grew with the sizes: scrolled to once its layout has settled.
        auto *visitText = shown<QLabel>(u"plot-visit-text"_s);
        QScrollArea *page = nullptr;
        for (QScrollArea *area : m_window->findChildren<QScrollArea *>())
            if (area->isVisible() && area->isAncestorOf(visitText))
                page = area;
        QVERIFY(page);
        // Scrolls again on every try, because the card is still growing, and is content only when
        // the whole label lies inside the viewport. Its corner is converted into the viewport's
        // coordinates for that.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            page->ensureWidgetVisible(visitText, 0, 120);
            const QRect shownAt(visitText->mapTo(page->viewport(), QPoint()), visitText->size());
            return page->viewport()->rect().contains(shownAt);
        }()),
            longWait);
        shot(u"configurator-plot-from-visit"_s);
    }

    // The routes screen's offline map draws the development backend's tiles.
    void routesOfflineMapShowsTiles()
    {
        QVERIFY(m_window);
        signedIn();
        if (QTest::currentTestFailed())
            return;
        router().go(u"/tasks/routes"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QToolButton>(u"routes-offline-map"_s), longWait);
        tap(shown<QToolButton>(u"routes-offline-map"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<TileMapView>(u"offline-map-view"_s), longWait);
        // The address of the map stays valid until its page is closed at the end of the step.
        TileMapView *map = shown<TileMapView>(u"offline-map-view"_s);
        // Drawn once no part of the view is the grey of a missing tile.
        const auto tiled = [map] {
            const QImage image = map->grab().toImage();
            // Samples every eighth pixel both ways, enough to find an empty tile without going
            // through the whole picture. The mask drops the opacity, so 0xFFE0E0E0 counts as grey;
            // a single grey sample means that a tile is missing.
            qsizetype grey = 0;
            qsizetype all = 0;
            for (int y = 0; y < image.height(); y += 8)
                for (int x = 0; x < image.width(); x += 8, ++all)
                    grey += (image.pixel(x, y) & 0xFFFFFF) == 0xE0E0E0;
            // An empty picture has no grey either, so at least one sample is required.
            return all > 0 && grey == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(tiled(), longWait);
        // The server's log shows that the tiles were asked from it.
        QVERIFY(m_serverOutput.contains("/tiles/"));
        QVERIFY(!shown<QWidget>(u"offline-map-hint"_s));
        shot(u"routes-offline-map"_s);
        tap(requireChild<QToolButton>(shown<QWidget>(u"offline-map-screen"_s), u"page-back"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<TileMapView>(u"offline-map-view"_s), longWait);
    }

    // The owner works a shift through from home's "Смена": starts it, goes to lunch, comes
    // back and finishes; the backend keeps the day with its lunch.
    void workAShiftFromHome()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        // Set before the shift starts, so that the start has a place to record.
        m_location->position = GeoPosition { 53.9006, 27.559 };
        ShiftScreen *page = openShiftFromHome();
        QVERIFY(page);
        // The offered actions are the state: start when off shift, lunch and finish while working,
        // resume during the break. Each tap is followed by a wait for the next action, because the
        // change is made on the server.
        QTRY_VERIFY_WITH_TIMEOUT(shiftAction(page, u"shift-start"_s), longWait);
        QCOMPARE(shiftState(page), u"Не на смене"_s);
        shot(u"shift"_s);

        tap(shiftAction(page, u"shift-start"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shiftAction(page, u"shift-lunch"_s), longWait);
        QVERIFY2(shiftState(page).startsWith(u"На смене с "_s), qPrintable(shiftState(page)));
        // The line with the place exists because the device gave a position.
        QVERIFY(page->findChild<QLabel *>(u"shift-place"_s));
        shot(u"shift-started"_s);

        tap(shiftAction(page, u"shift-lunch"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shiftAction(page, u"shift-resume"_s), longWait);
        QVERIFY2(shiftState(page).startsWith(u"Перерыв с "_s), qPrintable(shiftState(page)));
        shot(u"shift-lunch"_s);

        tap(shiftAction(page, u"shift-resume"_s));
        // Both have to be back: after the break one can finish or take another.
        QTRY_VERIFY_WITH_TIMEOUT(
            shiftAction(page, u"shift-finish"_s) && shiftAction(page, u"shift-lunch"_s), longWait);
        tap(shiftAction(page, u"shift-finish"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shiftAction(page, u"shift-start"_s), longWait);
        QCOMPARE(shiftState(page), u"Не на смене"_s);
        shot(u"shift-finished"_s);

        // Today's day on the backend: one closed span holding the closed lunch.
        const QString ownerId = m_container->read(authProvider).user->id;
        const QString month = QDate::currentDate().toString(u"yyyy-MM"_s);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const Json days = backendJson(u"/timesheet/month?ym="_s + month);
        // Stays null unless the month holds a day of this person with today's date, and the check
        // then prints the month.
        Json day;
        if (days.is_object() && days["days"].is_array())
            for (const Json &candidate : days["days"])
                if (candidate.value("userId", std::string()) == ownerId.toStdString()
                    && candidate.value("date", std::string()) == today.toStdString())
                    day = candidate;
        // One span exactly: coming back from lunch must go on with the same shift and not begin a
        // second.
        QVERIFY2(day.is_object() && day["spans"].is_array() && day["spans"].size() == 1,
            days.dump().c_str());
        const Json &span = day["spans"][0];
        // Both ends are there, that of the span and that of the break, so neither was left open
        // when the shift was finished.
        QVERIFY2(span["end"].is_string() && span["breaks"].is_array() && span["breaks"].size() == 1
                && span["breaks"][0]["end"].is_string(),
            span.dump().c_str());
        QCOMPARE(
            QString::fromStdString(span["breaks"][0].value("kind", std::string())), u"lunch"_s);
        closePage(page);
    }

    // From the shift page the owner opens the staff timesheet, approves an employee's month
    // and exports the month into a spreadsheet handed to the share service.
    void approveAndExportTheTimesheet()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        ShiftScreen *shift = openShiftFromHome();
        QVERIFY(shift);
        TimesheetScreen *sheet = openTimesheet(shift);
        QVERIFY(sheet);
        const QString ownerId = m_container->read(authProvider).user->id;
        // An employee's row still open for approval.
        const auto openRow = [&]() -> QPushButton * {
            // The owner's own row is passed over, since the step is about an employee. Rows
            // already approved have no such button.
            for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
                if (button->isVisible() && button->objectName().startsWith(u"ts-approve-"_s)
                    && button->objectName() != u"ts-approve-"_s + ownerId)
                    return button;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(openRow(), longWait);
        // Read before the tap, as the button disappears with the approval.
        const QString userId = openRow()->objectName().mid(QStringLiteral("ts-approve-").size());
        shot(u"timesheet"_s);

        tap(openRow());
        QTRY_VERIFY_WITH_TIMEOUT(dialogButton(u"Утвердить табель: "_s, u"Утвердить"_s), longWait);
        shot(u"timesheet-approve"_s);
        // The dialog's title begins with the question and goes on with a name, so the button is
        // looked for by the start of the title.
        tap(dialogButton(u"Утвердить табель: "_s, u"Утвердить"_s));
        // The row has to stay and only its button to go. A missing row alone would not show an
        // approval.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->findChild<QWidget *>(u"ts-row-"_s + userId)
                && !sheet->findChild<QWidget *>(u"ts-approve-"_s + userId),
            longWait);
        // Taken from the sheet, so that the server is asked about the month on display.
        const QString month = sheet->monthKeyShown();
        const Json approvals
            = backendJson(u"/timesheet/approvals?ym=%1&userId=%2"_s.arg(month, userId));
        QVERIFY2(approvals.is_object() && approvals["approvals"].is_array()
                && approvals["approvals"].size() == 1,
            approvals.dump().c_str());
        shot(u"timesheet-approved"_s);

        // Earlier shares would still be in the list, so the growth is what counts.
        const qsizetype sharedBefore = m_share->sharedFiles().size();
        QTRY_VERIFY_WITH_TIMEOUT(
            shown<QToolButton>(u"ts-export"_s) && shown<QToolButton>(u"ts-export"_s)->isEnabled(),
            longWait);
        tap(shown<QToolButton>(u"ts-export"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_share->sharedFiles().size(), sharedBefore + 1, longWait);
        // The file is named after the month shown: "tabel-", the year and month, ".xlsx".
        QCOMPARE(QFileInfo(m_share->sharedFiles().constLast()).fileName(),
            u"tabel-"_s + month + u".xlsx"_s);
        // An export that went wrong would have put up a notice.
        QVERIFY(noticeText().isEmpty());
        // The timesheet lies over the shift page, so it is closed first.
        closePage(sheet);
        closePage(shift);
    }

    // The payroll, opened from the timesheet, shows the month's accruals and is approved.
    void showAndApproveThePayroll()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        ShiftScreen *shift = openShiftFromHome();
        QVERIFY(shift);
        TimesheetScreen *sheet = openTimesheet(shift);
        QVERIFY(sheet);
        // The payroll is reached from the timesheet, so three pages lie on top of each other and
        // are closed in the reverse order at the end.
        tap(requireChild<QToolButton>(sheet, u"ts-payroll"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<PayrollScreen>(), longWait);
        PayrollScreen *payroll = shown<PayrollScreen>();
        QTRY_VERIFY_WITH_TIMEOUT(payroll->findChild<QPushButton *>(u"payroll-approve"_s)
                && payroll->findChild<QPushButton *>(u"payroll-approve"_s)->isVisible(),
            longWait);
        shot(u"payroll"_s);

        // An employee's accruals with their basis.
        ExpansionCard *first = nullptr;
        // Only the first visible card is opened; one employee is enough to see the basis of the
        // amounts.
        for (ExpansionCard *card : payroll->findChildren<ExpansionCard *>())
            if (card->isVisible() && !first)
                first = card;
        QVERIFY(first);
        // Opened by a call and not by a tap, since this step is about what is inside.
        first->setExpanded(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QWidget *line : first->findChildren<QWidget *>())
                    if (line->isVisible() && line->objectName().startsWith(u"payroll-line-"_s))
                        return true;
                return false;
            }(),
            longWait);
        shot(u"payroll-lines"_s);

        tap(payroll->findChild<QPushButton *>(u"payroll-approve"_s));
        QTRY_VERIFY_WITH_TIMEOUT(dialogButton(u"Утвердить ведомость "_s, u"Утвердить"_s), longWait);
        shot(u"payroll-approve"_s);
        tap(dialogButton(u"Утвердить ведомость "_s, u"Утвердить"_s));
        // The mark of the approval is made after the server has answered, and it takes the
        // button's place.
        QTRY_VERIFY_WITH_TIMEOUT(payroll->findChild<QWidget *>(u"payroll-approved"_s)
                && payroll->findChild<QWidget *>(u"payroll-approved"_s)->isVisible(),
            longWait);
        const QString month = QDate::currentDate().toString(u"yyyy-MM"_s);
        const Json kept = backendJson(u"/payroll/month/"_s + month);
        // The approved month is kept with its amounts: a month that is approved but empty would
        // not do.
        QVERIFY2(kept.is_object() && kept["data"].is_object() && kept["data"]["accruals"].is_array()
                && !kept["data"]["accruals"].empty(),
            kept.dump().c_str());
        shot(u"payroll-approved"_s);
        closePage(payroll);
        closePage(sheet);
        closePage(shift);
    }

    // The owner assigns a manager to an order that came from no lead, on the order's page.
    void assignAnOrdersPayrollManager()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        QString orderId;
        const Json page = backendJson(u"/orders?page=1&pageSize=50"_s);
        if (page.is_object() && page["orders"].is_array()) {
            // Asks for the manager of each order until one has none. The member must be there and
            // be null, so a failed request is not mistaken for an order without a manager.
            for (const Json &order : page["orders"]) {
                const QString id = QString::fromStdString(order.value("id", std::string()));
                const Json manager = backendJson(u"/payroll/order-manager/"_s + id);
                if (manager.is_object() && manager.contains("manager")
                    && manager["manager"].is_null()) {
                    orderId = id;
                    break;
                }
            }
        }
        QVERIFY2(!orderId.isEmpty(), "no seeded order without a manager");

        router().go(u"/orders/"_s + orderId);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"order-manager-assign"_s), longWait);
        auto *scroll = shown<QScrollArea>(u"order-detail-scroll"_s);
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-manager-card"_s), 0, 0);
        QCOMPARE(
            shown<QLabel>(u"order-manager-title"_s)->text(), u"Менеджер заказа: не назначен"_s);
        shot(u"order-manager"_s);

        tap(shown<QPushButton>(u"order-manager-assign"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<InWindowDialog>(u"order-manager-picker"_s), longWait);
        auto *picker = shown<InWindowDialog>(u"order-manager-picker"_s);
        // Set inside the wait by a search through the picker's rows; with several members the last
        // one found is kept.
        ListTile *member = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (ListTile *tile : picker->findChildren<ListTile *>())
                    if (tile->isVisible() && tile->objectName().startsWith(u"order-manager-"_s))
                        member = tile;
                return member != nullptr;
            }(),
            longWait);
        // The member's id follows "order-manager-" in the row's name and is compared with the
        // server's answer below.
        const QString memberId = member->objectName().mid(QStringLiteral("order-manager-").size());
        shot(u"order-manager-picker"_s);
        tap(member);
        QTRY_VERIFY_WITH_TIMEOUT(noticeText().startsWith(u"Менеджер назначен: "_s), longWait);
        // Cut out of the notice, since the picker's row was not read. The heading on the card must
        // then show the same name.
        const QString name = noticeText().mid(QStringLiteral("Менеджер назначен: ").size());
        QTRY_COMPARE_WITH_TIMEOUT(shown<QLabel>(u"order-manager-title"_s)->text(),
            u"Менеджер заказа: "_s + name, longWait);
        const Json kept = backendJson(u"/payroll/order-manager/"_s + orderId);
        // The name was compared above; here the id proves that the right person is stored.
        QVERIFY2(kept.is_object() && kept["manager"].is_object()
                && kept["manager"].value("managerId", std::string()) == memberId.toStdString(),
            kept.dump().c_str());
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-manager-card"_s), 0, 0);
        shot(u"order-manager-assigned"_s);
    }

    // In "Сотрудники" the owner switches a member off, and on again.
    void switchAMemberOffAndOn()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        router().go(u"/settings"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QAbstractButton>(u"settings-staff"_s), longWait);
        tap(shown<QAbstractButton>(u"settings-staff"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<StaffScreen>(), longWait);
        StaffScreen *page = shown<StaffScreen>();
        const auto activeMember = [&]() -> Switch * {
            // Wants a switch that is on and may be changed; a member who cannot be switched off
            // has it disabled.
            for (Switch *toggle : page->findChildren<Switch *>())
                if (toggle->isVisible() && toggle->isEnabled() && toggle->isChecked()
                    && toggle->objectName().startsWith(u"staff-switch-"_s))
                    return toggle;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(activeMember(), longWait);
        // Kept, because after the switch-off this search would find someone else. From here on the
        // member is looked up by id.
        const QString memberId
            = activeMember()->objectName().mid(QStringLiteral("staff-switch-").size());
        const QString switchName = u"staff-switch-"_s + memberId;
        const auto memberSwitch = [&]() -> Switch * {
            // Null while the switch is disabled, as during a change, so a wait on it also waits
            // for the change to end.
            Switch *toggle = page->findChild<Switch *>(switchName);
            return toggle && toggle->isVisible() && toggle->isEnabled() ? toggle : nullptr;
        };
        // An empty result means that the member is not in the answer, which is different from
        // being switched off. A record without the field counts as active.
        const auto activeOnBackend = [&]() -> std::optional<bool> {
            const Json list = backendJson(u"/staff"_s);
            if (list.is_object() && list["items"].is_array())
                for (const Json &item : list["items"])
                    if (item.value("id", std::string()) == memberId.toStdString())
                        return item.value("active", true);
            return std::nullopt;
        };
        auto *scroll = shown<QScrollArea>(u"staff-scroll"_s);
        if (scroll)
            scroll->ensureWidgetVisible(memberSwitch(), 50, 200);
        shot(u"staff"_s);

        tap(memberSwitch());
        // Switching off has to be confirmed; switching on, further down, has not.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(u"staff-deactivate-confirm"_s), longWait);
        shot(u"staff-switch-off"_s);
        tap(shown<QPushButton>(u"staff-deactivate-confirm"_s));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"Сотрудник отключён"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(memberSwitch() && !memberSwitch()->isChecked(), longWait);
        // Shown as off in the list and stored as off on the server are two separate checks.
        QCOMPARE(activeOnBackend(), std::optional<bool>(false));
        if (scroll)
            scroll->ensureWidgetVisible(memberSwitch(), 50, 200);
        shot(u"staff-off"_s);

        // Put back, which also leaves the demo organisation as the step found it.
        tap(memberSwitch());
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u"Сотрудник включён"_s, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(memberSwitch() && memberSwitch()->isChecked(), longWait);
        QCOMPARE(activeOnBackend(), std::optional<bool>(true));
        if (scroll)
            scroll->ensureWidgetVisible(memberSwitch(), 50, 200);
        shot(u"staff-on"_s);
        closePage(page);
    }

    // In "Тренажёр" the owner takes the training test and a drill.
    void takeATestAndADrill()
    {
        QVERIFY(m_window);
        signInAsOwner();
        if (QTest::currentTestFailed())
            return;
        router().go(u"/settings"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QAbstractButton>(u"settings-training"_s), longWait);
        tap(shown<QAbstractButton>(u"settings-training"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<TrainingScreen>(), longWait);
        TrainingScreen *training = shown<TrainingScreen>();
        const auto firstScenario = [&]() -> ListTile * {
            // The first visible scenario of the list; it also shows that the training page has
            // been read.
            for (ListTile *tile : training->findChildren<ListTile *>())
                if (tile->isVisible() && tile->objectName().startsWith(u"scenario-"_s))
                    return tile;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            firstScenario() && training->findChild<QWidget *>(u"training-progress"_s), longWait);
        shot(u"training"_s);

        // The test: the first option of every question.
        tap(requireChild<QPushButton>(training, u"training-test-start"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<TrainingTestScreen>() && shown<QPushButton>(u"test-submit"_s)
                && shown<QPushButton>(u"test-submit"_s)->isEnabled(),
            longWait);
        TrainingTestScreen *test = shown<TrainingTestScreen>();
        int questions = 0;
        // The questions are plain widgets known by the start of their names, so all widgets of the
        // page are gone through and the others skipped.
        for (QWidget *question : test->findChildren<QWidget *>()) {
            if (!question->objectName().startsWith(u"test-question-"_s))
                continue;
            ++questions;
            // Every question has options. The first is ticked whether it is right or not, because
            // the step tests the way through and not the knowledge.
            const QList<QCheckBox *> options = question->findChildren<QCheckBox *>();
            QVERIFY(!options.isEmpty());
            options.first()->setChecked(true);
        }
        // All eight were found and answered, so the test can be handed in complete.
        QCOMPARE(questions, 8);
        shot(u"training-test"_s);
        tap(shown<QPushButton>(u"test-submit"_s));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(u"test-score"_s), longWait);
        // Any number of points is accepted; only the total has to agree with the number of
        // questions.
        QVERIFY2(shown<QLabel>(u"test-score"_s)->text().endsWith(u" из 8"_s),
            qPrintable(shown<QLabel>(u"test-score"_s)->text()));
        shot(u"training-test-result"_s);
        tap(shown<QPushButton>(u"test-back"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown<TrainingTestScreen>(), longWait);

        // A drill: the reply to the client is reviewed by the server's rules.
        QTRY_VERIFY_WITH_TIMEOUT(firstScenario(), longWait);
        tap(firstScenario());
        // The client's words and an enabled button show that the drill has begun; a reply typed
        // earlier might be lost.
        QTRY_VERIFY_WITH_TIMEOUT(shown<TrainingDrillScreen>() && shown<QWidget>(u"drill-client"_s)
                && shown<QPushButton>(u"drill-check"_s)
                && shown<QPushButton>(u"drill-check"_s)->isEnabled(),
            longWait);
        TrainingDrillScreen *drill = shown<TrainingDrillScreen>();
        auto *reply = requireChild<QPlainTextEdit>(drill, u"drill-input"_s);
        reply->setFocus();
        // Neighbouring literals are joined into one, so the reply is entered as a single text.
        typeText(reply,
            u"Добрый день! Понимаю вас. Давайте подберём памятник под ваш бюджет: "
            "могу предложить два варианта из гранита и рассчитать стоимость с установкой. "
            "Когда вам удобно подъехать в мастерскую?"_s);
        shot(u"training-drill"_s);
        tap(shown<QPushButton>(u"drill-check"_s));
        // Only the presence of a verdict is checked, since the server decides what it says.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(u"drill-verdict"_s), longWait);
        auto *scroll = shown<QScrollArea>(u"drill-scroll"_s);
        if (scroll)
            scroll->ensureWidgetVisible(shown<QLabel>(u"drill-verdict"_s), 0, 0);
        shot(u"training-drill-review"_s);
        closePage(drill);
        closePage(training);
    }
};

// Written out instead of using the usual test macro, because the event loop has to run once more
// after the test.
int main(int argc, char *argv[])
{
    // As the program's host does: the 3D preview loads its engine where the platform has one
    // (run under an X server; offscreen it shows its notice).
    QApplication application(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestCatalogWalkthrough test;
    // Kept as the exit code: it is zero only if nothing failed. cleanupTestCase has already
    // destroyed the window and stopped the server when this returns.
    const int result = QTest::qExec(&test, argc, argv);
    // Ends as the program does, through the event loop: a kept 3D page goes while the
    // application is still whole.
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    QApplication::exec();
    return result;
}
#include "tst_catalog_walkthrough.moc"
