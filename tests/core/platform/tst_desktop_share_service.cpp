/*
 * Tests saving a copy of a file on the desktop: the service that asks for a target and copies, the
 * save question drawn inside the window, the notice afterwards, and the private file writing.
 * init() gives a test a new window, temporary folder, source file, scripted picker and service,
 * while the home folder prepared in initTestCase() lasts for the whole run. Service tests queue
 * the picker's answer first and then run the coroutine to its end. Tests of the in-window question
 * start the coroutine, work the widgets while it is suspended, and wait for its end flag before
 * reading the answer.
 */
#include "core/platform/desktop_share_service.h"
#include "core/platform/folder_opener.h"
#include "core/platform/platform_error.h"
#include "core/theme/theme_controller.h"
#include "core/utils/private_file.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/save_as_dialog.h"
#include "core/widgets/saved_file_notice.h"
#include "core/widgets/snack_bar.h"
#include "support/fake_file_picker.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_desktop_share_service {

namespace {

// False on a failed open or a short write, so a test can wrap its setup in QVERIFY. WriteOnly
// truncates, so earlier content is replaced.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A missing or unreadable file gives an empty array, the same as an empty file; tests that must
// tell these apart check QFileInfo::exists() as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the owner may read and write: nothing for the group or others.
bool ownerOnly(const QString &path, QFileDevice::Permissions owner)
{
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    // Both halves count: mode 0644 fails the first because ReadGroup is set, and 0400 fails the
    // second because WriteOwner is missing. Masks are used rather than equality because Qt may
    // also report the bits for the current user.
    return !(permissions & others) && (permissions & owner) == owner;
}

constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The folder is taken by value so that it lives in the coroutine's own frame and does not depend
// on the caller's string.
QCoro::Task<std::optional<QString>> folderAnswer(QString folder)
{
    co_return folder;
}

// The system's dialogs of a desktop whose folder dialog answers `folder`.
class FolderPicker : public FakeFilePicker
{
public:
    explicit FolderPicker(QString folder)
        : m_folder(std::move(folder))
    { }
    // Ignores both arguments and answers at once, so a click on the choose-folder button needs no
    // system dialog.
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString) override
    {
        return folderAnswer(m_folder);
    }

private:
    QString m_folder;
};

// One question in the window, and what it answered once it has closed.
struct SaveAsRun
{
    // Shared with the coroutine, which still has to write here after ask() has returned the struct
    // to the test.
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    // Empty both while the question is open and after a cancel, so it means something only once
    // `ended` is true.
    std::shared_ptr<std::optional<QString>> answer = std::make_shared<std::optional<QString>>();
    QCoro::Task<void> task;
};

// The answer is stored before the flag is set, so whoever sees `ended` true can read it. The
// parameters are values because the coroutine outlives the call that starts it; `host` is a plain
// pointer and has to stay alive until the question closes.
QCoro::Task<void> askAndKeep(QWidget *host, QString suggested, FolderChooser choose,
    std::shared_ptr<bool> ended, std::shared_ptr<std::optional<QString>> answer)
{
    *answer = co_await askSavePathInWindow(host, suggested, std::move(choose));
    *ended = true;
}

// Finds a button by its current caption, since the tests tell "Сохранить" from "Заменить" that
// way. Hidden buttons are skipped, and a widget counts as visible only when its parents are shown
// too, which is one reason init() shows the host. Null when nothing matches.
QPushButton *actionButton(QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

// The exception is thrown inside a coroutine, so it is kept in the task and comes out where the
// task is awaited, not where showInFolder() is called.
QCoro::Task<bool> openerAnswer(bool answer, std::optional<QString> failure)
{
    if (failure)
        throw std::runtime_error(failure->toStdString());
    co_return answer;
}

// A desktop's file manager as the test tells: it answers, refuses or fails.
class FakeFolderOpener : public FolderOpener
{
public:
    QCoro::Task<bool> showInFolder(QString filePath) override
    {
        // Noted before the answer is made, so the path is listed also when the opener refuses or
        // fails.
        shown.append(filePath);
        return openerAnswer(answer, failure);
    }
    QStringList shown;
    bool answer = true;
    // When set, this text is thrown and `answer` is not looked at.
    std::optional<QString> failure;
};

} // namespace

// Qt Test runs initTestCase() first, then the test slots in the order declared, with init() before
// each test and each data row. A slot ending in _data supplies the rows of its namesake. The
// helpers below the slots are outside the slots section, so they are not run as tests.
class TestDesktopShareService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void savesCopyAndConfirmsIt();
    void cancelledDialogSharesNothing();
    void sharingOntoItselfKeepsTheFile();
    void quietShareLeavesTheNoticeToTheCaller();
    void savedNoticeOpensTheFolderOnlyWhenAsked_data();
    void savedNoticeOpensTheFolderOnlyWhenAsked();
    void onlyAFileManagerOpensFolders_data();
    void onlyAFileManagerOpensFolders();
    void saveStartsInAFolderThatCanBeWritten();
    void missingFileFailsBeforeAsking();
    void privateFiles();
    void saveAsChecksTheName_data();
    void saveAsChecksTheName();
    void saveAsReplacesOnlyWhenConfirmed();
    void saveAsInAnotherFolder();
    void shareAsksInTheWindow();

private:
    // Returns with the question still open. The coroutine runs straight away up to its first
    // suspension, so the dialog already exists when findChild() looks for it. The search takes the
    // first dialog found, which relies on one question per host window.
    SaveAsRun ask(const QString &suggested, FolderChooser choose = {})
    {
        SaveAsRun run;
        run.task = askAndKeep(m_host.get(), suggested, std::move(choose), run.ended, run.answer);
        m_dialog = m_host->findChild<InWindowDialog *>();
        return run;
    }
    // A failed QVERIFY2 leaves this helper, not the calling test: the test is marked as failed but
    // its next lines still run. The early return keeps mouseClick() from getting a null button.
    void press(const QString &text)
    {
        QPushButton *button = actionButton(m_dialog, text);
        QVERIFY2(button, qPrintable(text));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QLineEdit *nameEdit()
    {
        return requireChild<QLineEdit>(m_dialog, QStringLiteral("save-as-name"));
    }
    // A hidden label counts as no problem, even if it still holds an earlier text.
    QString problem()
    {
        auto *label = requireChild<QLabel>(m_dialog, QStringLiteral("save-as-problem"));
        return label->isVisible() ? label->text() : QString();
    }

    std::unique_ptr<ThemeController> m_theme;
    std::unique_ptr<QWidget> m_host;
    // Turns null by itself when the dialog is deleted, for example together with its host window.
    QPointer<InWindowDialog> m_dialog;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeFilePicker> m_picker;
    std::unique_ptr<DesktopShareService> m_share;
    std::shared_ptr<QStringList> m_saved; // the paths the service confirmed
    QString m_source;
    // Kept as long as the test object, unlike m_dir, so a remembered folder or anything else left
    // in it reaches later tests.
    QTemporaryDir m_home;
};

void TestDesktopShareService::initTestCase()
{
    // A home of our own, without a documents folder, as on a freshly set up machine; the
    // program's data folder (and the folder it remembers) lies in it too.
    QVERIFY(m_home.isValid());
    // Set before the first test, because the service's remembered folder is found through these
    // paths.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("share"))));
    // Proves that the redirection works; without it the tests would read and change the settings
    // of whoever runs them.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                .startsWith(m_home.path()));
    // saveStartsInAFolderThatCanBeWritten() expects home as the first suggestion, which holds only
    // while there is no documents folder.
    QVERIFY(
        !QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
}

void TestDesktopShareService::init()
{
    // Made once and kept for the whole run, while the members below are replaced for each test.
    if (!m_theme)
        m_theme = std::make_unique<ThemeController>(ThemeMode::Light);
    // Replacing the host deletes the previous window and with it a dialog that a failed test may
    // have left open.
    m_host = std::make_unique<QWidget>();
    m_host->resize(900, 700);
    m_host->show();
    // The tests click on widgets and check isVisible(), so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    // Deletes the previous test's folder with its files, so a folder remembered from an earlier
    // save no longer exists.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Starts empty, so a test can list it to see whether something was written.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    m_source = m_dir->filePath(QStringLiteral("invoice 7.pdf"));
    QVERIFY(writeFile(m_source, "%PDF-new"));
    m_picker = std::make_shared<FakeFilePicker>();
    m_saved = std::make_shared<QStringList>();
    // The callback holds its own share of the list. An entry in it means that the service
    // confirmed a save.
    m_share = std::make_unique<DesktopShareService>(
        m_picker, [saved = m_saved](const QString &path) { saved->append(path); });
}

void TestDesktopShareService::savesCopyAndConfirmsIt()
{
    // The dialog has already asked about replacing an existing file.
    const QString target = m_dir->filePath(QStringLiteral("out/copy.pdf"));
    // 21 bytes against the 8 of the new content: overwriting without truncating would leave 13 old
    // bytes at the end, and the comparison below would fail.
    QVERIFY(writeFile(target, "an older, longer file"));
    m_picker->queueAnswer(target);

    QVERIFY(runTask(m_share->shareFile(m_source)));

    QCOMPARE(readFile(target), QByteArray("%PDF-new"));
    QCOMPARE(readFile(m_source), QByteArray("%PDF-new"));
    // The older file could be read by anyone; the copy that replaced it only by its owner.
    QVERIFY(ownerOnly(target, ownerFile));
    QCOMPARE(m_picker->calls().size(), 1);
    QCOMPARE(m_picker->calls().first().kind, FakeFilePicker::Kind::SaveFileName);
    // The suggestion is a full path. Its end alone is compared, because the folder part depends on
    // what was saved before.
    QVERIFY(m_picker->calls().first().suggestedName.endsWith(QStringLiteral("/invoice 7.pdf")));
    // The user is told where it went; no folder opens by itself.
    QCOMPARE(*m_saved, QStringList { QFileInfo(target).absoluteFilePath() });
}

void TestDesktopShareService::cancelledDialogSharesNothing()
{
    m_picker->queueCancel();
    QVERIFY(!runTask(m_share->shareFile(m_source)));
    QVERIFY(m_saved->isEmpty());
    // A cancel must not leave even an empty or partial file behind.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList());
}

void TestDesktopShareService::sharingOntoItselfKeepsTheFile()
{
    // The target is the source itself. Opening it for writing before reading would empty it, so
    // the content is checked, and the share still has to count as a success and be confirmed.
    m_picker->queueAnswer(m_source);
    QVERIFY(runTask(m_share->shareFile(m_source)));
    QCOMPARE(readFile(m_source), QByteArray("%PDF-new"));
    QCOMPARE(*m_saved, QStringList { QFileInfo(m_source).absoluteFilePath() });
}

void TestDesktopShareService::quietShareLeavesTheNoticeToTheCaller()
{
    const QString target = m_dir->filePath(QStringLiteral("out/copy.pdf"));
    m_picker->queueAnswer(target);
    // The quiet variant hands the path back instead of calling the callback: a path after a save,
    // an empty optional after a cancel.
    QCOMPARE(runTask(m_share->shareFileQuietly(m_source)),
        std::optional<QString>(QFileInfo(target).absoluteFilePath()));
    QVERIFY(m_saved->isEmpty());
    m_picker->queueCancel();
    QCOMPARE(runTask(m_share->shareFileQuietly(m_source)), std::optional<QString>());
}

void TestDesktopShareService::savedNoticeOpensTheFolderOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("answer"); // what the file manager says
    QTest::addColumn<bool>("fails"); // it fails rather than answering
    QTest::addColumn<bool>("opened");
    QTest::newRow("file manager") << true << false << true;
    QTest::newRow("no file manager") << false << false << false;
    // `answer` is true here on purpose: the failure has to win over it.
    QTest::newRow("opener fails") << true << true << false;
}

// The notice names the file; its folder opens on "Открыть папку" only, and when it cannot,
// the user reads so and where the file lies.
void TestDesktopShareService::savedNoticeOpensTheFolderOnlyWhenAsked()
{
    QFETCH(bool, answer);
    QFETCH(bool, fails);
    QFETCH(bool, opened);
    auto opener = std::make_shared<FakeFolderOpener>();
    opener->answer = answer;
    if (fails)
        opener->failure = QStringLiteral("no session bus");
    // No file is created at this path; the notice and the fake opener work with the name alone.
    const QString target = m_dir->filePath(QStringLiteral("out/Счёт № 7.pdf"));
    SnackBar *notice = showSavedFileNotice(m_host.get(), target, Clock::system(), opener,
        QStringLiteral("Экспорт: 3 строк"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Экспорт: 3 строк. Файл сохранён: Счёт № 7.pdf"));
    QVERIFY(notice->actionButton());
    QCOMPARE(notice->actionButton()->text(), QStringLiteral("Открыть папку"));
    // Runs the event loop for a moment, so that an opening nobody asked for would have time to
    // show up in the list.
    QTest::qWait(50);
    QVERIFY(opener->shown.isEmpty()); // nothing opens by itself

    QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
    // The opener is given the path of the file, not of its folder. Retried because the click may
    // be handled in a later turn of the event loop.
    QTRY_COMPARE(opener->shown, QStringList { target });
    if (opened) {
        // Gives a wrong failure notice time to appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!SnackBar::current(m_host.get()) || !SnackBar::current(m_host.get())->isVisible());
    } else {
        QTRY_VERIFY(SnackBar::current(m_host.get()));
        const QString text = SnackBar::current(m_host.get())->text();
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось открыть папку")), qPrintable(text));
        // The folder is part of the message so that the user can still find the file by hand.
        QVERIFY(text.contains(QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("out")))));
    }
}

// The entries are passed as raw bytes, so the result does not depend on which programs are
// installed.
void TestDesktopShareService::onlyAFileManagerOpensFolders_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("fileManager");
    QTest::newRow("file manager")
        << QByteArray("[Desktop Entry]\nName=Files\nCategories=GNOME;GTK;Utility;Core;FileManager;\n")
        << true;
    QTest::newRow("browser")
        << QByteArray("[Desktop Entry]\nName=Browser\nCategories=Network;WebBrowser;\n") << false;
    // WebBrowser outweighs FileManager: both categories are present and the expected result is
    // false.
    QTest::newRow("browser that says it manages files")
        << QByteArray("[Desktop Entry]\nCategories=Network;WebBrowser;FileManager;\n") << false;
    QTest::newRow("no categories") << QByteArray("[Desktop Entry]\nName=X\n") << false;
    // Catches a search for the word across the whole entry: it stands in Name, while Categories
    // holds just Utility.
    QTest::newRow("only the word in a name")
        << QByteArray("[Desktop Entry]\nName=FileManager\nCategories=Utility;\n") << false;
}

void TestDesktopShareService::onlyAFileManagerOpensFolders()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, fileManager);
    QCOMPARE(desktopEntryIsFileManager(entry), fileManager);
}

// The first save on a machine without a documents folder starts in one that can be written
// (home); each save after starts where the last one went, also for a service made anew (the
// next start of the program), until that folder is gone.
void TestDesktopShareService::saveStartsInAFolderThatCanBeWritten()
{
    const QString home = QDir::homePath();
    const QString out = m_dir->filePath(QStringLiteral("out"));
    // Reads the starting folder off the picker's latest call. The share is cancelled, so asking
    // does not move the remembered folder: two such probes in a row further down both give `out`.
    const auto suggestedFolder = [&] {
        m_picker->queueCancel();
        runTask(m_share->shareFile(m_source));
        return QFileInfo(m_picker->calls().constLast().suggestedName).absolutePath();
    };
    // Earlier tests saved into temporary folders that init() has since deleted, so nothing usable
    // is remembered and home is left.
    QCOMPARE(suggestedFolder(), home);
    // The question in the window, for a bare name, starts there too and takes it.
    SaveAsRun run = ask(QStringLiteral("Счёт.pdf"));
    QCOMPARE(requireChild<QLabel>(m_dialog, QStringLiteral("save-as-folder"))->text(),
        QDir::toNativeSeparators(home));
    press(QStringLiteral("Сохранить"));
    QVERIFY(waitUntil([&] { return *run.ended; }));
    QCOMPARE(*run.answer, std::optional<QString>(QDir(home).filePath(QStringLiteral("Счёт.pdf"))));

    m_picker->queueAnswer(QDir(out).filePath(QStringLiteral("copy.pdf")));
    QVERIFY(runTask(m_share->shareFile(m_source)));
    QCOMPARE(suggestedFolder(), out);
    // A new object on the same picker: the folder can only come from what was stored on disk. This
    // one is made without a confirmation callback.
    m_share = std::make_unique<DesktopShareService>(m_picker);
    QCOMPARE(suggestedFolder(), out);
    // Kept in the program's own data folder.
    QVERIFY(
        QFileInfo::exists(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                              .filePath(QStringLiteral("settings.ini"))));

    // Gone: the documents folder, once there is one.
    QVERIFY(QDir(out).removeRecursively());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Created only now, because an existing documents folder would have been suggested instead of
    // home at the start.
    QVERIFY(QDir().mkpath(documents));
    QCOMPARE(suggestedFolder(), documents);
    // The home folder is shared by the run, so it is put back to the state that initTestCase()
    // checked.
    QVERIFY(QDir(documents).removeRecursively());
}

void TestDesktopShareService::missingFileFailsBeforeAsking()
{
    // No answer is queued: the error has to come before the picker is asked, which the empty call
    // list confirms.
    QVERIFY_THROWS_EXCEPTION(
        PlatformError, runTask(m_share->shareFile(m_dir->filePath(QStringLiteral("gone.pdf")))));
    QVERIFY(m_picker->calls().isEmpty());
}

void TestDesktopShareService::privateFiles()
{
    const QString file = m_dir->filePath(QStringLiteral("out/drawing.pdf"));
    QVERIFY(writeFile(file, "old"));
    // Opened to the group and others explicitly, because a strict umask could have made the file
    // private already and the check below would then prove nothing.
    QVERIFY(
        QFile::setPermissions(file, ownerFile | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    writePrivateFile(file, "%PDF-drawing");
    QCOMPARE(readFile(file), QByteArray("%PDF-drawing"));
    QVERIFY(ownerOnly(file, ownerFile));
    const QString fresh = m_dir->filePath(QStringLiteral("out/new.pdf"));
    // Empty content still has to create the file, with the same owner-only permissions.
    writePrivateFile(fresh, QByteArray());
    QVERIFY(QFileInfo::exists(fresh));
    QVERIFY(ownerOnly(fresh, ownerFile));
    // A missing parent folder is not created; the write throws instead.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
        writePrivateFile(m_dir->filePath(QStringLiteral("missing/x.pdf")), "x"));
}

void TestDesktopShareService::saveAsChecksTheName_data()
{
    // Null and empty differ here: a null string leaves the field untouched, which the test decides
    // with isNull().
    QTest::addColumn<QString>("typed"); // none: the prefilled name
    QTest::addColumn<QString>("saved"); // the file name chosen; empty when refused
    QTest::addColumn<QString>("error");
    const QString signs
        = QStringLiteral("Имя файла не может содержать символы / \\ : * ? \" < > |");
    QTest::newRow("prefilled") << QString() << QStringLiteral("Договор № 12_2026.pdf") << QString();
    QTest::newRow("without the extension")
        << QStringLiteral("Смета 7") << QStringLiteral("Смета 7.pdf") << QString();
    // The extension is compared without regard to case, so the name stays as typed and does not
    // become "Акт.PDF.pdf".
    QTest::newRow("extension in capitals")
        << QStringLiteral("Акт.PDF") << QStringLiteral("Акт.PDF") << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ") << QString()
                                 << QStringLiteral("Введите имя файла");
    QTest::newRow("a slash") << QStringLiteral("12/2026") << QString() << signs;
    QTest::newRow("a colon") << QStringLiteral("C:договор") << QString() << signs;
    // Has no forbidden sign in it, yet names the parent folder, so it needs a refusal of its own.
    QTest::newRow("dots") << QStringLiteral("..") << QString()
                          << QStringLiteral("Такое имя файла недопустимо");
}

void TestDesktopShareService::saveAsChecksTheName()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, error);
    const QString folder = m_dir->filePath(QStringLiteral("out"));
    // One suggested path is split in two: its last part fills the name field and the rest goes to
    // the folder label.
    SaveAsRun run = ask(folder + QStringLiteral("/Договор № 12_2026.pdf"));
    QVERIFY(m_dialog);
    QCOMPARE(nameEdit()->text(), QStringLiteral("Договор № 12_2026.pdf"));
    QCOMPARE(requireChild<QLabel>(m_dialog, QStringLiteral("save-as-folder"))->text(),
        QDir::toNativeSeparators(folder));
    if (!typed.isNull())
        retypeText(nameEdit(), typed);
    press(QStringLiteral("Сохранить"));
    if (saved.isEmpty()) {
        QCOMPARE(
            requireChild<QLabel>(m_dialog, QStringLiteral("save-as-name-error"))->text(), error);
        // A refused name leaves the question open for another try, so the test has to cancel it to
        // end the coroutine.
        QVERIFY(!*run.ended);
        press(QStringLiteral("Отмена"));
        QVERIFY(waitUntil([&] { return *run.ended; }));
        QCOMPARE(*run.answer, std::nullopt);
    } else {
        QVERIFY(waitUntil([&] { return *run.ended; }));
        QCOMPARE(*run.answer, std::optional<QString>(QDir(folder).filePath(saved)));
    }
    // Nothing is written by the question itself.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

void TestDesktopShareService::saveAsReplacesOnlyWhenConfirmed()
{
    const QString folder = m_dir->filePath(QStringLiteral("out"));
    const QString existing = QDir(folder).filePath(QStringLiteral("Акт.pdf"));
    QVERIFY(writeFile(existing, "kept"));
    SaveAsRun run = ask(existing);
    press(QStringLiteral("Сохранить"));
    QCOMPARE(problem(),
        QStringLiteral("Файл «Акт.pdf» уже есть в этой папке. Нажмите «Заменить», чтобы записать "
                       "поверх него."));
    QVERIFY(!*run.ended);
    // Another name withdraws the question; the same name asks again.
    retypeText(nameEdit(), QStringLiteral("Акт"));
    QCOMPARE(problem(), QString());
    QVERIFY(actionButton(m_dialog, QStringLiteral("Сохранить")));
    press(QStringLiteral("Сохранить"));
    QVERIFY(!*run.ended);
    press(QStringLiteral("Заменить"));
    QVERIFY(waitUntil([&] { return *run.ended; }));
    QCOMPARE(*run.answer, std::optional<QString>(existing));
    // Confirming only returns the path; writing over the file is left to the caller.
    QCOMPARE(readFile(existing), QByteArray("kept"));
}

void TestDesktopShareService::saveAsInAnotherFolder()
{
    const QString out = m_dir->filePath(QStringLiteral("out"));
    // The folder "gone" is not created, so the first press is refused. The chooser ignores its
    // argument and answers `out`.
    SaveAsRun run = ask(m_dir->filePath(QStringLiteral("gone/Счёт.pdf")),
        [out](QString) { return folderAnswer(out); });
    press(QStringLiteral("Сохранить"));
    QCOMPARE(problem(), QStringLiteral("Папка недоступна для записи. Выберите другую."));
    QTest::mouseClick(requireChild<QPushButton>(m_dialog, QStringLiteral("save-as-choose-folder")),
        Qt::LeftButton);
    QTRY_COMPARE(requireChild<QLabel>(m_dialog, QStringLiteral("save-as-folder"))->text(),
        QDir::toNativeSeparators(out));
    // Choosing a writable folder clears the message, while the file name from the suggestion is
    // kept.
    QCOMPARE(problem(), QString());
    press(QStringLiteral("Сохранить"));
    QVERIFY(waitUntil([&] { return *run.ended; }));
    QCOMPARE(*run.answer, std::optional<QString>(QDir(out).filePath(QStringLiteral("Счёт.pdf"))));
}

// The desktop share asks in the window, and the copy it saves is the user's alone.
void TestDesktopShareService::shareAsksInTheWindow()
{
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QWidget *host = m_host.get();
    // Uses a picker of its own instead of m_picker: the name is asked in the window, and the
    // folder comes from FolderPicker.
    DesktopShareService share(std::make_shared<InWindowSavePicker>(
                                  std::make_shared<FolderPicker>(out), [host] { return host; }));
    // Empty until the share ends, which keeps "still running" apart from a result of false.
    auto shared = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and gets everything as parameters. It is a temporary that is
    // gone after this statement while its coroutine is still suspended, so captures would dangle.
    // `share` is passed by reference and has to outlive the wait below.
    auto task = [](DesktopShareService &service, QString path,
                    std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<void> {
        *result = co_await service.shareFile(path);
    }(share, m_source, shared);
    m_dialog = m_host->findChild<InWindowDialog *>();
    QVERIFY(m_dialog);
    QCOMPARE(nameEdit()->text(), QStringLiteral("invoice 7.pdf"));
    // The folder is chosen explicitly because the suggested one depends on earlier saves in the
    // shared home.
    QTest::mouseClick(requireChild<QPushButton>(m_dialog, QStringLiteral("save-as-choose-folder")),
        Qt::LeftButton);
    QTRY_COMPARE(requireChild<QLabel>(m_dialog, QStringLiteral("save-as-folder"))->text(),
        QDir::toNativeSeparators(out));
    press(QStringLiteral("Сохранить"));
    // The result is set after shareFile() has finished, so the copy can be read from here on.
    QVERIFY(waitUntil([&] { return shared->has_value(); }));
    QCOMPARE(**shared, true);
    const QString copy = QDir(out).filePath(QStringLiteral("invoice 7.pdf"));
    QCOMPARE(readFile(copy), QByteArray("%PDF-new"));
    QVERIFY(ownerOnly(copy, ownerFile));
}

LAPIDOR_TEST_MAIN(TestDesktopShareService)
} // namespace tst_desktop_share_service
#include "tst_desktop_share_service.moc"
