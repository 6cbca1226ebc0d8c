// The entry points of the device modules, looked up by name by the application library. Each
// module is built from this file alone and takes from the devices' code only what its entries
// reach: the others are compiled out.

#include "core/platform/device_modules.h"

#include <type_traits>

#if defined(LAPIDOR_MEDIA_MODULE)
#include "desktop_audio_recorder.h"
#include "desktop_barcode_source.h"

extern "C" Q_DECL_EXPORT lapidor::AudioRecorderFactory *lapidorCreateAudioRecorderFactory(
    const std::shared_ptr<lapidor::Clock> &clock)
{
    static_assert(std::is_same_v<decltype(&lapidorCreateAudioRecorderFactory),
        lapidor::CreateAudioRecorderFactoryFunction>);
    return new lapidor::DesktopAudioRecorderFactory(clock);
}

extern "C" Q_DECL_EXPORT lapidor::BarcodeSource *lapidorCreateBarcodeSource()
{
    static_assert(std::is_same_v<decltype(&lapidorCreateBarcodeSource),
        lapidor::CreateBarcodeSourceFunction>);
    return new lapidor::DesktopBarcodeSource;
}
#endif

#if defined(LAPIDOR_PRINT_MODULE)
#include "desktop_print_service.h"

extern "C" Q_DECL_EXPORT lapidor::PrintService *lapidorCreatePrintService()
{
    static_assert(
        std::is_same_v<decltype(&lapidorCreatePrintService), lapidor::CreatePrintServiceFunction>);
    return new lapidor::DesktopPrintService;
}
#endif

#if defined(LAPIDOR_LOCATION_MODULE)
#include "desktop_location_service.h"

extern "C" Q_DECL_EXPORT lapidor::LocationService *lapidorCreateLocationService(
    const std::shared_ptr<lapidor::Clock> &clock)
{
    static_assert(std::is_same_v<decltype(&lapidorCreateLocationService),
        lapidor::CreateLocationServiceFunction>);
    return new lapidor::DesktopLocationService(clock);
}
#endif
