/*
 * Checks the legal screen and the pages around it: which addresses may be opened, how launch
 * failures are reported, how account deletion runs, and whether the licence texts are complete and
 * fit the page. The deletion tests go through one shared SignInSession, whose fake backend records
 * requests; signIn() logs in, open() shows the screen and confirmDeletion() answers the dialog.
 * The licence tests build their pages directly and need no backend.
 */
#include "core/config/backend_config_provider.h"
#include "core/platform/url_launcher_provider.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/presentation/legal_links.h"
#include "features/settings/presentation/font_licenses_screen.h"
#include "features/settings/presentation/legal_screen.h"
#include "features/settings/presentation/licence_texts.h"
#include "features/settings/presentation/third_party_licenses_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_url_launcher.h"
#include "support/run_task.h"
#include "support/sign_in_session.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_legal_screen {

// One session object serves all the tests. init() starts it and cleanup() stops it and wipes its
// routes and recorded requests; otherwise a DELETE from one test would be counted in the next.
class TestLegalScreen : public QObject
{
    Q_OBJECT

    SignInSession m_session;
    std::unique_ptr<LegalScreen> m_screen;

    LegalScreen &open()
    {
        m_screen = std::make_unique<LegalScreen>(*m_session.container);
        m_screen->resize(480, 900);
        m_screen->show();
        return *m_screen;
    }
    // Waiting code treats an empty text as "no message yet".
    QString snackText() const
    {
        return latestSnackText(m_screen.get());
    }
    // Presses the delete button and answers the dialog. The dialog is looked up straight after the
    // click, so the screen has to create it within the click and not later.
    void confirmDeletion(bool yes)
    {
        requireChild<QPushButton>(m_screen.get(), u"legal-delete-account"_s)->click();
        InWindowDialog *dialog = m_screen->confirmation();
        QVERIFY(dialog);
        requireChild<QPushButton>(dialog, yes ? u"legal-delete-confirm"_s : u"legal-delete-cancel"_s)
            ->click();
    }
    // Must run after init(). The login route is registered first, the session then settles, and
    // runTask() carries the login to its end, so the caller continues with an authenticated state.
    void signIn()
    {
        m_session.backend.on(u"POST"_s, u"/api/auth/login"_s,
            SignInSession::tokenReply(u"owner@acme.by"_s));
        QVERIFY(m_session.settle());
        runTask(m_session.notifier()->login(u"owner@acme.by"_s, u"secret1"_s));
        QVERIFY(m_session.state().authenticated);
    }

private Q_SLOTS:
    void init() { m_session.start(u"/home"_s); }
    // The screen uses the session's container, so it is destroyed before the session stops.
    void cleanup()
    {
        m_screen.reset();
        m_session.stop();
        m_session.backend.clearRoutes();
        m_session.backend.clearRequests();
    }

    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << u"https://lapidor.example/privacy.html"_s << true;
        QTest::newRow("http") << u"http://lapidor.example/terms.html"_s << true;
        QTest::newRow("upper-case scheme") << u"HTTPS://lapidor.example/x"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("mailto") << u"mailto:a@b.by"_s << false;
        QTest::newRow("no host") << u"https:///privacy.html"_s << false;
    }

    void onlyWebAddressesOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, web);
        QCOMPARE(isWebUrl(QUrl(url)), web);
    }

    void policyLinksGoToTheSiteAndFailuresAreReported()
    {
        auto launcher = std::make_shared<FakeUrlLauncher>();
        // A container of its own, so the launcher can be replaced by the fake one; backend address
        // and clock still come from the shared session.
        ProviderContainer container(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_session.backend.baseUrl()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_session.clock)),
            urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(launcher)),
        });
        {
            LegalScreen screen(container);
            screen.show();
            requireChild<QPushButton>(&screen, u"legal-privacy"_s)->click();
            QVERIFY(waitUntil([&] { return launcher->launched().size() == 1; }));
            QCOMPARE(launcher->launched().first(), legalPageUrl(u"/privacy.html"_s));
            QCOMPARE(launcher->launched().first().scheme(), u"https"_s);
            // A successful launch stays silent. This has to be checked before the failing one
            // below, which leaves a message on the same screen.
            QVERIFY(!SnackBar::current(&screen));

            // From here the launcher reports failure, and the message must carry the full address
            // so that the user can still reach the page by hand.
            launcher->setResult(false);
            requireChild<QPushButton>(&screen, u"legal-cookies"_s)->click();
            QVERIFY(waitUntil([&] { return SnackBar::current(&screen) != nullptr; }));
            QCOMPARE(SnackBar::current(&screen)->text(),
                u"Не удалось открыть "_s + legalPageUrl(u"/cookies.html"_s).toString());
        }
    }

    void dataCopyOnlyCopiesTheAddress()
    {
        open();
        // Saves a picture of the screen for viewing; nothing is compared with it.
        renderToPng(m_screen.get(), SignInSession::outputDir(u"settings"_s) + u"/legal_screen.png"_s);
        requireChild<QPushButton>(m_screen.get(), u"legal-request-data"_s)->click();
        QCOMPARE(m_session.clipboard->text(), supportEmail());
        QCOMPARE(snackText(), u"Адрес скопирован — напишите нам запрос на выгрузку"_s);
        // Other requests by the session are tolerated; what matters is that asking for a data copy
        // never sends the DELETE.
        QVERIFY(m_session.backend.requests().isEmpty() || m_session.backend.requests(u"DELETE"_s, u"/api/users/me"_s).isEmpty());
    }

    // Cancelling comes first and must leave the screen idle. Confirming then ends in a message
    // about the missing session, again without a DELETE reaching the server.
    void deleteWithoutSessionIsRefused()
    {
        QVERIFY(m_session.settle());
        open();
        confirmDeletion(false);
        QVERIFY(!m_screen->isDeleting());
        confirmDeletion(true);
        QVERIFY(waitUntil([&] { return snackText() == u"Нет активной сессии"_s; }));
        QVERIFY(!m_screen->isDeleting());
        QVERIFY(m_session.backend.requests(u"DELETE"_s, u"/api/users/me"_s).isEmpty());
    }

    void deleteAfterConfirmationSignsOut()
    {
        signIn();
        // Holds back the server's answer, so the state during the deletion can be examined for as
        // long as needed.
        auto gate = std::make_shared<FakeGate>();
        m_session.backend.on(u"DELETE"_s, u"/api/users/me"_s, FakeReply::empty(204).heldBy(gate));
        open();
        confirmDeletion(true);
        // Checked without waiting: the flag has to be set within the confirming click, or a quick
        // second tap could start another deletion.
        QVERIFY(m_screen->isDeleting());
        QVERIFY(!requireChild<QPushButton>(m_screen.get(), u"legal-delete-account"_s)->isEnabled());
        // A second tap while it runs does nothing.
        requireChild<QPushButton>(m_screen.get(), u"legal-delete-account"_s)->click();
        QVERIFY(!m_screen->confirmation() || !m_screen->confirmation()->isVisible());
        // Waits until the DELETE has reached the backend and is held there; only then does opening
        // the gate release it.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        gate->open();
        QVERIFY(waitUntil([&] { return !m_screen->isDeleting(); }));
        QCOMPARE(snackText(), u"Аккаунт удалён"_s);
        // Exactly one request, although the button was pressed twice.
        QCOMPARE(m_session.backend.requests(u"DELETE"_s, u"/api/users/me"_s).size(), 1);
        QVERIFY(!m_session.state().authenticated);
    }

    // The server's own message is shown word for word, and the user stays signed in because the
    // account still exists.
    void refusedDeletionShowsTheServerText()
    {
        signIn();
        m_session.backend.on(u"DELETE"_s, u"/api/users/me"_s,
            FakeReply::json(Json { { "message", "Владельца удалить нельзя" } }, 403));
        open();
        confirmDeletion(true);
        // Waits for both the idle flag and the text, so the order in which the screen updates them
        // does not matter.
        QVERIFY(waitUntil([&] { return !m_screen->isDeleting() && !snackText().isEmpty(); }));
        QCOMPARE(snackText(), u"Владельца удалить нельзя"_s);
        QVERIFY(m_session.state().authenticated);
    }

    // The font page names the font files the program carries, and the texts it says are
    // included are there in full, not as pointers to files of some other system.
    void fontPageListsTheShippedFontsWithTheirFullLicences()
    {
        FontLicensesScreen page;
        const QList<QLabel *> fonts = page.findChildren<QLabel *>(u"font-license"_s);
        const QList<QPlainTextEdit *> texts
            = page.findChildren<QPlainTextEdit *>(u"font-license-text"_s);
        // Families, markers and the labels found on the page are matched by index, so a font added
        // to the page needs an entry in both lists at the same position. For example, index 4
        // pairs Old Standard TT with version 1.0 of the font licence, while its neighbours carry
        // 1.1.
        const QStringList families { u"Material Icons"_s, u"PT Sans"_s, u"DejaVu Sans"_s,
            u"EB Garamond"_s, u"Old Standard TT"_s, u"Lobster Two"_s };
        const QStringList markers { u"TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION"_s,
            u"ParaType Ltd grants you the right to use, copy, modify"_s,
            u"Permission is hereby granted, free of charge"_s,
            u"SIL OPEN FONT LICENSE Version 1.1"_s, u"SIL OPEN FONT LICENSE Version 1.0"_s,
            u"SIL OPEN FONT LICENSE Version 1.1"_s };
        // The counts are compared before the loop, which indexes all the lists by the same i.
        QCOMPARE(fonts.size(), families.size());
        QCOMPARE(texts.size(), families.size());
        for (int i = 0; i < families.size(); ++i) {
            QVERIFY(fonts[i]->text().startsWith(families[i]));
            QVERIFY2(texts[i]->toPlainText().contains(markers[i]), qPrintable(families[i]));
            // This phrase in place of a licence would mean that its file could not be read.
            QVERIFY(!texts[i]->toPlainText().contains(u"Не удалось прочитать"_s));
        }
        QVERIFY(texts[0]->toPlainText().contains(u"Material Design Authors"_s));
    }

    // The page changes from two columns to one somewhere between 800 and 480 pixels; the rows fix
    // the result on both sides and leave the exact limit open.
    void componentListFitsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("wide") << 1400 << true;
        QTest::newRow("medium") << 800 << true;
        QTest::newRow("narrow") << 480 << false;
    }
    void componentListFitsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        ThirdPartyLicensesScreen page;
        page.resize(width, 800);
        page.show();
        // Sizes and positions are final only after the window has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *list = requireChild<QListWidget>(&page, "third-party-list");
        auto *text = requireChild<QPlainTextEdit>(&page, "third-party-text");
        QCOMPARE(page.isSideBySide(), sideBySide);
        // Both boxes are converted to the page's coordinates, as the two widgets may have
        // different parents.
        const QRect listBox(list->mapTo(&page, QPoint()), list->size());
        const QRect textBox(text->mapTo(&page, QPoint()), text->size());
        QVERIFY(!listBox.intersects(textBox));
        QVERIFY(page.rect().contains(listBox) && page.rect().contains(textBox));
        // Each row shows its name and its licence, all rows in view without scrolling.
        QCOMPARE(list->item(0)->text(), u"Qt\nLGPL-3.0"_s);
        // A scroll range of zero means that all rows fit into the visible list.
        QCOMPARE(list->verticalScrollBar()->maximum(), 0);
        // The licence text keeps a reading width: beside the list, or the column's full width.
        QVERIFY(text->width() >= (sideBySide ? 400 : width - 40));
        // On the 1400 pixel page the text stops at 840 and does not take all the space left; on
        // the 480 pixel page it lies between 440 and the page's own width.
        QVERIFY(text->width() <= 840);
        // No row was clicked, so the licence of the first component has to be shown from the
        // start.
        QVERIFY(text->toPlainText().contains(u"GNU LESSER GENERAL PUBLIC LICENSE"_s));
    }

    // The title of the lesser licence is the same in 2.1 and 3.0, so the 2.1 row looks for its
    // version line and would notice if the newer text had been put in its place.
    void licenceFilesNamedByTheNoticesAreIncluded_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("marker");
        QTest::newRow("apache") << u"apache-2.0.txt"_s << u"Apache License"_s;
        QTest::newRow("lgpl") << u"lgpl-3.0.txt"_s << u"GNU LESSER GENERAL PUBLIC LICENSE"_s;
        QTest::newRow("gpl") << u"gpl-3.0.txt"_s << u"GNU GENERAL PUBLIC LICENSE"_s;
        QTest::newRow("lgpl 2.1") << u"lgpl-2.1.txt"_s << u"Version 2.1, February 1999"_s;
    }
    void licenceFilesNamedByTheNoticesAreIncluded()
    {
        QFETCH(QString, file);
        QFETCH(QString, marker);
        const QString text = licenceTexts({ file });
        QVERIFY2(text.contains(marker), qPrintable(file));
        // Rules out a short notice or an error text that merely mentions the licence's name.
        QVERIFY(text.size() > 5000);
    }
};

LAPIDOR_TEST_MAIN(TestLegalScreen)
} // namespace tst_legal_screen
#include "tst_legal_screen.moc"
