// The walk from a design to production: the configurator prices a model and puts the
// design into an open order, the calculator does the same for a monument with services,
// an order gets a production task that is completed on the board, and an installation
// is planned in the calendar.

#include "walkthrough.h"

#include "core/router/app_router.h"
#include "core/state/providers.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/lazy_column.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/landscaping_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"
#include "features/inventory/domain/material_ledger.h"
#include "features/services/domain/calculator_state.h"
#include "features/services/presentation/calculator_providers.h"
#include "features/services/presentation/calculator_services_section.h"
#include "features/services/presentation/cost_calculator_screen.h"
#include "features/services/presentation/price_breakdown_widget.h"
#include "features/tasks/presentation/kanban_board.h"
#include "features/tasks/presentation/kanban_task_card.h"
#include "features/tasks/presentation/task_form_screen.h"
#include "support/run_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QUrl>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_walkthrough_orders {

class TestWalkthroughOrders : public Walkthrough
{
    Q_OBJECT

public:
    TestWalkthroughOrders()
        : Walkthrough(u"orders"_s)
    { }

private:
    // The card of a task in the board's column of that status. Cards are made as they come
    // into view: each try scrolls the column on, as a user does, until the card is there.
    KanbanTaskCard *boardCard(const QString &status, const QString &taskId) const
    {
        for (auto *column : m_window->findChildren<KanbanColumn *>()) {
            if (column->key() != status || !column->isVisible())
                continue;
            if (auto *card = column->findChild<KanbanTaskCard *>(u"kanban-card-"_s + taskId)) {
                column->list()->ensureWidgetVisible(card);
                return card;
            }
            QScrollBar *bar = column->list()->verticalScrollBar();
            bar->setValue(bar->maximum());
        }
        return nullptr;
    }

    // A service's tile in the calculator. Rows are made as they come into view: each try
    // scrolls the page on, as a user does, until the tile is there.
    ServiceCheckTile *calculatorTile(
        CostCalculatorScreen *calculator, const QString &serviceId) const
    {
        QWidget *row = calculator->servicesSection()->rowsView()->rowWidget(u"svc:"_s + serviceId);
        if (row) {
            calculator->scrollArea()->ensureWidgetVisible(row);
            return static_cast<ServiceCheckTile *>(row);
        }
        QScrollBar *bar = calculator->scrollArea()->verticalScrollBar();
        bar->setValue(bar->value() + bar->pageStep());
        return nullptr;
    }

    // A catalogue item on the backend by its code, from a page of the query.
    std::optional<CatalogItem> backendItem(const QString &query, const QString &code)
    {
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
        return QString::fromStdString(order.value("totalAmount", std::string("nan"))).toDouble();
    }

    // Taps the task's card in the column of its status and picks a status in its sheet.
    void moveOnBoard(const QString &from, const QString &to)
    {
        QTRY_VERIFY(boardCard(from, m_taskId) && !boardCard(from, m_taskId)->isBusy());
        tap(boardCard(from, m_taskId));
        const QString option = u"kanban-action-status-"_s + to;
        QTRY_VERIFY(shown<QWidget>(option));
        shot(u"board-actions-"_s + to.toLower());
        tap(shown<QWidget>(option));
    }

    // The backend's events of the local day, by id.
    QMap<QString, Json> installationsOn(const QDate &day)
    {
        const auto edge = [](const QDate &date) {
            return QString::fromUtf8(
                QUrl::toPercentEncoding(date.startOfDay().toUTC().toString(Qt::ISODateWithMs)));
        };
        QMap<QString, Json> events;
        const Json list
            = backendJson(u"/installations?from=%1&to=%2"_s.arg(edge(day), edge(day.addDays(1))));
        if (list.is_object() && list["items"].is_array()) {
            for (const Json &event : list["items"])
                events.insert(QString::fromStdString(event.value("id", std::string())), event);
        }
        return events;
    }

    // The production task added from an order's page, completed later on the board.
    QString m_taskId;
    QString m_taskOrderNumber;

private Q_SLOTS:
    // The configurator prices the defaults, then a stela model picked from the catalogue.
    void configuratorPricesAModel()
    {
        QVERIFY(m_window);
        router().go(u"/configurator"_s);
        QTRY_VERIFY(shown<QPushButton>(u"model-choose"_s));
        const QString before = shown<QLabel>(u"configurator-total"_s)->text();
        shot(u"configurator"_s);
        tap(shown<QPushButton>(u"model-choose"_s));
        QTRY_VERIFY(shown<QListView>(u"picker-items"_s)
            && shown<QListView>(u"picker-items"_s)->model()->rowCount() > 0);
        shot(u"configurator-models"_s);
        auto *list = shown<QListView>(u"picker-items"_s);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualRect(list->model()->index(0, 0)).center());
        QTRY_VERIFY(shown<QWidget>(u"model-name"_s));
        QTRY_VERIFY(shown<QLabel>(u"configurator-total"_s)->text() != before);
        shot(u"configurator-model"_s);
    }

    // The design priced above, with a fence and landscaping, goes into the open order of the
    // family the backend seeds; the order then holds the configurator's total.
    void configuratorToAnOpenOrder()
    {
        QVERIFY(m_window);
        auto *screen = m_window->findChild<CatalogConfiguratorScreen *>();
        QVERIFY2(screen && screen->isVisible(), "the configurator of the step before is not shown");
        QVERIFY(screen->model()->state().model.has_value());

        // The fence: the section switched on, a model picked from the catalogue.
        auto *fence = shown<QWidget>(u"section-fence"_s);
        QVERIFY(fence);
        auto *fenceOn = fence->findChild<QCheckBox *>();
        QVERIFY(fenceOn);
        tap(fenceOn);
        QTRY_VERIFY(shown<QPushButton>(u"fence-choose"_s));
        tap(shown<QPushButton>(u"fence-choose"_s));
        QTRY_VERIFY(shown<QListView>(u"picker-items"_s)
            && shown<QListView>(u"picker-items"_s)->model()->rowCount() > 0);
        auto *list = shown<QListView>(u"picker-items"_s);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualRect(list->model()->index(0, 0)).center());
        QTRY_VERIFY(shown<QWidget>(u"fence-name"_s));

        // Landscaping: a priced service of the catalogue as a line of the section.
        const Json services = backendJson(u"/catalog/items?page=1&pageSize=50&group=services"_s);
        std::optional<CatalogItem> service;
        if (services.is_object() && services["items"].is_array())
            for (const Json &json : services["items"]) {
                const CatalogItem item = CatalogItem::fromJson(json);
                if (canAddLandscapeLine(item) && !item.code.startsWith(u"BLG-"_s)) {
                    service = item;
                    break;
                }
            }
        QVERIFY2(service, "no priced service on the backend");
        screen->model()->update([&](ConfiguratorState &s) {
            s.sections.landscapingOn = true;
            addLandscapeLine(s, *service);
        });
        shot(u"configurator-fence"_s);
        // Where the platform has a web engine (an X server), the live 3D preview's own picture
        // of the design; offscreen the preview shows its notice and has no page.
        if (Monument3DView *view = screen->preview3d(); view && view->state()) {
            QTRY_VERIFY(view->state()->ready());
            // Ready means the page takes calls; the design and its textures are drawn a moment
            // later, as for a user who looks at the preview before printing: the picture is
            // kept once two taken in a row are the same.
            std::optional<QByteArray> still;
            QVERIFY2(waitUntil([&] {
                std::optional<QByteArray> next = runTask(view->state()->captureScreenshot());
                return next && !next->isEmpty() && std::exchange(still, next) == next;
            }),
                "the 3D preview's picture did not settle");
            QFile file(nextShotPath(u"configurator-3d"_s));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(*still) == still->size());
        }

        // The family's open order, still without lines.
        const Json customers = backendJson(u"/customers?pageSize=5&search="_s
            + QString::fromUtf8(QUrl::toPercentEncoding(u"Ковалёва Ирина"_s)));
        QVERIFY2(customers.is_object() && customers["items"].size() == 1, customers.dump().c_str());
        const QString customerId
            = QString::fromStdString(customers["items"][0]["id"].get<std::string>());
        const Json orders
            = backendJson(u"/orders?page=1&pageSize=20&status=NEW&customerId="_s + customerId);
        QVERIFY2(orders.is_object() && orders["orders"].size() == 1, orders.dump().c_str());
        const QString orderId
            = QString::fromStdString(orders["orders"][0]["id"].get<std::string>());
        QCOMPARE(backendLineCount(orderId), 0);

        const double designTotal = total(screen->model()->state());
        QVERIFY(designTotal > 0);
        tap(screen->toOrderButton());
        const QString cardName = u"add-to-order-card-"_s + orderId;
        QTRY_VERIFY(shown<QWidget>(cardName));
        shot(u"configurator-to-order"_s);
        auto *tile = shown<QWidget>(cardName)->findChild<QWidget *>(u"add-to-order-order"_s);
        QVERIFY(tile && tile->isEnabled());
        tap(tile);
        QTRY_VERIFY(!screen->model()->state().output.lastOrderNumber.isEmpty());
        QCOMPARE(screen->model()->state().output.lastOrderNumber,
            QString::fromStdString(orders["orders"][0]["orderNumber"].get<std::string>()));
        const Json order = backendJson(u"/orders/"_s + orderId);
        const int lines = int(order["items"].size());
        QVERIFY(lines >= 3);
        // Each line is kept in whole kopecks.
        const double orderTotal
            = QString::fromStdString(order["totalAmount"].get<std::string>()).toDouble();
        QVERIFY2(qAbs(orderTotal - designTotal) <= 0.005 * lines,
            qPrintable(u"order %1, design %2"_s.arg(orderTotal).arg(designTotal)));
        QCOMPARE(money(orderTotal), money(designTotal));
        shot(u"configurator-in-order"_s);
        closeNotice();
    }

    // The calculator prices a monument with installation and two engraved portraits; the
    // calculation goes into an open order as three lines, and the calculator starts anew.
    void calculatorToAnOpenOrder()
    {
        QVERIFY(m_window);
        const std::optional<CatalogItem> monument
            = backendItem(u"productFamily=PM-11&pageSize=50"_s, u"PM-11-1"_s);
        const std::optional<CatalogItem> installation
            = backendItem(u"groups=services&pageSize=200"_s, u"SV-501"_s);
        const std::optional<CatalogItem> portrait
            = backendItem(u"groups=services&pageSize=200"_s, u"SV-508"_s);
        QVERIFY(monument && installation && portrait);
        const auto [orderId, linesBefore] = backendOrder(u"NEW"_s);
        QVERIFY2(!orderId.isEmpty() && linesBefore >= 0, "no open BYN order on the backend");
        const double orderBefore = backendOrderTotal(orderId);

        router().go(u"/calculator"_s);
        QTRY_VERIFY(shown<CostCalculatorScreen>());
        auto *calculator = shown<CostCalculatorScreen>();
        QVERIFY(!m_container->read(calculatorProvider).hasContent());

        // The monument, found by its code in the picker.
        tap(shown<QWidget>(u"product-choose"_s));
        QTRY_VERIFY(shown<QLineEdit>(u"picker-search"_s));
        typeText(shown<QLineEdit>(u"picker-search"_s), monument->code);
        QTRY_VERIFY(shown<LazyColumn>(u"picker-list"_s)
            && shown<LazyColumn>(u"picker-list"_s)->itemCount() == 1
            && shown<QWidget>(u"picker-row"_s));
        shot(u"calculator-picker"_s);
        tap(shown<QWidget>(u"picker-row"_s));
        QTRY_COMPARE(
            shown<QLabel>(u"product-name"_s) ? shown<QLabel>(u"product-name"_s)->text() : QString(),
            monument->name);

        // Installation once, engraving for two portraits.
        ServiceCheckTile *tile = nullptr;
        QTRY_VERIFY((tile = calculatorTile(calculator, installation->id)));
        tap(tile->check());
        QTRY_VERIFY((tile = calculatorTile(calculator, portrait->id)));
        tap(tile->check());
        QTRY_VERIFY(tile->selector()->isVisible());
        tap(requireChild<QToolButton>(tile->selector(), u"quantity-plus"_s));
        const CalculatorState state = m_container->read(calculatorProvider);
        QCOMPARE(state.selectedServices.size(), 2);
        QCOMPARE(state.getServiceQuantity(portrait->id), 2.0);

        const double total = monument->priceFrom.value_or(monument->basePrice)
            + installation->basePrice + 2 * portrait->basePrice;
        QCOMPARE(state.totalPrice(), total);
        auto *totalLine = requireChild<QWidget>(calculator->breakdown(), u"breakdown-total"_s);
        calculator->scrollArea()->ensureWidgetVisible(totalLine);
        QCOMPARE(requireChild<QLabel>(totalLine, u"price-amount"_s)->text(),
            PriceBreakdownWidget::formatPrice(total));
        shot(u"calculator"_s);

        tap(shown<QPushButton>(u"calculator-add-to-order"_s));
        const QString cardName = u"add-to-order-card-"_s + orderId;
        QTRY_VERIFY(shown<QWidget>(cardName));
        auto *order = shown<QWidget>(cardName)->findChild<QWidget *>(u"add-to-order-order"_s);
        QVERIFY(order && order->isEnabled());
        tap(order);
        QTRY_COMPARE(backendLineCount(orderId), linesBefore + 3);
        QTRY_VERIFY(!m_container->read(calculatorProvider).hasContent());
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
        for (const Json &order : orders["orders"]) {
            const QString number
                = QString::fromStdString(order.value("orderNumber", std::string()));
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
            const Json order = backendJson(u"/orders/"_s + orderId);
            return order.is_object() ? order.value("_count", Json::object()).value("tasks", -1)
                                     : -1;
        };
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
        QTRY_COMPARE(tasksTitle(), u"Задачи (%1)"_s.arg(tasksBefore));
        QTRY_VERIFY(shown<QPushButton>(u"order-add-task"_s));
        auto *scroll = shown<QScrollArea>(u"order-detail-scroll"_s);
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(shown<QPushButton>(u"order-add-task"_s));
        shot(u"order-tasks"_s);
        tap(shown<QPushButton>(u"order-add-task"_s));

        // The form comes for that order: no order to pick, a production task by default.
        QTRY_VERIFY(shown<TaskFormScreen>() && shown<TaskFormScreen>()->orderId() == orderId
            && shown<QPushButton>(u"task-save"_s)
            && shown<QPushButton>(u"task-save"_s)->isEnabled());
        auto *form = shown<TaskFormScreen>();
        QVERIFY(!form->findChild<QLineEdit *>(u"task-order"_s)->isVisible());
        auto *type = form->findChild<QComboBox *>(u"task-type"_s);
        QVERIFY(type);
        QCOMPARE(type->currentText(), u"Производство"_s);
        auto *stage = form->findChild<QLineEdit *>(u"task-stage"_s);
        QVERIFY(stage);
        stage->setFocus();
        typeText(stage, u"Полировка"_s);
        shot(u"task-form"_s);
        tap(shown<QPushButton>(u"task-save"_s));

        // Back on the order's page, which counts the new task.
        QTRY_COMPARE(noticeText(), u"Задача создана"_s);
        QTRY_COMPARE(router().location(), u"/orders/"_s + orderId);
        QTRY_COMPARE(tasksTitle(), u"Задачи (%1)"_s.arg(tasksBefore + 1));
        QCOMPARE(taskCount(), tasksBefore + 1);
        shot(u"task-added"_s);

        const QSet<QString> added = taskIds() - idsBefore;
        QCOMPARE(int(added.size()), 1);
        m_taskId = *added.begin();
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
        QVERIFY(m_window);
        QVERIFY2(!m_taskId.isEmpty(), "the step before added no task");
        router().go(u"/tasks"_s);
        QTRY_VERIFY(shown<QPushButton>(u"tasks-kanban"_s));
        shot(u"tasks-hub"_s);
        tap(shown<QPushButton>(u"tasks-kanban"_s));
        QTRY_COMPARE(router().location(), u"/tasks/kanban"_s);

        moveOnBoard(u"PENDING"_s, u"IN_PROGRESS"_s);
        QTRY_VERIFY(boardCard(u"IN_PROGRESS"_s, m_taskId));
        QTRY_COMPARE(
            QString::fromStdString(
                backendJson(u"/production/tasks/"_s + m_taskId).value("status", std::string())),
            u"IN_PROGRESS"_s);

        moveOnBoard(u"IN_PROGRESS"_s, u"COMPLETED"_s);
        static const QRegularExpression writtenOff(
            u"^Этап выполнен: материалы списаны \\((\\d+) мат\\.\\)$"_s);
        QRegularExpressionMatch notice;
        QTRY_VERIFY2(
            (notice = writtenOff.match(noticeText())).hasMatch(), qPrintable(noticeText()));
        QTRY_VERIFY(boardCard(u"COMPLETED"_s, m_taskId));
        shot(u"board-completed"_s);

        // The ledger holds the write-off of the order, each move tied to the task, one per
        // material the notice counts.
        const Json task = backendJson(u"/production/tasks/"_s + m_taskId);
        QCOMPARE(QString::fromStdString(task.value("status", std::string())), u"COMPLETED"_s);
        const Json moves = backendJson(u"/inventory/moves?pageSize=500&notes="_s
            + QString::fromUtf8(QUrl::toPercentEncoding(consumptionNoteFor(m_taskOrderNumber))));
        QVERIFY2(moves.is_object() && moves["items"].is_array(), moves.dump().c_str());
        QSet<QString> materials;
        for (const Json &move : moves["items"]) {
            QVERIFY2(move["taskId"].is_string(), move.dump().c_str());
            QCOMPARE(QString::fromStdString(move["taskId"].get<std::string>()), m_taskId);
            materials.insert(QString::fromStdString(move.value("materialId", std::string())));
        }
        QCOMPARE(int(materials.size()), notice.captured(1).toInt());
        QVERIFY(!materials.isEmpty());
    }

    // An installation planned in the calendar for today: the backend stores it and the day's
    // list shows it.
    void planAnInstallation()
    {
        QVERIFY(m_window);
        const QDate today = QDate::currentDate();
        const QMap<QString, Json> before = installationsOn(today);

        router().go(u"/scheduler"_s);
        QTRY_VERIFY(
            shown<QWidget>(u"scheduler-content"_s) && shown<QPushButton>(u"scheduler-create"_s));
        shot(u"calendar"_s);
        tap(shown<QPushButton>(u"scheduler-create"_s));
        QTRY_VERIFY(shown<QWidget>(u"add-installation"_s));
        auto *form = shown<QWidget>(u"add-installation"_s);
        auto *notes = form->findChild<QPlainTextEdit *>();
        QVERIFY(notes);
        const QString note = u"Установка памятника, бригада Жука"_s;
        notes->setFocus();
        typeText(notes, note);
        shot(u"plan-installation"_s);
        tap(requireChild<QPushButton>(form, u"add-installation-save"_s));

        // Stored for today at nine with the notes, and listed under the day.
        QMap<QString, Json> added;
        QTRY_VERIFY(([&] {
            added = installationsOn(today);
            for (const QString &id : before.keys())
                added.remove(id);
            return !added.isEmpty();
        }()));
        QCOMPARE(int(added.size()), 1);
        const QString id = added.firstKey();
        const Json event = added.first();
        QCOMPARE(QString::fromStdString(event.value("type", std::string())), u"installation"_s);
        QCOMPARE(QString::fromStdString(event.value("status", std::string())), u"planned"_s);
        QCOMPARE(QString::fromStdString(event.value("notes", std::string())), note);
        const QDateTime at = QDateTime::fromString(
            QString::fromStdString(event.value("scheduledDate", std::string())), Qt::ISODateWithMs);
        QCOMPARE(at.toLocalTime(), QDateTime(today, QTime(9, 0)));
        QTRY_VERIFY(shown<QWidget>(u"installation-"_s + id));
        QCOMPARE(requireChild<ElidedLabel>(shown<QWidget>(u"installation-"_s + id), u"tile-title"_s)
                     ->fullText(),
            u"Монтаж"_s);
        QTRY_VERIFY(!shown<QWidget>(u"add-installation"_s));
        shot(u"installation-planned"_s);
    }
};

LAPIDOR_TEST_MAIN(TestWalkthroughOrders)
} // namespace tst_walkthrough_orders

#include "tst_walkthrough_orders.moc"
