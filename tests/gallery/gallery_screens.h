#pragma once

#include "gallery/gallery_auth.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace lapidor::test {

// A screen of the program as the gallery renders it: at 1400, 800 and 480 px wide, in both
// themes. build makes the screen ready to show (fakes and data of its own).
struct GalleryScreen
{
    QString name;
    std::function<std::unique_ptr<QWidget>()> build;
};

// The screens in the gallery; each screen adds itself here.
inline QList<GalleryScreen> galleryScreens()
{
    return {
        { QStringLiteral("login"), galleryLogin },
        { QStringLiteral("login-tenant-choice"), galleryLoginTenantChoice },
        { QStringLiteral("invite-registration"), galleryInviteRegistration },
        { QStringLiteral("invites"), galleryInvites },
    };
}

} // namespace lapidor::test
