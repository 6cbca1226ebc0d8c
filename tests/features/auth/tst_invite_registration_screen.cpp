/*
 * Drives the invite registration form against a fake HTTP backend and a virtual clock, checking
 * what the user sees, what is sent and where the router ends up. A test puts its answers into the
 * backend, builds the screen with `open()`, acts through the named child widgets and then reads
 * texts back through the small helpers. Timers such as the look-up pause and the resend countdown
 * move only when the test advances the session's clock, while network answers arrive in real time
 * and are awaited with the `QTRY_` macros. Where the moment of an answer matters, a gate holds it
 * back until the test opens it. Session and screen are rebuilt for each test and each data row.
 */
#include "core/theme/app_theme.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/busy_button.h"
#include "features/auth/presentation/invite_registration_screen.h"
#include "support/queued_work.h"
#include "support/sign_in_session.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;

namespace tst_invite_registration_screen {

namespace {

const QString verifyPath = QStringLiteral("/api/auth/invite-email-verification");
const QString registerPath = QStringLiteral("/api/auth/register-with-invite");
// Matches the look-up of whatever code, so one answer registered under it serves all codes a test
// doesn't single out by an exact path.
const QRegularExpression invitePath(QStringLiteral("/api/invites/(.+)"));
// 43 characters is the one length the form takes: `fieldRules` has 42 and 44 refused.
const QString verificationCode(43, u'v');

// Carries both a name and a slug, so a banner reading "Гранит" also shows that the name is
// preferred.
FakeReply managerInvite()
{
    return FakeReply::json(Json { { "valid", true }, { "role", "MANAGER" },
        { "organization", Json { { "name", "Гранит" }, { "slug", "granit" } } } });
}

} // namespace

class TestInviteRegistrationScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInSession> m_session;
    // Built with references to the session's container and router, so it must not outlive
    // `m_session`. Members are destroyed in reverse order, which makes this order of declaration
    // matter too.
    std::unique_ptr<InviteRegistrationScreen> m_screen;

    // Starts the session at the location and lets it settle before the screen exists, so requests
    // and navigation from the start don't mix with those of the form. The invite code goes
    // straight to the constructor; putting one into the location alone doesn't hand it to the
    // screen here.
    void open(const std::optional<QString> &code = std::nullopt,
        const QString &location = QStringLiteral("/register"))
    {
        m_session->start(location);
        QVERIFY(m_session->settle());
        m_screen = std::make_unique<InviteRegistrationScreen>(
            *m_session->container, *m_session->router, code);
        m_screen->resize(420, 900);
        m_screen->show();
    }

    QLineEdit *field(const char *name) { return requireChild<QLineEdit>(m_screen.get(), name); }
    QPushButton *sendButton()
    {
        return requireChild<QPushButton>(m_screen.get(), "invite-send-verification");
    }
    // Reads the label named after the field plus "-error", for example "invite-email-field-error".
    // A hidden label counts as no error, so text left in it can't satisfy a test. `isVisibleTo`
    // asks about visibility relative to the screen and doesn't depend on the window itself being
    // shown.
    QString errorOf(const char *field)
    {
        auto *label = requireChild<QLabel>(m_screen.get(), QString(field) + "-error");
        return label->isVisibleTo(m_screen.get()) ? label->text() : QString();
    }
    // An empty result means the banner is hidden, whatever text its label may still hold.
    QString bannerText()
    {
        auto *banner = requireChild<QFrame>(m_screen.get(), "invite-info-banner");
        return banner->isVisibleTo(m_screen.get())
            ? requireChild<QLabel>(banner, "invite-info-text")->text()
            : QString();
    }
    QString snackText() const
    {
        SnackBar *bar = latestSnack(m_screen.get());
        return bar ? bar->text() : QString();
    }
    // Counts requests for exactly this code, so the argument has to be in the canonical form the
    // screen sends, such as "LP-ABCD-1234".
    int lookups(const QString &code) const
    {
        return m_session->backend.requests("GET", "/api/invites/" + code).size();
    }
    // Puts valid values into all five fields, with blanks around each and the code in lower case.
    // Tests that look at the request body thereby also check trimming and normalising. A test that
    // wants one bad field calls this first and overwrites that field afterwards.
    void fillForm(const QString &code = QStringLiteral(" lp-abcd-1234 "))
    {
        field("invite-code-field")->setText(code);
        field("invite-name-field")->setText(QStringLiteral("  Иван Петров "));
        field("invite-email-field")->setText(QStringLiteral(" ivan@granit.by "));
        field("invite-verification-field")->setText(" " + verificationCode + " ");
        field("invite-password-field")->setText(QStringLiteral(" secret12 "));
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(AppTheme::light()); }

    void init()
    {
        m_session = std::make_unique<SignInSession>();
        // Answers have to be in place before a test starts the session, which is why they are set
        // here and not in `open()`.
        m_session->backend.on("GET", "/api/users/me", FakeReply::json(Json { { "active", true } }));
        // The default for tests that don't care about the invite. Tests needing another answer
        // register it later, and theirs is the one that counts.
        m_session->backend.on("GET", invitePath, managerInvite());
    }

    void cleanup()
    {
        // The screen goes first because it refers to the container and router; the session is
        // stopped while it still exists and only then destroyed.
        m_screen.reset();
        m_session->stop();
        m_session.reset();
    }

    // The form opens in its first field to fill: the code, or the name when a link brought
    // the code; Enter moves on field by field down to the password.
    void opensInTheFirstFieldToFill()
    {
        open();
        // A widget has keyboard focus only inside the active window, so without this `hasFocus()`
        // would stay false.
        QApplication::setActiveWindow(m_screen.get());
        QTRY_VERIFY(field("invite-code-field")->hasFocus());

        m_screen = std::make_unique<InviteRegistrationScreen>(
            *m_session->container, *m_session->router, QStringLiteral("lpabcd1234"));
        m_screen->show();
        QApplication::setActiveWindow(m_screen.get());
        QTRY_VERIFY(field("invite-name-field")->hasFocus());
        const char *order[] = { "invite-name-field", "invite-email-field",
            "invite-verification-field", "invite-password-field" };
        // Three presses for four fields. Enter in the last one, the password, submits the form and
        // is covered by `refusedRegistrationShowsTheSessionText`.
        for (int i = 0; i + 1 < int(std::size(order)); ++i) {
            QTest::keyClick(field(order[i]), Qt::Key_Return);
            QTRY_VERIFY(field(order[i + 1])->hasFocus());
        }
    }

    // A code that comes with the screen is put into canonical form and looked up without the 500
    // ms pause that typing has: the clock is flushed here, not advanced.
    void codeFromTheRouteIsLookedUpAtOnce()
    {
        open(QStringLiteral("lpabcd1234"));
        QCOMPARE(field("invite-code-field")->text(), QStringLiteral("LP-ABCD-1234"));
        m_session->clock->flush();
        QVERIFY(m_session->backend.waitForRequests(1));
        QTRY_COMPARE(bannerText(), QStringLiteral("Организация: Гранит · Роль: Менеджер"));
        // The stored invite keeps the backend's role code; only the banner turns it into
        // "Менеджер".
        QCOMPARE(m_screen->inviteInfo()->role, QStringLiteral("MANAGER"));
    }

    void typedCodeIsLookedUpAfterAPause()
    {
        open();
        QTest::keyClicks(field("invite-code-field"), "lp abcd 1234");
        // The pause is 500 ms, so at 499 ms nothing may have gone out, and the one further
        // millisecond below releases the look-up.
        m_session->clock->advance(499ms);
        // Real time, not virtual: a request sent too early needs a moment to reach the backend
        // before its absence means anything.
        QTest::qWait(50);
        QCOMPARE(lookups("LP-ABCD-1234"), 0);
        m_session->clock->advance(1ms);
        QTRY_VERIFY(!bannerText().isEmpty());
        QCOMPARE(lookups("LP-ABCD-1234"), 1);

        // Typing on changes the code: the banner goes at once, and a code that lost its shape
        // is not looked up.
        QTest::keyClicks(field("invite-code-field"), "5");
        QCOMPARE(bannerText(), QString());
        m_session->clock->advance(500ms);
        QTest::qWait(50);
        // Counts requests to every path, so a look-up for the changed text would show up here as
        // well.
        QCOMPARE(m_session->backend.requests().size(), 1);

        // Back to the same code: looked up again, since the banner was dropped.
        QTest::keyClick(field("invite-code-field"), Qt::Key_Backspace);
        m_session->clock->advance(500ms);
        QTRY_VERIFY(!bannerText().isEmpty());
        QCOMPARE(lookups("LP-ABCD-1234"), 2);
    }

    void onlyTheAnswerForTheCodeInTheFieldCounts()
    {
        auto gate = std::make_shared<FakeGate>();
        // The first code's answer is held so that it can arrive after the second code's, the order
        // in which a stale answer could overwrite a newer one.
        m_session->backend.on("GET", "/api/invites/LP-AAAA-1111", managerInvite().heldBy(gate));
        m_session->backend.on("GET", "/api/invites/LP-BBBB-2222",
            FakeReply::json(Json { { "valid", false }, { "reason", "Код уже использован" } }));
        open();
        QTest::keyClicks(field("invite-code-field"), "LP-AAAA-1111");
        m_session->clock->advance(500ms);
        // The first request must have reached the backend before the text changes; otherwise there
        // would be no late answer to drop.
        QVERIFY(m_session->backend.waitForRequests(1));
        field("invite-code-field")->clear();
        QTest::keyClicks(field("invite-code-field"), "LP-BBBB-2222");
        m_session->clock->advance(500ms);
        QTRY_COMPARE(bannerText(), QStringLiteral("Код уже использован"));
        // Opened only once the second answer is on screen, which makes the first one the last to
        // arrive.
        gate->open();
        QVERIFY(waitForTasksNamed(QStringLiteral("invite look-up"))); // the late answer came and was dropped
        QCOMPARE(bannerText(), QStringLiteral("Код уже использован"));
    }

    void failedLookupShowsNothing()
    {
        m_session->backend.on("GET", invitePath, FakeReply::json(Json::object(), 500));
        open(QStringLiteral("LP-ABCD-1234"));
        m_session->clock->flush();
        QVERIFY(m_session->backend.waitForRequests(1));
        // The banner is empty before the answer too, so the look-up has to finish before the
        // emptiness below proves anything.
        QVERIFY(waitForTasksNamed(QStringLiteral("invite look-up")));
        QCOMPARE(bannerText(), QString());
        QCOMPARE(m_screen->inviteInfo(), std::nullopt);
    }

    void bannerTexts_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text");

        // An ORG invite for an ADMIN gets a sentence of its own in place of the role label.
        QTest::newRow("founding an organisation")
            << QByteArray(
                   R"({"valid":true,"type":"ORG","role":"ADMIN","organization":{"name":"Гранит"}})")
            << "Организация: Гранит · Вы станете администратором организации";
        // Without a name the slug stands in for it, and PARTNER has no label here, so the code
        // itself is shown.
        QTest::newRow("partner shown by code")
            << QByteArray(R"({"valid":true,"role":"PARTNER","organization":{"slug":"granit"}})")
            << "Организация: granit · Роль: PARTNER";
        // Neither name nor slug leaves the name part empty, hence the two blanks before the
        // bracket.
        QTest::newRow("tax number only")
            << QByteArray(R"({"valid":true,"role":"WORKER","organization":{"unp":"190000001"}})")
            << "Организация:  (УНП 190000001) · Роль: Рабочий";
        QTest::newRow("no organisation, no role") << QByteArray(R"({"valid":true})") << "Роль: —";
        // The slug is ignored once there is a name, while the tax number is still added.
        QTest::newRow("name, slug and tax number") << QByteArray(
            R"({"valid":true,"role":"VIEWER","organization":{"name":"Гранит","slug":"granit","unp":"1"}})")
                                                   << "Организация: Гранит (УНП 1) · Роль: "
                                                      "Просмотр";
        QTest::newRow("refused with a reason")
            << QByteArray(R"({"valid":false,"reason":"Срок действия истёк"})")
            << "Срок действия истёк";
        // Only a JSON true makes an invite valid. The string "yes" counts as a refusal, and with
        // no reason given the fixed text is used.
        QTest::newRow("refused without a reason")
            << QByteArray(R"({"valid":"yes"})") << "Код не действует";
    }

    void bannerTexts()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        // Sent as raw text with a JSON content type, so each row controls exactly which members
        // are there and of what type.
        m_session->backend.on("GET", invitePath, FakeReply::text(answer, 200, "application/json"));
        open(QStringLiteral("LP-ABCD-1234"));
        m_session->clock->flush();
        QTRY_COMPARE(bannerText(), text);
    }

    void fieldRules_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");

        // Blanks are trimmed before the check, so this counts as empty, not as a badly shaped
        // code.
        QTest::newRow("code empty") << "invite-code-field"
                                    << "  "
                                    << "Обязательное поле";
        QTest::newRow("code of another shape") << "invite-code-field"
                                               << "LP-ABCD-123"
                                               << "Код вида LP-XXXX-XXXX";
        // Three characters as typed, but one after trimming, so it is too short without being
        // empty.
        QTest::newRow("name of one letter") << "invite-name-field"
                                            << " И "
                                            << "Слишком коротко";
        QTest::newRow("name empty") << "invite-name-field"
                                    << ""
                                    << "Обязательное поле";
        QTest::newRow("e-mail") << "invite-email-field"
                                << "ivan@granit"
                                << "Неверный формат email";
        // Together with the next row this brackets the accepted length of 43 from both sides.
        QTest::newRow("verification 42") << "invite-verification-field" << QString(42, u'v')
                                         << "Вставьте код подтверждения из письма";
        QTest::newRow("verification 44") << "invite-verification-field" << QString(44, u'v')
                                         << "Вставьте код подтверждения из письма";
        // Unlike the other fields, an empty verification code gets the same text as one of the
        // wrong length.
        QTest::newRow("verification empty") << "invite-verification-field"
                                            << ""
                                            << "Вставьте код подтверждения из письма";
        // Nine characters with the blanks, seven without: the minimum of 8 applies to the trimmed
        // password.
        QTest::newRow("password of 7") << "invite-password-field"
                                       << " 1234567 "
                                       << "Минимум 8 символов";
        QTest::newRow("password empty") << "invite-password-field"
                                        << ""
                                        << "Обязательное поле";
    }

    void fieldRules()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, value);
        QFETCH(QString, error);

        open();
        // All fields start out valid, so the one overwritten next is the only possible cause of
        // the refusal.
        fillForm();
        field(qPrintable(fieldName))->setText(value);
        QTest::mouseClick(
            requireChild<BusyButton>(m_screen.get(), "invite-submit"), Qt::LeftButton);
        QCOMPARE(errorOf(qPrintable(fieldName)), error);
        // Gives a request sent by mistake time to arrive, since the count of zero would otherwise
        // hold trivially.
        QTest::qWait(50);
        QCOMPARE(m_session->backend.requests("POST", registerPath).size(), 0);
    }

    void verificationCountsDownInVirtualTime()
    {
        // Holding the answer keeps the button in its sending state long enough to check its text
        // and that it is disabled.
        auto gate = std::make_shared<FakeGate>();
        m_session->backend.on("POST", verifyPath, FakeReply::json(Json::object()).heldBy(gate));
        open();
        QCOMPARE(sendButton()->text(), QStringLiteral("Получить код подтверждения почты"));

        // Nothing is sent without a code of the right shape and a valid address.
        field("invite-code-field")->setText(QStringLiteral("lp abcd 1234"));
        // Refused for the missing dot in the domain; the code set above is fine once normalised.
        field("invite-email-field")->setText(QStringLiteral("ivan@granit"));
        QTest::mouseClick(sendButton(), Qt::LeftButton);
        QCOMPARE(snackText(), QStringLiteral("Введите код приглашения и корректный email"));

        field("invite-email-field")->setText(QStringLiteral(" ivan@granit.by "));
        QTest::mouseClick(sendButton(), Qt::LeftButton);
        QCOMPARE(sendButton()->text(), QStringLiteral("Отправляем письмо…"));
        QVERIFY(!sendButton()->isEnabled());
        QVERIFY(m_session->backend.waitForRequests(1));
        gate->open();
        QTRY_COMPARE(sendButton()->text(), QStringLiteral("Повторная отправка через 60 с"));
        // The body has the canonical code and the trimmed address, not the text as typed.
        QCOMPARE(m_session->backend.requests("POST", verifyPath).first().json(),
            (Json { { "code", "LP-ABCD-1234" }, { "email", "ivan@granit.by" } }));
        QCOMPARE(snackText(), QStringLiteral("Код подтверждения отправлен на почту"));
        QVERIFY(!sendButton()->isEnabled());

        // The steps 1 + 58 + 1 add up to the 60 seconds: the text goes from 60 to 59 to 1, and
        // only the last step enables the button again.
        m_session->clock->advance(1s);
        QCOMPARE(sendButton()->text(), QStringLiteral("Повторная отправка через 59 с"));
        m_session->clock->advance(58s);
        QCOMPARE(sendButton()->text(), QStringLiteral("Повторная отправка через 1 с"));
        QVERIFY(!sendButton()->isEnabled());
        m_session->clock->advance(1s);
        QCOMPARE(m_screen->secondsUntilResend(), 0);
        QCOMPARE(sendButton()->text(), QStringLiteral("Получить код подтверждения почты"));
        QVERIFY(sendButton()->isEnabled());
        // Time running on after the end must leave the counter at 0 and not take it below.
        m_session->clock->advance(10s);
        QCOMPARE(m_screen->secondsUntilResend(), 0);

        // From here on the form is brought into a full state for a picture: all fields filled,
        // banner shown and countdown running.
        const QString file = SignInSession::outputDir("auth") + "/invite-registration.png";
        fillForm();
        field("invite-code-field")->clear();
        // Typed as key presses into the emptied field, followed by the 500 ms pause, to bring up
        // the banner.
        QTest::keyClicks(field("invite-code-field"), "LP-ABCD-1234");
        m_session->clock->advance(500ms);
        QTRY_VERIFY(!bannerText().isEmpty());
        QTest::mouseClick(sendButton(), Qt::LeftButton);
        QTRY_COMPARE(sendButton()->text(), QStringLiteral("Повторная отправка через 60 с"));
        QVERIFY(renderToPng(m_screen.get(), file));
        qInfo().noquote() << "rendered" << file;
    }

    // The 60 second wait starts only after a successful send; a refusal gives the button back with
    // its first text.
    void failedSendMayBeRepeatedAtOnce()
    {
        m_session->backend.on("POST", verifyPath, FakeReply::json(Json::object(), 400));
        open();
        fillForm();
        QTest::mouseClick(sendButton(), Qt::LeftButton);
        QTRY_COMPARE(
            snackText(), QStringLiteral("Не удалось отправить код. Проверьте email и приглашение"));
        QTRY_VERIFY(sendButton()->isEnabled());
        QCOMPARE(sendButton()->text(), QStringLiteral("Получить код подтверждения почты"));
    }

    void registersAndGoesToOrders()
    {
        // The held answer keeps the registration under way while the test clicks again and checks
        // which controls are locked.
        auto gate = std::make_shared<FakeGate>();
        m_session->backend.on("POST", registerPath,
            SignInSession::tokenReply(QStringLiteral("ivan@granit.by"), "MANAGER").heldBy(gate));
        open();
        fillForm();
        auto *submit = requireChild<BusyButton>(m_screen.get(), "invite-submit");
        QTest::mouseClick(submit, Qt::LeftButton);
        // A second click on the busy button must not register twice; the count of one request
        // below confirms it.
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(submit->isBusy());
        // Leaving the page is blocked too while the answer is pending.
        QVERIFY(!requireChild<QPushButton>(m_screen.get(), "invite-back-to-login")->isEnabled());
        QVERIFY(m_session->backend.waitForRequests(1));
        gate->open();
        QTRY_COMPARE(m_session->router->location(), QStringLiteral("/orders"));
        const auto sent = m_session->backend.requests("POST", registerPath);
        QCOMPARE(sent.size(), 1);
        // Compares the whole body, so an additional or missing member fails the test just like an
        // untrimmed value.
        QCOMPARE(sent.first().json(),
            (Json { { "code", "LP-ABCD-1234" }, { "email", "ivan@granit.by" },
                { "password", "secret12" }, { "fullName", "Иван Петров" },
                { "verificationToken", verificationCode.toStdString() } }));
    }

    void refusedRegistrationShowsTheSessionText()
    {
        m_session->backend.on("POST", registerPath, FakeReply::json(Json::object(), 401));
        open();
        fillForm();
        // Enter in the password field submits the form just as the button does.
        QTest::keyClick(field("invite-password-field"), Qt::Key_Return);
        QTRY_COMPARE(snackText(), QStringLiteral("Неверные данные регистрации"));
        QVERIFY(SnackBar::current(m_screen.get())->isFloating());
        // The form must become usable again after a refusal, and the page stays where it was.
        QTRY_VERIFY(requireChild<BusyButton>(m_screen.get(), "invite-submit")->isEnabled());
        QCOMPARE(m_session->router->location(), QStringLiteral("/register"));
    }

    void backToLogin_data()
    {
        QTest::addColumn<bool>("pushed");
        QTest::newRow("pushed over the sign-in page") << true;
        QTest::newRow("opened directly") << false;
    }

    void backToLogin()
    {
        QFETCH(bool, pushed);
        m_session->start(QStringLiteral("/login"));
        QVERIFY(m_session->settle());
        // `push` leaves the sign-in page underneath, whereas `go` opens the registration page with
        // nothing to return to.
        if (pushed)
            m_session->router->push(QStringLiteral("/register"));
        else
            m_session->router->go(QStringLiteral("/register?code=lpabcd1234"));
        m_screen = std::make_unique<InviteRegistrationScreen>(
            *m_session->container, *m_session->router, std::nullopt);
        // The app bar offers its back button only when there is a page below.
        QCOMPARE(m_screen->findChild<QToolButton *>("invite-app-bar-back") != nullptr, pushed);

        QTest::mouseClick(
            requireChild<QPushButton>(m_screen.get(), "invite-back-to-login"), Qt::LeftButton);
        QCOMPARE(m_session->router->location(), QStringLiteral("/login"));
        // Both ways end with the sign-in page alone on the stack. Going to "/login" by pushing it
        // would pass the location check above but leave a second page here.
        QCOMPARE(m_session->router->stack().size(), 1);
    }
};

LAPIDOR_TEST_MAIN(TestInviteRegistrationScreen)
} // namespace tst_invite_registration_screen
#include "tst_invite_registration_screen.moc"
