#pragma once

#include "core/network/backend_api_client_provider.h"
#include "core/platform/image_picker_provider.h"
#include "core/state/providers.h"
#include "features/media/data/media_backend_datasource.h"

#include <memory>

namespace lapidor {

inline const Provider<std::shared_ptr<MediaBackendDatasource>> mediaBackendDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<MediaBackendDatasource>(ref.watch(backendApiClientProvider),
            ref.watch(clockProvider), ref.watch(imagePickerProvider));
    },
    "mediaBackendDatasourceProvider"
};

} // namespace lapidor
