#include "core/platform/desktop_file_picker.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace lapidor;
using namespace lapidor::test;

namespace {

QFileDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QFileDialog *waitForDialog()
{
    QFileDialog *dialog = nullptr;
    waitUntil([&] { return (dialog = shownDialog()) != nullptr; }, 2000);
    return dialog;
}

} // namespace

class TestDesktopFilePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openFileGivesChosenFile();
    void cancelGivesNothing();
    void openFilesGivesAllChosen();
    void saveFileNameStartsAtSuggestion();

private:
    QTemporaryDir m_dir;
    QString m_first;
    QString m_second;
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
}

void TestDesktopFilePicker::openFileGivesChosenFile()
{
    QCoro::Task<std::optional<QString>> task
        = m_picker.openFile(QStringLiteral("Выберите файл"), { QStringLiteral("Text (*.txt)") });
    QPointer<QFileDialog> dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Выберите файл"));
    QCOMPARE(dialog->nameFilters(), QStringList { QStringLiteral("Text (*.txt)") });
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);

    dialog->setDirectory(m_dir.path());
    dialog->selectFile(m_first);
    static_cast<QDialog *>(dialog.data())->accept();
    QCOMPARE(runTask(std::move(task), 1000), std::optional<QString>(m_first));
    // The dialog is not left behind.
    QVERIFY(waitUntil([&] { return dialog.isNull(); }, 1000));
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
    dialog->selectFile(QStringLiteral("\"a.txt\" \"b.txt\""));
    static_cast<QDialog *>(dialog)->accept();
    QStringList chosen = runTask(std::move(task), 1000);
    chosen.sort();
    QCOMPARE(chosen, QStringList({ m_first, m_second }));
}

void TestDesktopFilePicker::saveFileNameStartsAtSuggestion()
{
    const QString suggested = m_dir.filePath(QStringLiteral("new.pdf"));
    QCoro::Task<std::optional<QString>> task
        = m_picker.saveFileName(QString(), suggested, { QStringLiteral("PDF (*.pdf)") });
    QFileDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    static_cast<QDialog *>(dialog)->accept();
    QCOMPARE(runTask(std::move(task), 1000), std::optional<QString>(suggested));
}

QTEST_MAIN(TestDesktopFilePicker)
#include "tst_desktop_file_picker.moc"
