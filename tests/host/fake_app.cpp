// Stand-ins for the application library that drive the host's failure paths.
#include "app_entry.h"

#ifdef LAPIDOR_FAKE_ENTRY_RESULT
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
