#include "features/catalog/presentation/catalog_variant_controls.h"

#include "features/catalog/presentation/catalog_variant_selection.h"

#include <QVBoxLayout>

namespace lapidor {

CatalogVariantControls::CatalogVariantControls(CatalogVariantSelection &selection, QWidget *parent)
    : QWidget(parent), m_selection(selection), m_layout(new QVBoxLayout(this))
{
    setVisible(false);
}

} // namespace lapidor
