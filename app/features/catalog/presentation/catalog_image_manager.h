#pragma once

#include "core/utils/json.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace lapidor {

class ProviderContainer;

// The item's photos: a strip of thumbnails with remove buttons and an add tile that uploads
// from the camera or the gallery at once.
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
};

} // namespace lapidor
