#pragma once

#include "core/platform/file_picker.h"
#include "core/platform/share_service.h"

#include <functional>
#include <memory>

namespace lapidor {

// The desktop has no share sheet: sharing saves a copy where the user chooses (only the user
// may read it), from where the user passes the file on. The save starts in the folder of the
// last one (startingSaveFolder), which it then remembers. `saved` tells the user where the copy
// went (and offers to open its folder); nothing opens by itself.
class DesktopShareService : public ShareService
{
public:
    using Saved = std::function<void(const QString &savedPath)>;

    explicit DesktopShareService(std::shared_ptr<FilePicker> filePicker, Saved saved = {});

    QCoro::Task<bool> shareFile(QString filePath) override;
    QCoro::Task<std::optional<QString>> shareFileQuietly(QString filePath) override;

private:
    std::shared_ptr<FilePicker> m_filePicker;
    Saved m_saved;
};

} // namespace lapidor
