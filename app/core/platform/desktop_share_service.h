#pragma once

#include "core/platform/file_picker.h"
#include "core/platform/share_service.h"
#include "core/platform/url_launcher.h"

#include <functional>
#include <memory>

namespace lapidor {

// The desktop has no share sheet: sharing saves a copy where the user chooses (only the user
// may read it) and opens the folder that holds it, from where the user passes the file on.
// The save starts in the folder of the last one (startingSaveFolder), which it then remembers.
// When the folder does not open (a system without a file manager), `notify` tells where the
// copy went.
class DesktopShareService : public ShareService
{
public:
    using Notice = std::function<void(const QString &text)>;

    DesktopShareService(std::shared_ptr<FilePicker> filePicker,
        std::shared_ptr<UrlLauncher> urlLauncher, Notice notify = {});

    QCoro::Task<bool> shareFile(QString filePath) override;

private:
    std::shared_ptr<FilePicker> m_filePicker;
    std::shared_ptr<UrlLauncher> m_urlLauncher;
    Notice m_notify;
};

} // namespace lapidor
