#include "features/catalog/presentation/catalog_image_manager.h"

namespace lapidor {

struct CatalogImageManager::Private
{
    QStringList urls;
};

CatalogImageManager::CatalogImageManager(ProviderContainer &container, QString itemId, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>())
{
    Q_UNUSED(container);
    Q_UNUSED(itemId);
}

CatalogImageManager::~CatalogImageManager() = default;

void CatalogImageManager::setImages(const QStringList &urls)
{
    d->urls = urls;
}

QStringList CatalogImageManager::images() const
{
    return d->urls;
}

bool CatalogImageManager::isBusy() const
{
    return false;
}

} // namespace lapidor
