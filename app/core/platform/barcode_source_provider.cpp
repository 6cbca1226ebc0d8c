#include "core/platform/barcode_source_provider.h"

#include "core/platform/desktop_barcode_source.h"

namespace lapidor {

const Provider<std::shared_ptr<BarcodeSource>> barcodeSourceProvider {
    [](Ref &) -> std::shared_ptr<BarcodeSource> { return std::make_shared<DesktopBarcodeSource>(); },
    "barcodeSourceProvider"
};

} // namespace lapidor
