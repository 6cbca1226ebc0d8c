/*
 * Builds the media datasource from the REST client, clock and image picker, watching all three
 * rather than reading them once.
 */
#include "features/media/data/media_providers.h"

namespace lapidor {

const Provider<std::shared_ptr<MediaBackendDatasource>> mediaBackendDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<MediaBackendDatasource>(ref.watch(backendApiClientProvider),
            ref.watch(clockProvider), ref.watch(imagePickerProvider));
    },
    "mediaBackendDatasourceProvider"
};

} // namespace lapidor
