/*
 * Declares the URL launcher that relies on the desktop's own URL handling.
 */
#pragma once

#include "core/platform/url_launcher.h"

namespace lapidor {

class DesktopUrlLauncher : public UrlLauncher
{
public:
    QCoro::Task<bool> launch(QUrl url) override;
};

} // namespace lapidor
