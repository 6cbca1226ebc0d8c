#pragma once

#include "core/platform/file_picker.h"
#include "core/platform/share_service.h"
#include "core/platform/url_launcher.h"

#include <memory>

namespace lapidor {

// The desktop has no share sheet: sharing saves a copy where the user chooses (only the user
// may read it) and opens the folder that holds it, from where the user passes the file on.
class DesktopShareService : public ShareService
{
public:
    DesktopShareService(
        std::shared_ptr<FilePicker> filePicker, std::shared_ptr<UrlLauncher> urlLauncher);

    QCoro::Task<bool> shareFile(QString filePath) override;

private:
    std::shared_ptr<FilePicker> m_filePicker;
    std::shared_ptr<UrlLauncher> m_urlLauncher;
};

} // namespace lapidor
