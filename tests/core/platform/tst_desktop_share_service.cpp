#include "core/platform/desktop_share_service.h"
#include "core/platform/platform_error.h"
#include "support/fake_file_picker.h"
#include "support/fake_url_launcher.h"
#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lapidor;
using namespace lapidor::test;

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDesktopShareService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void savesCopyAndOpensItsFolder();
    void cancelledDialogSharesNothing();
    void sharingOntoItselfKeepsTheFile();
    void folderThatDoesNotOpenStillShares();
    void missingFileFailsBeforeAsking();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeFilePicker> m_picker;
    std::shared_ptr<FakeUrlLauncher> m_launcher;
    std::unique_ptr<DesktopShareService> m_share;
    QString m_source;
};

void TestDesktopShareService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    m_source = m_dir->filePath(QStringLiteral("invoice 7.pdf"));
    QVERIFY(writeFile(m_source, "%PDF-new"));
    m_picker = std::make_shared<FakeFilePicker>();
    m_launcher = std::make_shared<FakeUrlLauncher>();
    m_share = std::make_unique<DesktopShareService>(m_picker, m_launcher);
}

void TestDesktopShareService::savesCopyAndOpensItsFolder()
{
    // The dialog has already asked about replacing an existing file.
    const QString target = m_dir->filePath(QStringLiteral("out/copy.pdf"));
    QVERIFY(writeFile(target, "an older, longer file"));
    m_picker->queueAnswer(target);

    QVERIFY(runTask(m_share->shareFile(m_source)));

    QCOMPARE(readFile(target), QByteArray("%PDF-new"));
    QCOMPARE(readFile(m_source), QByteArray("%PDF-new"));
    QCOMPARE(m_picker->calls().size(), 1);
    QCOMPARE(m_picker->calls().first().kind, FakeFilePicker::Kind::SaveFileName);
    QVERIFY(m_picker->calls().first().suggestedName.endsWith(QStringLiteral("/invoice 7.pdf")));
    QCOMPARE(m_launcher->launched(),
        QList<QUrl> { QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("out"))) });
}

void TestDesktopShareService::cancelledDialogSharesNothing()
{
    m_picker->queueCancel();
    QVERIFY(!runTask(m_share->shareFile(m_source)));
    QVERIFY(m_launcher->launched().isEmpty());
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList());
}

void TestDesktopShareService::sharingOntoItselfKeepsTheFile()
{
    m_picker->queueAnswer(m_source);
    QVERIFY(runTask(m_share->shareFile(m_source)));
    QCOMPARE(readFile(m_source), QByteArray("%PDF-new"));
    QCOMPARE(m_launcher->launched(), QList<QUrl> { QUrl::fromLocalFile(m_dir->path()) });
}

void TestDesktopShareService::folderThatDoesNotOpenStillShares()
{
    const QString target = m_dir->filePath(QStringLiteral("out/copy.pdf"));
    m_picker->queueAnswer(target);
    m_launcher->setFailure(QStringLiteral("no file manager"));
    QVERIFY(runTask(m_share->shareFile(m_source)));
    QCOMPARE(readFile(target), QByteArray("%PDF-new"));
}

void TestDesktopShareService::missingFileFailsBeforeAsking()
{
    QVERIFY_THROWS_EXCEPTION(
        PlatformError, runTask(m_share->shareFile(m_dir->filePath(QStringLiteral("gone.pdf")))));
    QVERIFY(m_picker->calls().isEmpty());
}

QTEST_GUILESS_MAIN(TestDesktopShareService)
#include "tst_desktop_share_service.moc"
