/*
 * Drives the sign-in page against a scripted backend: field checks, the login request, the choice
 * of organisation, keyboard order, notices and navigation. open() starts a signed-out session,
 * builds the page while that session is still loading and returns once it has settled. Tests that
 * expect a login answer register it beforehand. Some then act through the widgets, others set the
 * auth state directly to see how the page reacts to it. Time for notices comes from the session's
 * own clock, which tests move by hand, while replies are awaited by polling.
 */
#include "core/theme/app_theme.h"
#include "core/theme/kit_style.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/banner.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/tenant_choice_card.h"
#include "support/sign_in_session.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_login_screen {

namespace {

const QString loginPath = QStringLiteral("/api/auth/login");

// The two organisations differ on purpose: "north" has a name of its own, while the other is named
// exactly like its slug. The rows are expected to show a subtitle for the first and none for the
// second.
FakeReply tenantChoiceReply()
{
    return FakeReply::json(Json { { "requiresTenantChoice", true },
        { "tenants",
            Json::array({ Json { { "slug", "north" }, { "name", "Север" } },
                Json { { "slug", "190000001" }, { "name", "190000001" } } }) } });
}

} // namespace

class TestLoginScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInSession> m_session;
    // Built from the session's container and router, so it is released before them, both in
    // cleanup() and by the order of declaration.
    std::unique_ptr<LoginScreen> m_screen;

    // A signed-out session at /login and its page, shown at a phone-like size.
    void open(const QLocale &locale = QLocale(QLocale::Russian), const QString &baseUrl = {})
    {
        m_session->start(QStringLiteral("/login"), locale, baseUrl);
        // Built before settle(), so the page lives through the end of the restore and has to
        // enable its button by itself.
        m_screen = std::make_unique<LoginScreen>(*m_session->container, *m_session->router);
        m_screen->resize(420, 760);
        m_screen->show();
        QVERIFY(m_session->settle());
    }

    QLineEdit *field(const char *name) { return requireChild<QLineEdit>(m_screen.get(), name); }
    BusyButton *submitButton() { return requireChild<BusyButton>(m_screen.get(), "login-submit"); }
    // Relies on the naming rule field name plus "-error". A hidden label counts as no error even
    // if it still holds text. isVisibleTo() asks about the label within the page, so the answer
    // does not depend on the page being on screen.
    QString errorOf(const char *field)
    {
        auto *label = requireChild<QLabel>(m_screen.get(), QString(field) + "-error");
        return label->isVisibleTo(m_screen.get()) ? label->text() : QString();
    }
    // setText() emits textChanged but not textEdited, unlike real typing; the test of checks
    // during typing therefore uses keyClicks().
    void fill(const QString &email, const QString &password)
    {
        field("login-email-field")->setText(email);
        field("login-password-field")->setText(password);
    }
    QString snackText() const
    {
        SnackBar *bar = latestSnack(m_screen.get());
        return bar ? bar->text() : QString();
    }
    // Counts only login POSTs, so other traffic such as /api/users/me does not disturb the
    // numbers.
    int loginRequests() const { return m_session->backend.requests("POST", loginPath).size(); }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(AppTheme::light()); }

    void init()
    {
        m_session = std::make_unique<SignInSession>();
        // Lets the user lookup succeed wherever a test gets as far as signing in. The login reply
        // is left to the tests, since it is what they vary.
        m_session->backend.on("GET", "/api/users/me", FakeReply::json(Json { { "active", true } }));
    }

    void cleanup()
    {
        m_screen.reset();
        m_session->stop();
        m_session.reset();
    }

    void fieldRules_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");

        // Both fields hold only spaces, which counts as empty: the text is the one for a required
        // field, not the one for a wrong format or length.
        QTest::newRow("empty") << "ru"
                               << "   "
                               << "  "
                               << "Обязательное поле"
                               << "Обязательное поле";
        QTest::newRow("one-letter top domain") << "ru"
                                               << "anna@acme.b"
                                               << "secret1"
                                               << "Неверный формат email"
                                               << "";
        QTest::newRow("space inside") << "ru"
                                      << "an na@acme.by"
                                      << "secret1"
                                      << "Неверный формат email"
                                      << "";
        QTest::newRow("two at-signs") << "ru"
                                      << "anna@@acme.by"
                                      << "secret1"
                                      << "Неверный формат email"
                                      << "";
        // Eight characters as typed but four once trimmed, so the minimum of six applies to the
        // trimmed password.
        QTest::newRow("six only with the spaces") << "ru"
                                                  << "anna@acme.by"
                                                  << "  1234  "
                                                  << ""
                                                  << "Минимум 6 символов";
        // Pins a mix: with nl the e-mail text is Dutch while the length text is the Russian one.
        // The next row shows that the required-field text is Dutch for both fields.
        QTest::newRow("dutch") << "nl"
                               << "anna@acme"
                               << "12345"
                               << "Ongeldig e-mailformaat"
                               << "Минимум 6 символов";
        QTest::newRow("dutch empty") << "nl"
                                     << ""
                                     << ""
                                     << "Verplicht veld"
                                     << "Verplicht veld";
        QTest::newRow("english") << "en"
                                 << "anna"
                                 << "12345"
                                 << "Invalid email format"
                                 << "At least 6 characters";
    }

    // Invalid input shows its texts under the fields and never reaches the server.
    void fieldRules()
    {
        QFETCH(QString, language);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);

        // Not meant to be used; with it, a request that slipped through would get a plain refusal
        // and show up in the count below.
        m_session->backend.on("POST", loginPath, FakeReply::json(Json::object(), 401));
        open(QLocale(language));
        fill(email, password);
        QTest::mouseClick(submitButton(), Qt::LeftButton);
        // Read straight after the click, so the check has to run at once and not after a reply.
        QCOMPARE(errorOf("login-email-field"), emailError);
        QCOMPARE(errorOf("login-password-field"), passwordError);
        QVERIFY(!m_screen->isSubmitting());
        // Gives a stray request time to arrive; counting at once could give zero merely because it
        // was still on its way.
        QTest::qWait(50);
        QCOMPARE(loginRequests(), 0);
    }

    void fieldsRecheckAsTheUserTypes()
    {
        open();
        QLineEdit *email = field("login-email-field");
        QCOMPARE(errorOf("login-email-field"), QString()); // nothing before the first edit
        QTest::keyClicks(email, "anna@acme.b");
        QCOMPARE(errorOf("login-email-field"), QStringLiteral("Неверный формат email"));
        QTest::keyClicks(email, "y");
        QCOMPARE(errorOf("login-email-field"), QString());
    }

    void validInputIsSentTrimmedOnce()
    {
        // Holds the reply back until opened, so the busy state can be examined for as long as
        // needed without racing the server.
        auto gate = std::make_shared<FakeGate>();
        m_session->backend.on(
            "POST", loginPath, FakeReply::json(Json { { "message", "bad" } }, 401).heldBy(gate));
        open();
        // Spaces inside the password stay part of it.
        fill(QStringLiteral("  anna@acme.by \t"), QStringLiteral(" pass word "));
        QTest::mouseClick(submitButton(), Qt::LeftButton);
        // The second click lands while the first request is running and must not start another;
        // the count after the gate opens proves it.
        QTest::mouseClick(submitButton(), Qt::LeftButton);
        QVERIFY(m_session->backend.waitForRequests(1));
        QVERIFY(submitButton()->isBusy());
        QVERIFY(!submitButton()->isEnabled());
        // While busy the caption gives way to the ring; it is back once the reply has been
        // handled.
        QCOMPARE(submitButton()->text(), QString());
        QVERIFY(requireChild<ProgressRing>(submitButton(), "progress-ring")->isVisible());
        QVERIFY(!requireChild<QPushButton>(m_screen.get(), "login-invite-link")->isEnabled());
        // Return in the password field does nothing while busy.
        QTest::keyClick(field("login-password-field"), Qt::Key_Return);

        // From here the held 401 can arrive. Waiting for isSubmitting() to end makes the count
        // below final for the clicks and the Return key alike.
        gate->open();
        QTRY_VERIFY(!m_screen->isSubmitting());
        QCOMPARE(loginRequests(), 1);
        const Json sent = m_session->backend.requests("POST", loginPath).first().json();
        // The e-mail loses its outer spaces and the tab. The password loses its outer spaces too,
        // but the one between the words stays.
        QCOMPARE(sent, (Json { { "email", "anna@acme.by" }, { "password", "pass word" } }));
        QVERIFY(submitButton()->isEnabled());
        QCOMPARE(submitButton()->text(), QStringLiteral("Войти"));
    }

    void returnInPasswordFieldSubmits()
    {
        // The refusal is enough here: the test only asks whether Return sends a request, not what
        // follows.
        m_session->backend.on("POST", loginPath, FakeReply::json(Json::object(), 401));
        open();
        fill(QStringLiteral("anna@acme.by"), QStringLiteral("secret1"));
        QTest::keyClick(field("login-password-field"), Qt::Key_Return);
        QVERIFY(m_session->backend.waitForRequests(1));
    }

    // The page opens in the e-mail field; Tab walks the controls in reading order, each
    // showing that it holds the focus; Enter in the last field signs in.
    void keyboardWalksTheFormInReadingOrder()
    {
        ThemeController theme(ThemeMode::Light);
        m_session->backend.on("POST", loginPath, FakeReply::json(Json::object(), 401));
        open();
        // Focus moves only within an active window, so activation comes before the first look at
        // hasFocus().
        QApplication::setActiveWindow(m_screen.get());
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
        QLineEdit *email = field("login-email-field");
        QLineEdit *password = field("login-password-field");
        auto *invite = requireChild<QPushButton>(m_screen.get(), "login-invite-link");
        QTRY_VERIFY(email->hasFocus());

        // Starts from the e-mail field and ends there as well: the fourth Tab must wrap round from
        // the invite link.
        const QList<QWidget *> order { password, submitButton(), invite, email };
        for (QWidget *next : order) {
            // Sent to whatever holds the focus now, so a step depends on the one before it having
            // arrived.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), next);
            // Buttons get the ring; a text field shows focus by its own border.
            if (qobject_cast<QPushButton *>(next))
                QCOMPARE(KitStyle::focusRingTarget(), next);
            else
                QCOMPARE(KitStyle::focusRingTarget(), nullptr);
        }
        // The wrap must work backwards too: from the first field straight to the last control.
        QTest::keyClick(email, Qt::Key_Backtab);
        QTRY_COMPARE(QApplication::focusWidget(), invite);
        QCOMPARE(KitStyle::focusRingTarget(), invite);

        // Enter in the e-mail field moves on; in the password field it submits.
        fill(QStringLiteral("anna@acme.by"), QStringLiteral("secret1"));
        // The focus is on the invite link after the walk, so it is put back before Return is
        // tried. In this field Return only moves on, hence still no request.
        email->setFocus(Qt::TabFocusReason);
        QTest::keyClick(email, Qt::Key_Return);
        QTRY_VERIFY(password->hasFocus());
        QCOMPARE(loginRequests(), 0);
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(m_session->backend.waitForRequests(1));
    }

    // With an organisation to choose, Tab goes from the password through the rows to "Отмена"
    // and then to the invite link.
    void keyboardReachesTheOrganisationRows()
    {
        ThemeController theme(ThemeMode::Light);
        m_session->backend.on("POST", loginPath, tenantChoiceReply());
        open();
        QApplication::setActiveWindow(m_screen.get());
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
        fill(QStringLiteral("anna@acme.by"), QStringLiteral("secret1"));
        QTest::keyClick(field("login-password-field"), Qt::Key_Return);
        // The card is part of the page from the start and merely hidden, so it can be fetched
        // before the answer is in. Its rows are looked up only once it is visible.
        auto *card = requireChild<TenantChoiceCard>(m_screen.get(), "tenant-choice-card");
        QTRY_VERIFY(card->isVisible());
        auto *north = requireChild<ListTile>(card, "tenant-choice-north");
        // Tab skips disabled widgets, so starting the walk before the rows are enabled would jump
        // over them.
        QTRY_VERIFY(north->isEnabled());

        // Sets a known starting point. The submit button is missing from the order because the
        // card takes its place.
        field("login-password-field")->setFocus(Qt::TabFocusReason);
        const QList<QWidget *> order { north, requireChild<ListTile>(card, "tenant-choice-190000001"),
            requireChild<QPushButton>(card, "tenant-choice-cancel"),
            requireChild<QPushButton>(m_screen.get(), "login-invite-link") };
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), next);
        }
    }

    void eyeButtonShowsThePassword()
    {
        open();
        QLineEdit *password = field("login-password-field");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        auto *toggle = requireChild<QAction>(m_screen.get(), "login-password-toggle");
        // Triggers the action directly, so the test does not depend on where the eye sits inside
        // the field.
        toggle->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        toggle->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    void busyWhileTheSessionIsRestored()
    {
        // Leaves out open(), which would wait for the session to settle; the page has to be seen
        // while the restore is still running.
        m_session->start(QStringLiteral("/login"));
        m_screen = std::make_unique<LoginScreen>(*m_session->container, *m_session->router);
        QVERIFY(m_session->state().isLoading);
        QVERIFY(!submitButton()->isEnabled());
        QVERIFY(m_session->settle());
        // No login was attempted: the end of the restore alone must release the button and the
        // link.
        QVERIFY(submitButton()->isEnabled());
        QVERIFY(requireChild<QPushButton>(m_screen.get(), "login-invite-link")->isEnabled());
    }

    void tenantChoiceThenSignInToTheChosenOne()
    {
        // One handler plays both steps. Without tenantSlug it asks for a choice; with it, it
        // grants the tokens. What the page sends thus decides how far the sign-in gets.
        m_session->backend.on("POST", loginPath, [](const RecordedRequest &request) {
            return request.json().contains("tenantSlug")
                ? SignInSession::tokenReply(QStringLiteral("anna@acme.by"))
                : tenantChoiceReply();
        });
        open();
        fill(QStringLiteral("anna@acme.by"), QStringLiteral("secret1"));
        QTest::mouseClick(submitButton(), Qt::LeftButton);
        auto *card = requireChild<TenantChoiceCard>(m_screen.get(), "tenant-choice-card");
        QTRY_VERIFY(card->isVisible());
        QVERIFY(!submitButton()->isVisible());

        auto *north = requireChild<ListTile>(card, "tenant-choice-north");
        auto *unp = requireChild<ListTile>(card, "tenant-choice-190000001");
        QCOMPARE(north->title(), u"Север"_qs);
        QCOMPARE(north->subtitle(), u"УНП north"_qs);
        // Name and slug are the same here, so a subtitle would only repeat the title.
        QCOMPARE(unp->subtitle(), QString());
        // Rows keep the server's order.
        const auto rows
            = card->findChildren<ListTile *>(QRegularExpression("^tenant-choice-(north|190000001)$"));
        // The pattern is anchored at both ends, so only tiles with exactly these names count; two
        // means no row was built twice.
        QCOMPARE(rows.size(), 2);
        QVERIFY(north->y() < unp->y());

        const QString file = SignInSession::outputDir("auth") + "/login-tenant-choice.png";
        QVERIFY(renderToPng(m_screen.get(), file));
        qInfo().noquote() << "rendered" << file;

        // "Отмена" brings the button back without asking the server.
        QTest::mouseClick(requireChild<QPushButton>(card, "tenant-choice-cancel"), Qt::LeftButton);
        QVERIFY(!card->isVisible());
        QVERIFY(submitButton()->isVisible());
        // Still the first submit: cancelling is purely local.
        QCOMPARE(loginRequests(), 1);

        QTest::mouseClick(submitButton(), Qt::LeftButton);
        QTRY_VERIFY(card->isVisible());
        // A row checks the form again first.
        field("login-email-field")->setText(QStringLiteral("anna"));
        QTest::mouseClick(requireChild<ListTile>(card, "tenant-choice-north"), Qt::LeftButton);
        QCOMPARE(errorOf("login-email-field"), QStringLiteral("Неверный формат email"));
        // The second submit made it two. The click on the row added nothing, because "anna" failed
        // the check before a request could go out.
        QCOMPARE(loginRequests(), 2);

        // Corrected, but with a trailing space: the row's path has to trim just as the button's
        // does.
        field("login-email-field")->setText(QStringLiteral("anna@acme.by "));
        QTest::mouseClick(requireChild<ListTile>(card, "tenant-choice-north"), Qt::LeftButton);
        QTRY_COMPARE(m_session->router->location(), QStringLiteral("/orders"));
        QCOMPARE(loginRequests(), 3);
        // The third request repeats the e-mail and password next to the chosen slug, so both must
        // still be in the form when the row is clicked.
        QCOMPARE(m_session->backend.requests("POST", loginPath).last().json(),
            (Json { { "email", "anna@acme.by" }, { "password", "secret1" },
                { "tenantSlug", "north" } }));
        QVERIFY(m_session->state().authenticated);
    }

    void failuresShowTheSessionTextByCause_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens at the address
        QTest::addColumn<QString>("text");

        // Rows with a status all get the same message from the server, yet only 403 shows it. For
        // 401 and 503 the page is expected to use its own words.
        QTest::newRow("wrong password") << 401 << "Не удалось войти. Проверьте email/пароль.";
        QTest::newRow("refusal with the server's text") << 403 << "Учётная запись заблокирована";
        QTest::newRow("server failure") << 503 << "Сервер временно недоступен, попробуйте позже";
        QTest::newRow("no connection") << 0 << "Нет связи с сервером. Проверьте подключение";
    }

    void failuresShowTheSessionTextByCause()
    {
        QFETCH(int, status);
        QFETCH(QString, text);

        QString baseUrl;
        // With no server to reach there is no reply to script; only the address changes. In the
        // other rows the empty baseUrl stays as it is.
        if (status == 0) {
            baseUrl = unreachableBaseUrl();
        } else {
            m_session->backend.on("POST", loginPath,
                FakeReply::json(Json { { "message", "Учётная запись заблокирована" } }, status));
        }
        open(QLocale(QLocale::Russian), baseUrl);
        fill(QStringLiteral("anna@acme.by"), QStringLiteral("secret1"));
        QTest::mouseClick(submitButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(), text);
        // Kept to be compared later: the second failure must reuse this very bar and not put up a
        // new one.
        SnackBar *first = SnackBar::current(m_screen.get());
        QVERIFY(first->isFloating());
        QTRY_VERIFY(!m_screen->isSubmitting());

        // The same failure again gives the notice on screen its whole time again.
        m_session->clock->advance(std::chrono::seconds(3));
        QTest::mouseClick(submitButton(), Qt::LeftButton);
        // Makes sure the second attempt has begun; otherwise the wait below could pass on the idle
        // state left by the first.
        QVERIFY(m_screen->isSubmitting());
        QTRY_VERIFY(!m_screen->isSubmitting());
        QCOMPARE(snackText(), text);
        QCOMPARE(m_session->router->location(), QStringLiteral("/login"));

        // The notice goes 4 seconds after the second failure.
        QPointer<SnackBar> second = SnackBar::current(m_screen.get());
        // Three of the bar's four seconds were used before the second failure. Had its time not
        // been renewed, it would go after one more second; being still there at 3999 ms shows a
        // full new term.
        QCOMPARE(second.data(), first);
        m_session->clock->advance(std::chrono::milliseconds(3999));
        QVERIFY(second && second->isVisible());
        m_session->clock->advance(std::chrono::milliseconds(1));
        // QPointer becomes null when the bar is destroyed. It is polled because the deletion may
        // need a turn of the event loop after the clock has moved.
        QTRY_VERIFY(!second);
    }

    void accessExpiredShowsTheBannerOnly()
    {
        open();
        auto *banner = requireChild<Banner>(m_screen.get(), "access-expired-banner");
        QVERIFY(!banner->isVisible());

        // Starts from the current state and changes one flag, so whatever the page does can be
        // traced to that flag.
        AuthState expired = m_session->state();
        expired.accessExpired = true;
        m_session->notifier()->setState(expired); // no text: no banner
        QVERIFY(!banner->isVisible());

        expired.error = QStringLiteral("Срок доступа истёк");
        m_session->notifier()->setState(expired);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), QStringLiteral("Срок доступа истёк"));
        // The text goes to the banner alone. Without accessExpired an error is shown as a snack,
        // as the next test checks.
        QCOMPARE(SnackBar::current(m_screen.get()), nullptr);
    }

    void navigatesOnlyWhenTheSessionBecomesSignedIn()
    {
        open();
        // Attached after open(), so route changes made while starting up are not in the count.
        QSignalSpy changes(m_session->router.get(), &AppRouter::changed);
        AuthState signedIn = m_session->state();
        signedIn.authenticated = true;
        signedIn.tenantId = QStringLiteral("t-1");
        m_session->notifier()->setState(signedIn);
        QTRY_COMPARE(m_session->router->location(), QStringLiteral("/orders"));
        // Lets late changes from the sign-in come in before the baseline is taken; they would
        // otherwise look like a second navigation.
        QTest::qWait(20);
        const int settled = changes.size();

        // The session was signed in already and only the error is new. The page must show it
        // without navigating again, since only the step from signed out to signed in counts.
        signedIn.error = QStringLiteral("Новая ошибка");
        m_session->notifier()->setState(signedIn);
        QTest::qWait(50);
        QCOMPARE(changes.size(), settled);
        QCOMPARE(snackText(), QStringLiteral("Новая ошибка"));
    }

    void inviteLinkOpensRegistrationAbove()
    {
        open();
        QTest::mouseClick(
            requireChild<QPushButton>(m_screen.get(), "login-invite-link"), Qt::LeftButton);
        QCOMPARE(m_session->router->location(), QStringLiteral("/register"));
        // Being able to go back means registration was put on top of the login page and did not
        // replace it.
        QVERIFY(m_session->router->canPop());
    }
};

LAPIDOR_TEST_MAIN(TestLoginScreen)
} // namespace tst_login_screen
#include "tst_login_screen.moc"
