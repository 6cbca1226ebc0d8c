/*
 * Drives the payments screen against a fake backend and checks what it shows and which requests it
 * sends. The registered handlers read m_list and m_sums at the moment a request arrives, so a test
 * sets its replies first, calls start() to open /payments, and may swap the list reply later to
 * steer a reload. Loading takes time, so the checks poll for a condition before they compare
 * widgets, which they find by object name. init() resets the replies and cleanup() stops the
 * fixture around each test, so no reply leaks into the next one.
 */
#include "core/widgets/chip.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/paging_bar.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "features/orders/data/payment_providers.h"
#include "features/orders/presentation/payments_screen.h"
#include "support/app_screen_fixture.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

#include <time.h>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_payments_screen {

namespace {

// Amount and order number are raw Json so that a test can pass a number, a string or null. One
// stamp fills paidAt, createdAt and updatedAt, so a date check can't tell which of the three a
// card shows. The default, 22:30 UTC, falls on the next day in the zone set by initTestCase().
Json paymentJson(const QString &id, const Json &amount, const QString &status,
    const QString &currency, const Json &orderNumber, const QString &orderId,
    const QString &createdAt = u"2026-03-01T22:30:00.000Z"_s)
{
    return Json { { "id", id }, { "orderId", orderId }, { "orderNumber", orderNumber },
        { "amount", amount }, { "method", "CARD" }, { "status", status }, { "currency", currency },
        { "reference", "чек 7781" }, { "paidAt", createdAt }, { "createdAt", createdAt },
        { "updatedAt", createdAt } };
}

// The page size stays 50 and the counters are taken as given, with no check against the items. A
// test can thus claim 120 payments while sending one, or ask for page 2 of 1.
Json pageJson(qint64 page, qint64 pages, qint64 total, Json items)
{
    return Json { { "items", std::move(items) }, { "page", page }, { "pageSize", 50 },
        { "total", total }, { "pages", pages } };
}

} // namespace

class TestPaymentsScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Held by the handlers while they read the replies and by answerList() while it writes. The
    // tests fill m_sums without it, so do that before start(), while no request is under way.
    std::mutex m_lock;
    // The reply to each list request until answerList() puts another in its place. It is the same
    // whatever page or filter the request names.
    FakeReply m_list;
    // What the sum answers per currency ("" = every currency).
    QMap<QString, FakeReply> m_sums;

    // Takes effect with the next list request, so call it before the click or invalidation that
    // should get the new reply.
    void answerList(const FakeReply &reply)
    {
        const std::lock_guard lock(m_lock);
        m_list = reply;
    }

    // Opens the app at /payments, in Russian unless a test passes another locale; the Russian
    // texts expected below rely on that default. Replies meant for the first load must be set
    // before this call.
    void start(bool online = true, const QLocale &locale = QLocale(QLocale::Russian))
    {
        AppScreenFixture::Options options;
        options.online = online;
        options.locale = locale;
        options.routes = [](ScreenRegistry &registry) {
            // A plain label takes the place of the order page, so opening an order needs no order
            // data from the backend.
            registry.registerScreen(u"order-detail"_s, [](const PageContext &c) {
                auto *page = new QLabel(c.match.arguments.id.value_or(QString()));
                page->setObjectName(u"order-detail-page"_s);
                return page;
            });
        };
        m_app.start(u"/payments"_s, options);
    }

    // Searched anew on each call, and null when the view holds no such screen. The callers
    // dereference it unchecked, so use it after start().
    PaymentsScreen *screen() const { return m_app.view->findChild<PaymentsScreen *>(); }
    // Gives an empty string while the tile doesn't exist, which lets waitUntil() poll it until the
    // summary has been built.
    QString amountOf(const QString &tile) const
    {
        auto *label = screen()->findChild<QLabel *>(tile + u"-amount"_s);
        return label ? label->text() : QString();
    }
    // Leaves out cards that are explicitly hidden, since findChildren() returns those too.
    // isHidden() ignores whether the parents are shown, unlike isVisible().
    QList<QWidget *> cards() const
    {
        QList<QWidget *> shown;
        for (QWidget *card : screen()->findChildren<QWidget *>(u"payment-card"_s))
            if (!card->isHidden())
                shown.append(card);
        return shown;
    }
    // The tests take constLast() of this as the newest request. That call needs a non-empty list,
    // so wait for the first load before using it.
    QList<RecordedRequest> listRequests() const
    {
        return m_app.backend->requests(u"GET"_s, u"/api/finance/payments"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Card days are shown in the machine's zone: fix one that is not UTC.
        qputenv("TZ", "Europe/Minsk");
        // qputenv() changes the environment; tzset() makes the C library read TZ again, so that
        // local times follow the new zone.
        tzset();
    }

    void init()
    {
        m_app.init();
        // The defaults are an empty list and, further down, a sum of 0, so a test states just the
        // replies it cares about.
        m_list = FakeReply::json(pageJson(1, 1, 0, Json::array()));
        m_sums.clear();
        // The handler captures this and looks the reply up per request, so a later answerList()
        // needs no new registration.
        m_app.backend->on(u"GET"_s, u"/api/finance/payments"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            return m_list;
        });
        m_app.backend->on(u"GET"_s, u"/api/finance/payments/sum"_s, [this](const RecordedRequest &r) {
            const std::lock_guard lock(m_lock);
            // A request without a currency looks up the empty key, the total over all currencies.
            // A currency with no entry is answered with 0, so it takes nothing away from the BYN
            // remainder.
            return m_sums.value(r.queryValue(u"currency"_s).value_or(QString()),
                FakeReply::json(Json { { "sum", 0 } }));
        });
    }

    void cleanup() { m_app.stop(); }

    // Online the tiles come from the server's sums: BYN is what the other currencies leave.
    void onlineSummaryFromSums()
    {
        // One sum is a string and the other a number, so both forms have to be read. BYN is
        // 1450.50 - 200 = 1250.50, printed with a no-break space after the thousands.
        m_sums.insert(QString(), FakeReply::json(Json { { "sum", "1450.50" } }));
        m_sums.insert(u"USD"_s, FakeReply::json(Json { { "sum", 200 } }));
        start();
        QVERIFY(waitUntil([this] { return !amountOf(u"payments-received-USD"_s).isEmpty(); }));
        QCOMPARE(amountOf(u"payments-received-BYN"_s), u"1\u00A0250,50 BYN"_s);
        QCOMPARE(amountOf(u"payments-received-USD"_s), u"200,00 USD"_s);
        QVERIFY(!screen()->findChild<QWidget *>(u"payments-pending-BYN"_s));
        QVERIFY(!screen()->findChild<QWidget *>(u"payments-partial-note"_s));
        QCOMPARE(screen()->findChild<QLabel *>(u"payments-empty"_s)->text(), u"Нет платежей"_s);
    }

    // Offline every amount is approximate and the note says why, however few are cached.
    void offlineSummaryIsApproximate()
    {
        // No sums are set here; the BYN tile still appears, with a zero and the ≈ mark, instead of
        // staying absent.
        start(false);
        QVERIFY(waitUntil([this] { return !amountOf(u"payments-received-BYN"_s).isEmpty(); }));
        QCOMPARE(amountOf(u"payments-received-BYN"_s), u"≈ 0,00 BYN"_s);
        QVERIFY(screen()->findChild<QWidget *>(u"payments-partial-note"_s));
        QVERIFY(!screen()->findChild<QWidget *>(u"payments-pending-BYN"_s));
    }

    void pagerLabels_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        // With a single page the pager is hidden, so the label and button columns of this row are
        // never fetched.
        QTest::newRow("single page") << qint64(1) << qint64(1) << false << QString() << false << false;
        QTest::newRow("first of three") << qint64(1) << qint64(3) << true
                                        << u"Страница 1 из 3 · всего 120"_s << false << true;
        // Page 2 of 1: the label drops both the page count and the total, the way back stays
        // enabled and the way on is disabled.
        QTest::newRow("page past the end") << qint64(2) << qint64(1) << true << u"Страница 2"_s
                                           << true << false;
    }

    void pagerLabels()
    {
        QFETCH(qint64, page);
        QFETCH(qint64, pages);
        QFETCH(bool, shown);
        answerList(FakeReply::json(pageJson(page, pages, 120,
            Json::array({ paymentJson(u"p1"_s, 50, u"COMPLETED"_s, u"BYN"_s, "З-101", u"o-1"_s) }))));
        start();
        QVERIFY(waitUntil([this] { return !cards().isEmpty(); }));
        // The pager is found whether it is shown or not, so its hidden flag is compared first and
        // its contents just when it is shown.
        auto *pager = requireChild<PagingBar>(screen(), u"payments-paging"_s);
        QCOMPARE(!pager->isHidden(), shown);
        if (!shown)
            return;
        QFETCH(QString, label);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        QCOMPARE(pager->label()->fullText(), label);
        QCOMPARE(pager->previousButton()->isEnabled(), previous);
        QCOMPARE(pager->nextButton()->isEnabled(), next);
    }

    // A new filter asks for page 1 again, also when it is the one already chosen.
    void chipsReturnToFirstPage()
    {
        // This reply says page 1 of 3 even when page 2 was asked for. The steps below therefore
        // look at the page in the newest request, not at the pager's label.
        answerList(FakeReply::json(pageJson(1, 3, 120,
            Json::array({ paymentJson(u"p1"_s, 50, u"COMPLETED"_s, u"BYN"_s, "З-101", u"o-1"_s) }))));
        start();
        QVERIFY(waitUntil([this] { return !cards().isEmpty(); }));
        QTest::mouseClick(requireChild<PagingBar>(screen(), u"payments-paging"_s)->nextButton(), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return listRequests().constLast().queryValue(u"page"_s) == u"2"_s; }));

        auto *card = requireChild<Chip>(screen(), u"payments-method-CARD"_s);
        QTest::mouseClick(card, Qt::LeftButton);
        // Filter and page are read from the same request, so a filtered request that still asked
        // for page 2 would not pass.
        QVERIFY(waitUntil([this] {
            const RecordedRequest last = listRequests().constLast();
            return last.queryValue(u"method"_s) == u"CARD"_s && last.queryValue(u"page"_s) == u"1"_s;
        }));
        QVERIFY(card->isChecked());
        QVERIFY(!requireChild<Chip>(screen(), u"payments-method-all"_s)->isChecked());

        // Moves off page 1 again; otherwise the second click on the same chip could not be seen to
        // reset the page.
        QTest::mouseClick(requireChild<PagingBar>(screen(), u"payments-paging"_s)->nextButton(), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return listRequests().constLast().queryValue(u"page"_s) == u"2"_s; }));
        QTest::mouseClick(card, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return listRequests().constLast().queryValue(u"page"_s) == u"1"_s; }));
        // The chip chosen again stays chosen with its filter.
        QVERIFY(card->isChecked());
        QCOMPARE(listRequests().constLast().queryValue(u"method"_s), u"CARD"_s);
        QVERIFY(!requireChild<Chip>(screen(), u"payments-method-all"_s)->isChecked());

        QTest::mouseClick(requireChild<Chip>(screen(), u"payments-status-REFUNDED"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return listRequests().constLast().queryValue(u"status"_s) == u"REFUNDED"_s; }));
    }

    // The card: amount, badges, the order by number or cut id, the local day; a tap opens the
    // order, a payment without one is not tappable.
    void cardsShowAndOpenOrders()
    {
        // Three cases: no order number but a long id, a number padded with spaces, and neither
        // number nor id. The third has no order to open.
        answerList(FakeReply::json(pageJson(1, 1, 3,
            Json::array({ paymentJson(u"p1"_s, 1250.5, u"REFUNDED"_s, u"USD"_s, nullptr, u"abcdefgh1234"_s),
                paymentJson(u"p2"_s, 80, u"COMPLETED"_s, u"BYN"_s, " З-7 ", u"o-7"_s),
                paymentJson(u"p3"_s, 10, u"COMPLETED"_s, u"BYN"_s, nullptr, u""_s) }))));
        start();
        QVERIFY(waitUntil([this] { return cards().size() == 3; }));
        QWidget *first = cards().at(0);
        QCOMPARE(requireChild<QLabel>(first, u"payment-amount"_s)->text(), u"1\u00A0250,50 USD"_s);
        // Without a number the first eight characters of the id are shown, followed by dots.
        QCOMPARE(requireChild<QLabel>(first, u"payment-order"_s)->text(), u"Заказ: abcdefgh..."_s);
        // 22:30 UTC on 1 March is already 2 March in Minsk.
        QCOMPARE(requireChild<QLabel>(first, u"payment-date"_s)->text(), u"02.03.2026"_s);
        // The number wins over the id o-7, is trimmed, and gets the dots as well although nothing
        // was cut.
        QCOMPARE(requireChild<QLabel>(cards().at(1), u"payment-order"_s)->text(), u"Заказ: З-7..."_s);

        // The card without an order is clicked first, while the location is still /payments; after
        // the other click the comparison would prove nothing.
        QTest::mouseClick(cards().at(2), Qt::LeftButton);
        QCOMPARE(m_app.router->location(), u"/payments"_s);
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return m_app.router->location() == u"/orders/abcdefgh1234"_s; }));
    }

    void forbiddenTexts()
    {
        answerList(FakeReply::json(Json { { "message", "Forbidden" } }, 403));
        // Failing the total over all currencies is enough for the summary error; the sums per
        // currency still answer 0.
        m_sums.insert(QString(), FakeReply::json(Json { { "message", "Forbidden" } }, 403));
        start();
        auto *state = requireChild<StateView>(screen(), u"payments-state"_s);
        QVERIFY(waitUntil([state] { return state->title() == u"Нет прав на просмотр платежей"_s; }));
        // The list's retry button exists but is hidden on a 403, while the summary's retry is not
        // created at all, hence the two kinds of check.
        QVERIFY(state->retryButton()->isHidden());
        QVERIFY(waitUntil([this] { return screen()->findChild<QLabel *>(u"payments-summary-error"_s); }));
        QCOMPARE(screen()->findChild<QLabel *>(u"payments-summary-error"_s)->text(), u"Нет прав на просмотр сводки"_s);
        QVERIFY(!screen()->findChild<QPushButton *>(u"payments-summary-retry"_s));
    }

    // Other failures offer a retry that asks again.
    void failuresRetry()
    {
        answerList(FakeReply::json(Json { { "message", "boom" } }, 500));
        m_sums.insert(QString(), FakeReply::json(Json { { "message", "boom" } }, 500));
        start();
        auto *state = requireChild<StateView>(screen(), u"payments-state"_s);
        QVERIFY(waitUntil([state] { return state->title() == u"Не удалось загрузить платежи"_s; }));
        QVERIFY(waitUntil([this] { return screen()->findChild<QPushButton *>(u"payments-summary-retry"_s); }));
        // The good reply must be in place before the click, or the retry would read the 500 again.
        // Just the list is retried; the failing sum stays as it was.
        answerList(FakeReply::json(pageJson(1, 1, 1,
            Json::array({ paymentJson(u"p1"_s, 5, u"PENDING"_s, u"BYN"_s, "З-1", u"o-1"_s) }))));
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return cards().size() == 1; }));
    }

    void failedReloadKeepsThePayments_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A reload that fails keeps the payments on screen, the very cards, and says why above
    // them; the banner's retry reads them again and goes once they come.
    void failedReloadKeepsThePayments()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        answerList(FakeReply::json(pageJson(1, 1, 2,
            Json::array({ paymentJson(u"p1"_s, 5, u"PENDING"_s, u"BYN"_s, "З-1", u"o-1"_s),
                paymentJson(u"p2"_s, 7, u"COMPLETED"_s, u"BYN"_s, "З-2", u"o-2"_s) }))));
        start();
        QTRY_COMPARE(cards().size(), 2);
        // Keeps the widget pointers. Comparing them after the failure shows that the same cards
        // stayed, where equal texts would also fit cards that were rebuilt.
        const QList<QWidget *> shown = cards();
        auto *failed = requireChild<ReloadFailureBanner>(screen(), u"payments-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        // Two ways to fail: nothing listens at all, or the server answers with a 500. Each gives
        // its own reason after the same opening words.
        if (offline)
            m_app.backend->stopListening();
        else
            answerList(FakeReply::json(Json { { "message", "boom" } }, 500));
        // Starts the reload from the provider, with no click on the screen, so the failure hits a
        // list that is already shown.
        m_app.container->invalidate(paymentsListProvider);
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), u"Не удалось загрузить платежи: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(cards(), shown);
        QVERIFY(shown.first()->isVisible());
        QVERIFY(!requireChild<StateView>(screen(), u"payments-state"_s)->isVisible());

        // The backend must listen again before the retry is clicked. The new reply holds one
        // payment instead of two, so the count of cards shows that fresh data arrived.
        if (offline)
            m_app.backend->startListening();
        answerList(FakeReply::json(pageJson(1, 1, 1,
            Json::array({ paymentJson(u"p3"_s, 9, u"PENDING"_s, u"BYN"_s, "З-3", u"o-3"_s) }))));
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(cards().size(), 1);
        QVERIFY(!failed->isVisible());
    }

    // The three languages share the layout; the labels follow the locale.
    void dutchAndEnglish_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("pager");
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << u"Ontvangen"_s << u"Order: З-1..."_s
                            << u"Pagina 1 van 2 · 60 totaal"_s;
        QTest::newRow("en") << QLocale(QLocale::English) << u"Received"_s << u"Order: З-1..."_s
                            << u"Page 1 of 2 · 60 total"_s;
    }

    void dutchAndEnglish()
    {
        QFETCH(QLocale, locale);
        answerList(FakeReply::json(pageJson(1, 2, 60,
            Json::array({ paymentJson(u"p1"_s, 5, u"PENDING"_s, u"BYN"_s, "З-1", u"o-1"_s) }))));
        start(true, locale);
        QVERIFY(waitUntil([this] { return cards().size() == 1; }));
        QVERIFY(waitUntil([this] { return screen()->findChild<QWidget *>(u"payments-received-BYN"_s); }));
        // The title is taken as the first label found in the tile, so putting another label ahead
        // of it would break the title check below.
        const QList<QLabel *> tileLabels
            = screen()->findChild<QWidget *>(u"payments-received-BYN"_s)->findChildren<QLabel *>();
        QFETCH(QString, title);
        QFETCH(QString, order);
        QFETCH(QString, pager);
        QCOMPARE(tileLabels.first()->text(), title);
        QCOMPARE(requireChild<QLabel>(cards().first(), u"payment-order"_s)->text(), order);
        QCOMPARE(requireChild<PagingBar>(screen(), u"payments-paging"_s)->label()->fullText(), pager);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the .moc include at the end is needed for
// its meta-object code.
LAPIDOR_TEST_MAIN(TestPaymentsScreen)
} // namespace tst_payments_screen
#include "tst_payments_screen.moc"
