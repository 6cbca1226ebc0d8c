/*
 * Bundles one fake per platform service and hands them to the program as a PlatformServices. The
 * test keeps the concrete types to arrange and inspect, while the program sees the same objects
 * through services().
 */
#pragma once

#include "core/platform/platform_services.h"
#include "support/fake_clipboard.h"
#include "support/fake_connectivity.h"
#include "support/fake_file_picker.h"
#include "support/fake_image_picker.h"
#include "support/fake_secure_store.h"
#include "support/fake_share_service.h"
#include "support/fake_url_launcher.h"

#include <memory>

namespace lapidor::test {

// One fake of each platform service, reachable by its own type for arranging and checking.
struct FakePlatformServices
{
    // Each bundle creates its own fakes, so two bundles share no state unless a test swaps in a
    // pointer.
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::shared_ptr<FakeSecureStore> secureStore = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakeFilePicker> filePicker = std::make_shared<FakeFilePicker>();
    std::shared_ptr<FakeUrlLauncher> urlLauncher = std::make_shared<FakeUrlLauncher>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeShareService> share = std::make_shared<FakeShareService>();
    std::shared_ptr<FakeImagePicker> imagePicker = std::make_shared<FakeImagePicker>();

    // Shares the pointers held at the time of the call; replace a fake before calling this, not
    // after.
    PlatformServices services() const
    {
        // The values are matched by position, so their order must follow PlatformServices.
        return PlatformServices { connectivity, secureStore, filePicker, urlLauncher, clipboard,
            share, imagePicker };
    }
};

} // namespace lapidor::test
