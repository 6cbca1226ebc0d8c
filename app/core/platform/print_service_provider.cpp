#include "core/platform/print_service_provider.h"

#include "core/platform/desktop_print_service.h"

namespace lapidor {

std::shared_ptr<PrintService> makeDesktopPrintService()
{
    return std::make_shared<DesktopPrintService>();
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<PrintService>> printServiceProvider {
    [](Ref &) { return makeDesktopPrintService(); }, "printServiceProvider"
};

} // namespace lapidor
