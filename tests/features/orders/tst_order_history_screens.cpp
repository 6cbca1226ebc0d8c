/*
 * Drives the order history screens and the ERIP settings tile through real widgets against a fake
 * HTTP backend, and checks both the texts shown and the requests sent. Each test first registers
 * replies on the fake server, then opens a screen or tile inside a shared host widget, waits for
 * the asynchronous load, and acts by mouse or keyboard. One sample order is the fixed reference:
 * histories and versions are built as JSON that equals it or differs from it in a known way.
 * Server, provider container and host are rebuilt for every test and every data row, so no reply
 * or loaded list carries over. The clock and the time zone are fixed, which makes exact dates in
 * the expected texts possible.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/card.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/themed_label.h"
#include "features/orders/data/order_history_providers.h"
#include "features/orders/domain/history_texts.h"
#include "features/orders/domain/order.h"
#include "features/orders/presentation/erip_settings_tile.h"
#include "features/orders/presentation/kp_history_screen.h"
#include "features/orders/presentation/order_versions_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_history_screens {

namespace {

// The "o-1" in both paths has to match the id set in historyOrder(), because the screens get the
// order and the routes are registered from these constants.
const QString eventsPath = u"/api/orders/o-1/kp-events"_s;
const QString versionsPath = u"/api/orders/o-1/versions"_s;
const QString eripPath = u"/api/settings/erip"_s;

// The line total is computed from quantity and price, so 2 × 175 gives 350. The backend JSON in
// this test uses whole kopecks instead, where the same line is 35000.
OrderItem historyItem(const QString &code, const QString &name, double qty, double unit)
{
    OrderItem item;
    item.id = code + u"-line"_s;
    item.orderId = u"o-1"_s;
    item.code = code;
    item.name = name;
    item.uom = u"шт"_s;
    item.qty = qty;
    item.unitPrice = unit;
    item.totalPrice = qty * unit;
    return item;
}

// A stela and its installation: 1 350,50 BYN in two lines.
Order historyOrder()
{
    // The total is typed in by hand and must stay equal to the sum of the items: 1000.5 + 2 × 175
    // = 1350.5. Expected texts and request bodies below rely on it as 135050 kopecks with 2 lines,
    // so a change here breaks most of the history expectations.
    Order order;
    order.id = u"o-1"_s;
    order.orderNumber = u"ORD-1001"_s;
    order.items = { historyItem(u"PM-1"_s, u"Стела"_s, 1, 1000.5),
        historyItem(u"UST-01"_s, u"Установка"_s, 2, 175) };
    order.totalAmount = 1350.5;
    return order;
}

// A sending carries a snapshot of the estimate, total and line count. The summary is compared with
// the current order through these two numbers, so 135050 and 2 mean "unchanged". The currency is
// fixed here; a test that needs another one overwrites the key afterwards.
Json sentJson(const char *at, qint64 total, qint64 lines, const char *channel = "VIBER")
{
    return Json { { "type", "SENT" }, { "at", at }, { "channel", channel },
        { "totalKopecks", total }, { "currency", "BYN" }, { "lines", lines } };
}

// An answer has no channel, total or line count, so its row can show no sum.
Json answerJson(const char *type, const char *at)
{
    return Json { { "type", type }, { "at", at } };
}

// The unit price is derived from the total and cut to whole kopecks: 200100 for 2 pieces gives
// 100050, and 150000 for 1.5 gives 100000. A quantity of zero or less divides by 1 to avoid
// dividing by zero.
Json lineJson(const char *code, const char *name, double qty, qint64 total)
{
    return Json { { "code", code }, { "name", name }, { "uom", "шт" }, { "qty", qty },
        { "unitKopecks", qint64(total / (qty > 0 ? qty : 1)) }, { "totalKopecks", total } };
}

// Every version gets the same moment, so time cannot put versions in order and the sequence number
// has to. 22:30 UTC on 28 February falls on 1 March in the test's time zone, which catches a date
// printed without conversion. The null defaults stand for a version saved without a document.
Json versionJson(qint64 seq, Json lines, qint64 total, Json docType = nullptr,
    Json docNumber = nullptr, const char *currency = "BYN")
{
    return Json { { "seq", seq }, { "at", "2025-02-28T22:30:00.000Z" }, { "lines", lines },
        { "totalKopecks", total }, { "currency", currency }, { "docType", docType },
        { "docNumber", docNumber }, { "by", "u-7" }, { "byName", "Алексей Дубровский" } };
}

// The sample order's estimate as a version stores it, lines in the other order.
Json currentLines()
{
    // Index 1 is the stela line; versionsSummary_data() changes that element by position, so the
    // order here matters beyond the comparison it is meant for.
    return Json::array({ lineJson("UST-01", "Установка", 2, 35000), lineJson("PM-1", "Стела", 1, 100050) });
}

// Looks up by caption because the dialog buttons are not given object names in these tests. Hidden
// buttons are skipped, since one with the same caption may exist in a widget that is not on show.
// Returns null when nothing matches.
QPushButton *buttonWithText(const QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

// Collects the difference lines and the closing total in the order findChildren() yields them, so
// a comparison with the result checks their order as well as their wording.
QStringList diffRows(const QWidget *dialog)
{
    QStringList rows;
    for (auto *label : dialog->findChildren<ThemedLabel *>())
        if (label->objectName() == u"version-diff"_s || label->objectName() == u"version-diff-total"_s)
            rows << label->text();
    return rows;
}

} // namespace

// The slots named after a test with a _data suffix supply its rows. The helpers above the slots
// are plain private methods, so Qt Test does not run them as tests.
class TestOrderHistoryScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Widgets receive this container by reference, so it has to outlive the host and whatever was
    // opened in it.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_host;

    // Needs m_server to exist already, because its base URL is read here. Replacing the providers
    // puts the real screens and their data code on the fake server, store and clock.
    void makeContainer(const QString &role)
    {
        auto secrets = std::make_shared<FakeSecureStore>();
        // Must equal the token the fake backend is told to require in init(), otherwise the
        // requests would not carry the expected authorization.
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        auto clock = std::make_shared<FakeClock>();
        // Recorded events take their time from this clock: 09:30 UTC appears in the request bodies
        // as 2025-03-14T09:30:00.000Z, not shifted to local time.
        clock->setNow(DateTime::utc(2025, 3, 14, 9, 30));
        // Captured by value in the provider override below, because that lambda may run after this
        // function has returned.
        const AuthState session = signedInAs(role);
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(secrets),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
        });
    }

    // Registers the reply before opening the screen, since loading starts with the screen. The
    // summary card is the sign that loading is over, and it is expected for an empty history too.
    // A timeout only warns, because QVERIFY returns without a value and cannot be used in a
    // function that returns a pointer; the caller's own checks then fail.
    QWidget *openKp(const Json &events)
    {
        m_server->on(u"GET"_s, eventsPath, FakeReply::json(Json { { "items", events } }));
        openKpHistoryScreen(m_host.get(), *m_container, historyOrder());
        auto *screen = requireChild<QWidget>(m_host.get(), "kp-history-screen");
        if (!waitUntil([screen] { return screen->findChild<Card *>(u"kp-summary"_s) != nullptr; }))
            qWarning("the history did not load");
        return screen;
    }

    // Works like openKp(), but waits for either of two widgets: a non-empty list brings the
    // summary, an empty one brings the "no versions" text. Waiting for the summary alone would run
    // into the timeout with an empty list.
    QWidget *openVersions(const Json &versions)
    {
        m_server->on(u"GET"_s, versionsPath, FakeReply::json(Json { { "items", versions } }));
        openOrderVersionsScreen(m_host.get(), *m_container, historyOrder());
        auto *screen = requireChild<QWidget>(m_host.get(), "order-versions-screen");
        if (!waitUntil([screen] {
                return screen->findChild<QWidget *>(u"versions-summary"_s)
                    || screen->findChild<QWidget *>(u"versions-empty"_s);
            }))
            qWarning("the versions did not load");
        return screen;
    }

    // Dialogs appear some time after the click, so this polls until one with the name exists and
    // is visible. It returns null if none was found before the wait ended, which is why callers
    // verify the pointer before using it.
    InWindowDialog *dialogNamed(const QString &name)
    {
        InWindowDialog *found = nullptr;
        waitUntil([&] {
            found = m_host->findChild<InWindowDialog *>(name);
            return found != nullptr && found->isVisible();
        });
        return found;
    }

    // The sending and the answer buttons both open a dialog with the same object name. A previous
    // one must be gone before the next call, or the search could return the old dialog.
    InWindowDialog *openKpDialog(QWidget *screen, const char *button)
    {
        QTest::mouseClick(requireChild<QPushButton>(screen, button), Qt::LeftButton);
        return dialogNamed(u"kp-dialog"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Minsk is UTC+3 all year: server times in UTC show three hours later.
        qputenv("TZ", "Europe/Minsk");
        // Makes the C library read the changed TZ variable; it has to happen before the first time
        // is converted.
        tzset();
    }

    // Runs before every test and every data row. The server comes first because makeContainer()
    // asks it for its URL. The host is shown because visibility checks and simulated clicks need a
    // visible window.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        makeContainer(u"MANAGER"_s);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 900);
        m_host->show();
    }

    // The order matters: widgets go first, as they use the container, and the container goes
    // before the server it talks to. Requests are checked in between, while the server still
    // exists, so a call to an unregistered route fails the test that made it.
    void cleanup()
    {
        m_host.reset();
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        m_container.reset();
        m_server.reset();
    }

    // Amounts are whole kopecks. The row with -5 guards the sign: its whole part is 0, so a minus
    // taken from that part would be lost. The rows 99999 and 100000000 cover no group separator
    // and two of them. The minus is the typographic U+2212, not a hyphen.
    void money_data()
    {
        QTest::addColumn<qint64>("kopecks");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("text");
        QTest::newRow("groups") << qint64(12345678) << u"BYN"_s << u"123 456,78 BYN"_s;
        QTest::newRow("negative") << qint64(-150000) << u"BYN"_s << u"\u22121 500,00 BYN"_s;
        QTest::newRow("zero") << qint64(0) << u"USD"_s << u"0,00 USD"_s;
        QTest::newRow("kopecks only") << qint64(-5) << u"BYN"_s << u"\u22120,05 BYN"_s;
        QTest::newRow("millions") << qint64(100000000) << u"EUR"_s << u"1 000 000,00 EUR"_s;
        QTest::newRow("three digits") << qint64(99999) << u"BYN"_s << u"999,99 BYN"_s;
    }
    void money()
    {
        QFETCH(qint64, kopecks);
        QFETCH(QString, currency);
        QFETCH(QString, text);
        QCOMPARE(kopecksMoneyText(kopecks, currency), text);
    }

    // The sample order stands at 135050 kopecks and 2 lines, and the card is tinted only where the
    // last sending differs from that. An answer counts only when it is later than the last
    // sending.
    void kpSummary_data()
    {
        QTest::addColumn<Json>("events");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("tinted");
        QTest::newRow("never sent") << Json::array() << u"КП клиенту ещё не отправлялось."_s << false;
        QTest::newRow("answer before any sending")
            << Json::array({ answerJson("APPROVED", "2025-03-01T10:00:00Z") })
            << u"КП клиенту ещё не отправлялось."_s << false;
        // 22:30 UTC is already the next day in Minsk.
        QTest::newRow("sent and approved")
            << Json::array({ answerJson("APPROVED", "2025-03-02T08:00:00Z"),
                   sentJson("2025-02-28T22:30:00Z", 135050, 2) })
            << u"Отправлено: 1, последний раз 01.03.2025 01:30. Ответ: Клиент согласовал."_s << false;
        // The answer of 3 March belongs to the first sending, so after the second one on 5 March
        // the client counts as not having answered. The total also differs, 120000 against 135050,
        // which brings the warning and the tint.
        QTest::newRow("total changed since")
            << Json::array({ sentJson("2025-03-05T07:15:00Z", 120000, 2),
                   answerJson("REVISE", "2025-03-03T09:00:00Z"),
                   sentJson("2025-03-01T10:00:00Z", 100000, 1) })
            << u"Отправлено: 2, последний раз 05.03.2025 10:15. Ответа клиента после неё нет. "
               "Смета изменилась после отправки — клиент видел другую."_s
            << true;
        // The total matches, but 3 lines against the order's 2 is enough to call the estimate
        // changed.
        QTest::newRow("lines changed, total the same")
            << Json::array({ sentJson("2025-03-05T07:15:00Z", 135050, 3) })
            << u"Отправлено: 1, последний раз 05.03.2025 10:15. Ответа клиента после неё нет. "
               "Смета изменилась после отправки — клиент видел другую."_s
            << true;
    }
    // The empty-list hint must be there exactly when there are no events, even where the summary
    // text is the same, as with an answer before any sending.
    void kpSummary()
    {
        QFETCH(Json, events);
        QFETCH(QString, summary);
        QFETCH(bool, tinted);
        QWidget *screen = openKp(events);
        QCOMPARE(requireChild<ThemedLabel>(screen, "kp-summary-text")->text(), summary);
        QCOMPARE(requireChild<Card>(screen, "kp-summary")->tint() != nullptr, tinted);
        QCOMPARE(screen->findChild<QWidget *>(u"kp-empty"_s) != nullptr, events.empty());
        // The pattern is anchored and asks for digits, so the title and subtitle labels inside a
        // row, whose names share the prefix, are not counted as rows.
        QCOMPARE(screen->findChildren<QWidget *>(QRegularExpression(u"^kp-event-\\d+$"_s)).size(),
            qsizetype(events.size()));
    }

    // The events are handed over oldest first, so row 0 being the last of them proves the sorting.
    // Together the rows cover a sending with every optional part, an answer with none, and a sum
    // in a currency other than the order's.
    void kpRows()
    {
        Json sent = sentJson("2025-02-28T22:30:00Z", 12345678, 2, "IN_PERSON");
        sent["byName"] = "Алексей Дубровский";
        sent["comment"] = "Отдал распечатку";
        Json answer = answerJson("VISIT", "2025-03-02T08:05:00");
        Json seenInUsd = sentJson("2025-03-03T08:05:00Z", 99, 2, "OTHER");
        seenInUsd["currency"] = "USD";
        QWidget *screen = openKp(Json::array({ sent, answer, seenInUsd }));
        // Each row repeats the same label names, so the labels are looked up inside the row's own
        // widget, not across the screen.
        auto texts = [screen](int row) {
            auto *widget = requireChild<QWidget>(screen, u"kp-event-%1"_s.arg(row));
            return requireChild<ThemedLabel>(widget, "kp-event-title")->text() + u" | "_s
                + requireChild<ThemedLabel>(widget, "kp-event-subtitle")->text();
        };
        // Newest first; a time without a zone is shown as it stands.
        QCOMPARE(texts(0), u"КП отправлено: Другое | 03.03.2025 11:05 · 0,99 USD"_s);
        QCOMPARE(texts(1), u"Клиент просит выезд на кладбище | 02.03.2025 08:05"_s);
        QCOMPARE(texts(2),
            u"КП отправлено: Лично, распечатка | 01.03.2025 01:30 · Алексей Дубровский · "
            "123 456,78 BYN · Отдал распечатку"_s);
    }

    // Covers the refusals that happen in the dialog itself. A sending starts with no channel
    // chosen and must be given one; an answer starts on approval, and only the request for changes
    // is shown here to need a comment.
    void kpDialogChecks()
    {
        QWidget *screen = openKp(Json::array());
        InWindowDialog *dialog = openKpDialog(screen, "kp-sent");
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Куда отправлено КП"_s);
        QVERIFY(!dialog->findChild<QRadioButton *>(u"kp-choice-APP"_s));
        for (auto *radio : dialog->findChildren<QRadioButton *>())
            QVERIFY(!radio->isChecked());
        QTest::mouseClick(buttonWithText(dialog, u"Записать"_s), Qt::LeftButton);
        QCOMPARE(requireChild<QLabel>(dialog, "kp-comment-error")->text(), u"Укажите, куда отправлено КП."_s);
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(buttonWithText(dialog, u"Отмена"_s), Qt::LeftButton);
        // The dialog goes away asynchronously. Without this wait the next lookup could find the
        // cancelled one, because both share a name.
        QVERIFY(waitUntil([this] { return !m_host->findChild<InWindowDialog *>(u"kp-dialog"_s); }));

        dialog = openKpDialog(screen, "kp-answer");
        QCOMPARE(dialog->title(), u"Ответ клиента на КП"_s);
        QVERIFY(requireChild<QRadioButton>(dialog, "kp-choice-APPROVED")->isChecked());
        requireChild<QRadioButton>(dialog, "kp-choice-REVISE")->click();
        // Three blanks must count as an empty comment.
        typeText(requireChild<QLineEdit>(dialog, "kp-comment"), u"   "_s);
        QTest::mouseClick(buttonWithText(dialog, u"Записать"_s), Qt::LeftButton);
        QCOMPARE(requireChild<QLabel>(dialog, "kp-comment-error")->text(),
            u"Запишите, что клиент просит поправить."_s);
        QVERIFY(dialog->isVisible());
        // Proves that neither failed attempt reached the server.
        QVERIFY(m_server->requests(u"POST"_s, eventsPath).isEmpty());
    }

    // Follows one sending from the dialog to the reloaded list. Return in the comment field must
    // do the same as the record button.
    void kpRecordSending()
    {
        QWidget *screen = openKp(Json::array());
        // Registered after the screen has loaded but before the dialog is confirmed, which is the
        // first moment a POST can happen.
        m_server->on(u"POST"_s, eventsPath, FakeReply::json(Json { { "event", Json::object() } }, 201));
        InWindowDialog *dialog = openKpDialog(screen, "kp-sent");
        requireChild<QRadioButton>(dialog, "kp-choice-TELEGRAM")->click();
        typeText(requireChild<QLineEdit>(dialog, "kp-comment"), u"  вариант с гравировкой "_s);
        QTest::keyClick(requireChild<QLineEdit>(dialog, "kp-comment"), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return !m_server->requests(u"POST"_s, eventsPath).isEmpty(); }));
        const Json event = m_server->requests(u"POST"_s, eventsPath).first().json()["event"];
        // Comparing the whole dumped object also catches a surplus key. The comment arrives
        // without its outer blanks, and the total 135050 and line count 2 come from the order, so
        // the event keeps what the client was shown at that time.
        QCOMPARE(QString::fromStdString(event.dump()),
            QString::fromStdString(Json { { "type", "SENT" }, { "at", "2025-03-14T09:30:00.000Z" },
                { "channel", "TELEGRAM" }, { "comment", "вариант с гравировкой" },
                { "totalKopecks", 135050 }, { "currency", "BYN" }, { "lines", 2 },
                { "by", "u-1" }, { "byName", "Анна Петрова" } }
                                       .dump()));
        QVERIFY(waitUntil([this] { return latestSnackText(m_host.get()) == u"КП отправлено"_s; }));
        // The list is read again after recording.
        QVERIFY(waitUntil([this] { return m_server->requests(u"GET"_s, eventsPath).size() == 2; }));
    }

    // Confirms the dialog as it opens, so the preselected approval is what gets sent. The user
    // sees a notice with a readable reason, not the name of the exception class.
    void kpRecordFailure()
    {
        QWidget *screen = openKp(Json::array());
        m_server->on(u"POST"_s, eventsPath, FakeReply::json(Json { { "message", "boom" } }, 500));
        InWindowDialog *dialog = openKpDialog(screen, "kp-answer");
        QTest::mouseClick(buttonWithText(dialog, u"Записать"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return latestSnackText(m_host.get()).startsWith(u"Не записано: "_s); }));
        QVERIFY(!latestSnackText(m_host.get()).contains(u"BackendApiException"_s));
        // The request is recorded even though the reply was an error. An answer carries no channel
        // or totals, and a comment left empty is omitted, not sent as an empty string.
        const Json event = m_server->requests(u"POST"_s, eventsPath).first().json()["event"];
        QCOMPARE(QString::fromStdString(event.dump()),
            QString::fromStdString(Json { { "type", "APPROVED" }, { "at", "2025-03-14T09:30:00.000Z" },
                { "by", "u-1" }, { "byName", "Анна Петрова" } }.dump()));
    }

    // Opens the screen directly because openKp() would register a single successful reply and wait
    // for the summary card, which does not appear until the retry succeeds.
    void kpLoadFailure()
    {
        // The replies are used in turn: the first load gets the error and the retry gets the empty
        // list.
        m_server->onSequence(u"GET"_s, eventsPath,
            { FakeReply::json(Json { { "message", "down" } }, 500),
                FakeReply::json(Json { { "items", Json::array() } }) });
        openKpHistoryScreen(m_host.get(), *m_container, historyOrder());
        auto *screen = requireChild<QWidget>(m_host.get(), "kp-history-screen");
        QVERIFY(waitUntil([screen] { return screen->findChild<QPushButton *>(u"kp-retry"_s); }));
        auto *retry = requireChild<QPushButton>(screen, "kp-retry");
        QCOMPARE(retry->text(), u"История не загрузилась — повторить"_s);
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return screen->findChild<Card *>(u"kp-summary"_s) != nullptr; }));
    }

    // The order is compared with the version that has the highest number, by its lines and not by
    // their sequence. Any difference shown is the order's total minus the version's, in the
    // order's currency.
    void versionsSummary_data()
    {
        QTest::addColumn<Json>("versions");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("tinted");
        QTest::newRow("reordered lines are equal")
            << Json::array({ versionJson(1, Json::array(), 0), versionJson(2, currentLines(), 135050) })
            << u"Текущая смета совпадает с версией 2."_s << false;
        // The stela line's unit price moves from 100050 to 99999 while its total stays, and the
        // version must still count as equal. Rounded unit prices can therefore not raise a false
        // warning.
        Json unitChanged = currentLines();
        unitChanged[1]["unitKopecks"] = 99999;
        QTest::newRow("unit price alone is no change")
            << Json::array({ versionJson(3, unitChanged, 135050) })
            << u"Текущая смета совпадает с версией 3."_s << false;
        // The fence was dropped since: 135050 − 285050 = −150000 kopecks, shown as −1 500,00. The
        // document type of the version is named in brackets.
        QTest::newRow("changed after a contract")
            << Json::array({ versionJson(4, Json::array({ lineJson("PM-1", "Стела", 1, 100050),
                                            lineJson("UST-01", "Установка", 2, 35000),
                                            lineJson("OGR", "Ограда", 1, 150000) }),
                285050, "contract", "14/2025") })
            << u"Смета изменена после версии 4 (Договор): \u22121 500,00 BYN. Новая версия сохранится "
               "при печати документа."_s
            << true;
        // The difference is 135050 − 100050 = 35000 kopecks, printed as 350,00 BYN although the
        // version is in USD; no conversion takes place.
        QTest::newRow("another currency, the order's in the summary")
            << Json::array({ versionJson(2, Json::array({ lineJson("PM-1", "Стела", 1, 100050) }),
                100050, nullptr, nullptr, "USD") })
            << u"Смета изменена после версии 2 (Смета): 350,00 BYN. Новая версия сохранится при печати "
               "документа."_s
            << true;
    }
    void versionsSummary()
    {
        QFETCH(Json, versions);
        QFETCH(QString, summary);
        QFETCH(bool, tinted);
        QWidget *screen = openVersions(versions);
        QCOMPARE(requireChild<ThemedLabel>(screen, "versions-summary")->text(), summary);
        QCOMPARE(requireChild<Card>(screen, "versions-summary-card")->tint() != nullptr, tinted);
    }

    // A version without a document and one with an unrecognised type both fall back to the plain
    // estimate title. The number appears only where there is one, and each sum keeps its version's
    // own currency.
    void versionRows()
    {
        QWidget *screen = openVersions(Json::array({ versionJson(1, currentLines(), 135050),
            versionJson(2, Json::array({ lineJson("PM-1", "Стела", 1, 100050) }), 100050,
                "invoice_only", "7/2025", "USD"),
            versionJson(3, Json::array(), 0, "unknown") }));
        // Row widgets are named by version number and not by position, so this finds the right row
        // however the list is sorted; the position is checked separately below.
        auto row = [screen](int seq) {
            auto *widget = requireChild<QWidget>(screen, u"version-%1"_s.arg(seq));
            return requireChild<ThemedLabel>(widget, "version-title")->text() + u" | "_s
                + requireChild<ThemedLabel>(widget, "version-subtitle")->text();
        };
        // 22:30 UTC on the 28th is the 1st in Minsk.
        QCOMPARE(row(1), u"Смета · 1 350,50 BYN | 01.03.2025 · 2 поз. · Алексей Дубровский"_s);
        QCOMPARE(row(2), u"Счёт-спецификация № 7/2025 · 1 000,50 USD | 01.03.2025 · 1 поз. · Алексей Дубровский"_s);
        QCOMPARE(row(3), u"Смета · 0,00 BYN | 01.03.2025 · 0 поз. · Алексей Дубровский"_s);
        // Newest first, whatever order the server sent.
        auto top = [screen](int seq) {
            auto *widget = requireChild<QWidget>(screen, u"version-%1"_s.arg(seq));
            return widget->parentWidget()->layout()->indexOf(widget);
        };
        QVERIFY(top(3) < top(2));
        QVERIFY(top(2) < top(1));
    }

    void versionDialog()
    {
        // The version had 2 stelae and a fence; the order now has 1 stela, an installation.
        QWidget *screen = openVersions(Json::array({ versionJson(5,
            Json::array({ lineJson("PM-1", "Стела", 2, 200100), lineJson("OGR", "Ограда", 1.5, 150000) }),
            350100, "act", "3/2025") }));
        // Calls the row's "activated" by name through the meta-object, so the test needs neither
        // the row's C++ type nor a click position.
        QMetaObject::invokeMethod(requireChild<QWidget>(screen, "version-5"), "activated");
        InWindowDialog *dialog = dialogNamed(u"version-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Версия 5 от 01.03.2025"_s);
        QStringList lines;
        for (auto *row : dialog->findChildren<QWidget *>(u"version-line"_s))
            lines << labelTexts(row).join(u" | "_s);
        QCOMPARE(lines, QStringList({ u"Стела | 2 шт · 2 001,00 BYN"_s, u"Ограда | 1,5 шт · 1 500,00 BYN"_s }));
        QCOMPARE(labelTexts(requireChild<QWidget>(dialog, "version-total")).join(u" | "_s),
            u"Итого | 3 501,00 BYN"_s);
        // Added lines come first, then removed ones, then changed ones with quantity and sum
        // before and after. The closing difference is 135050 − 350100 = −215050 kopecks, shown as
        // −2 150,50.
        QCOMPARE(diffRows(dialog),
            QStringList({ u"+ Установка"_s, u"\u2212 Ограда"_s,
                u"Стела: 2 → 1 шт, 2 001,00 BYN → 1 000,50 BYN"_s,
                u"Разница: \u22122 150,50 BYN"_s }));
        QTest::mouseClick(buttonWithText(dialog, u"Закрыть"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !m_host->findChild<InWindowDialog *>(u"version-dialog"_s); }));
    }

    // Two openings in one test: first an empty list, then an error followed by a successful retry.
    void versionsEmptyAndFailure()
    {
        QWidget *screen = openVersions(Json::array());
        QVERIFY(requireChild<ThemedLabel>(screen, "versions-empty")->text().startsWith(u"Версий нет."_s));
        // QPointer turns null when the screen is deleted. Waiting for that keeps the later lookup
        // by name from returning the screen that is being closed.
        QPointer<QWidget> closing = screen;
        screen->close();
        QVERIFY(waitUntil([&closing] { return closing.isNull(); }));
        m_server->clearRoutes();
        m_server->onSequence(u"GET"_s, versionsPath,
            { FakeReply::json(Json { { "message", "down" } }, 503),
                FakeReply::json(Json { { "items", Json::array({ versionJson(1, currentLines(), 135050) }) } }) });
        // The container lives through both openings, so the list loaded the first time is dropped
        // here; otherwise the second screen could show it without asking the server and never meet
        // the 503.
        m_container->invalidate(orderVersionsProvider(u"o-1"_s));
        openOrderVersionsScreen(m_host.get(), *m_container, historyOrder());
        screen = requireChild<QWidget>(m_host.get(), "order-versions-screen");
        QVERIFY(waitUntil([screen] { return screen->findChild<QPushButton *>(u"versions-retry"_s); }));
        QTest::mouseClick(requireChild<QPushButton>(screen, "versions-retry"), Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return screen->findChild<QWidget *>(u"version-1"_s); }));
    }

    // An empty error column marks input that must be saved. The rows sit at the edges: 0 and 91
    // are refused and 90 accepted, and a prefix of eleven digits is refused while none at all is
    // fine. Outer blanks are trimmed, but a blank between digits is an error. When both fields are
    // wrong, only the days are reported.
    void eripSaveChecks_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("error");
        const QString daysError = u"Срок оплаты — от 1 до 90 дней"_s;
        const QString prefixError = u"Префикс номера — только цифры, до 10"_s;
        QTest::newRow("fraction") << u"5.5"_s << u""_s << daysError;
        QTest::newRow("zero") << u"0"_s << u""_s << daysError;
        QTest::newRow("91") << u"91"_s << u""_s << daysError;
        QTest::newRow("empty days") << u""_s << u""_s << daysError;
        QTest::newRow("eleven digits") << u"30"_s << u"12345678901"_s << prefixError;
        QTest::newRow("blank inside") << u"30"_s << u"12 34"_s << prefixError;
        QTest::newRow("letter") << u"30"_s << u"77a"_s << prefixError;
        QTest::newRow("both wrong: days first") << u"0"_s << u"x"_s << daysError;
        QTest::newRow("blanks around") << u" 30 "_s << u" 77 "_s << QString();
        QTest::newRow("empty prefix, 90 days") << u"90"_s << u""_s << QString();
    }
    // One body serves both kinds of row: a refused input must leave the dialog open with its
    // message and send nothing, an accepted one must arrive at the server trimmed.
    void eripSaveChecks()
    {
        QFETCH(QString, days);
        QFETCH(QString, prefix);
        QFETCH(QString, error);
        m_server->on(u"GET"_s, eripPath,
            FakeReply::json(Json { { "value", Json { { "servicePath", "Платежи → Ритуальные услуги" },
                { "serviceCode", "4445551" }, { "accountPrefix", "" }, { "payDays", 5 } } } }));
        m_server->on(u"PUT"_s, eripPath, FakeReply::json(Json::object()));
        // The host is the tile's parent and deletes it in cleanup().
        auto *tile = new EripSettingsTile(*m_container, m_host.get());
        tile->show();
        QTest::mouseClick(tile, Qt::LeftButton);
        InWindowDialog *dialog = dialogNamed(u"erip-dialog"_s);
        QVERIFY(dialog);
        // The stored 5 shows that the dialog was filled from the server before the test types over
        // it.
        QCOMPARE(requireChild<QLineEdit>(dialog, "erip-days")->text(), u"5"_s);
        retypeText(requireChild<QLineEdit>(dialog, "erip-days"), days);
        retypeText(requireChild<QLineEdit>(dialog, "erip-prefix"), prefix);
        QTest::mouseClick(buttonWithText(dialog, u"Сохранить"_s), Qt::LeftButton);
        if (!error.isEmpty()) {
            QCOMPARE(requireChild<QLabel>(dialog, "erip-error")->text(), error);
            QVERIFY(dialog->isVisible());
            QVERIFY(m_server->requests(u"PUT"_s, eripPath).isEmpty());
            return;
        }
        QVERIFY(waitUntil([this] { return !m_server->requests(u"PUT"_s, eripPath).isEmpty(); }));
        const Json value = m_server->requests(u"PUT"_s, eripPath).first().json()["value"];
        QCOMPARE(value["payDays"].get<int>(), days.trimmed().toInt());
        QCOMPARE(QString::fromStdString(value["accountPrefix"].get<std::string>()), prefix.trimmed());
    }

    // The notice depends on what was typed: a path or a code alone is enough for the payment block
    // to appear, while a path of blanks with no code counts as switched off.
    void eripOutcomes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("configured") << u"Платежи → Ритуальные услуги"_s << u""_s << 200
                                    << u"ЕРИП: блок оплаты появится в счёте"_s;
        QTest::newRow("code only") << u""_s << u"4445551"_s << 200 << u"ЕРИП: блок оплаты появится в счёте"_s;
        QTest::newRow("switched off") << u"  "_s << u""_s << 200
                                      << u"ЕРИП выключен: в счёте только банковские реквизиты"_s;
        QTest::newRow("refused") << u"x"_s << u""_s << 403
                                 << u"Настройки ЕРИП не сохранены: настройки ЕРИП меняет только администратор"_s;
    }
    // The stored value is null, so the dialog opens without earlier settings. Only path and code
    // are typed, which means the remaining fields must pass the save checks with what they start
    // with. The tile is opened by the space key here, and by a click in the other ERIP tests.
    void eripOutcomes()
    {
        QFETCH(QString, path);
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(QString, notice);
        m_server->on(u"GET"_s, eripPath, FakeReply::json(Json { { "value", nullptr } }));
        // The session has the same role in every row, so the refusal comes from the server's 403
        // and not from a check in the client.
        m_server->on(u"PUT"_s, eripPath, FakeReply::json(Json { { "message", "Forbidden" } }, status));
        auto *tile = new EripSettingsTile(*m_container, m_host.get());
        tile->show();
        tile->setFocus();
        QTest::keyClick(tile, Qt::Key_Space);
        InWindowDialog *dialog = dialogNamed(u"erip-dialog"_s);
        QVERIFY(dialog);
        retypeText(requireChild<QLineEdit>(dialog, "erip-path"), path);
        retypeText(requireChild<QLineEdit>(dialog, "erip-code"), code);
        QTest::keyClick(requireChild<QLineEdit>(dialog, "erip-code"), Qt::Key_Return);
        if (status != 200) {
            // Refused: the dialog stays with what was typed and says why.
            QVERIFY(waitUntil([&] { return dialog->failureText() == notice; }));
            QCOMPARE(requireChild<QLineEdit>(dialog, "erip-path")->text(), path);
            QCOMPARE(latestSnackText(m_host.get()), QString());
            // Cancelled then: nothing is told as saved.
            dialog->reject();
            // Waits for the save task to end, because a missing notice proves nothing while the
            // task could still show one.
            QVERIFY(waitForTasksNamed(u"erip settings"_s));
            QCOMPARE(latestSnackText(m_host.get()), QString());
        } else {
            QVERIFY(waitUntil([&] { return latestSnackText(m_host.get()) == notice; }));
        }
        // Checked for refused rows as well, since the request went out before the refusal. The
        // path of two blanks arrives as an empty string.
        const Json value = m_server->requests(u"PUT"_s, eripPath).first().json()["value"];
        QCOMPARE(QString::fromStdString(value["servicePath"].get<std::string>()), path.trimmed());
    }

    // The settings are read before the dialog is shown, so a failed read ends in a notice, worded
    // like a failed save, and no dialog opens over unknown values.
    void eripLoadFailure()
    {
        m_server->on(u"GET"_s, eripPath, FakeReply::json(Json { { "message", "down" } }, 500));
        auto *tile = new EripSettingsTile(*m_container, m_host.get());
        tile->show();
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return latestSnackText(m_host.get()).startsWith(u"Настройки ЕРИП не сохранены: "_s); }));
        QVERIFY(!m_host->findChild<InWindowDialog *>(u"erip-dialog"_s));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included at
// the end, after the definition it refers to.
LAPIDOR_TEST_MAIN(TestOrderHistoryScreens)
} // namespace tst_order_history_screens
#include "tst_order_history_screens.moc"
