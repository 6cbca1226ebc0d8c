#pragma once

#include <memory>

namespace lapidor {

class AudioRecorderFactory;
class BarcodeSource;
class Clock;
class LocationService;
class PrintService;

// The modules in the data folder that reach the devices through Qt's libraries the first
// screens never need: each is loaded with its first use, never at start-up, and its entry
// point makes the service (the caller owns it).

// The microphone and the QR camera, with Qt Multimedia and zxing.
inline constexpr char mediaModuleFile[] = "liblapidor_media.so";
inline constexpr char audioRecorderFactoryEntry[] = "lapidorCreateAudioRecorderFactory";
inline constexpr char barcodeSourceEntry[] = "lapidorCreateBarcodeSource";
using CreateAudioRecorderFactoryFunction
    = AudioRecorderFactory *(*)(const std::shared_ptr<Clock> &clock);
using CreateBarcodeSourceFunction = BarcodeSource *(*)();

// The system's print dialog, with Qt Print Support.
inline constexpr char printModuleFile[] = "liblapidor_print.so";
inline constexpr char printServiceEntry[] = "lapidorCreatePrintService";
using CreatePrintServiceFunction = PrintService *(*)();

// The device's position, with Qt Positioning.
inline constexpr char locationModuleFile[] = "liblapidor_location.so";
inline constexpr char locationServiceEntry[] = "lapidorCreateLocationService";
using CreateLocationServiceFunction = LocationService *(*)(const std::shared_ptr<Clock> &clock);

} // namespace lapidor
