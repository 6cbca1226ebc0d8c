/*
 * Loads the application library at run time and fills the table of engine functions from its
 * exports. Each member takes its type from the function it points to, so a lookup needs just the
 * exported name and the member to fill.
 */
#include "engine_library.h"

#include <windows.h>

namespace lapidor::win32 {

namespace {

// The cast goes through void * because compilers warn about casts between unrelated function
// pointer types. A failed lookup still writes the member, as null.
template <typename Function> bool Resolve(HMODULE module, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    return function != nullptr;
}

} // namespace

bool LoadEngineLibrary(const std::wstring &path, EngineLibrary &engine)
{
    // The altered search path finds the library's own dependencies (Qt) in its folder first.
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return false;
    // The chain stops at the first missing name, and members after it keep the value they had.
    // After false the table may be partly filled, so callers must not use it.
    return Resolve(module, "lapidor_engine_monitor_dpi", engine.monitorDpi)
        && Resolve(module, "lapidor_engine_sync_output_streams", engine.syncOutputStreams)
        && Resolve(module, "lapidor_engine_create_controller", engine.createController)
        && Resolve(module, "lapidor_engine_controller_parts", engine.controllerParts)
        && Resolve(module, "lapidor_engine_view_native_window", engine.viewNativeWindow)
        && Resolve(module, "lapidor_engine_offer_message", engine.offerMessage)
        && Resolve(module, "lapidor_engine_reload_system_fonts", engine.reloadSystemFonts)
        && Resolve(module, "lapidor_engine_set_next_frame_callback", engine.setNextFrameCallback)
        && Resolve(module, "lapidor_engine_force_redraw", engine.forceRedraw)
        && Resolve(module, "lapidor_engine_plugin_registrar", engine.pluginRegistrar)
        && Resolve(module, "lapidor_engine_destroy_controller", engine.destroyController)
        && Resolve(module, "lapidor_plugin_register", engine.registerPlugin);
}

} // namespace lapidor::win32
