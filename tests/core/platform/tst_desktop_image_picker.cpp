/*
 * Checks how the desktop image picker turns a chosen file into a JPEG within a size limit. Each
 * test writes a picture to disk, queues its path or a cancellation in a fake file picker, and
 * calls pick(), which runs the real image picker over that fake. The bytes that come back are
 * decoded again, so size and colour are judged from the result itself. The answer has to be queued
 * before pick() is called.
 */
#include "core/platform/desktop_image_picker.h"
#include "core/platform/platform_error.h"
#include "support/fake_file_picker.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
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
    // Shared with the image picker, so the test can queue answers and afterwards read the calls
    // that were made.
    std::shared_ptr<FakeFilePicker> m_files;
    std::unique_ptr<DesktopImagePicker> m_picker;

    // Asks for the camera as the source, yet the answer still comes from the queued file. A
    // cancelled choice gives nullopt, and a failure leaves as an exception.
    std::optional<PickedFile> pick(QSize maxSize = QSize(1920, 1920))
    {
        return runTask(m_picker->pickImage(ImageSource::Camera, maxSize, 85));
    }

    // The reader gets no file name, so the format is recognised from the bytes. Missing bytes or
    // another format give a null image, whose size matches no expected one.
    static QImage decodedJpeg(const PickedFile &file)
    {
        QByteArray bytes = file.bytes.value_or(QByteArray());
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        if (reader.format() != "jpeg")
            return QImage();
        return reader.read();
    }

private Q_SLOTS:
    // Runs before each test and each data row, so no queued answer or recorded call carries over.
    void init()
    {
        m_files = std::make_shared<FakeFilePicker>();
        m_picker = std::make_unique<DesktopImagePicker>(m_files);
    }

    void scalesToFitNeverEnlarging_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("sent");
        // The longer side sets the factor: 1920 / 4000 = 0.48, and 3000 * 0.48 = 1440. For the
        // portrait it is 1920 / 3000 = 0.64, which gives a width of 640.
        QTest::newRow("landscape") << QSize(4000, 3000) << QSize(1920, 1440);
        QTest::newRow("portrait") << QSize(1000, 3000) << QSize(640, 1920);
        QTest::newRow("exactly the limit") << QSize(1920, 1920) << QSize(1920, 1920);
        QTest::newRow("small stays small") << QSize(800, 600) << QSize(800, 600);
        // Scaled, the short side would round to 0 pixels; JPEG takes no side over 65535.
        QTest::newRow("a long strip") << QSize(200000, 1) << QSize(1920, 1);
        QTest::newRow("a tall column") << QSize(1, 200000) << QSize(1, 1920);
        QTest::newRow("a strip within the limit") << QSize(1920, 1) << QSize(1920, 1);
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
        const QImage decoded = decodedJpeg(*file);
        QCOMPARE(decoded.size(), sent);
        // Transparent black must come out as white. JPEG is lossy, so the middle only has to be
        // nearly white.
        QVERIFY(qGray(decoded.pixel(decoded.width() / 2, decoded.height() / 2)) > 240);

        const auto calls = m_files->calls();
        // One pick opens one file choice; this also makes calls[0] valid below.
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls[0].nameFilters.join(u' ').contains(u"*.png"_s));
        QVERIFY(calls[0].nameFilters.join(u' ').contains(u"*.jpg"_s));
    }

    // Decoded whole, such photos would pass Qt's allocation limit of 128 MB.
    void bigPhotosAreDecodedAtTheSizeSent_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("turned"); // EXIF: shown turned by a quarter
        QTest::addColumn<QSize>("maxSize");
        QTest::addColumn<QSize>("sent");
        // At four bytes a pixel, 8000 x 6000 takes 192,000,000 bytes, already beyond the limit.
        QTest::newRow("48 MP") << QSize(8000, 6000) << false << QSize(1920, 1920)
                               << QSize(1920, 1440);
        QTest::newRow("108 MP") << QSize(12000, 9000) << false << QSize(1920, 1920)
                                << QSize(1920, 1440);
        // Turned, the photo is shown as 6000 x 8000. The height decides: 1080 / 8000 = 0.135, and
        // 6000 * 0.135 = 810. Ignoring the turn would give a landscape picture.
        QTest::newRow("48 MP held upright")
            << QSize(8000, 6000) << true << QSize(1920, 1080) << QSize(810, 1080);
    }

    void bigPhotosAreDecodedAtTheSizeSent()
    {
        QFETCH(QSize, stored);
        QFETCH(bool, turned);
        QFETCH(QSize, maxSize);
        QFETCH(QSize, sent);
        const QString path = m_dir.filePath(u"IMG_0001.jpg"_s);
        {
            // The inner block ends before the pick, so the large image is freed and the writer has
            // closed its file by then.
            QImage photo(stored, QImage::Format_RGB888);
            QVERIFY(!photo.isNull());
            photo.fill(QColor(40, 160, 90)); // one colour: small on disk, quick to write
            // The transformation is stored as orientation data; the pixels stay 8000 x 6000 in the
            // file.
            QImageWriter writer(path, "jpeg");
            if (turned)
                writer.setTransformation(QImageIOHandler::TransformationRotate90);
            QVERIFY2(writer.write(photo), qPrintable(writer.errorString()));
        }
        m_files->queueAnswer(path);

        const std::optional<PickedFile> file = pick(maxSize);

        QVERIFY(file);
        QCOMPARE(file->name, u"IMG_0001.jpg"_s);
        const QImage decoded = decodedJpeg(*file);
        QCOMPARE(decoded.size(), sent);
        const QColor middle = decoded.pixelColor(decoded.width() / 2, decoded.height() / 2);
        // The bounds lie loosely around the fill colour, green 160 and red 40, to allow for JPEG
        // loss. They would catch a black or grey result.
        QVERIFY2(middle.green() > 130 && middle.red() < 70, qPrintable(middle.name()));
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

        // A file that can't be decoded must raise an error, since an empty result would look like
        // a cancellation.
        QVERIFY_THROWS_EXCEPTION(PlatformError, pick());
    }
};

LAPIDOR_TEST_MAIN(TestDesktopImagePicker)
} // namespace tst_desktop_image_picker
#include "tst_desktop_image_picker.moc"
