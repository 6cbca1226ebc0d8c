// Stand-ins for the application library that drive the host's and the engine's paths.
#include "app_entry.h"

#if defined(LAPIDOR_FAKE_ENTRY_RECORDS)
#include <QWidget>

#include <string>
#include <vector>

namespace {
std::vector<std::string> receivedArguments;
int prestarts = 0;
}

extern "C" Q_DECL_EXPORT void lapidor_app_prestart()
{
    ++prestarts;
}

extern "C" Q_DECL_EXPORT int fake_app_prestart_count()
{
    return prestarts;
}

// Fills the window with one child and keeps the arguments, which the test reads back.
extern "C" Q_DECL_EXPORT int lapidor_app_main(QWidget *window, int argc, const char *const *argv)
{
    receivedArguments.assign(argv, argv + argc);
    auto *root = new QWidget(window);
    root->setObjectName(QStringLiteral("fakeRoot"));
    return 0;
}

extern "C" Q_DECL_EXPORT int fake_app_argument_count()
{
    return int(receivedArguments.size());
}

extern "C" Q_DECL_EXPORT const char *fake_app_argument(int index)
{
    return receivedArguments.at(std::size_t(index)).c_str();
}
#elif defined(LAPIDOR_FAKE_ENTRY_RESULT)
extern "C" Q_DECL_EXPORT int lapidor_app_main(QWidget *, int, const char *const *)
{
    return LAPIDOR_FAKE_ENTRY_RESULT;
}
#else
// A library without the entry point.
extern "C" Q_DECL_EXPORT int lapidor_other_function()
{
    return 0;
}
#endif
