#pragma once

#include "engine_embedding.h"

#include <string>

namespace lapidor::win32 {

// The engine's C interface, resolved from the application library loaded at run time.
struct EngineLibrary
{
    decltype(&lapidor_engine_monitor_dpi) monitorDpi = nullptr;
    decltype(&lapidor_engine_sync_output_streams) syncOutputStreams = nullptr;
    decltype(&lapidor_engine_create_controller) createController = nullptr;
    decltype(&lapidor_engine_controller_parts) controllerParts = nullptr;
    decltype(&lapidor_engine_view_native_window) viewNativeWindow = nullptr;
    decltype(&lapidor_engine_offer_message) offerMessage = nullptr;
    decltype(&lapidor_engine_reload_system_fonts) reloadSystemFonts = nullptr;
    decltype(&lapidor_engine_set_next_frame_callback) setNextFrameCallback = nullptr;
    decltype(&lapidor_engine_force_redraw) forceRedraw = nullptr;
    decltype(&lapidor_engine_plugin_registrar) pluginRegistrar = nullptr;
    decltype(&lapidor_engine_destroy_controller) destroyController = nullptr;
    decltype(&lapidor_plugin_register) registerPlugin = nullptr;
};

// Loads the library at the given full path (the libraries beside it found first) and resolves
// every function. False when the library or any function is missing. The library stays loaded
// for the life of the process.
bool LoadEngineLibrary(const std::wstring &path, EngineLibrary &engine);

} // namespace lapidor::win32
