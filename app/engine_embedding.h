#pragma once

/* The engine's C interface for a native host (the Windows program). Plain C with no Qt in it:
   the host is built apart, without Qt, loads the application library at run time and resolves
   these functions by name. The application library implements them with Qt (engine_embedding.cpp).

   Texts are UTF-8. Window, monitor and message arguments are the platform's handles and message
   values passed through untyped; on other platforms they mean nothing and are ignored. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define LAPIDOR_ENGINE_EXPORT __declspec(dllexport)
#else
#define LAPIDOR_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

typedef struct LapidorEngineController LapidorEngineController;
typedef struct LapidorEngine LapidorEngine;
typedef struct LapidorEngineView LapidorEngineView;
typedef struct LapidorPluginRegistrar LapidorPluginRegistrar;

/* What the engine starts with. The arguments are handed to the application's entry point. */
typedef struct LapidorEngineProject
{
    const char *assetsPath;
    const char *icuDataPath;
    /* The library whose entry point builds the application into the view. */
    const char *applicationLibraryPath;
    /* Null: lapidor_app_main. */
    const char *entryPointName;
    int argumentCount;
    const char *const *arguments;
} LapidorEngineProject;

typedef void (*LapidorFrameCallback)(void *userData);

/* The platform services' registration names, in the order the host registers them: network
   connectivity, file dialogs, web view, secure storage, geolocation, printing, audio recording,
   sharing, SQLite, URL launching. */
#define LAPIDOR_PLUGIN_COUNT 10
static const char *const lapidorPluginNames[LAPIDOR_PLUGIN_COUNT]
    = { "connectivity", "file_selector", "web_view", "secure_storage", "geolocation", "printing",
          "audio_recording", "share", "sqlite", "url_launcher" };

/* The DPI of a monitor (an HMONITOR on Windows). */
LAPIDOR_ENGINE_EXPORT unsigned lapidor_engine_monitor_dpi(void *monitor);
/* Points the engine's own standard streams at a console the host has just opened. */
LAPIDOR_ENGINE_EXPORT void lapidor_engine_sync_output_streams(void);
/* Starts the engine with the project and a view of the given size in pixels. The controller owns
   both; either is absent (see lapidor_engine_controller_parts) when it could not be brought up.
   Null only when the project is. */
LAPIDOR_ENGINE_EXPORT LapidorEngineController *lapidor_engine_create_controller(
    int width, int height, const LapidorEngineProject *project);
LAPIDOR_ENGINE_EXPORT void lapidor_engine_controller_parts(
    LapidorEngineController *controller, LapidorEngine **engine, LapidorEngineView **view);
/* The view's native window (an HWND on Windows), for the host to adopt as a child. */
LAPIDOR_ENGINE_EXPORT void *lapidor_engine_view_native_window(LapidorEngineView *view);
/* Offers a message of the host's top-level window. Non-zero when the engine consumed it; then
 *result holds what the window procedure returns. */
LAPIDOR_ENGINE_EXPORT int lapidor_engine_offer_message(LapidorEngineController *controller,
    void *window, unsigned message, uintptr_t wParam, intptr_t lParam, intptr_t *result);
LAPIDOR_ENGINE_EXPORT void lapidor_engine_reload_system_fonts(LapidorEngine *engine);
/* The callback runs once, after the engine has drawn its next frame. */
LAPIDOR_ENGINE_EXPORT void lapidor_engine_set_next_frame_callback(
    LapidorEngine *engine, LapidorFrameCallback callback, void *userData);
LAPIDOR_ENGINE_EXPORT void lapidor_engine_force_redraw(LapidorEngineController *controller);
/* The registrar of a platform service by its registration name; null for a name it does not
   know. */
LAPIDOR_ENGINE_EXPORT LapidorPluginRegistrar *lapidor_engine_plugin_registrar(
    LapidorEngine *engine, const char *name);
/* Shuts the view and the engine down and releases them. Null is ignored. */
LAPIDOR_ENGINE_EXPORT void lapidor_engine_destroy_controller(LapidorEngineController *controller);

/* The registration entry of the platform services: they live in the application library. */
LAPIDOR_ENGINE_EXPORT void lapidor_plugin_register(LapidorPluginRegistrar *registrar);

#ifdef __cplusplus
}
#endif
