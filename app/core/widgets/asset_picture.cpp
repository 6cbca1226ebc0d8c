#include "core/widgets/asset_picture.h"

#include "core/async/worker.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPointer>

#include <future>
#include <memory>
#include <optional>

namespace lapidor {

namespace {

struct Decoded
{
    QImage image;
    QSize box; // what it was scaled to cover; invalid when it has the file's full size
};

// Whether a picture decoded for `kept` serves one asked for `box`.
bool covers(QSize kept, QSize box)
{
    return !kept.isValid()
        || (box.isValid() && kept.width() >= box.width() && kept.height() >= box.height());
}

// Owned by the application object, so the pictures go with it rather than after it, at exit.
class PictureStore final : public QObject
{
public:
    using QObject::QObject;
    struct Kept
    {
        QPixmap picture;
        QSize box;
    };
    QHash<QString, Kept> pictures;
    QHash<QString, std::shared_future<Decoded>> decoding;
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
// without another pass on the UI thread. With a valid box, the image is scaled while it is read
// to cover the box when the file is larger. Safe on any thread.
Decoded decode(const QString &path, QSize box)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    Decoded decoded;
    if (const QSize full = reader.size(); box.isValid() && full.isValid()) {
        const QSize cover = full.scaled(box, Qt::KeepAspectRatioByExpanding);
        if (cover.width() < full.width() && cover.height() < full.height()) {
            reader.setScaledSize(cover);
            decoded.box = box;
        }
    }
    decoded.image = reader.read();
    if (decoded.image.isNull())
        decoded.box = QSize(); // a file that cannot be read is remembered whatever the size
    else
        decoded.image.convertTo(decoded.image.hasAlphaChannel()
                ? QImage::Format_ARGB32_Premultiplied
                : QImage::Format_RGB32);
    return decoded;
}

} // namespace

void prefetchAssetPicture(const QString &path, QSize box)
{
    PictureStore *store = pictureStore();
    if (const auto found = store->pictures.constFind(path);
        (found != store->pictures.constEnd() && covers(found->box, box))
        || store->decoding.contains(path))
        return;
    auto promise = std::make_shared<std::promise<Decoded>>();
    store->decoding.insert(path, promise->get_future().share());
    startOnWorkerPool(
        [promise, path, box] { promise->set_value(decode(path, box)); });
}

QPixmap assetPicture(const QString &path, QSize box)
{
    PictureStore *store = pictureStore();
    if (const auto found = store->pictures.constFind(path);
        found != store->pictures.constEnd() && covers(found->box, box))
        return found->picture;
    std::optional<Decoded> decoded;
    if (const auto pending = store->decoding.find(path); pending != store->decoding.end()) {
        decoded = pending->get();
        store->decoding.erase(pending);
    }
    // A decode started for a smaller box than this one does not serve.
    if (!decoded || (!decoded->image.isNull() && !covers(decoded->box, box)))
        decoded = decode(path, box);
    const QPixmap picture
        = decoded->image.isNull() ? QPixmap() : QPixmap::fromImage(std::move(decoded->image));
    store->pictures.insert(path, { picture, decoded->box });
    return picture;
}

} // namespace lapidor
