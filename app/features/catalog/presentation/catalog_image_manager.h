#pragma once

#include "core/utils/json.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class ProviderContainer;
enum class ImageSource;

// The item's photos: a strip of thumbnails with remove buttons and an add tile that uploads
// from the camera or the gallery at once, under the item's id. A photo uploaded through this
// strip is deleted on the server again when it is removed; one the item had only leaves the
// list. One upload at a time.
//
// Object names: "image-add" (the add tile), "image-remove-<n>" (the remove button of the n-th
// photo, from 1), "image-thumb-<n>".
class CatalogImageManager : public QWidget
{
    Q_OBJECT

public:
    CatalogImageManager(ProviderContainer &container, QString itemId, QWidget *parent = nullptr);
    ~CatalogImageManager() override;

    void setImages(const QStringList &urls);
    QStringList images() const;
    bool isBusy() const;

Q_SIGNALS:
    void imagesChanged(QStringList urls);
    void uploaded(lapidor::Json answer); // every upload answer, with or without a link
    void mediaRemoved(QString mediaId);

private:
    struct Private;
    std::unique_ptr<Private> d;

    void rebuildStrip();
    void setBusy(bool busy);
    void showSourcePicker();
    void showNotice(const QString &text);
    void removeImage(int index);
    QCoro::Task<void> pickAndUpload(ImageSource source);
    QCoro::Task<void> deleteUpload(QString url, QString mediaId);
};

} // namespace lapidor
