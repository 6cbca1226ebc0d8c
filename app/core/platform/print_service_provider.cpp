/*
 * Defers loading the print module until canPrint or printPdf is first called, then forwards both
 * to the service its entry point made. Without the module canPrint answers false and printPdf
 * throws PlatformError.
 */
#include "core/platform/print_service_provider.h"

#include "core/platform/data_module.h"
#include "core/platform/device_modules.h"
#include "core/platform/platform_error.h"

namespace lapidor {

namespace {

// The print dialog's code, with Qt Print Support, is loaded with the first question.
class PrintModuleService final : public PrintService
{
public:
    bool canPrint() const override
    {
        const PrintService *printer = service();
        return printer && printer->canPrint();
    }

    QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) override
    {
        PrintService *printer = service();
        // This method is not a coroutine: the exception leaves the call itself, not the returned
        // task, and on success the module's own task is passed on.
        if (!printer)
            throw PlatformError(QStringLiteral("The print module could not be loaded"));
        return printer->printPdf(std::move(pdf), std::move(jobName));
    }

private:
    PrintService *service() const
    {
        if (!m_loaded) {
            // Marked before trying, so a module that failed to load is not looked up again by this
            // object.
            m_loaded = true;
            if (const auto create = reinterpret_cast<CreatePrintServiceFunction>(
                    resolveDataModuleEntry(printModuleFile, printServiceEntry)))
                m_service.reset(create());
        }
        return m_service.get();
    }

    // Mutable because canPrint is const yet may be the call that loads the module.
    mutable bool m_loaded = false;
    mutable std::unique_ptr<PrintService> m_service;
};

} // namespace

std::shared_ptr<PrintService> makeDesktopPrintService()
{
    return std::make_shared<PrintModuleService>();
}

const Provider<std::shared_ptr<PrintService>> printServiceProvider {
    [](Ref &) { return makeDesktopPrintService(); }, "printServiceProvider"
};

} // namespace lapidor
