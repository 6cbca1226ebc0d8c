/*
 * Drives the invites page through its widgets against a scripted backend and checks what it sends,
 * lists and says. init() gives a test a new session and fake server; open() then starts the
 * session, stores the token, puts in a signed-in state by hand and only after that builds the
 * page. Children are found by object name and notices compared word for word, so renaming a widget
 * or rewording a text breaks tests here. Codes come from a counter that init() resets, which is
 * why LP-AAAA-0001 can be written out as the first code of a test.
 */
#include "core/storage/secure_storage_keys.h"
#include "core/theme/app_theme.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/presentation/invites_screen.h"
#include "features/auth/presentation/issued_invite_tile.h"
#include "support/sign_in_session.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <atomic>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_invites_screen {

namespace {

// Shared by the scripted reply and by the lookups of recorded requests, so both speak of the same
// endpoint.
const QString issuePath = QStringLiteral("/api/invites/staff");
// The date follows from the scripted expiresAt, 2026-01-22T12:00Z. Noon UTC falls on the 22nd in
// time zones from UTC-12 to just short of UTC+12, so the text rarely depends on the machine.
const QString shareText = QStringLiteral(
    "Приглашение в Lapidor.\nКод: LP-AAAA-0001\nОткройте приложение → «Есть код приглашения», "
    "введите код, email, пароль и имя. Код действует до 22.01.2026.");

} // namespace

class TestInvitesScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInSession> m_session;
    // Built from the session's container, so it has to go before the session does. Declaring it
    // after m_session gives that order even when the members are destroyed without cleanup().
    std::unique_ptr<InvitesScreen> m_screen;
    // Held jointly by the fixture and the POST handler's lambda, so the counter lives as long as
    // either does. Being atomic, the increment holds whichever thread runs the handler.
    std::shared_ptr<std::atomic<int>> m_issued;

    // Puts in a complete auth state without a login request. With nullopt the state has no tenant
    // at all, while an empty string stays a present but empty tenant; issueRefusals() needs both.
    // Calling it with the page already open changes the role under the page.
    void signIn(const QString &role, const std::optional<QString> &tenantId = u"t-1"_qs)
    {
        AuthState state = AuthState::cleared();
        state.authenticated = true;
        state.user = User { "u-anna", "anna@acme.by", "Анна", role, tenantId.value_or(QString()) };
        state.tenantId = tenantId;
        m_session->notifier()->setState(state);
    }

    void open(const QString &role, const std::optional<QString> &tenantId = u"t-1"_qs)
    {
        // The session has to settle first: signIn() replaces the whole state, and that must not
        // overlap with the start-up still running. The page comes last, so it is built for a user
        // who is already signed in.
        m_session->start(QStringLiteral("/home"));
        QVERIFY(m_session->settle());
        m_session->store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        signIn(role, tenantId);
        m_screen = std::make_unique<InvitesScreen>(*m_session->container);
        m_screen->resize(480, 900);
        m_screen->show();
    }

    QLineEdit *field(const char *name) { return requireChild<QLineEdit>(m_screen.get(), name); }
    QPushButton *button(const char *name)
    {
        return requireChild<QPushButton>(m_screen.get(), name);
    }
    // Keeps the order in which findChildren() returns the radios, so comparing with an expected
    // list checks the sequence as well as the set.
    QStringList offeredRoles() const
    {
        QStringList roles;
        for (QRadioButton *radio : m_screen->findChildren<QRadioButton *>())
            roles << radio->property("role").toString();
        return roles;
    }
    // An empty string stands for no notice on screen. Notices that depend on a reply arrive later,
    // so callers poll this with QTRY_COMPARE.
    QString snackText() const
    {
        SnackBar *bar = latestSnack(m_screen.get());
        return bar ? bar->text() : QString();
    }
    // Returns right after the click without waiting for the answer; callers poll issuedNow() or
    // the notice.
    void issue(const QString &email, const QString &note = QString())
    {
        field("invite-email")->setText(email);
        field("invite-note")->setText(note);
        QTest::mouseClick(button("invite-issue"), Qt::LeftButton);
    }
    QString subtitleOf(const QString &code)
    {
        // The label's name carries no code, so the tile is found first and the label is then
        // looked up inside it.
        return requireChild<QLabel>(
            requireChild<IssuedInviteTile>(m_screen.get(), "invite-tile-" + code),
            "invite-tile-subtitle")
            ->text();
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(AppTheme::light()); }

    // Qt Test runs this before each data row too, so a row starts with no recorded requests and
    // with the counter at zero.
    void init()
    {
        m_session = std::make_unique<SignInSession>();
        m_issued = std::make_shared<std::atomic<int>>(0);
        FakeBackend &backend = m_session->backend;
        // Must equal the token that open() stores, or the page's requests would not carry what the
        // backend demands.
        backend.requireBearerToken(QStringLiteral("token-1"));
        backend.on("GET", "/api/users/me", FakeReply::json(Json { { "active", true } }));
        auto counter = m_issued;
        backend.on("POST", issuePath, [counter](const RecordedRequest &request) {
            // The answer echoes the role and e-mail it was sent, so the text on a tile reflects
            // what the page really put in its request.
            const Json sent = request.json();
            // The counter is raised before use and padded to four digits: the first call gives 1
            // and LP-AAAA-0001, the second LP-AAAA-0002.
            Json answer { { "code",
                              QStringLiteral("LP-AAAA-%1").arg(++*counter, 4, 10, QChar(u'0')) },
                { "tenantSlug", "acme" }, { "role", sent["role"] }, { "email", sent["email"] },
                { "createdAt", "2026-01-15T09:00:00.000Z" },
                { "expiresAt", "2026-01-22T12:00:00.000Z" } };
            if (sent.contains("note"))
                answer["note"] = sent["note"];
            return FakeReply::json(answer, 201);
        });
        // Accepts the revoking of any code. A test that needs another answer registers it after
        // this one, for the exact path.
        backend.on("DELETE", QRegularExpression("/api/invites/.+"), FakeReply::empty(204));
    }

    void cleanup()
    {
        m_screen.reset();
        m_session->stop();
        m_session.reset();
    }

    void rolesOffered_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("offered"); // empty: the page only explains

        // Lists are in display order. The manager's is the administrator's without ADMIN.
        QTest::newRow("administrator")
            << "ADMIN"
            << QStringList { "ADMIN", "MANAGER", "FOREMAN", "WORKER", "ACCOUNTANT", "VIEWER" };
        QTest::newRow("manager") << "MANAGER"
                                 << QStringList { "MANAGER", "FOREMAN", "WORKER", "ACCOUNTANT",
                                        "VIEWER" };
        QTest::newRow("accountant") << "ACCOUNTANT" << QStringList {};
        QTest::newRow("partner") << "PARTNER" << QStringList {};
        QTest::newRow("token without a role") << "USER" << QStringList {};
    }

    void rolesOffered()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, offered);
        open(role);
        auto *denied = requireChild<QLabel>(m_screen.get(), "invites-denied");
        // The explanation and the issue button both exist whatever the role; only their visibility
        // changes, so they can be looked up in either case.
        QCOMPARE(denied->isVisible(), offered.isEmpty());
        QCOMPARE(button("invite-issue")->isVisible(), !offered.isEmpty());
        if (offered.isEmpty()) {
            QCOMPARE(denied->text(),
                QStringLiteral("Приглашения выдаёт администратор или менеджер организации."));
            return;
        }
        QCOMPARE(offeredRoles(), offered);
        // Expected for the administrator too, whose list starts with ADMIN, so the preselected
        // role is not simply the first one offered.
        QCOMPARE(m_screen->selectedRole(), QStringLiteral("MANAGER"));
        QVERIFY(requireChild<QRadioButton>(m_screen.get(), "invite-role-MANAGER")->isChecked());
        QCOMPARE(requireChild<QRadioButton>(m_screen.get(), "invite-role-FOREMAN")->text(),
            QStringLiteral("Бригадир — производство и монтаж"));
    }

    void formOpensWithFocusInTheEmailField()
    {
        open(QStringLiteral("MANAGER"));
        // Keyboard focus belongs to the active window; before activation focusWidget() may still
        // be null.
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
        QCOMPARE(QApplication::focusWidget(), field("invite-email"));
        // Tab goes on in reading order: the note, then the button that issues the code.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field("invite-note"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button("invite-issue"));
    }

    void selectedRoleFollowsWhatIsOffered()
    {
        open(QStringLiteral("ADMIN"));
        // Clicks near the left edge. Without a point mouseClick() aims at the centre, which in a
        // wide radio button can lie outside the part that reacts.
        QTest::mouseClick(requireChild<QRadioButton>(m_screen.get(), "invite-role-ADMIN"),
            Qt::LeftButton, {}, QPoint(12, 18));
        QCOMPARE(m_screen->selectedRole(), QStringLiteral("ADMIN"));
        // The role drops while the page is open. ADMIN is no longer on offer, so the selection has
        // to fall back, in selectedRole() and in the radio alike.
        signIn(QStringLiteral("MANAGER"));
        QCOMPARE(m_screen->selectedRole(), QStringLiteral("MANAGER"));
        QVERIFY(requireChild<QRadioButton>(m_screen.get(), "invite-role-MANAGER")->isChecked());
    }

    void issuedCodesAreListedNewestFirst()
    {
        open(QStringLiteral("ADMIN"));
        QTest::mouseClick(requireChild<QRadioButton>(m_screen.get(), "invite-role-FOREMAN"),
            Qt::LeftButton, {}, QPoint(12, 18));
        issue(QStringLiteral("  Petr@Acme.BY "), QStringLiteral(" бригада 2 "));
        // Accepts both timings: either the request is still running and the button is off, or the
        // answer is already in and the code is listed.
        QVERIFY(!button("invite-issue")->isEnabled() || m_screen->issuedNow().size() == 1);
        QTRY_COMPARE(m_screen->issuedNow().size(), 1);
        // Compares the whole body, so an extra key fails as well. The e-mail goes out trimmed and
        // in lower case, and the note loses its outer spaces.
        QCOMPARE(m_session->backend.requests("POST", issuePath).first().json(),
            (Json { { "role", "FOREMAN" }, { "email", "petr@acme.by" }, { "expiresInDays", 7 },
                { "note", "бригада 2" } }));
        QCOMPARE(subtitleOf("LP-AAAA-0001"),
            QStringLiteral("Бригадир · доступ бессрочно · код до 22.01.2026 · бригада 2"));
        // Success empties both text fields but keeps the role, which is why the next code is for a
        // FOREMAN again without another click on the radio.
        QCOMPARE(field("invite-email")->text(), QString());
        QCOMPARE(field("invite-note")->text(), QString());
        QCOMPARE(m_screen->selectedRole(), QStringLiteral("FOREMAN"));
        QVERIFY(button("invite-issue")->isEnabled());

        issue(QStringLiteral("olga@acme.by"));
        QTRY_COMPARE(m_screen->issuedNow().size(), 2);
        QCOMPARE(m_screen->issuedNow().first().code, QStringLiteral("LP-AAAA-0002"));
        auto *newer = requireChild<IssuedInviteTile>(m_screen.get(), "invite-tile-LP-AAAA-0002");
        auto *older = requireChild<IssuedInviteTile>(m_screen.get(), "invite-tile-LP-AAAA-0001");
        // Checks the order on screen separately from the order in issuedNow().
        QVERIFY(newer->y() < older->y());
        // No note was entered, so the line ends after the date with no dangling separator.
        QCOMPARE(subtitleOf("LP-AAAA-0002"),
            QStringLiteral("Бригадир · доступ бессрочно · код до 22.01.2026"));
        QCOMPARE(requireChild<QToolButton>(newer, "invite-share-LP-AAAA-0002")->toolTip(),
            QStringLiteral("Поделиться кодом"));

        const QString file = SignInSession::outputDir("auth") + "/invites.png";
        // Only the success of rendering is checked; the picture is for people to look at.
        QVERIFY(renderToPng(m_screen.get(), file));
        qInfo().noquote() << "rendered" << file;
    }

    void issueRefusals_data()
    {
        QTest::addColumn<QString>("tenantId"); // "-": none
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("requests");

        // In rows with status 201 the server would have agreed. Zero requests therefore shows that
        // the page itself refused.
        QTest::newRow("no organisation")
            << "-"
            << "petr@acme.by" << 201 << "Организация не определена — войдите заново" << 0;
        QTest::newRow("empty organisation")
            << ""
            << "petr@acme.by" << 201 << "Организация не определена — войдите заново" << 0;
        QTest::newRow("malformed e-mail")
            << "t-1"
            << "petr@acme" << 201 << "Укажите email сотрудника — код персональный" << 0;
        QTest::newRow("server refuses")
            << "t-1"
            << "petr@acme.by" << 403 << "Код не выдан: Нет прав для этого действия." << 1;
    }

    void issueRefusals()
    {
        QFETCH(QString, tenantId);
        QFETCH(QString, email);
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(int, requests);

        // Rows with 201 keep the handler from init(). The body here is plain text that differs
        // from the expected notice, so the notice is not a copy of it.
        if (status != 201)
            m_session->backend.on("POST", issuePath, FakeReply::text("Нет прав", status));
        // Turns "-" into no tenant, while "" is passed on as an empty one.
        open(QStringLiteral("MANAGER"),
            tenantId == "-" ? std::nullopt : std::optional<QString>(tenantId));
        issue(email, QStringLiteral("note"));
        QTRY_COMPARE(snackText(), notice);
        QTRY_VERIFY(!m_screen->isBusy());
        QCOMPARE(m_session->backend.requests("POST", issuePath).size(), requests);
        QVERIFY(m_screen->issuedNow().isEmpty());
        // A refused attempt leaves the input in place and the button usable, so the user can
        // correct it or try again.
        QCOMPARE(field("invite-email")->text(), email);
        QVERIFY(button("invite-issue")->isEnabled());
    }

    void revokeTypedCodeMarksItsCard()
    {
        open(QStringLiteral("MANAGER"));
        issue(QStringLiteral("petr@acme.by"));
        QTRY_COMPARE(m_screen->issuedNow().size(), 1);

        // An empty field asks nothing.
        QTest::mouseClick(button("invite-revoke-submit"), Qt::LeftButton);
        QTest::qWait(50);
        // Counts requests of all kinds. The single one is the POST from issue(), so neither
        // opening the page nor the empty submit sent anything.
        QCOMPARE(m_session->backend.requests().size(), 1);

        // The typed code is tidied before use: outer spaces go, letters become capitals and inner
        // spaces become hyphens, giving LP-AAAA-0001.
        QTest::keyClicks(field("invite-revoke-field"), " lp aaaa 0001 ");
        QTest::mouseClick(button("invite-revoke-submit"), Qt::LeftButton);
        QTRY_COMPARE(snackText(), QStringLiteral("Код LP-AAAA-0001 отозван"));
        QCOMPARE(m_session->backend.requests().last().method, QStringLiteral("DELETE"));
        QCOMPARE(
            m_session->backend.requests().last().path, QStringLiteral("/api/invites/LP-AAAA-0001"));
        QCOMPARE(field("invite-revoke-field")->text(), QString());
        // The entry stays in the list and is only marked; the card keeps its place.
        QVERIFY(m_screen->issuedNow().first().revoked);
        auto *tile = requireChild<IssuedInviteTile>(m_screen.get(), "invite-tile-LP-AAAA-0001");
        // The role is Менеджер because the preselected one was never changed in this test.
        QCOMPARE(subtitleOf("LP-AAAA-0001"),
            QStringLiteral("Отозван · Менеджер · доступ бессрочно · код до 22.01.2026"));
        QVERIFY(requireChild<QLabel>(tile, "invite-tile-code")->font().strikeOut());
        for (const char *action : { "invite-copy-", "invite-share-", "invite-revoke-" })
            QVERIFY(!requireChild<QToolButton>(tile, action + QStringLiteral("LP-AAAA-0001"))
                         ->isVisible());
    }

    void revokeFromTheCardClearsTheField()
    {
        open(QStringLiteral("MANAGER"));
        issue(QStringLiteral("petr@acme.by"));
        QTRY_COMPARE(m_screen->issuedNow().size(), 1);
        // Deliberately another code than the one on the card: the field is emptied even when it
        // does not match what was revoked.
        field("invite-revoke-field")->setText(QStringLiteral("LP-ZZZZ-9999"));
        QTest::mouseClick(requireChild<QToolButton>(m_screen.get(), "invite-revoke-LP-AAAA-0001"),
            Qt::LeftButton);
        QTRY_COMPARE(snackText(), QStringLiteral("Код LP-AAAA-0001 отозван"));
        QVERIFY(m_screen->issuedNow().first().revoked);
        QCOMPARE(field("invite-revoke-field")->text(), QString());
    }

    void revokeFailures_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection is dropped
        QTest::addColumn<QString>("notice");

        QTest::newRow("unknown code") << 404 << "Код LP-BBBB-0002 не найден в вашей организации";
        QTest::newRow("used code") << 409 << "Код LP-BBBB-0002 уже использован";
        // A status with no wording of its own falls through to the general text, which carries the
        // number.
        QTest::newRow("other status") << 422 << "Не удалось отозвать: Ошибка сервера (422).";
    }

    void revokeFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, notice);
        // Takes effect over the catch-all DELETE from init(). The empty body means the notices
        // cannot come from the server.
        m_session->backend.on(
            "DELETE", "/api/invites/LP-BBBB-0002", FakeReply::json(Json::object(), status));
        open(QStringLiteral("ADMIN"));
        field("invite-revoke-field")->setText(QStringLiteral("LP-BBBB-0002"));
        QTest::mouseClick(button("invite-revoke-submit"), Qt::LeftButton);
        // No wait in between: the page must be busy as soon as the click returns, with issuing
        // locked as well as revoking.
        QVERIFY(m_screen->isBusy());
        QVERIFY(!button("invite-revoke-submit")->isEnabled());
        QVERIFY(!button("invite-issue")->isEnabled());
        QTRY_COMPARE(snackText(), notice);
        QVERIFY(!m_screen->isBusy());
        // Unlike a success, a failure keeps the typed code for another try.
        QCOMPARE(field("invite-revoke-field")->text(), QStringLiteral("LP-BBBB-0002"));
    }

    void revokeWithoutTheServer()
    {
        const QString deadUrl = unreachableBaseUrl();
        // Repeats the steps of open() by hand, because the session needs a base URL that open()
        // does not take.
        m_session->start(QStringLiteral("/home"), QLocale(QLocale::Russian), deadUrl);
        QVERIFY(m_session->settle());
        m_session->store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        signIn(QStringLiteral("ADMIN"));
        m_screen = std::make_unique<InvitesScreen>(*m_session->container);
        field("invite-revoke-field")->setText(QStringLiteral("LP-BBBB-0002"));
        QTest::mouseClick(button("invite-revoke-submit"), Qt::LeftButton);
        // Readable words, not the exception's text.
        QTRY_COMPARE(snackText(),
            QStringLiteral("Не удалось отозвать: Нет связи с сервером. Проверьте подключение к "
                           "интернету и повторите."));
        QVERIFY(!m_screen->isBusy());
    }

    void copyAndShareUseTheClipboard()
    {
        open(QStringLiteral("MANAGER"));
        issue(QStringLiteral("petr@acme.by"));
        QTRY_COMPARE(m_screen->issuedNow().size(), 1);

        QTest::mouseClick(
            requireChild<QToolButton>(m_screen.get(), "invite-copy-LP-AAAA-0001"), Qt::LeftButton);
        // Copying takes the bare code, sharing the whole invitation text. Neither needs the
        // server, so the results are checked without waiting.
        QCOMPARE(m_session->clipboard->text(), QStringLiteral("LP-AAAA-0001"));
        QCOMPARE(snackText(), QStringLiteral("Код скопирован"));

        QTest::mouseClick(
            requireChild<QToolButton>(m_screen.get(), "invite-share-LP-AAAA-0001"), Qt::LeftButton);
        QCOMPARE(m_session->clipboard->text(), shareText);
        QVERIFY(snackText().contains(QStringLiteral("скопировано")));
    }
};

LAPIDOR_TEST_MAIN(TestInvitesScreen)
} // namespace tst_invites_screen
#include "tst_invites_screen.moc"
