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

namespace lapidor {

using AppMainFunction = int (*)(QWidget *window, int argc, const char *const *argv);
inline constexpr const char *appMainSymbol = "lapidor_app_main";

} // namespace lapidor
