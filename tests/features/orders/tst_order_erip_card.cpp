/*
 * Drives the ERIP invoice card of one order through a whole app started on a scripted backend and
 * checks its texts, its buttons and the requests it sends. A test sets the list of invoices,
 * starts the app at the order's page, which here holds nothing but the card, and waits until the
 * list shows. It then clicks buttons and compares labels, notices and recorded requests. The list
 * reply is built from shared state at the time of the request, so a test changes that state before
 * the click that makes the card load again. Replies that must stay open are held by a gate.
 */
#include "core/platform/clipboard_service_provider.h"
#include "core/widgets/in_window_dialog.h"
#include "features/orders/presentation/order_erip_card.h"
#include "support/app_screen_fixture.h"
#include "support/fake_clipboard.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <mutex>

#include <time.h>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_erip_card {

namespace {

// The order matters: shownButtons() walks this list, so the expected lists in the tests must name
// their buttons in the same order.
const QStringList eripButtonNames { u"erip-issue"_s, u"erip-refresh"_s, u"erip-show-qr"_s,
    u"erip-copy-link"_s, u"erip-cancel"_s };

// An invoice as the development backend sends it; expiresAt is 22:30 UTC, the next day in Minsk.
Json eripInvoiceJson(const QString &id, int status, bool open, const QString &url = {},
    const QString &accountNo = u"7720250012"_s)
{
    // The invoice number is "5100" plus the id, so "e-2" reads 5100e-2 and tells the invoices
    // apart on screen. The status label follows open and not status: a closed invoice in status 5
    // still reads "Оплачен".
    return Json { { "id", id }, { "orderId", "o-1" }, { "invoiceNo", "5100" + id.toStdString() },
        { "accountNo", accountNo }, { "amount", 150.5 }, { "currency", "BYN" },
        { "status", status }, { "statusLabel", open ? "Ожидает оплату" : "Оплачен" },
        { "isOpen", open }, { "invoiceUrl", url }, { "expiresAt", "2026-01-20T22:30:00.000Z" },
        { "paidAt", nullptr }, { "createdAt", "2026-01-15T09:00:00.000Z" } };
}

// Makes a real PNG of 29 by 29 pixels, white with a black diagonal. It cannot be scanned, but it
// decodes as an image, and that is what the dialog test needs.
QString eripQrPngBase64()
{
    QImage image(29, 29, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int i = 0; i < 29; ++i)
        image.setPixel(i, i, qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, as a buffer has no file name from which Qt could take it.
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

} // namespace

// One app, clipboard and list state per test: init() renews them and cleanup() stops the app, so
// no test sees the invoices or requests of the one before.
class TestOrderEripCard : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Shared by the test and the app: start() hands it over in place of the clipboard service, and
    // copyLink() reads back what the card wrote.
    std::shared_ptr<FakeClipboard> m_clipboard;
    // Guards m_invoices and m_listFailure once the backend's handler is registered. The handler
    // reads both under this lock, so a test must take it before changing them.
    std::mutex m_lock;
    Json m_invoices;
    FakeReply m_listFailure; // status 0: the list answers

    // Sets the answer for the list requests that follow. The card on screen does not change until
    // it loads the list again.
    void answerInvoices(Json invoices)
    {
        const std::lock_guard lock(m_lock);
        m_invoices = std::move(invoices);
    }

    void start(const QString &role, const QLocale &locale = QLocale(QLocale::Russian))
    {
        AppScreenFixture::Options options;
        options.role = role;
        options.locale = locale;
        // The cast to the service's interface gives the override the type of the provider's value;
        // the test keeps its own pointer to the fake.
        options.overrides = { clipboardServiceProvider.overrideWithValue(
            std::shared_ptr<ClipboardService>(m_clipboard)) };
        // Puts the bare card where the order page would be. The id comes from the route, so
        // "/orders/o-1" builds a card for "o-1", and the paths registered in the tests must use
        // that id.
        options.routes = [](ScreenRegistry &registry) {
            registry.registerScreen(u"order-detail"_s, [](const PageContext &c) {
                return new OrderEripCard(c.container, c.match.arguments.id.value_or(QString()));
            });
        };
        m_app.start(u"/orders/o-1"_s, options);
    }

    OrderEripCard *card() const { return m_app.view->findChild<OrderEripCard *>(); }
    // True once the list has been answered, with invoices or without. A failed load shows neither
    // label, so loadFailureAndRetry() has to wait for its own label instead.
    bool listShown() const
    {
        return card() && (card()->findChild<QLabel *>(u"erip-invoice-no"_s)
                   || card()->findChild<QLabel *>(u"erip-empty"_s));
    }
    // Gives an empty string when the label is absent, so it can be polled while the card rebuilds
    // its lines. The card itself must already exist.
    QString line(const QString &name) const
    {
        auto *label = card()->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }
    QPushButton *button(const QString &name) const
    {
        return requireChild<QPushButton>(card(), name);
    }
    // Asks for visibility relative to the card, so the result tells what the card decided and does
    // not depend on the state of the windows around it.
    QStringList shownButtons() const
    {
        QStringList shown;
        for (const QString &name : eripButtonNames)
            if (button(name)->isVisibleTo(card()))
                shown.append(name);
        return shown;
    }
    // Starts from the shown buttons, so a hidden button that happens to be enabled is left out.
    // Comparing both lists tells "hidden" from "shown but greyed out".
    QStringList enabledButtons() const
    {
        QStringList enabled;
        for (const QString &name : shownButtons())
            if (button(name)->isEnabled())
                enabled.append(name);
        return enabled;
    }
    // Counts the GET requests alone. Issuing an invoice posts to the same path and must not be
    // taken for a reload.
    qsizetype listRequests() const
    {
        return m_app.requests(u"GET"_s, u"/api/orders/o-1/erip-invoices"_s).size();
    }
    // Waits for the dialog to appear and gives null if it does not, so callers check the pointer
    // before using it.
    InWindowDialog *dialog(const QString &name) const
    {
        InWindowDialog *found = nullptr;
        waitUntil([&] { return (found = m_app.view->findChild<InWindowDialog *>(name)); });
        return found;
    }
    QString notice() const { return latestSnackText(m_app.view.get()); }
    // The invoices go in before the app starts; the other way round the card's first load could
    // still get the empty list from init().
    void startShowing(const QString &role, Json invoices)
    {
        answerInvoices(std::move(invoices));
        start(role);
        QVERIFY(waitUntil([this] { return listShown(); }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Pay-by days are local: a zone ahead of UTC moves 22:30 UTC to the next day.
        qputenv("TZ", "Europe/Minsk");
        // Setting the variable is not enough by itself: tzset() makes the C library read the zone
        // again for the conversions that follow.
        tzset();
    }

    void init()
    {
        m_app.init();
        m_clipboard = std::make_shared<FakeClipboard>();
        m_invoices = Json::array();
        m_listFailure = FakeReply {};
        // A default reply may carry a status of its own, so zero is set by hand to mean "no
        // failure, answer with m_invoices".
        m_listFailure.status = 0;
        // The reply is chosen on each request. A test can therefore change the list, or switch the
        // failure on and off, without registering the path again.
        m_app.backend->on(u"GET"_s, u"/api/orders/o-1/erip-invoices"_s,
            [this](const RecordedRequest &) {
                const std::lock_guard lock(m_lock);
                return m_listFailure.status ? m_listFailure : FakeReply::json(m_invoices);
            });
    }

    void cleanup() { m_app.stop(); }

    // In these rows the first invoice of the array is the latest. WORKER gets no issue, refresh or
    // cancel; MANAGER gets issue and refresh but no cancel; the copy button needs a link. Cancel
    // depends on status too: it is there for open invoices in status 1 and 2 but not in status 3.
    void buttonsByRoleAndState_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("invoices");
        QTest::addColumn<QStringList>("buttons");
        // The byte array copies the characters, so it outlives the temporary string that dump()
        // returns. The invoices travel as text and are parsed again in the test.
        const QByteArray none = Json::array().dump().c_str();
        const QByteArray openLinked
            = Json::array({ eripInvoiceJson(u"e-1"_s, 1, true, u"https://pay.example/i/1"_s) }).dump().c_str();
        // Status 3 while isOpen is true: the invoice still counts as open, so no new one may be
        // issued, yet it can no longer be cancelled.
        const QByteArray openPaidState
            = Json::array({ eripInvoiceJson(u"e-1"_s, 3, true) }).dump().c_str();
        // The latest, e-2, is closed and the older e-1 is open. The open one, wherever it stands
        // in the list, holds back the issue button and brings the cancel button.
        const QByteArray closedOverOpen = Json::array({ eripInvoiceJson(u"e-2"_s, 3, false),
            eripInvoiceJson(u"e-1"_s, 2, true) }).dump().c_str();
        const QByteArray closedOnly = Json::array({ eripInvoiceJson(u"e-2"_s, 4, false) }).dump().c_str();
        QTest::newRow("admin, none") << u"ADMIN"_s << none << QStringList { u"erip-issue"_s };
        QTest::newRow("worker, none") << u"WORKER"_s << none << QStringList {};
        QTest::newRow("admin, open with link") << u"ADMIN"_s << openLinked
            << QStringList { u"erip-refresh"_s, u"erip-show-qr"_s, u"erip-copy-link"_s, u"erip-cancel"_s };
        QTest::newRow("manager, open with link") << u"MANAGER"_s << openLinked
            << QStringList { u"erip-refresh"_s, u"erip-show-qr"_s, u"erip-copy-link"_s };
        QTest::newRow("worker, open with link") << u"WORKER"_s << openLinked
            << QStringList { u"erip-show-qr"_s, u"erip-copy-link"_s };
        QTest::newRow("accountant, open in status 3") << u"ACCOUNTANT"_s << openPaidState
            << QStringList { u"erip-refresh"_s, u"erip-show-qr"_s };
        QTest::newRow("accountant, latest closed, older open") << u"ACCOUNTANT"_s << closedOverOpen
            << QStringList { u"erip-refresh"_s, u"erip-show-qr"_s, u"erip-cancel"_s };
        QTest::newRow("manager, only closed") << u"MANAGER"_s << closedOnly
            << QStringList { u"erip-issue"_s, u"erip-refresh"_s, u"erip-show-qr"_s };
    }

    // Both lists must equal the expected one: an idle card hides what the role or state forbids
    // and does not show it greyed out.
    void buttonsByRoleAndState()
    {
        QFETCH(QString, role);
        QFETCH(QByteArray, invoices);
        QFETCH(QStringList, buttons);
        startShowing(role, Json::parse(invoices.toStdString()));
        QCOMPARE(shownButtons(), buttons);
        QCOMPARE(enabledButtons(), buttons);
    }

    // The lines describe the latest invoice even when an older one is the open one.
    void linesDescribeTheLatest()
    {
        // e-2 comes without payment number and link while the older e-1 has both, so a line or
        // button taken from the wrong invoice would show up below.
        startShowing(u"ACCOUNTANT"_s,
            Json::array({ eripInvoiceJson(u"e-2"_s, 3, false, QString(), QString()),
                eripInvoiceJson(u"e-1"_s, 1, true, u"https://pay.example/i/1"_s) }));
        QCOMPARE(line(u"erip-title"_s), u"ЕРИП-счёт"_s);
        QCOMPARE(line(u"erip-invoice-no"_s), u"Счёт № 5100e-2"_s);
        QCOMPARE(line(u"erip-status"_s), u"Оплачен"_s);
        QCOMPARE(line(u"erip-amount"_s), u"Сумма: 150,50 BYN"_s);
        // Minsk is three hours ahead of UTC, so 22:30 on 20 January becomes 01:30 on the 21st.
        // Formatting the UTC date would give 20.01.2026.
        QCOMPARE(line(u"erip-expires"_s), u"Оплатить до: 21.01.2026"_s);
        // No payment number and no link on the latest: neither line nor button.
        QVERIFY(!card()->findChild<QLabel *>(u"erip-account-no"_s));
        QVERIFY(!button(u"erip-copy-link"_s)->isVisibleTo(card()));

        // The refresh answers with e-2 again while the list now holds e-1 alone. The card can show
        // 5100e-1 only by reading the list after the action, not by using the reply to the POST.
        m_app.backend->on(u"POST"_s, u"/api/erip-invoices/e-2/refresh"_s,
            FakeReply::json(eripInvoiceJson(u"e-2"_s, 3, false)));
        answerInvoices(Json::array({ eripInvoiceJson(u"e-1"_s, 1, true) }));
        QTest::mouseClick(button(u"erip-refresh"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return line(u"erip-invoice-no"_s) == u"Счёт № 5100e-1"_s; }));
        QCOMPARE(m_app.requests(u"POST"_s, u"/api/erip-invoices/e-2/refresh"_s).size(), 1);
        QCOMPARE(line(u"erip-account-no"_s), u"Номер для оплаты: 7720250012"_s);
        // A request to a path no test registered would be listed here, so this also catches stray
        // calls.
        QVERIFY(m_app.backend->unexpectedRequests().isEmpty());
    }

    // Only "Отменить счёт" sends the cancel, for the open invoice, and the list reloads.
    void cancelConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("cancels");
        QTest::newRow("close") << u"erip-cancel-close"_s << 0;
        QTest::newRow("confirm") << u"erip-cancel-confirm"_s << 1;
    }

    void cancelConfirmation()
    {
        QFETCH(QString, answer);
        QFETCH(int, cancels);
        startShowing(u"ADMIN"_s,
            Json::array({ eripInvoiceJson(u"e-2"_s, 3, false), eripInvoiceJson(u"e-1"_s, 2, true) }));
        // The reply is registered for e-1, the open invoice, and not for e-2, whose number the
        // card displays. Taking the displayed invoice as the target would fail the checks at the
        // end.
        m_app.backend->on(u"POST"_s, u"/api/erip-invoices/e-1/cancel"_s,
            FakeReply::json(eripInvoiceJson(u"e-1"_s, 5, false)));
        // Taken before the click, so the later comparisons count the reloads caused by the answer
        // and not the first load.
        const qsizetype loads = listRequests();

        QTest::mouseClick(button(u"erip-cancel"_s), Qt::LeftButton);
        InWindowDialog *question = dialog(u"erip-cancel-dialog"_s);
        QVERIFY(question);
        QCOMPARE(question->text(), u"Отменить счёт ЕРИП? Клиент не сможет оплатить его по номеру."_s);
        QCOMPARE(requireChild<QPushButton>(question, u"erip-cancel-close"_s)->text(), u"Закрыть"_s);
        QCOMPARE(requireChild<QPushButton>(question, u"erip-cancel-confirm"_s)->text(), u"Отменить счёт"_s);
        // The new list must be in place before the answer is clicked, because the card reads it as
        // soon as the cancel has gone through.
        answerInvoices(Json::array({ eripInvoiceJson(u"e-2"_s, 3, false), eripInvoiceJson(u"e-1"_s, 5, false) }));
        QTest::mouseClick(requireChild<QPushButton>(question, answer), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !m_app.view->findChild<InWindowDialog *>(u"erip-cancel-dialog"_s); }));

        if (cancels) {
            // The cancel button goes when the reloaded list shows e-1 closed. Waiting for that
            // makes sure the reload has arrived before it is counted.
            QVERIFY(waitUntil([this] { return !button(u"erip-cancel"_s)->isVisibleTo(card()); }));
            QCOMPARE(listRequests(), loads + 1);
            // Nothing open any more: a new invoice may be issued.
            QCOMPARE(shownButtons(), (QStringList { u"erip-issue"_s, u"erip-refresh"_s, u"erip-show-qr"_s }));
        } else {
            // That nothing is sent cannot be waited for, so a short pause gives a wrong request
            // time to turn up.
            QTest::qWait(50);
            QCOMPARE(listRequests(), loads);
        }
        QCOMPARE(m_app.requests(u"POST"_s, u"/api/erip-invoices/e-1/cancel"_s).size(), cancels);
        QVERIFY(m_app.backend->requests(u"POST"_s, u"/api/erip-invoices/e-2/cancel"_s).isEmpty());
        QVERIFY(!card()->isBusy());
    }

    // While an action runs every button waits, and a second tap sends nothing.
    void busyWhileAnActionRuns()
    {
        startShowing(u"ADMIN"_s,
            Json::array({ eripInvoiceJson(u"e-1"_s, 1, true, u"https://pay.example/i/1"_s) }));
        // The gate keeps the refresh reply back, so the card stays in the middle of the action for
        // as long as the checks need.
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(u"POST"_s, u"/api/erip-invoices/e-1/refresh"_s,
            FakeReply::json(eripInvoiceJson(u"e-1"_s, 1, true)).heldBy(gate));
        // A failed check returns from the test at once. The guard then still opens the gate, so
        // the held reply does not stay stuck during cleanup.
        const auto release = qScopeGuard([&] { gate->open(); });
        const qsizetype loads = listRequests();

        QTest::mouseClick(button(u"erip-refresh"_s), Qt::LeftButton);
        // One waiting reply proves that the request has reached the backend and that the action is
        // truly under way.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QVERIFY(card()->isBusy());
        QCOMPARE(shownButtons().size(), 4);
        QCOMPARE(enabledButtons(), QStringList {});
        for (const QString &name : shownButtons())
            QTest::mouseClick(button(name), Qt::LeftButton);
        QTest::qWait(50);
        // Looks for a dialog of any name: neither the QR code nor the cancel question may open
        // from a button that waits.
        QVERIFY(!m_app.view->findChild<InWindowDialog *>());
        // The total over all paths is the list loads plus the one refresh. After a single load
        // that makes 2; a click that got through would make it 3.
        QCOMPARE(m_app.backend->requestCount(), int(loads) + 1);

        gate->open();
        QVERIFY(waitUntil([this] { return !card()->isBusy(); }));
        // Waited for apart from the busy state, so the test does not depend on which of the two
        // comes first.
        QVERIFY(waitUntil([&] { return listRequests() == loads + 1; }));
        QCOMPARE(enabledButtons().size(), 4);
        QCOMPARE(m_app.requests(u"POST"_s, u"/api/erip-invoices/e-1/refresh"_s).size(), 1);
    }

    // A failed action says why after "ЕРИП: ", reloads nothing, and leaves the card usable.
    void failedActionNotice_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("invoices");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        const QByteArray none = Json::array().dump().c_str();
        const QByteArray open = Json::array({ eripInvoiceJson(u"e-1"_s, 1, true) }).dump().c_str();
        // The server's list of messages is joined with "; " behind the prefix. The order has no
        // invoices here, since otherwise the issue button would not be offered.
        QTest::newRow("issue refused with the server's messages")
            << u"erip-issue"_s << u"/api/orders/o-1/erip-invoices"_s << none << 409
            << QByteArray(R"({"message":["Сумма заказа не задана","Заказ закрыт"]})")
            << u"ЕРИП: Сумма заказа не задана; Заказ закрыт"_s;
        // For 503 the server's own "disabled" is replaced by the app's text.
        QTest::newRow("refresh without ERIP on the server")
            << u"erip-refresh"_s << u"/api/erip-invoices/e-1/refresh"_s << open << 503
            << QByteArray(R"({"message":"disabled"})") << u"ЕРИП: ЕРИП не подключён на сервере"_s;
    }

    void failedActionNotice()
    {
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(QByteArray, invoices);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        startShowing(u"ADMIN"_s, Json::parse(invoices.toStdString()));
        // Issuing shares its path with the list, but this sets the POST alone; the GET handler
        // from init() goes on answering.
        m_app.backend->on(u"POST"_s, path, FakeReply::text(body, status, "application/json"));
        const qsizetype loads = listRequests();
        const QStringList before = shownButtons();

        // The fetched column named button hides the method of that name, hence the explicit this.
        QTest::mouseClick(this->button(button), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !notice().isEmpty(); }));
        QCOMPARE(notice(), text);
        QVERIFY(!card()->isBusy());
        QCOMPARE(enabledButtons(), before);
        QCOMPARE(listRequests(), loads);
    }

    // A list that does not load says why in the card; "Повторить" asks again.
    void loadFailureAndRetry()
    {
        {
            // The inner block frees the lock before the app starts. Held longer, it would block
            // the list handler while the test waits for its answer.
            const std::lock_guard lock(m_lock);
            m_listFailure = FakeReply::json(Json { { "message", "forbidden" } }, 403);
        }
        start(u"ADMIN"_s);
        QVERIFY(waitUntil([this] { return card() && card()->findChild<QLabel *>(u"erip-load-failed"_s); }));
        QCOMPARE(line(u"erip-load-failed"_s), u"Счета ЕРИП не загрузились: Нет прав для этого действия"_s);
        // With an empty list ADMIN would get the issue button. Its absence shows that a failed
        // load is not taken for an order without invoices.
        QCOMPARE(shownButtons(), QStringList {});

        {
            const std::lock_guard lock(m_lock);
            // Resetting the status is enough: the handler looks at nothing else before it turns
            // back to m_invoices.
            m_listFailure.status = 0;
            m_invoices = Json::array({ eripInvoiceJson(u"e-1"_s, 1, true) });
        }
        QTest::mouseClick(requireChild<QPushButton>(card(), u"erip-retry"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return listShown(); }));
        QVERIFY(!card()->findChild<QLabel *>(u"erip-load-failed"_s));
        QCOMPARE(shownButtons(), (QStringList { u"erip-refresh"_s, u"erip-show-qr"_s, u"erip-cancel"_s }));
    }

    void qrDialog_data()
    {
        QTest::addColumn<QByteArray>("reply"); // the answer's body; empty: 503
        QTest::addColumn<QString>("failure"); // empty: the image is shown
        QTest::newRow("image") << QByteArray(Json { { "qrBase64", eripQrPngBase64().toStdString() } }.dump().c_str())
                               << QString();
        QTest::newRow("server without ERIP") << QByteArray()
                                             << u"Не удалось получить QR: ЕРИП не подключён на сервере"_s;
        QTest::newRow("no code in the answer") << QByteArray(R"({"qrBase64":""})")
                                               << u"Не удалось получить QR: QR-код не получен от сервера"_s;
        // The text is valid base64, so decoding works and the failure comes one step later, when
        // the bytes are read as an image.
        QTest::newRow("bytes that are no image")
            << QByteArray(Json { { "qrBase64", QByteArray("not a picture at all").toBase64().toStdString() } }.dump().c_str())
            << u"Не удалось получить QR: изображение QR-кода не читается"_s;
    }

    // Opens the dialog while the reply is held, checks the progress state, then lets the reply
    // through and follows either the image or the failure text. The code asked for is that of e-2,
    // the latest invoice, although it is closed.
    void qrDialog()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, failure);
        // Any role may look at the code.
        startShowing(u"WORKER"_s,
            Json::array({ eripInvoiceJson(u"e-2"_s, 3, false), eripInvoiceJson(u"e-1"_s, 1, true) }));
        auto gate = std::make_shared<FakeGate>();
        const FakeReply answer = reply.isEmpty()
            ? FakeReply::json(Json { { "message", "off" } }, 503)
            : FakeReply::text(reply, 200, "application/json");
        m_app.backend->on(u"GET"_s, u"/api/erip-invoices/e-2/qr"_s, answer.heldBy(gate));
        const auto release = qScopeGuard([&] { gate->open(); });

        QTest::mouseClick(button(u"erip-show-qr"_s), Qt::LeftButton);
        InWindowDialog *qr = dialog(u"erip-qr-dialog"_s);
        QVERIFY(qr);
        QCOMPARE(qr->title(), u"QR для оплаты ЕРИП"_s);
        QVERIFY(requireChild<QWidget>(qr, u"erip-qr-progress"_s)->isVisible());
        // Loading the code belongs to the dialog: unlike refresh, it does not block the card's
        // other buttons.
        QVERIFY(!card()->isBusy());
        gate->open();

        if (failure.isEmpty()) {
            auto *image = requireChild<QLabel>(qr, u"erip-qr-image"_s);
            QVERIFY(waitUntil([&] { return image->isVisible(); }));
            QCOMPARE(image->size(), QSize(240, 240));
            QVERIFY(!image->pixmap().isNull());
            // The size is compared in device-independent units, because on a dense screen the
            // pixmap may hold more pixels than the 240 by 240 it covers.
            QCOMPARE(image->pixmap().deviceIndependentSize().toSize(), QSize(240, 240));
            QCOMPARE(requireChild<QLabel>(qr, u"erip-qr-account-no"_s)->text(), u"Номер для оплаты: 7720250012"_s);
        } else {
            auto *text = requireChild<QLabel>(qr, u"erip-qr-failed"_s);
            QVERIFY(waitUntil([&] { return text->isVisible(); }));
            QCOMPARE(text->text(), failure);
            // The image label exists in the failed case too and is merely hidden, which is why it
            // can be required here.
            QVERIFY(!requireChild<QLabel>(qr, u"erip-qr-image"_s)->isVisible());
        }
        QTest::mouseClick(requireChild<QPushButton>(qr, u"erip-qr-close"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !m_app.view->findChild<InWindowDialog *>(u"erip-qr-dialog"_s); }));
        QCOMPARE(m_app.requests(u"GET"_s, u"/api/erip-invoices/e-2/qr"_s).size(), 1);
        QCOMPARE(enabledButtons(), (QStringList { u"erip-show-qr"_s }));
    }

    // The clipboard and the notice are read right after the click without waiting, so copying has
    // to finish within the click itself.
    void copyLink()
    {
        startShowing(u"WORKER"_s,
            Json::array({ eripInvoiceJson(u"e-1"_s, 1, true, u"https://pay.example/i/1"_s) }));
        QTest::mouseClick(button(u"erip-copy-link"_s), Qt::LeftButton);
        QCOMPARE(m_clipboard->text(), u"https://pay.example/i/1"_s);
        QCOMPARE(notice(), u"Ссылка на счёт скопирована"_s);
    }

    // The card's own texts follow the language; the server's stay as they are.
    void dutch()
    {
        answerInvoices(Json::array({ eripInvoiceJson(u"e-1"_s, 1, true, u"https://pay.example/i/1"_s) }));
        start(u"ADMIN"_s, QLocale(QLocale::Dutch));
        QVERIFY(waitUntil([this] { return listShown(); }));
        QCOMPARE(line(u"erip-title"_s), u"ERIP-factuur"_s);
        QCOMPARE(line(u"erip-invoice-no"_s), u"Factuur nr. 5100e-1"_s);
        // The label arrives from the server inside the invoice and stays Russian on a Dutch
        // screen.
        QCOMPARE(line(u"erip-status"_s), u"Ожидает оплату"_s);
        QCOMPARE(line(u"erip-account-no"_s), u"Betalingsnummer: 7720250012"_s);
        QCOMPARE(line(u"erip-amount"_s), u"Bedrag: 150,50 BYN"_s);
        QCOMPARE(line(u"erip-expires"_s), u"Betalen vóór: 21.01.2026"_s);
        QStringList labels;
        for (const QString &name : shownButtons())
            labels.append(button(name)->text());
        QCOMPARE(labels, (QStringList { u"Status vernieuwen"_s, u"Toon QR"_s, u"Link kopiëren"_s,
                             u"Factuur annuleren"_s }));

        // The reply's "x" must not appear: the notice joins the prefix in the card's language to
        // the text chosen for 404.
        m_app.backend->on(u"POST"_s, u"/api/erip-invoices/e-1/refresh"_s,
            FakeReply::json(Json { { "message", "x" } }, 404));
        QTest::mouseClick(button(u"erip-refresh"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !notice().isEmpty(); }));
        QCOMPARE(notice(), u"ERIP: Счёт не найден"_s);

        QTest::mouseClick(button(u"erip-copy-link"_s), Qt::LeftButton);
        QCOMPARE(notice(), u"Link naar factuur gekopieerd"_s);

        QTest::mouseClick(button(u"erip-cancel"_s), Qt::LeftButton);
        InWindowDialog *question = dialog(u"erip-cancel-dialog"_s);
        QVERIFY(question);
        QCOMPARE(question->text(),
            u"ERIP-factuur annuleren? De klant kan deze niet meer betalen met het rekeningnummer."_s);
        QCOMPARE(requireChild<QPushButton>(question, u"erip-cancel-close"_s)->text(), u"Sluiten"_s);
        // Escape counts as "Sluiten": the dialog goes and no cancel request is recorded.
        QTest::keyClick(question, Qt::Key_Escape);
        QVERIFY(waitUntil([this] { return !m_app.view->findChild<InWindowDialog *>(); }));
        QVERIFY(m_app.requests(u"POST"_s, u"/api/erip-invoices/e-1/cancel"_s).isEmpty());
    }
};

LAPIDOR_TEST_MAIN(TestOrderEripCard)
} // namespace tst_order_erip_card
#include "tst_order_erip_card.moc"
