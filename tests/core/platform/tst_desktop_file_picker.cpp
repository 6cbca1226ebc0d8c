/*
 * Runs the desktop file picker against real QFileDialog windows, with the test acting as the user.
 * A test calls the picker and keeps the returned task, waits until a dialog is on screen, inspects
 * or fills it, accepts or rejects it, and then runs the task to its end to compare the answer.
 * That order matters, because the task cannot finish while its dialog is open. The tests share one
 * folder of sample files and a temporary home, both prepared in initTestCase, so the platform's
 * documents and data folders lie inside that home.
 */
#include "core/platform/desktop_file_picker.h"
#include "core/platform/desktop_share_service.h"
#include "core/startup/qt_translations.h"
#include "core/theme/theme_controller.h"
#include "core/theme/material_icons.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QAbstractFileIconProvider>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::StringLiterals;

namespace tst_desktop_file_picker {

namespace {

// Takes the first visible QFileDialog among the top-level widgets. The visibility check skips a
// dialog of an earlier test that is closed but not yet deleted.
QFileDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Polls shownDialog until it finds a dialog, storing the pointer from inside the condition. If the
// wait runs out the result is null, so callers check it before using it.
QFileDialog *waitForDialog()
{
    QFileDialog *dialog = nullptr;
    waitUntil([&] { return (dialog = shownDialog()) != nullptr; });
    return dialog;
}

// Selects which call the data-driven start folder test makes, so that one test body serves all
// four.
enum class Ask { OpenFile, OpenFiles, SaveFileName, Share };

// The arguments are taken by value because a coroutine outlives the full expression that called
// it: copies live in its frame while it is suspended, where references to temporaries would
// dangle.
QCoro::Task<void> ask(Ask which, std::shared_ptr<DesktopFilePicker> picker, QString shared)
{
    switch (which) {
    case Ask::OpenFile:
        co_await picker->openFile(QString(), {});
        break;
    case Ask::OpenFiles:
        co_await picker->openFiles(QString(), {});
        break;
    case Ask::SaveFileName:
        co_await picker->saveFileName(QString(), QStringLiteral("report.csv"), {});
        break;
    case Ask::Share: {
        // The service is a local of the coroutine, so it stays alive across the co_await, until
        // the share has ended.
        DesktopShareService share(picker);
        co_await share.shareFile(shared);
        break;
    }
    }
}

} // namespace

} // namespace tst_desktop_file_picker
// QFETCH and addColumn need the enum as a metatype. The macro specialises a template of Qt's
// global namespace, which is why the test's namespace is closed before it and opened again after
// it.
Q_DECLARE_METATYPE(tst_desktop_file_picker::Ask)
namespace tst_desktop_file_picker {

// Qt Test calls initTestCase first and then the private slots in the order declared. A slot ending
// in _data supplies the rows for the slot of the same name and is not run as a test itself.
class TestDesktopFilePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openFileGivesChosenFile();
    void cancelGivesNothing();
    void openFilesGivesAllChosen();
    void saveFileNameStartsAtSuggestion();
    void dialogsNeverStartInTheDataFolder_data();
    void dialogsNeverStartInTheDataFolder();
    void folderChooserStartsWhereASaveWould();
    void dialogShowsIconsAndDates();
    void dialogColumnsReadInRussianAndFit();

private:
    // Holds the files to choose from. It is shared by the tests, so files that one test adds are
    // still there for the next, and the folder is deleted with the object.
    QTemporaryDir m_dir;
    QTemporaryDir m_home;
    QString m_documents;
    QString m_data;
    QString m_first;
    QString m_second;
    // Used by most tests; the start folder test makes a separate picker for the call it checks.
    DesktopFilePicker m_picker;
};

void TestDesktopFilePicker::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_first = m_dir.filePath(QStringLiteral("a.txt"));
    m_second = m_dir.filePath(QStringLiteral("b.txt"));
    for (const QString &path : { m_first, m_second }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The platform's folders of a home of our own.
    QVERIFY(m_home.isValid());
    // The variables must be set before the writableLocation calls below, which read them at the
    // time of the call. The config folder matters too, as the user's own settings there could name
    // a documents folder outside this home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("share"))));
    m_documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(m_documents.startsWith(m_home.path()));
    QVERIFY(m_data.startsWith(m_home.path()));
    // Both folders have to exist: a dialog can't be put into a missing folder, and the tests
    // compare start folders with these paths.
    QVERIFY(QDir().mkpath(m_documents));
    QVERIFY(QDir().mkpath(m_data));
}

void TestDesktopFilePicker::openFileGivesChosenFile()
{
    // A QCoro task starts running when it is called, not when it is awaited, so the dialog can
    // appear while the task is merely held here.
    QCoro::Task<std::optional<QString>> task
        = m_picker.openFile(QStringLiteral("Выберите файл"), { QStringLiteral("Text (*.txt)") });
    // A QPointer becomes null when the dialog is deleted, which the last check of this test waits
    // for. A plain pointer would dangle instead.
    QPointer<QFileDialog> dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Выберите файл"));
    QCOMPARE(dialog->nameFilters(), QStringList { QStringLiteral("Text (*.txt)") });
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);

    dialog->setDirectory(m_dir.path());
    dialog->selectFile(m_first);
    // QFileDialog makes accept() protected while QDialog has it public, so the call goes through
    // the base class. It is virtual, so the file dialog's own handling still runs.
    static_cast<QDialog *>(dialog.data())->accept();
    QCOMPARE(runTask(std::move(task), 1000), std::optional<QString>(m_first));
    // The dialog is not left behind.
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
}

void TestDesktopFilePicker::cancelGivesNothing()
{
    QCoro::Task<std::optional<QString>> task = m_picker.openFile(QString(), {});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    dialog->reject();
    QCOMPARE(runTask(std::move(task), 1000), std::nullopt);
}

void TestDesktopFilePicker::openFilesGivesAllChosen()
{
    QCoro::Task<QStringList> task = m_picker.openFiles(QString(), {});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->setDirectory(m_dir.path());
    // Several names are given as they would be typed into the name field: each in quotes,
    // separated by a space, and resolved against the folder set just before.
    dialog->selectFile(QStringLiteral("\"a.txt\" \"b.txt\""));
    static_cast<QDialog *>(dialog)->accept();
    QStringList chosen = runTask(std::move(task), 1000);
    // The order of the chosen files is not part of what is checked. Sorted, a.txt comes before
    // b.txt, matching the expected list.
    chosen.sort();
    QCOMPARE(chosen, QStringList({ m_first, m_second }));
}

void TestDesktopFilePicker::saveFileNameStartsAtSuggestion()
{
    // No test creates this file, so accepting the dialog raises no question about overwriting.
    // Nothing is selected in the dialog either, so the answer can come only from the suggestion.
    const QString suggested = m_dir.filePath(QStringLiteral("new.pdf"));
    QCoro::Task<std::optional<QString>> task
        = m_picker.saveFileName(QString(), suggested, { QStringLiteral("PDF (*.pdf)") });
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    static_cast<QDialog *>(dialog)->accept();
    QCOMPARE(runTask(std::move(task), 1000), std::optional<QString>(suggested));
}

void TestDesktopFilePicker::dialogsNeverStartInTheDataFolder_data()
{
    QTest::addColumn<Ask>("which");
    QTest::newRow("open a file") << Ask::OpenFile;
    QTest::newRow("open files") << Ask::OpenFiles;
    QTest::newRow("save under a bare name") << Ask::SaveFileName;
    QTest::newRow("share") << Ask::Share;
}

// The data folder holds the database; the documents folder is where the user's files are.
void TestDesktopFilePicker::dialogsNeverStartInTheDataFolder()
{
    QFETCH(Ask, which);
    // Qt starts a dialog in the folder the last one was in: make that the data folder.
    QCoro::Task<QStringList> before = m_picker.openFiles(QString(), {});
    QFileDialog *previous = waitForDialog();
    QVERIFY(previous);
    previous->setDirectory(m_data);
    previous->reject();
    QVERIFY(runTask(std::move(before), 1000).isEmpty());
    // Where a dialog would start if nothing checked it.
    QCOMPARE(QFileDialog().directory().absolutePath(), m_data);

    // A new picker has no earlier call of its own, so the data folder can reach it only through
    // what Qt remembers for the whole process. The path m_first is used by the share row alone.
    QCoro::Task<void> task = ask(which, std::make_shared<DesktopFilePicker>(), m_first);
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    // The folder is read while the dialog is open but compared after the task has ended. A failing
    // QCOMPARE returns at once and would otherwise leave the dialog open for the next row.
    const QString start = dialog->directory().absolutePath();
    dialog->reject();
    runTask(std::move(task), 1000);
    QCOMPARE(start, m_documents);
}

// A folder that is gone (or none at all) would leave Qt's dialog in the working folder.
void TestDesktopFilePicker::folderChooserStartsWhereASaveWould()
{
    // Neither start is usable: the first folder was never made and the second is an empty string.
    // Both must lead to the documents folder.
    for (const QString &start : { m_dir.filePath(QStringLiteral("gone")), QString() }) {
        QCoro::Task<std::optional<QString>> task = m_picker.pickFolder(QString(), start);
        QFileDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->directory().absolutePath(), m_documents);
        dialog->reject();
        QCOMPARE(runTask(std::move(task)), std::nullopt);
    }
    // The opposite case: a folder that exists is kept as the start and not replaced by the
    // documents folder.
    QCoro::Task<std::optional<QString>> task = m_picker.pickFolder(QString(), m_dir.path());
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->directory().absolutePath(), m_dir.path());
    dialog->reject();
    runTask(std::move(task));
}

// Qt's own dialog (no platform theme): icons from the icon font, whatever icon theme the system
// has or lacks, and a file's date as dd.MM.yyyy HH:mm in local time, in a column wide enough.
void TestDesktopFilePicker::dialogShowsIconsAndDates()
{
    const QString file = m_dir.filePath(QStringLiteral("a.txt"));
    QFile touched(file);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // Late evening in UTC makes the conversion visible: at UTC+3 this is 06.03.2026 02:07, on the
    // next day. The expected text is computed with the same conversion, so the test holds in any
    // time zone.
    QVERIFY(touched.setFileTime(
        QDateTime(QDate(2026, 3, 5), QTime(23, 7), Qt::UTC), QFileDevice::FileModificationTime));
    touched.close();
    ThemeController theme(ThemeMode::Light);
    QCoro::Task<std::optional<QString>> task = m_picker.openFile(QString(), {});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    // QIcon has no comparison, so both icons are drawn at 16 pixels and their images compared. The
    // null check is needed because two null icons would give equal, empty images.
    const auto sameIcon = [](const QIcon &icon, const QString &glyph) {
        return !icon.isNull()
            && icon.pixmap(16).toImage() == materialIcon(glyph, 16).pixmap(16).toImage();
    };
    QAbstractFileIconProvider *icons = dialog->iconProvider();
    QVERIFY(icons);
    QVERIFY(sameIcon(icons->icon(QFileInfo(m_dir.path())), u"folder"_s));
    QVERIFY(sameIcon(icons->icon(QFileInfo(file)), u"insert_drive_file"_s));
    QVERIFY(sameIcon(icons->icon(QAbstractFileIconProvider::Computer), u"computer"_s));
    // Pairs of the object names Qt gives the buttons inside its own dialog and the glyph each must
    // show.
    const QList<std::pair<QString, QString>> buttons { { u"backButton"_s, u"arrow_back"_s },
        { u"toParentButton"_s, u"arrow_upward"_s }, { u"newFolderButton"_s, u"create_new_folder"_s },
        { u"listModeButton"_s, u"view_list"_s }, { u"detailModeButton"_s, u"view_headline"_s } };
    for (const auto &[name, glyph] : buttons)
        QVERIFY2(sameIcon(requireChild<QToolButton>(dialog, name)->icon(), glyph), qPrintable(name));

    dialog->setDirectory(m_dir.path());
    // QFileDialog returns a proxy only if one was set on it. Texts are read through it, as the
    // view does, while paths are looked up in the file system model beneath.
    QAbstractProxyModel *proxy = dialog->proxyModel();
    QVERIFY(proxy);
    auto *files = qobject_cast<QFileSystemModel *>(proxy->sourceModel());
    QVERIFY(files);
    const QString expected = QDateTime(QDate(2026, 3, 5), QTime(23, 7), Qt::UTC)
                                 .toLocalTime()
                                 .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // QFileSystemModel reads folders in the background, so the row may not be filled yet and the
    // comparison is retried. Column 3 is the modification date.
    QTRY_COMPARE(
        proxy->data(proxy->mapFromSource(files->index(file).siblingAtColumn(3))).toString(),
        expected);
    // The other columns are Qt's.
    QCOMPARE(
        proxy->data(proxy->mapFromSource(files->index(file))).toString(), QStringLiteral("a.txt"));
    dialog->reject();
    runTask(std::move(task));
}

// The type and size columns name folders and files in Russian (Qt writes "Folder", "txt File",
// "0 bytes", "1.50 KiB"), and each column beside the names is wide enough for its texts at the
// window's size.
void TestDesktopFilePicker::dialogColumnsReadInRussianAndFit()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Заказы")));
    const QString pdf = m_dir.filePath(QStringLiteral("смета.pdf"));
    QFile written(pdf);
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.close();
    const QString bare = m_dir.filePath(QStringLiteral("README"));
    QFile plain(bare);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Below 1024 the size stays in bytes. 1536 / 1024 gives 1,5 with a decimal comma, 153900 /
    // 1024 is about 150,3 and is shown without decimals, and 3670016 bytes are 3,5 times 1024 *
    // 1024.
    const QList<std::pair<qint64, QString>> sizes { { 1023, u"1023 байт"_s },
        { 1536, u"1,5 КБ"_s }, { 150 * 1024 + 300, u"150 КБ"_s },
        { 7 * 1024 * 1024 / 2, u"3,5 МБ"_s } };
    for (const auto &[bytes, text] : sizes) {
        QFile sized(m_dir.filePath(QString::number(bytes) + u".bin"_s));
        QVERIFY(sized.open(QIODevice::WriteOnly));
        // Sets the length without writing any content; the byte count also serves as the file's
        // name, such as 1536.bin.
        QVERIFY(sized.resize(bytes));
    }
    QObject translations; // the headings in Russian, as the program shows them
    installQtTranslations(&translations);
    QWidget owner;
    owner.resize(1280, 720);
    owner.show();
    // openFile takes no window argument, so the owner is made the active window before the call.
    QApplication::setActiveWindow(&owner);
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    QCoro::Task<std::optional<QString>> task = m_picker.openFile(QString(), {});
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(m_dir.path());
    QAbstractProxyModel *proxy = dialog->proxyModel();
    auto *files = qobject_cast<QFileSystemModel *>(proxy->sourceModel());
    QVERIFY(files);
    const auto typeOf = [&](const QString &path) {
        return proxy->data(proxy->mapFromSource(files->index(path).siblingAtColumn(2))).toString();
    };
    QTRY_COMPARE(typeOf(m_dir.filePath(QStringLiteral("Заказы"))), QStringLiteral("Папка"));
    QTRY_COMPARE(typeOf(pdf), QStringLiteral("Файл PDF"));
    QTRY_COMPARE(typeOf(bare), QStringLiteral("Файл"));
    // The root is not among the rows of the folder shown, so its type is asked of the icon
    // provider directly.
    QCOMPARE(dialog->iconProvider()->type(QFileInfo(QDir::rootPath())), QStringLiteral("Диск"));
    const auto sizeOf = [&](const QString &path) {
        return proxy->data(proxy->mapFromSource(files->index(path).siblingAtColumn(1))).toString();
    };
    QTRY_COMPARE(sizeOf(pdf), u"0 байт"_s);
    // An unloaded row would give an empty text as well. The type check above has already waited
    // for this folder's row, so the blank size here is a real answer.
    QCOMPARE(sizeOf(m_dir.filePath(QStringLiteral("Заказы"))), QString());
    for (const auto &[bytes, text] : sizes)
        QTRY_COMPARE(sizeOf(m_dir.filePath(QString::number(bytes) + u".bin"_s)), text);

    auto *details = requireChild<QTreeView>(dialog, u"treeView"_s);
    QTRY_VERIFY(details->isVisible());
    const QFontMetrics metrics = details->fontMetrics();
    const QModelIndex row = proxy->mapFromSource(files->index(pdf));
    // Size, type and date are measured in the view's own font, with 8 pixels to spare. An empty
    // text would fit any width, so it is refused first.
    for (const int column : { 1, 2, 3 }) {
        const QString text = proxy->data(row.siblingAtColumn(column)).toString();
        QVERIFY2(!text.isEmpty(), qPrintable(QString::number(column)));
        QVERIFY2(details->header()->sectionSize(column) >= metrics.horizontalAdvance(text) + 8,
            qPrintable(text));
    }
    // The names keep the most room, and nothing runs past the view's right edge.
    QVERIFY(details->header()->sectionSize(0) >= details->header()->sectionSize(3));
    QVERIFY(details->header()->length() <= details->viewport()->width());
    dialog->reject();
    runTask(std::move(task));
}

LAPIDOR_TEST_MAIN(TestDesktopFilePicker)
} // namespace tst_desktop_file_picker
#include "tst_desktop_file_picker.moc"
