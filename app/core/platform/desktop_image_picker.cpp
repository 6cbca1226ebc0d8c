#include "core/platform/desktop_image_picker.h"

#include "core/platform/platform_error.h"
#include "core/utils/scaled_image.h"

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

// Transparency laid on white.
QByteArray encodeJpeg(QImage image, int quality)
{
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

    // Decoded at the size sent (aspect kept, never enlarged): a photo of 48 MP and more would
    // not fit the decoder's allocation limit at its own size.
    QImageReader reader(*path);
    const QImage image = readScaledImage(reader, maxSize, Qt::KeepAspectRatio);
    if (image.isNull())
        throw PlatformError(
            QStringLiteral("Cannot read the picture %1: %2").arg(*path, reader.errorString()));

    const QString name = QFileInfo(*path).completeBaseName() + QStringLiteral(".jpg");
    co_return PickedFile::inMemory(
        encodeJpeg(image, quality), name, QStringLiteral("image/jpeg"));
}

} // namespace lapidor
