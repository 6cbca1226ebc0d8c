#include "core/widgets/asset_picture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

#include <future>
#include <memory>

namespace lapidor {

namespace {

// Owned by the application object, so the pictures go with it rather than after it, at exit.
class PictureStore final : public QObject
{
public:
    using QObject::QObject;
    QHash<QString, QPixmap> pictures;
    QHash<QString, std::shared_future<QImage>> decoding;
};

PictureStore *pictureStore()
{
    static QPointer<PictureStore> store;
    if (!store)
        store = new PictureStore(QCoreApplication::instance());
    return store;
}

// Our own files name their format: reading by it, without detection, spares loading every
// image plugin to ask whether it knows the file (tens of milliseconds and their libraries'
// memory at start). The image comes in the format painting uses, so the pixmap is made from it
// without another pass on the UI thread. Safe on any thread.
QImage decode(const QString &path)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (!image.isNull())
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    return image;
}

} // namespace

void prefetchAssetPicture(const QString &path)
{
    PictureStore *store = pictureStore();
    if (store->pictures.contains(path) || store->decoding.contains(path))
        return;
    auto promise = std::make_shared<std::promise<QImage>>();
    store->decoding.insert(path, promise->get_future().share());
    QThreadPool::globalInstance()->start([promise, path] { promise->set_value(decode(path)); });
}

QPixmap assetPicture(const QString &path)
{
    PictureStore *store = pictureStore();
    const auto found = store->pictures.constFind(path);
    if (found != store->pictures.constEnd())
        return *found;
    QImage image;
    if (const auto pending = store->decoding.find(path); pending != store->decoding.end()) {
        image = pending->get();
        store->decoding.erase(pending);
    } else {
        image = decode(path);
    }
    const QPixmap picture = image.isNull() ? QPixmap() : QPixmap::fromImage(std::move(image));
    store->pictures.insert(path, picture);
    return picture;
}

} // namespace lapidor
