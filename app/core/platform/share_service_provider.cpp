/*
 * Assembles the desktop share service from a save picker and a callback that announces the saved
 * file, and offers it through a provider.
 */
#include "core/platform/share_service_provider.h"

#include "core/platform/desktop_file_picker.h"
#include "core/platform/desktop_share_service.h"
#include "core/widgets/save_as_dialog.h"
#include "core/widgets/saved_file_notice.h"

#include <QApplication>

namespace lapidor {

// The callback captures opener and clock by value, so both stay alive as long as the service keeps
// it.
std::shared_ptr<ShareService> makeDesktopShareService(
    std::shared_ptr<FolderOpener> opener, std::shared_ptr<Clock> clock)
{
    // "Сохранить как…" asks inside the window; the folder is still picked by the system.
    return std::make_shared<DesktopShareService>(
        std::make_shared<InWindowSavePicker>(std::make_shared<DesktopFilePicker>()),
        [opener, clock](const QString &savedPath) {
            // activeWindow() is null when no window of the application has the focus; no notice is
            // shown then.
            if (QWidget *window = QApplication::activeWindow())
                showSavedFileNotice(window, savedPath, clock, opener);
        });
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<ShareService>> shareServiceProvider {
    [](Ref &ref) {
        return makeDesktopShareService(ref.watch(folderOpenerProvider), ref.read(clockProvider));
    },
    "shareServiceProvider"
};

} // namespace lapidor
