#include "core/platform/desktop_image_picker.h"
#include "core/platform/platform_error.h"
#include "support/fake_file_picker.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_desktop_image_picker {

class TestDesktopImagePicker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<FakeFilePicker> m_files;
    std::unique_ptr<DesktopImagePicker> m_picker;

    std::optional<PickedFile> pick()
    {
        return runTask(m_picker->pickImage(ImageSource::Camera, QSize(1920, 1920), 85));
    }

private Q_SLOTS:
    void init()
    {
        m_files = std::make_shared<FakeFilePicker>();
        m_picker = std::make_unique<DesktopImagePicker>(m_files);
    }

    void scalesToFitNeverEnlarging_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("sent");
        QTest::newRow("landscape") << QSize(4000, 3000) << QSize(1920, 1440);
        QTest::newRow("portrait") << QSize(1000, 3000) << QSize(640, 1920);
        QTest::newRow("exactly the limit") << QSize(1920, 1920) << QSize(1920, 1920);
        QTest::newRow("small stays small") << QSize(800, 600) << QSize(800, 600);
    }

    void scalesToFitNeverEnlarging()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, sent);
        const QString path = m_dir.filePath(u"Shot 1.png"_s);
        QImage image(original, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 0, 0)); // transparent: must not turn black in the JPEG
        QVERIFY(image.save(path));
        m_files->queueAnswer(path);

        const std::optional<PickedFile> file = pick();

        QVERIFY(file && file->bytes);
        QCOMPARE(file->name, u"Shot 1.jpg"_s);
        QCOMPARE(file->mimeType, u"image/jpeg"_s);
        QByteArray bytes = *file->bytes;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage decoded = reader.read();
        QCOMPARE(decoded.size(), sent);
        QVERIFY(qGray(decoded.pixel(decoded.width() / 2, decoded.height() / 2)) > 240);

        const auto calls = m_files->calls();
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls[0].nameFilters.join(u' ').contains(u"*.png"_s));
        QVERIFY(calls[0].nameFilters.join(u' ').contains(u"*.jpg"_s));
    }

    void cancelGivesNothing()
    {
        m_files->queueCancel();
        QCOMPARE(pick(), std::nullopt);
    }

    void unreadablePictureFails()
    {
        const QString path = m_dir.filePath(u"broken.jpg"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        m_files->queueAnswer(path);

        QVERIFY_THROWS_EXCEPTION(PlatformError, pick());
    }
};

LAPIDOR_TEST_MAIN(TestDesktopImagePicker)
} // namespace tst_desktop_image_picker
#include "tst_desktop_image_picker.moc"
