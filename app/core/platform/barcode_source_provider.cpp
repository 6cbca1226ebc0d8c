#include "core/platform/barcode_source_provider.h"

#include "core/platform/barcode_source.h"
#include "core/platform/data_module.h"
#include "core/platform/device_modules.h"

namespace lapidor {

namespace {

// The camera when the media module cannot be loaded: every start fails as a camera that broke
// down does.
class UnavailableBarcodeSource final : public BarcodeSource
{
public:
    void start() override
    {
        m_error = BarcodeSourceError::FailedToStart;
        Q_EMIT failed(*m_error);
    }
    void stop() override { }
    bool isActive() const override { return false; }
    std::optional<BarcodeSourceError> error() const override { return m_error; }
    QWidget *createView(QWidget *parent) override { return new QWidget(parent); }

private:
    std::optional<BarcodeSourceError> m_error;
};

} // namespace

// The camera's code, with Qt Multimedia and zxing, is loaded with the first scanner.
const Provider<std::shared_ptr<BarcodeSource>> barcodeSourceProvider {
    [](Ref &) -> std::shared_ptr<BarcodeSource> {
        const auto create = reinterpret_cast<CreateBarcodeSourceFunction>(
            resolveDataModuleEntry(mediaModuleFile, barcodeSourceEntry));
        if (!create)
            return std::make_shared<UnavailableBarcodeSource>();
        return std::shared_ptr<BarcodeSource>(create());
    },
    "barcodeSourceProvider"
};

} // namespace lapidor
