/*
 * Drives the platform owner's screen and its access provider against a fake backend, and checks
 * the labels, buttons, dialogs and requests that come out. A test calls startSession to register
 * the usual answers, replaces some of them if it needs to, and only then signs a user in and opens
 * the screen, so that the load finds its answers in place. The session and the screen are members
 * shared by the helpers and are torn down after each test. Loading and posting are asynchronous,
 * so the tests wait on the state of the screen before they look at its widgets.
 */
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/form_text_field.h"
#include "features/platform_owner/data/platform_owner_providers.h"
#include "features/platform_owner/presentation/organization_form.h"
#include "features/platform_owner/presentation/platform_owner_screen.h"
#include "support/run_task.h"
#include "support/sign_in_session.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include "support/widget_helpers.h"

#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::StringLiterals;

namespace tst_platform_owner_screen {

namespace {

// The second organisation has no "unp" and a slug of nine digits, so its tax number line can only
// come from the slug. It is also the inactive one, which the button checks need.
Json organizations()
{
    return Json::array({ { { "id", "t-1" }, { "name", "Гранит-Демо" }, { "slug", "demo" },
                             { "unp", "191234567" }, { "active", true } },
        { { "id", "t-2" }, { "name", "Камень-Юг" }, { "slug", "123456789" }, { "active", false } } });
}

// One entry for each case: a pending ORG invitation with a real expiry, a pending STAFF one that
// must stay hidden, and an accepted ORG one whose expiry "y" is no date.
Json invitations()
{
    return { { "items",
        Json::array({ { { "type", "ORG" }, { "tenantName", "Гранит-Демо" }, { "email", "boss@demo.by" },
                          { "code", "LP-AAAA-1111" }, { "status", "pending" },
                          { "expiresAt", "2026-01-31T22:30:00Z" } },
            { { "type", "STAFF" }, { "tenantName", "Гранит-Демо" }, { "email", "w@demo.by" },
                { "code", "LP-STAF-2222" }, { "status", "pending" }, { "expiresAt", "x" } },
            { { "type", "ORG" }, { "tenantName", "Гранит-Демо" }, { "email", "old@demo.by" },
                { "code", "LP-AAAA-3333" }, { "status", "accepted" }, { "expiresAt", "y" } } }) } };
}

} // namespace

class TestPlatformOwnerScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInSession> m_session;
    // Declared after m_session, so it is destroyed first even without cleanup; the screen is built
    // on the session's container.
    std::unique_ptr<PlatformOwnerScreen> m_screen;

    // Puts a signed-in state straight into the notifier, with no sign-in request. The tenant stays
    // t-1 whatever the arguments, so a second call with another id is a change of user within one
    // tenant.
    void signIn(const QString &userId, const QString &slug = u"demo"_s)
    {
        AuthState state = AuthState::cleared();
        state.authenticated = true;
        state.user = User { userId, "irina@demo.by", "Ирина", "ADMIN", "t-1" };
        state.tenantId = u"t-1"_s;
        state.tenantSlug = slug;
        m_session->notifier()->setState(state);
    }

    // Has to run before signIn and openScreen, which dereference m_session. It leaves no user
    // signed in. With owner false only the access answer changes; the lists would still be served
    // if they were asked for.
    void startSession(bool owner = true)
    {
        m_session = std::make_unique<SignInSession>();
        m_session->start(u"/home"_s);
        QVERIFY(m_session->settle());
        m_session->store->set(storagekeys::backendAccessToken, u"token-1"_s);
        FakeBackend &b = m_session->backend;
        // A later on() for the same method and path replaces the answer given here; that is how
        // single tests bring in a failure, a held reply or another list.
        b.on(u"GET"_s, u"/api/platform-access"_s, FakeReply::json({ { "manageOrganizations", owner } }));
        b.on(u"GET"_s, u"/api/super-admin/tenants"_s, FakeReply::json(organizations()));
        b.on(u"GET"_s, u"/api/super-admin/invites"_s, FakeReply::json(invitations()));
    }

    void openScreen()
    {
        m_screen = std::make_unique<PlatformOwnerScreen>(*m_session->container);
        m_screen->resize(520, 900);
        m_screen->show();
    }

    // Gives an empty string when no snack is up, so a test can wait for the text to become
    // non-empty.
    QString snackText() const
    {
        SnackBar *bar = latestSnack(m_screen.get());
        return bar ? bar->text() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expiry test expects a local date, so the zone must not depend on the machine. tzset
        // makes the C library read the changed variable.
        qputenv("TZ", "Europe/Minsk");
        tzset();
    }

    void cleanup()
    {
        // The screen goes before the session whose container it was built on. The session may be
        // null if a test ended before startSession made it.
        m_screen.reset();
        if (m_session)
            m_session->stop();
        m_session.reset();
    }

    void accessProviderAsksOnlyWithAUser()
    {
        startSession();
        auto &container = *m_session->container;
        // Held like a screen holds it: unwatched, the provider is dropped.
        auto sub = container.listen(platformOwnerAccessProvider, [](const auto *, const auto &) {});
        // Without a user the answer is false at once, and the count below shows that the backend
        // was not asked.
        QCOMPARE(runTask(container.read(platformOwnerAccessProvider.future())), false);
        QCOMPARE(m_session->backend.requests(u"GET"_s, u"/api/platform-access"_s).size(), 0);

        signIn(u"u-1"_s);
        QCOMPARE(runTask(container.read(platformOwnerAccessProvider.future())), true);

        // The answer is changed before the user is, so an error can only appear if the provider
        // really asks again instead of keeping the earlier true.
        m_session->backend.on(u"GET"_s, u"/api/platform-access"_s, FakeReply::empty(500));
        signIn(u"u-2"_s); // a session change asks again
        QVERIFY(waitUntil([&] { return container.read(platformOwnerAccessProvider).hasError(); }));
    }

    void ownerSeesOrganisationsAndInvitations()
    {
        startSession();
        signIn(u"u-1"_s);
        openScreen();
        // Both conditions are needed: not being busy also holds after a failed or dropped load,
        // and then mayManage is false.
        QVERIFY(waitUntil([&] { return m_screen->mayManage() && !m_screen->isBusy(); }));

        const QStringList texts = labelTexts(m_screen.get());
        QVERIFY(texts.contains(u"УНП: 191234567 · Активна"_s));
        QVERIFY(texts.contains(u"УНП: 123456789 · Не активна"_s)); // the slug without "unp"
        // The expiry as a local date (UTC+3 here), never the ISO text.
        QVERIFY(texts.contains(u"Ожидает регистрации · до 01.02.2026"_s));
        // An expiry that cannot be read as a date is shown as it came. The STAFF code checked next
        // is missing although that invitation is pending: its type keeps it out.
        QVERIFY(texts.contains(u"Использовано · до y"_s));
        QVERIFY(!texts.contains(u"LP-STAF-2222"_s));
        QVERIFY(!texts.contains(u"Раздел доступен только владельцу платформы."_s));

        const auto invites = m_screen->findChildren<QPushButton *>(u"owner-invite"_s);
        QCOMPARE(invites.size(), 2);
        QVERIFY(invites[0]->isEnabled());
        QVERIFY(!invites[1]->isEnabled()); // not active yet
        QCOMPARE(m_screen->findChildren<QPushButton *>(u"owner-provision"_s).size(), 1);
        // Only the pending invitation has actions.
        QCOMPARE(m_screen->findChildren<QPushButton *>(u"owner-invitation-copy"_s).size(), 1);

        // Drawn before the click below, so the picture does not contain the snack.
        renderToPng(m_screen.get(),
            SignInSession::outputDir(u"platform_owner"_s) + u"/platform_owner_screen.png"_s);

        requireChild<QPushButton>(m_screen.get(), u"owner-invitation-copy"_s)->click();
        QCOMPARE(m_session->clipboard->text(), u"LP-AAAA-1111"_s);
        QCOMPARE(snackText(), u"Код скопирован"_s);
    }

    // The values are raw JSON, so each row fixes the type as well as the number: 190000001 and
    // 190000001.0 must give the same line, while 1.5 keeps its fraction. A null and an absent
    // member both fall back to the slug.
    void taxNumberLineShowsTheNumberInAnyForm_data()
    {
        QTest::addColumn<QByteArray>("unp"); // the member's JSON; empty: no member
        QTest::addColumn<QString>("line");
        QTest::newRow("text") << R"("191234567")"_ba << u"УНП: 191234567 · Активна"_s;
        QTest::newRow("integer") << "190000001"_ba << u"УНП: 190000001 · Активна"_s;
        QTest::newRow("whole real") << "190000001.0"_ba << u"УНП: 190000001 · Активна"_s;
        QTest::newRow("real") << "1.5"_ba << u"УНП: 1.5 · Активна"_s;
        QTest::newRow("null") << "null"_ba << u"УНП: demo-slug · Активна"_s;
        QTest::newRow("absent") << QByteArray() << u"УНП: demo-slug · Активна"_s;
    }

    void taxNumberLineShowsTheNumberInAnyForm()
    {
        QFETCH(QByteArray, unp);
        QFETCH(QString, line);
        startSession();
        Json organization = { { "id", "t-9" }, { "name", "Гранит" }, { "slug", "demo-slug" },
            { "active", true } };
        // Empty bytes leave the member out altogether, which is a different case from the row that
        // sends null.
        if (!unp.isEmpty())
            organization["unp"] = jsonParse(unp);
        // Replaces the list from startSession; it must happen before the screen opens and loads.
        m_session->backend.on(u"GET"_s, u"/api/super-admin/tenants"_s,
            FakeReply::json(Json::array({ organization })));
        signIn(u"u-1"_s);
        openScreen();
        QVERIFY(waitUntil([&] { return m_screen->mayManage() && !m_screen->isBusy(); }));
        // On failure the message lists the labels that were found, which shows what the line
        // became.
        QVERIFY2(labelTexts(m_screen.get()).contains(line),
            qPrintable(labelTexts(m_screen.get()).join(u" | "_s)));
    }

    // The right is asked for before the lists: without it the note appears, there is no button to
    // add an organisation, and the tenants are never requested.
    void userWithoutTheRightSeesOnlyTheNote()
    {
        startSession(false);
        signIn(u"u-1"_s);
        openScreen();
        QVERIFY(waitUntil([&] {
            return labelTexts(m_screen.get()).contains(u"Раздел доступен только владельцу платформы."_s);
        }));
        QVERIFY(!m_screen->findChild<QPushButton *>(u"owner-add-organization"_s));
        QCOMPARE(m_session->backend.requests(u"GET"_s, u"/api/super-admin/tenants"_s).size(), 0);
    }

    // The tenants answer is good and only the invitations fail, yet no organisations are kept: the
    // two lists count as one load. A message that is a list is shown with one entry per line.
    void failedLoadShowsOnlyTheError()
    {
        startSession();
        m_session->backend.on(u"GET"_s, u"/api/super-admin/invites"_s,
            FakeReply::json({ { "message", Json::array({ "Первое", "Второе" }) } }, 400));
        signIn(u"u-1"_s);
        openScreen();
        QVERIFY(waitUntil([&] { return m_screen->errorText().has_value() && !m_screen->isBusy(); }));
        QCOMPARE(requireChild<QLabel>(m_screen.get(), u"owner-error"_s)->text(), u"Первое\nВторое"_s);
        QVERIFY(!m_screen->mayManage());
        QVERIFY(m_screen->organizations().isEmpty());
    }

    void sessionChangeDropsTheRunningLoad()
    {
        startSession();
        // The gate holds the tenants reply back, and waiting() == 1 tells that the request has
        // reached the backend. The user therefore changes while the load is certainly running.
        auto gate = std::make_shared<FakeGate>();
        m_session->backend.on(
            u"GET"_s, u"/api/super-admin/tenants"_s, FakeReply::json(organizations()).heldBy(gate));
        signIn(u"u-1"_s);
        openScreen();
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QVERIFY(m_screen->isBusy());

        signIn(u"u-2"_s); // another user while the lists are on their way
        // Checked without waiting: the change of user itself must end the busy state, not the late
        // reply.
        QVERIFY(!m_screen->isBusy());
        gate->open();
        QVERIFY(waitUntil([&] { return gate->waiting() == 0; }));
        // The expected result is that nothing changes, so there is no condition to wait for, only
        // a fixed time.
        QTest::qWait(100); // time for the dropped results to arrive
        QVERIFY(!m_screen->mayManage());
        QVERIFY(!m_screen->isBusy());
        QVERIFY(m_screen->organizations().isEmpty());
        QVERIFY(m_screen->invitations().isEmpty());
    }

    // Goes from the button through the form to the request. The eight-digit number is refused in
    // the form, and the single POST counted at the end shows that this first attempt sent nothing.
    // Blanks around both values are stripped, and the tax number is sent as the slug too.
    void createOrganisationFlow()
    {
        startSession();
        m_session->backend.on(u"POST"_s, u"/api/super-admin/tenants"_s, FakeReply::json({ { "id", "t-3" } }, 201));
        signIn(u"u-1"_s);
        openScreen();
        QVERIFY(waitUntil([&] { return m_screen->mayManage() && !m_screen->isBusy(); }));

        requireChild<QPushButton>(m_screen.get(), u"owner-add-organization"_s)->click();
        // The cast gives null if another dialog or none is open, so the check below covers both.
        auto *form = qobject_cast<OrganizationForm *>(m_screen->openDialog());
        QVERIFY(form);
        QVERIFY(labelTexts(form).contains(u"Новая организация"_s));
        form->nameField()->setText(u" Камень-Юг "_s);
        form->unpField()->setText(u"12345678"_s);
        form->submitButton()->click();
        QCOMPARE(form->unpField()->errorText(), std::optional(u"Укажите 9 цифр УНП"_s));
        form->unpField()->setText(u" 123456789 "_s);
        form->submitButton()->click();

        QVERIFY(waitUntil([&] { return !snackText().isEmpty(); }));
        QCOMPARE(snackText(), u"Организация создана. Теперь отправьте приглашение её владельцу."_s);
        const auto posts = m_session->backend.requests(u"POST"_s, u"/api/super-admin/tenants"_s);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].json(),
            Json({ { "name", "Камень-Юг" }, { "slug", "123456789" }, { "unp", "123456789" } }));
        QVERIFY(!m_screen->isBusy());
    }

    // A refused or lost creation keeps the form with what was typed and says why; sending it
    // again repeats the key, so an answer lost after the server made it makes no second one.
    void failedCreationKeepsTheForm_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // A JSON body with a message is shown in the server's words; the plain text body of the
        // next row has none, so the general text appears.
        QTest::newRow("refusal") << 409 << QByteArray(R"({"message":"УНП занят"})") << u"УНП занят"_s;
        QTest::newRow("server down") << 503 << QByteArray("down")
                                     << u"Не удалось выполнить действие. Проверьте соединение и обновите "
                                        "список перед повторной попыткой."_s;
    }

    void failedCreationKeepsTheForm()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        startSession();
        // The first POST gets the failure and the second gets 201, so the same form can be sent
        // twice without changing the backend in between.
        m_session->backend.onSequence(u"POST"_s, u"/api/super-admin/tenants"_s,
            { FakeReply::text(body, status), FakeReply::json({ { "id", "t-3" } }, 201) });
        signIn(u"u-1"_s);
        openScreen();
        QVERIFY(waitUntil([&] { return m_screen->mayManage() && !m_screen->isBusy(); }));

        requireChild<QPushButton>(m_screen.get(), u"owner-add-organization"_s)->click();
        // The form may be deleted once the creation succeeds. The QPointer then turns null, and
        // the later check can test it instead of touching a dead object.
        const QPointer<OrganizationForm> form = qobject_cast<OrganizationForm *>(m_screen->openDialog());
        QVERIFY(form);
        form->nameField()->setText(u"Камень-Юг"_s);
        form->unpField()->setText(u"123456789"_s);
        form->submitButton()->click();
        // Polls while events run, as the reply arrives only after click() has returned.
        QTRY_COMPARE_WITH_TIMEOUT(form->failureText(), reason, 10000);
        QVERIFY(form->isVisible());
        QVERIFY(!form->isBusy());
        QCOMPARE(form->nameField()->text(), u"Камень-Юг"_s);
        QCOMPARE(form->unpField()->text(), u"123456789"_s);

        form->submitButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form || !form->isVisible(), 10000);
        QVERIFY(waitUntil([&] {
            return snackText() == u"Организация создана. Теперь отправьте приглашение её владельцу."_s;
        }));
        const auto posts = m_session->backend.requests(u"POST"_s, u"/api/super-admin/tenants"_s);
        QCOMPARE(posts.size(), 2);
        // Checked first, because two missing headers would also compare equal on the next line.
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
    }
};

LAPIDOR_TEST_MAIN(TestPlatformOwnerScreen)
} // namespace tst_platform_owner_screen
#include "tst_platform_owner_screen.moc"
