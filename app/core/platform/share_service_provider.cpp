#include "core/platform/share_service_provider.h"

#include "core/platform/desktop_file_picker.h"
#include "core/platform/desktop_share_service.h"
#include "core/widgets/save_as_dialog.h"
#include "core/widgets/snack_bar.h"

#include <QApplication>

namespace lapidor {

std::shared_ptr<ShareService> makeDesktopShareService(
    std::shared_ptr<UrlLauncher> urlLauncher, std::shared_ptr<Clock> clock)
{
    // "Сохранить как…" asks inside the window; the folder is still picked by the system.
    return std::make_shared<DesktopShareService>(
        std::make_shared<InWindowSavePicker>(std::make_shared<DesktopFilePicker>()),
        std::move(urlLauncher), [clock](const QString &text) {
            if (QWidget *window = QApplication::activeWindow(); window && clock)
                SnackBar::show(window, text, *clock,
                    SnackBar::Options { .duration = std::chrono::seconds(8) });
        });
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<ShareService>> shareServiceProvider {
    [](Ref &ref) {
        return makeDesktopShareService(ref.watch(urlLauncherProvider), ref.read(clockProvider));
    },
    "shareServiceProvider"
};

} // namespace lapidor
