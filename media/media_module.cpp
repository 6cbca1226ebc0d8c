// The entry points of the media module, looked up by name by the application library.

#include "core/platform/media_module.h"
#include "desktop_audio_recorder.h"
#include "desktop_barcode_source.h"

#include <type_traits>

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
