#include "core/platform/desktop_image_picker.h"

#include "core/platform/platform_error.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace lapidor {

namespace {

QStringList imageFilters()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    return { patterns.join(QLatin1Char(' ')) };
}

// Scaled down to fit maxSize (aspect kept, never enlarged), transparency laid on white.
QByteArray encodeJpeg(QImage image, QSize maxSize, int quality)
{
    if (image.width() > maxSize.width() || image.height() > maxSize.height())
        image = image.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency; without a background it would turn black.
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
        painter.end();
        image = opaque;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality))
        throw PlatformError(QStringLiteral("Cannot encode the picture as JPEG"));
    return bytes;
}

} // namespace

DesktopImagePicker::DesktopImagePicker(std::shared_ptr<FilePicker> filePicker)
    : m_filePicker(std::move(filePicker))
{ }

QCoro::Task<std::optional<PickedFile>> DesktopImagePicker::pickImage(
    ImageSource, QSize maxSize, int quality)
{
    const std::optional<QString> path = co_await m_filePicker->openFile(QString(), imageFilters());
    if (!path)
        co_return std::nullopt;

    QImageReader reader(*path);
    reader.setAutoTransform(true); // camera pictures carry their orientation in EXIF
    const QImage image = reader.read();
    if (image.isNull())
        throw PlatformError(
            QStringLiteral("Cannot read the picture %1: %2").arg(*path, reader.errorString()));

    const QString name = QFileInfo(*path).completeBaseName() + QStringLiteral(".jpg");
    co_return PickedFile::inMemory(
        encodeJpeg(image, maxSize, quality), name, QStringLiteral("image/jpeg"));
}

} // namespace lapidor
