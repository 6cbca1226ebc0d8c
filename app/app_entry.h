#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The one entry point of the application library. The host loads the library at run time and
// calls it with its main window (not yet shown) and its command-line arguments without the
// program path, encoded in UTF-8. It builds the application into the window and returns 0, or
// non-zero when the application cannot be brought up. A QApplication must already exist.
extern "C" Q_DECL_EXPORT int lapidor_app_main(QWidget *window, int argc, const char *const *argv);

// Optional. The host calls it once, on the thread that loaded the library, as soon as the
// library is loaded: perhaps before the QApplication exists, and before lapidor_app_main. It
// starts work that needs no application object and that the first screen waits for.
extern "C" Q_DECL_EXPORT void lapidor_app_prestart();

namespace lapidor {

using AppPrestartFunction = void (*)();
inline constexpr const char *appPrestartSymbol = "lapidor_app_prestart";
using AppMainFunction = int (*)(QWidget *window, int argc, const char *const *argv);
inline constexpr const char *appMainSymbol = "lapidor_app_main";

} // namespace lapidor
