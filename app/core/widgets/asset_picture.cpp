#include "core/widgets/asset_picture.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace lapidor {

namespace {

// Owned by the application object, so the pictures go with it rather than after it, at exit.
class PictureStore final : public QObject
{
public:
    using QObject::QObject;
    QHash<QString, QPixmap> pictures;
};

PictureStore *pictureStore()
{
    static QPointer<PictureStore> store;
    if (!store)
        store = new PictureStore(QCoreApplication::instance());
    return store;
}

} // namespace

QPixmap assetPicture(const QString &path)
{
    QHash<QString, QPixmap> &pictures = pictureStore()->pictures;
    const auto found = pictures.constFind(path);
    if (found != pictures.constEnd())
        return *found;
    const QPixmap picture(path);
    pictures.insert(path, picture);
    return picture;
}

} // namespace lapidor
