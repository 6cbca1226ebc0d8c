#pragma once

#include <memory>

namespace lapidor {

class AudioRecorderFactory;
class BarcodeSource;
class Clock;

// The module in the data folder that records sound and reads QR codes from the camera, with
// Qt Multimedia and zxing: loaded with the first recording or scan, never at start-up. Its
// entry points make a recorder factory and a camera source (the caller owns them).
inline constexpr char mediaModuleFile[] = "liblapidor_media.so";
inline constexpr char audioRecorderFactoryEntry[] = "lapidorCreateAudioRecorderFactory";
inline constexpr char barcodeSourceEntry[] = "lapidorCreateBarcodeSource";
using CreateAudioRecorderFactoryFunction
    = AudioRecorderFactory *(*)(const std::shared_ptr<Clock> &clock);
using CreateBarcodeSourceFunction = BarcodeSource *(*)();

} // namespace lapidor
