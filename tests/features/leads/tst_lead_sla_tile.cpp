/*
 * Checks the reply deadline for leads at three points: the mark drawn for one lead, the tile and
 * dialog that edit the settings, and the tile's place on the settings screen. The dialog tests run
 * against a fake HTTP server: a click on the tile loads the settings, the dialog edits them, and
 * the tests then read back the requests received and the snack text shown in the host widget. The
 * server, provider container and host are rebuilt around each test row, so replies have to be
 * registered before the tile is clicked. The mark tests pass the lead, the current time and the
 * settings straight to the widget, and the role test uses a sign-in session with a container of
 * its own.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/app_theme.h"
#include "core/widgets/in_window_dialog.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_sla_mark.h"
#include "features/leads/presentation/lead_sla_settings_tile.h"
#include "features/settings/presentation/settings_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/queued_work.h"
#include "support/run_task.h"
#include "support/sign_in_session.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_lead_sla_tile {

namespace {

const QString slaPath = u"/api/settings/leadSla"_s;

// The id matters to the expectations: L7 is the tail of the object names that the mark rows look
// for, such as sla-due-L7. Stage and first touch are left at their defaults for the caller to set.
Lead waitingLead(const DateTime &receivedAt)
{
    Lead lead;
    lead.id = u"L7"_s;
    lead.contactName = u"Ольга"_s;
    lead.receivedAt = receivedAt;
    return lead;
}

// Matches the whole caption and skips hidden buttons, so a button of the same caption that is not
// on screen is never clicked. Gives null when nothing matches.
QPushButton *buttonWithText(const QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

// Serves both directions: it is the body the fake server answers a GET with and the body a PUT is
// compared to. Loading and saving therefore have to use the same shape, with all three numbers
// inside "value".
Json slaValue(int minutes, int start, int end)
{
    return Json { { "value",
        Json { { "firstTouchMinutes", minutes }, { "workStartHour", start },
            { "workEndHour", end } } } };
}

} // namespace

// Q_OBJECT stands in a .cpp here, so the .moc include at the end of the file is what brings in the
// generated meta-object code.
class TestLeadSlaTile : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Declared after the server and before the host on purpose to keep: members are destroyed in
    // reverse, so widgets go first, then the container they refer to, then the server.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_host;

    // The dialog opens only once the settings have loaded, so a GET reply for slaPath must already
    // be registered. The child is looked up afresh on each poll because it does not exist at the
    // moment of the click. If none turns up before the wait ends the result is null, which is why
    // callers check it first.
    InWindowDialog *openDialog()
    {
        auto *tile = new LeadSlaSettingsTile(*m_container, m_host.get());
        tile->show();
        QTest::mouseClick(tile, Qt::LeftButton);
        InWindowDialog *found = nullptr;
        waitUntil([&] {
            found = m_host->findChild<InWindowDialog *>(u"sla-dialog"_s);
            return found != nullptr && found->isVisible();
        });
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The deadline is a local wall time.
        qputenv("TZ", "Europe/Minsk");
        // Changing the environment variable alone does not oblige the C library to notice; tzset
        // makes it read TZ again before any local time is computed.
        tzset();
    }

    // QtTest calls this before every data row, not just once per test function, so no request,
    // reply or snack carries over from one row to the next.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        auto secrets = std::make_shared<FakeSecureStore>();
        // Has to be the same token the server was told to require above, otherwise the settings
        // requests would not be accepted.
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        auto clock = std::make_shared<FakeClock>();
        // 09:30 UTC is 12:30 in Minsk, which is three hours ahead.
        clock->setNow(DateTime::utc(2026, 3, 2, 9, 30));
        const AuthState session = signedInAs(u"ADMIN"_s);
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(secrets),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
        });
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 700);
        m_host->show();
    }

    void cleanup()
    {
        // The host goes first because its widgets were built on the container. Requests are
        // checked while the server still exists, and a request nobody registered a reply for fails
        // the test here, even if its own checks passed.
        m_host.reset();
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        m_container.reset();
        m_server.reset();
    }

    void markByStanding_data()
    {
        QTest::addColumn<DateTime>("received");
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("touched");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const DateTime evening = DateTime::local(2026, 3, 2, 19, 15);
        // With settings of 15 minutes and hours 9 to 18, a lead received at 19:15 is due at 10:00
        // the next day, an hour after opening, and not at 09:15.
        QTest::newRow("after hours: due next morning")
            << evening << DateTime::local(2026, 3, 2, 19, 20) << int(LeadStage::inquiry) << false
            << u"sla-due-L7"_s << u"Ответить до 10:00"_s;
        // Same lead as above: 10:45 less the 10:00 deadline gives the 45 minutes in the text.
        QTest::newRow("next morning, late")
            << evening << DateTime::local(2026, 3, 3, 10, 45) << int(LeadStage::inquiry) << false
            << u"sla-overdue-L7"_s << u"Ответ просрочен · 45 мин"_s;
        QTest::newRow("within hours, minutes padded")
            << DateTime::local(2026, 3, 2, 9, 0) << DateTime::local(2026, 3, 2, 9, 1)
            << int(LeadStage::inquiry) << false << u"sla-due-L7"_s << u"Ответить до 09:15"_s;
        // 09:00 plus 15 minutes is exactly now, and the mark still reads as due: a lead is overdue
        // only after the deadline has passed.
        QTest::newRow("at the deadline itself")
            << DateTime::local(2026, 3, 2, 9, 0) << DateTime::local(2026, 3, 2, 9, 15)
            << int(LeadStage::inquiry) << false << u"sla-due-L7"_s << u"Ответить до 09:15"_s;
        // A message's time comes with a zone: the deadline is still on the office clock.
        QTest::newRow("UTC stamp of 19:30")
            << DateTime::utc(2026, 3, 2, 16, 30) << DateTime::local(2026, 3, 2, 19, 35)
            << int(LeadStage::inquiry) << false << u"sla-due-L7"_s << u"Ответить до 10:00"_s;
        // 04:30 UTC is 07:30 in Minsk, before opening, so this covers the early side of the
        // working day. The deadline is the same 10:00 as for a lead received in the evening.
        QTest::newRow("UTC stamp of 07:30")
            << DateTime::utc(2026, 3, 2, 4, 30) << DateTime::local(2026, 3, 2, 7, 35)
            << int(LeadStage::inquiry) << false << u"sla-due-L7"_s << u"Ответить до 10:00"_s;
        // This row and the next reuse the times of the late row, so the first touch or the stage
        // alone must be what removes the mark.
        QTest::newRow("touched") << evening << DateTime::local(2026, 3, 3, 10, 45)
                                 << int(LeadStage::inquiry) << true << QString() << QString();
        QTest::newRow("past the first stage")
            << evening << DateTime::local(2026, 3, 3, 10, 45) << int(LeadStage::contacted) << false
            << QString() << QString();
    }

    void markByStanding()
    {
        QFETCH(DateTime, received);
        QFETCH(DateTime, now);
        QFETCH(int, stage);
        QFETCH(bool, touched);
        QFETCH(QString, name);
        QFETCH(QString, text);
        Lead lead = waitingLead(received);
        lead.stage = LeadStage(stage);
        if (touched)
            lead.firstTouchAt = received.addSeconds(60);
        // The settings are in the order minutes, start hour, end hour.
        LeadSlaMark mark(lead, now, LeadSlaSettings { 15, 9, 18 });
        QCOMPARE(mark.objectName(), name);
        QCOMPARE(mark.text(), text);
        // An empty name stands for no mark at all. Both the hint and the maximum size must be
        // zero, so that the widget takes no room in a layout.
        if (name.isEmpty()) {
            QCOMPARE(mark.sizeHint(), QSize(0, 0));
            QCOMPARE(mark.maximumSize(), QSize(0, 0));
            return;
        }
        // Taken from the expected name, so the error colour and the semi-bold font are checked
        // both ways: present when overdue, absent when merely due.
        const bool overdue = name.startsWith(u"sla-overdue-"_s);
        QCOMPARE(mark.role() == &ColorScheme::error, overdue);
        QCOMPARE(mark.font().weight() == QFont::DemiBold, overdue);
    }

    void dialogChecks_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("error");
        const QString minutesError = u"Срок — от 1 до 1440 минут"_s;
        const QString hoursError = u"Часы работы: начало меньше конца, 0–24"_s;
        QTest::newRow("0 min") << u"0"_s << u"9"_s << u"18"_s << minutesError;
        QTest::newRow("1441 min") << u"1441"_s << u"9"_s << u"18"_s << minutesError;
        QTest::newRow("empty min") << u""_s << u"9"_s << u"18"_s << minutesError;
        QTest::newRow("15.5 min") << u"15.5"_s << u"9"_s << u"18"_s << minutesError;
        // Both the minutes and the hours are wrong here, and only the minutes message may appear.
        QTest::newRow("minutes checked first") << u"0"_s << u"9"_s << u"9"_s << minutesError;
        QTest::newRow("start = end") << u"15"_s << u"9"_s << u"9"_s << hoursError;
        QTest::newRow("start -1") << u"15"_s << u"-1"_s << u"18"_s << hoursError;
        QTest::newRow("end 25") << u"15"_s << u"9"_s << u"25"_s << hoursError;
        QTest::newRow("empty start") << u"15"_s << u""_s << u"18"_s << hoursError;
        QTest::newRow("empty end") << u"15"_s << u"9"_s << u""_s << hoursError;
        QTest::newRow("1 min") << u"1"_s << u"9"_s << u"18"_s << QString();
        // The widest values accepted: 1440 minutes is a full day, and 24 is allowed as the end
        // hour.
        QTest::newRow("1440 min, 0–24") << u"1440"_s << u"0"_s << u"24"_s << QString();
        // Blanks are dropped before parsing, so this row is saved as 30, 8 and 20 and announced as
        // "Срок ответа: 30 мин".
        QTest::newRow("blanks around 30") << u"  30 "_s << u" 8"_s << u"20 "_s << QString();
    }

    void dialogChecks()
    {
        QFETCH(QString, minutes);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, error);
        // These numbers differ from every typed row, so the field checks below can pass only if
        // the dialog was filled from the server's reply.
        m_server->on(u"GET"_s, slaPath, FakeReply::json(slaValue(20, 8, 19)));
        m_server->on(u"PUT"_s, slaPath, FakeReply::json(Json::object()));
        InWindowDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(requireChild<QLineEdit>(dialog, "sla-minutes")->text(), u"20"_s);
        QCOMPARE(requireChild<QLineEdit>(dialog, "sla-start")->text(), u"8"_s);
        QCOMPARE(requireChild<QLineEdit>(dialog, "sla-end")->text(), u"19"_s);
        retypeText(requireChild<QLineEdit>(dialog, "sla-minutes"), minutes);
        retypeText(requireChild<QLineEdit>(dialog, "sla-start"), start);
        retypeText(requireChild<QLineEdit>(dialog, "sla-end"), end);
        QTest::mouseClick(buttonWithText(dialog, u"Сохранить"_s), Qt::LeftButton);
        // The message is read straight after the click without waiting, so validation has to
        // finish within the click itself. A rejected form stays open and sends no PUT.
        if (!error.isEmpty()) {
            QCOMPARE(requireChild<QLabel>(dialog, "sla-error")->text(), error);
            QVERIFY(dialog->isVisible());
            QVERIFY(m_server->requests(u"PUT"_s, slaPath).isEmpty());
            return;
        }
        const QString notice = u"Срок ответа: %1 мин"_s.arg(minutes.trimmed());
        // Waiting for the notice first means the PUT has been recorded by the time first() is
        // called on the list.
        QVERIFY(waitUntil([&] { return latestSnackText(m_host.get()) == notice; }));
        QCOMPARE(m_server->requests(u"PUT"_s, slaPath).first().json(),
            slaValue(minutes.trimmed().toInt(), start.trimmed().toInt(), end.trimmed().toInt()));
    }

    void saveRefreshesTheSettings()
    {
        // The replies are used in turn: one for the read below, one for the load when the dialog
        // opens, and the 45 for the reload after saving. The PUT answers with an empty object, so
        // it gives no new value to show.
        m_server->onSequence(u"GET"_s, slaPath,
            { FakeReply::json(slaValue(15, 9, 18)), FakeReply::json(slaValue(15, 9, 18)),
                FakeReply::json(slaValue(45, 9, 18)) });
        m_server->on(u"PUT"_s, slaPath, FakeReply::json(Json::object()));
        // Kept in a variable so that the provider has a listener through both reads and the save
        // between them.
        const ProviderSubscription watching
            = m_container->listen(leadSlaSettingsProvider, [](auto &&...) {});
        QCOMPARE(
            runTask(m_container->read(leadSlaSettingsProvider.future())).firstTouchMinutes, 15);
        InWindowDialog *dialog = openDialog();
        QVERIFY(dialog);
        retypeText(requireChild<QLineEdit>(dialog, "sla-minutes"), u"45"_s);
        // Return in the field submits the form just as the save button does in the other tests.
        QTest::keyClick(requireChild<QLineEdit>(dialog, "sla-minutes"), Qt::Key_Return);
        QVERIFY(
            waitUntil([&] { return latestSnackText(m_host.get()) == u"Срок ответа: 45 мин"_s; }));
        QCOMPARE(
            runTask(m_container->read(leadSlaSettingsProvider.future())).firstTouchMinutes, 45);
    }

    void cancelSavesNothing()
    {
        m_server->on(u"GET"_s, slaPath, FakeReply::json(slaValue(15, 9, 18)));
        InWindowDialog *dialog = openDialog();
        QVERIFY(dialog);
        retypeText(requireChild<QLineEdit>(dialog, "sla-minutes"), u"40"_s);
        QTest::mouseClick(buttonWithText(dialog, u"Отмена"_s), Qt::LeftButton);
        QVERIFY(
            waitUntil([this] { return !m_host->findChild<InWindowDialog *>(u"sla-dialog"_s); }));
        // Gives work still queued after the dialog has closed a chance to run, so that a late PUT
        // or snack would be caught by the checks below.
        QCoreApplication::processEvents();
        QVERIFY(m_server->requests(u"PUT"_s, slaPath).isEmpty());
        QCOMPARE(latestSnackText(m_host.get()), QString());
    }

    void failuresAreTold_data()
    {
        // Each row breaks one half of the exchange. When the load fails no dialog opens, so the
        // save status of that row is never reached.
        QTest::addColumn<int>("loadStatus");
        QTest::addColumn<int>("saveStatus");
        QTest::newRow("load") << 500 << 200;
        QTest::newRow("save") << 200 << 403;
    }

    void failuresAreTold()
    {
        QFETCH(int, loadStatus);
        QFETCH(int, saveStatus);
        m_server->on(u"GET"_s, slaPath,
            loadStatus == 200 ? FakeReply::json(slaValue(15, 9, 18))
                              : FakeReply::json(Json { { "message", "down" } }, loadStatus));
        m_server->on(
            u"PUT"_s, slaPath, FakeReply::json(Json { { "message", "Forbidden" } }, saveStatus));
        auto *tile = new LeadSlaSettingsTile(*m_container, m_host.get());
        tile->show();
        QTest::mouseClick(tile, Qt::LeftButton);
        if (loadStatus == 200) {
            QVERIFY(
                waitUntil([this] { return m_host->findChild<InWindowDialog *>(u"sla-dialog"_s); }));
            auto *dialog = m_host->findChild<InWindowDialog *>(u"sla-dialog"_s);
            // The loaded 15, 9 and 18 are submitted unchanged, since they pass the form's checks
            // and the refusal can then come only from the server.
            QTest::keyClick(requireChild<QLineEdit>(dialog, "sla-minutes"), Qt::Key_Return);
            // A refused save stays in the dialog with why.
            QVERIFY(waitUntil(
                [&] { return dialog->failureText().startsWith(u"Срок ответа не сохранён: "_s); }));
            const QString reason = dialog->failureText();
            // The text must be longer than its fixed prefix, meaning that some reason follows it.
            QVERIFY2(reason.size() > u"Срок ответа не сохранён: "_s.size(), qPrintable(reason));
            // Cancelled then: nothing is told as saved.
            dialog->reject();
            // The check for no snack means something only once the task behind the tile has ended;
            // made earlier, it could pass before a notice had time to appear.
            QVERIFY(waitForTasksNamed(u"lead sla settings"_s));
            QCOMPARE(latestSnackText(m_host.get()), QString());
            return;
        }
        // With no dialog to hold the message, a failed load is told in a snack on the host, under
        // the same prefix as a failed save.
        QVERIFY(waitUntil([this] {
            return latestSnackText(m_host.get()).startsWith(u"Срок ответа не сохранён: "_s);
        }));
        const QString shown = latestSnackText(m_host.get());
        QVERIFY2(shown.size() > u"Срок ответа не сохранён: "_s.size(), qPrintable(shown));
        if (loadStatus != 200)
            QVERIFY(!m_host->findChild<InWindowDialog *>(u"sla-dialog"_s));
    }

    void tileForOwnersOnly_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner") << u"ADMIN"_s << true;
        QTest::newRow("manager") << u"MANAGER"_s << false;
        QTest::newRow("worker") << u"WORKER"_s << false;
    }

    void tileForOwnersOnly()
    {
        QFETCH(QString, role);
        QFETCH(bool, shown);
        // The role comes from a real sign-in step here instead of the fixed ADMIN of the fixture,
        // and the screen is built on this session's container after signing in.
        SignInSession session;
        session.start(u"/home"_s);
        QVERIFY(session.settle());
        session.signIn(role, u"Анна Петрова"_s);
        SettingsScreen screen(*session.container);
        screen.resize(480, 900);
        screen.show();
        // The tile must be found for every role: for a manager or a worker it is hidden, not left
        // out, so its title and position are checked for them too.
        auto *tile = requireChild<SettingsTile>(&screen, "settings-lead-sla");
        QCOMPARE(tile->isVisibleTo(&screen), shown);
        QCOMPARE(tile->title(), u"Срок ответа на обращение"_s);
        // Placed just before the invoice payment entry.
        auto *erip = requireChild<QWidget>(&screen, "settings-erip");
        // Layout positions can be compared only within one layout, so the shared parent is
        // established first.
        QCOMPARE(tile->parentWidget(), erip->parentWidget());
        const auto *column = tile->parentWidget()->layout();
        QCOMPARE(column->indexOf(tile) + 1, column->indexOf(erip));
    }
};

LAPIDOR_TEST_MAIN(TestLeadSlaTile)
} // namespace tst_lead_sla_tile
#include "tst_lead_sla_tile.moc"
