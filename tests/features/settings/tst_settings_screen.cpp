/*
 * Drives the settings page with clicks and keys over a fake session, and checks what its entries
 * show, where they stand and what they open. Each test takes a new session from init(); open()
 * starts it, signs a user in if a role is given, and builds the screen on the session's container,
 * so the tile helpers work after open() alone. State changes go in through the session's notifier,
 * store, backend, links or clock, and the result is read back from tiles found by object name. The
 * sign-out tests follow one path: click, confirmation, token removal, then either the signed-out
 * state or a failure notice with a cool-down. That cool-down runs on the session's clock, so the
 * tests step time by hand instead of sleeping through it.
 */
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/theme/app_theme.h"
#include "core/theme/kit_style.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/settings_tile.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/presentation/settings_screen.h"
#include "support/run_task.h"
#include "support/sign_in_session.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_settings_screen {

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so no row
// sees the queue, the store or the clock another row has changed.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInSession> m_session;
    // Built on the session's container by reference, so it has to go first. The declaration order
    // gives that on destruction too, since members are destroyed in reverse.
    std::unique_ptr<SettingsScreen> m_screen;

    // Passing no role leaves the session without a user, which is how the fallback texts are
    // reached. The name matters only with a role, because it is handed to signIn().
    void open(const std::optional<QString> &role, const QLocale &locale = QLocale(QLocale::Russian),
        const QString &fullName = QStringLiteral("Анна Петрова"))
    {
        m_session->start(QStringLiteral("/home"), locale);
        // The session has to come to rest before the sign-in, so that a start still under way
        // cannot overwrite the signed-in state.
        QVERIFY(m_session->settle());
        if (role)
            m_session->signIn(*role, fullName);
        m_screen = std::make_unique<SettingsScreen>(*m_session->container);
        m_screen->resize(480, 900);
        m_screen->show();
    }
    // Looks the tile up on each call instead of caching it, so it still answers correctly after a
    // test has replaced m_screen.
    SettingsTile *tile(const char *name) { return requireChild<SettingsTile>(m_screen.get(), name); }
    SettingsTile *logout() { return tile("settings-logout"); }
    // Needs a click on the sign-out entry first: that click is what puts up the dialog whose
    // button is pressed here.
    void answerConfirmation(const char *button)
    {
        QVERIFY(m_screen->confirmation());
        QTest::mouseClick(
            requireChild<QPushButton>(m_screen->confirmation(), button), Qt::LeftButton);
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<SignInSession>();
    }
    void cleanup()
    {
        // Screen first, then the session it reads from; the other way round, the screen would be
        // left with a reference to a container that is gone.
        m_screen.reset();
        m_session->stop();
        m_session.reset();
    }

    void entriesByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("ownerEntries");
        QTest::newRow("admin") << "ADMIN" << true;
        QTest::newRow("manager") << "MANAGER" << false;
        QTest::newRow("worker") << "WORKER" << false;
        // A role outside the three above gets the same entries as a worker, so the owner entries
        // depend on being ADMIN and not on merely failing to be a worker.
        QTest::newRow("no role") << "USER" << false;
    }
    void entriesByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, ownerEntries);
        open(role);
        // isVisibleTo() tells whether the tile would show along with the screen, so the answer
        // does not depend on the window itself being on display.
        QCOMPARE(tile("settings-integrations")->isVisibleTo(m_screen.get()), ownerEntries);
        QCOMPARE(tile("settings-invites")->isVisibleTo(m_screen.get()), ownerEntries);
        QCOMPARE(tile("settings-custom-fields")->isVisibleTo(m_screen.get()), ownerEntries);
        QCOMPARE(requireChild<QWidget>(m_screen.get(), "settings-erip")->isVisibleTo(m_screen.get()),
            ownerEntries);
        QVERIFY(tile("settings-telegram")->isVisibleTo(m_screen.get()));
        QVERIFY(tile("settings-logout")->isVisibleTo(m_screen.get()));
        // Everybody trains.
        QVERIFY(tile("settings-training")->isVisibleTo(m_screen.get()));
        QCOMPARE(tile("settings-training")->title(), QStringLiteral("Тренажёр"));
        // The title is the default full name of open(). The e-mail and the organisation's slug
        // below come from the session's own sign-in data.
        QCOMPARE(tile("settings-account")->title(), QStringLiteral("Анна Петрова"));
        QCOMPARE(tile("settings-account")->subtitle(), QStringLiteral("anna@acme.by"));
        QCOMPARE(tile("settings-organization")->subtitle(), QStringLiteral("acme"));
    }

    // "Сотрудники" stands for owners between the invitations and the own fields and opens the
    // staff page over the settings.
    void staffEntry_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("shown");
        QTest::newRow("admin") << "ADMIN" << true;
        QTest::newRow("manager") << "MANAGER" << false;
    }
    void staffEntry()
    {
        QFETCH(QString, role);
        QFETCH(bool, shown);
        open(role);
        // The tile exists for a manager too, only hidden, so its texts and its place are checked
        // in both rows before the early return.
        SettingsTile *staff = tile("settings-staff");
        QCOMPARE(staff->isVisibleTo(m_screen.get()), shown);
        QCOMPARE(staff->title(), QStringLiteral("Сотрудники"));
        QCOMPARE(staff->subtitle(), QStringLiteral("Отключить ушедшего, включить обратно"));
        // Order is read from the layout's indexes, not from positions on screen, because a hidden
        // widget keeps its index but has no useful geometry.
        QLayout *column = staff->parentWidget()->layout();
        QVERIFY(column->indexOf(tile("settings-invites")) < column->indexOf(staff));
        QVERIFY(column->indexOf(staff) < column->indexOf(tile("settings-custom-fields")));
        if (!shown)
            return;
        QTest::mouseClick(staff, Qt::LeftButton);
        // The page is polled for, and must be visible and not just built, as opening it may take
        // some turns of the event loop.
        QVERIFY(waitUntil([this] {
            auto *page = m_screen->window()->findChild<QWidget *>(QStringLiteral("staff-screen"));
            return page && page->isVisible();
        }));
    }

    // A worker is the role with the fewest entries in this document's tests, so the page opening
    // here shows that training does not hang on owner rights.
    void trainingOpensOverTheSettings()
    {
        open(QStringLiteral("WORKER"));
        QTest::mouseClick(tile("settings-training"), Qt::LeftButton);
        QVERIFY(waitUntil([this] {
            auto *page = m_screen->findChild<QWidget *>(QStringLiteral("training-screen"));
            return page && page->isVisible();
        }));
    }

    // The role can change under an open screen (a new session): the owner entries follow.
    void ownerEntriesFollowTheSession()
    {
        open(QStringLiteral("WORKER"));
        QVERIFY(!tile("settings-integrations")->isVisibleTo(m_screen.get()));
        // The state is taken, edited and handed back whole, so all that the session knew besides
        // the role stays as it was.
        AuthState state = m_session->state();
        state.user->role = QStringLiteral("ADMIN");
        m_session->notifier()->setState(state);
        // No wait between the new state and this check: the tile has to follow within setState()
        // itself.
        QVERIFY(tile("settings-integrations")->isVisibleTo(m_screen.get()));
    }

    // The organisation by its name once the server has given it; by its slug until then.
    void organisationByItsName()
    {
        open(QStringLiteral("MANAGER"));
        // Sign-in alone gives no organisation name, so the slug stands in until the state below
        // brings one.
        QCOMPARE(tile("settings-organization")->subtitle(), QStringLiteral("acme"));
        AuthState state = m_session->state();
        state.tenantName = QStringLiteral("Гранит-Демо");
        m_session->notifier()->setState(state);
        QCOMPARE(tile("settings-organization")->subtitle(), QStringLiteral("Гранит-Демо"));
    }

    void withoutUserShowsFallbacks_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("name");
        QTest::newRow("ru") << QLocale(QLocale::Russian) << "Пользователь";
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << "Gebruiker";
        QTest::newRow("en") << QLocale(QLocale::English) << "User";
    }
    void withoutUserShowsFallbacks()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, name);
        // Without a role open() skips the sign-in, so the page is built with no user at all.
        open(std::nullopt, locale);
        QCOMPARE(tile("settings-account")->title(), name);
        QCOMPARE(tile("settings-account")->subtitle(), QStringLiteral("—"));
        // With no user both halves of the accessible name come out as the same word, "User: User"
        // in the English row.
        QCOMPARE(tile("settings-account")->accessibleName(), name + QStringLiteral(": ") + name);
        QCOMPARE(tile("settings-organization")->subtitle(), QStringLiteral("—"));
    }

    void cancellingTheConfirmationEnablesAtOnce()
    {
        open(QStringLiteral("ADMIN"));
        QTest::mouseClick(logout(), Qt::LeftButton);
        // Busy begins with the click and not with the answer, so the entry is already off while
        // the question stands and cannot ask twice.
        QVERIFY(m_screen->isBusy());
        QVERIFY(!logout()->isEnabled());
        answerConfirmation("settings-logout-cancel");
        // Checked with no wait: a cancelled question has nothing to run, so the entry must be free
        // again as soon as the button is pressed.
        QVERIFY(!m_screen->isBusy());
        QVERIFY(logout()->isEnabled());
        QVERIFY(m_session->state().authenticated);

        // Closing the dialog any other way is a no as well.
        QTest::mouseClick(logout(), Qt::LeftButton);
        m_screen->confirmation()->reject();
        QVERIFY(!m_screen->isBusy());
        QVERIFY(m_session->state().authenticated);
    }

    // Queued changes that have not reached the server are counted in the confirmation, in the
    // number's form; with none it asks only the usual question.
    void confirmationCountsUnsentChanges_data()
    {
        // The rows 1, 2 and 5 cover the three Russian noun forms. The second sentence has just
        // two, so "two" and "five" differ in the noun and share the plural ending, while "one" has
        // its own.
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("warning");
        QTest::newRow("none") << 0 << QString();
        const QString one = u"Если его не удастся отправить перед выходом, оно будет потеряно."_s;
        const QString several
            = u"Если их не удастся отправить перед выходом, они будут потеряны."_s;
        QTest::newRow("one") << 1 << u"На сервер ещё не отправлено 1 изменение. "_s + one;
        QTest::newRow("two") << 2 << u"На сервер ещё не отправлено 2 изменения. "_s + several;
        QTest::newRow("five") << 5 << u"На сервер ещё не отправлено 5 изменений. "_s + several;
    }
    void confirmationCountsUnsentChanges()
    {
        QFETCH(int, queued);
        QFETCH(QString, warning);
        open(QStringLiteral("ADMIN"));
        // No server to replay to: the sign-out would wipe them.
        const auto database = m_session->container->read(appDatabaseProvider);
        // Each change is for another item, item-0 to item-4 in the last row, so the expected count
        // does not rest on how repeated changes to one item are treated. runTask() finishes each
        // write before the next, so all are queued before the click.
        for (int i = 0; i < queued; ++i)
            runTask(database->enqueueOperation(
                u"item-%1"_s.arg(i), u"catalog_item"_s, u"UPDATE"_s, u"{\"name\":\"x\"}"_s));

        QTest::mouseClick(logout(), Qt::LeftButton);
        QVERIFY(m_screen->confirmation());
        auto *unsent = requireChild<QLabel>(m_screen->confirmation(), "settings-logout-unsent");
        // The count is read asynchronously. Without this wait the "none" row could pass merely
        // because the number had not come yet.
        QVERIFY(waitUntil([this] {
            return m_session->container->read(pendingSyncCountProvider).valueOrNull() != nullptr;
        }));
        QCOMPARE(unsent->isVisibleTo(m_screen->confirmation()), queued > 0);
        // With nothing queued the label is hidden and its text is left out of the comparison; the
        // empty string then meets the row's empty warning.
        QCOMPARE(queued > 0 ? unsent->text() : QString(), warning);
        QVERIFY(labelTexts(m_screen->confirmation()).contains(u"Вы уверены, что хотите выйти?"_s));
        // Answering no keeps the session, so the queued rows are never put through a sign-out
        // here.
        answerConfirmation("settings-logout-cancel");
        QVERIFY(m_session->state().authenticated);
    }

    void confirmedSignOutEndsTheSession()
    {
        open(QStringLiteral("ADMIN"));
        QTest::mouseClick(logout(), Qt::LeftButton);
        answerConfirmation("settings-logout-ok");
        // Signing out goes on after the button is pressed, so both its result and the end of the
        // busy state are waited for.
        QVERIFY(waitUntil([this] { return !m_session->state().authenticated; }));
        QVERIFY(waitUntil([this] { return !m_screen->isBusy(); }));
        // The session counts as ended only if the stored token is gone too; otherwise the next
        // start could pick it up again.
        QVERIFY(!m_session->store->value(storagekeys::backendAccessToken));
    }

    // A failed sign-out keeps the entry disabled for 2 s of virtual time; the notice's retry
    // does nothing meanwhile and signs out once the cool-down is over.
    void failedSignOutCoolsDownForTwoSeconds()
    {
        open(QStringLiteral("ADMIN"));
        // Arms one failure for the removal of this key. It has to be set before the click, as the
        // sign-out is what removes the token.
        m_session->store->failNext(FakeSecureStore::Op::Remove, storagekeys::backendAccessToken);
        QTest::mouseClick(logout(), Qt::LeftButton);
        answerConfirmation("settings-logout-ok");
        QVERIFY(waitUntil([this] { return SnackBar::current(m_screen.get()) != nullptr; }));
        QVERIFY(SnackBar::current(m_screen.get())->text().startsWith(QStringLiteral("Ошибка выхода: ")));
        // The notice is already up while the entry is still held: the cool-down starts at the
        // failure, and busy covers it as well as the sign-out itself.
        QVERIFY(m_screen->isBusy());
        QVERIFY(logout()->isWorking());
        QVERIFY(!logout()->isEnabled());

        // One millisecond short of the two seconds, so that together with the single millisecond
        // further down the limit is pinned to exactly 2000.
        m_session->clock->advance(std::chrono::milliseconds(1999));
        QVERIFY(m_screen->isBusy());
        QTest::mouseClick(requireChild<QPushButton>(m_screen.get(), "settings-logout-retry"),
            Qt::LeftButton);
        // Real time, not virtual: it gives a sign-out wrongly started by the retry the chance to
        // show, while the cool-down stands still.
        QTest::qWait(50);
        QVERIFY(m_session->state().authenticated);

        m_session->clock->advance(std::chrono::milliseconds(1));
        // 1999 + 1 = 2000 ms, and the release is expected inside advance(), with no waiting for
        // events.
        QVERIFY(!m_screen->isBusy());
        QVERIFY(logout()->isEnabled());
    }

    void retryAfterTheCoolDownSignsOut()
    {
        open(QStringLiteral("ADMIN"));
        // The armed failure covers a single removal, so the retry's own attempt goes through.
        m_session->store->failNext(FakeSecureStore::Op::Remove, storagekeys::backendAccessToken);
        QTest::mouseClick(logout(), Qt::LeftButton);
        answerConfirmation("settings-logout-ok");
        QVERIFY(waitUntil([this] { return SnackBar::current(m_screen.get()) != nullptr; }));
        // The notice stays until dismissed, beyond the usual 4 seconds.
        m_session->clock->advance(std::chrono::seconds(10));
        // Ten virtual seconds are past both the cool-down and the usual life of a notice, so the
        // entry is free and the retry button must still be there to press.
        QVERIFY(!m_screen->isBusy());
        QTest::mouseClick(requireChild<QPushButton>(m_screen.get(), "settings-logout-retry"),
            Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !m_session->state().authenticated; }));
        QVERIFY(waitUntil([this] { return !m_screen->isBusy(); }));
    }

    // Has no check after the last step: it passes if running the clock past the end of the
    // cool-down does no harm with the screen gone.
    void closingDuringTheCoolDownCancelsTheTimer()
    {
        open(QStringLiteral("ADMIN"));
        m_session->store->failNext(FakeSecureStore::Op::Remove, storagekeys::backendAccessToken);
        QTest::mouseClick(logout(), Qt::LeftButton);
        answerConfirmation("settings-logout-ok");
        QVERIFY(waitUntil([this] { return SnackBar::current(m_screen.get()) != nullptr; }));
        // Destroyed between the failure and the end of the two seconds, while the timer is still
        // pending.
        m_screen.reset();
        // Would touch the deleted screen if the timer survived (ASan reports it).
        m_session->clock->advance(std::chrono::seconds(3));
    }

    // A user who gave no name is named by the e-mail at sign-in: it is shown once, not twice.
    void namelessUserShowsTheEmailOnce()
    {
        // The full name is given as the e-mail itself, the state such a user has after signing in.
        open(QStringLiteral("ADMIN"), QLocale(QLocale::Russian), QStringLiteral("anna@acme.by"));
        QCOMPARE(tile("settings-account")->title(), QStringLiteral("anna@acme.by"));
        QCOMPARE(tile("settings-account")->subtitle(), QString());
        QCOMPARE(tile("settings-organization")->subtitle(), QStringLiteral("acme"));
    }

    // Tab walks the entries that do something in reading order, each with the ring around it;
    // the information entries are skipped.
    void tabWalksTheEntriesWithAVisibleRing_data()
    {
        // The ring's colour comes from the theme, so it is looked for in both modes.
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << ThemeMode::Light;
        QTest::newRow("dark") << ThemeMode::Dark;
    }
    void tabWalksTheEntriesWithAVisibleRing()
    {
        QFETCH(ThemeMode, mode);
        // Made before the screen, so that the page is built in this mode and the ring colour taken
        // below belongs to it.
        ThemeController theme(mode);
        open(QStringLiteral("ADMIN"));
        QApplication::setActiveWindow(m_screen.get());
        // Focus, and so the Tab order, works only in an active window, and activation may come
        // some time after it is asked for.
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
        const QColor ring = AppTheme::current().colors.secondary;
        // The expected order in full, for an admin, who has the owner entries among them. The
        // account and organisation entries are left out because they only inform.
        const QStringList order { "settings-update", "settings-training", "settings-integrations",
            "settings-invites", "settings-staff", "settings-custom-fields", "settings-lead-sla",
            "settings-erip", "settings-telegram", "settings-legal", "settings-logout" };

        // Takes one pixel of a picture of the whole screen, 4 units left of the target at half its
        // height, since the ring is drawn outside the widget. The picture is in device pixels: at
        // a ratio of 2, the point (12, 100) is read at (24, 200).
        const auto ringAround = [&](QWidget *target) {
            const QImage image = m_screen->grab().toImage();
            const qreal dpr = image.devicePixelRatio();
            const QPoint at = target->mapTo(m_screen.get(), QPoint(-4, target->height() / 2));
            const QColor pixel = image.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
            // Each channel may be off by 24, which leaves room for smoothed edges but still tells
            // the ring from the page.
            return std::abs(pixel.red() - ring.red()) <= 24
                && std::abs(pixel.green() - ring.green()) <= 24
                && std::abs(pixel.blue() - ring.blue()) <= 24;
        };
        // Sends the key to whatever has the focus, or to the screen when nothing has, then checks
        // three things: the focus arrived at the named entry, the style draws its ring for that
        // widget, and the ring is really in the picture.
        const auto stepTo = [&](Qt::Key key, const QString &name) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : static_cast<QWidget *>(m_screen.get()),
                key);
            QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                     : QString(),
                name);
            QWidget *focused = QApplication::focusWidget();
            QCOMPARE(KitStyle::focusRingTarget(), focused);
            QVERIFY2(ringAround(focused), qPrintable(name));
        };
        // From the page itself (activation may have put focus on the first entry already).
        m_screen->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), m_screen.get());
        for (const QString &name : order)
            stepTo(Qt::Key_Tab, name);
        // The walk down ends on the last of the eleven entries, index 10, so the first step back
        // must land on index 9; hence size() - 2.
        for (qsizetype i = order.size() - 2; i >= 0; --i)
            stepTo(Qt::Key_Backtab, order[i]);
        // Qt::NoFocus is zero, so the negation reads as "takes no focus at all".
        QVERIFY(!requireChild<SettingsTile>(m_screen.get(), "settings-account")->focusPolicy());
    }

    // Offline nothing comes or goes: the platform owner's entry stays where it was (its last
    // answer kept), and every entry whose page needs the server stays in its place, disabled,
    // saying why; a click aimed at one never lands on the next. Back online they open again.
    void entriesStayInPlaceOffline()
    {
        // Set before open(), because the page asks for this access while it is being opened.
        m_session->backend.on(u"GET"_s, u"/api/platform-access"_s,
            FakeReply::json({ { "manageOrganizations", true } }));
        open(QStringLiteral("ADMIN"));
        // The second screen below gets the same size. Positions are compared between the two, so a
        // different width or height would spoil the comparison.
        m_screen->resize(1280, 720);
        QVERIFY(waitUntil([&] { return tile("settings-platform-owner")->isVisibleTo(m_screen.get()); }));
        const QStringList serverEntries { "settings-platform-owner", "settings-training",
            "settings-integrations", "settings-invites", "settings-staff", "settings-custom-fields",
            "settings-lead-sla", "settings-erip", "settings-telegram" };
        // Maps each visible entry's name to its top-left corner on the screen. Two equal maps
        // therefore mean that no entry has vanished, appeared or moved.
        const auto places = [&] {
            QMap<QString, QPoint> at;
            for (SettingsTile *entry : m_screen->findChildren<SettingsTile *>())
                if (entry->isVisibleTo(m_screen.get()))
                    at[entry->objectName()] = entry->mapTo(m_screen.get(), QPoint(0, 0));
            return at;
        };
        // Lets the pending layout finish, so that the positions noted are the final ones.
        QCoreApplication::processEvents();
        const QMap<QString, QPoint> online = places();
        for (const QString &name : serverEntries)
            QVERIFY2(tile(qPrintable(name))->isEnabled(), qPrintable(name));

        // The server cannot be reached, and the page is opened anew: its access check fails.
        m_session->backend.on(u"GET"_s, u"/api/platform-access"_s, FakeReply::empty(503));
        m_session->connectivity->changeLinks({ LinkKind::None });
        // Only the screen is thrown away. The container stays, and with it whatever it remembers
        // of the earlier access answer.
        m_screen.reset();
        m_screen = std::make_unique<SettingsScreen>(*m_session->container);
        m_screen->resize(1280, 720);
        m_screen->show();
        QVERIFY(waitUntil([&] { return !tile("settings-custom-fields")->isEnabled(); }));
        // Whatever the check answers meanwhile, the entry does not go away.
        QVERIFY(!waitUntil([&] { return !tile("settings-platform-owner")->isVisibleTo(m_screen.get()); }, 1000));
        // Same entries in the same places, although most of them are now disabled and carry
        // another subtitle.
        QCOMPARE(places(), online);
        for (const QString &name : serverEntries) {
            SettingsTile *entry = tile(qPrintable(name));
            QVERIFY2(!entry->isEnabled(), qPrintable(name));
            QCOMPARE(entry->subtitle(), u"Недоступно без связи с сервером"_s);
        }
        // A click on the entry opens nothing, and surely not the one below it.
        QTest::mouseClick(tile("settings-platform-owner"), Qt::LeftButton);
        // An opening started by the click would need the event loop, so it gets a turn before the
        // pages are counted.
        QCoreApplication::processEvents();
        for (const QString &page : { u"platform-owner-screen"_s, u"custom-fields-screen"_s })
            QCOMPARE(m_screen->window()->findChildren<QWidget *>(page).size(), 0);
        // Pages that need nothing of the server stay open to the user.
        QVERIFY(tile("settings-legal")->isEnabled());
        QVERIFY(logout()->isEnabled());

        // The backend recovers before the link does, so that a check made as soon as the link is
        // back gets a good answer.
        m_session->backend.on(u"GET"_s, u"/api/platform-access"_s,
            FakeReply::json({ { "manageOrganizations", true } }));
        m_session->connectivity->changeLinks({ LinkKind::Wifi });
        QVERIFY(waitUntil([&] { return tile("settings-custom-fields")->isEnabled(); }));
        // The usual subtitle comes back in place of the offline notice, so the tile has to keep it
        // somewhere meanwhile.
        QCOMPARE(tile("settings-custom-fields")->subtitle(), u"Доп. поля в карточке клиента и заказа"_s);
        QCOMPARE(places(), online);
    }

    void rendersToPng()
    {
        open(QStringLiteral("ADMIN"));
        // Checks just that the picture could be made; how it looks is for a person to judge.
        QVERIFY(renderToPng(m_screen.get(),
            SignInSession::outputDir(QStringLiteral("settings")) + QStringLiteral("/settings_hub.png")));
    }
};

// Stays inside the namespace, where the class name resolves. The moc output is included after the
// class, as a Q_OBJECT class defined in a source file needs.
LAPIDOR_TEST_MAIN(TestSettingsScreen)
} // namespace tst_settings_screen
#include "tst_settings_screen.moc"
