/*
 * Declares the provider that hands out the REST media datasource as a shared pointer, with its
 * dependencies filled in.
 */
#pragma once

#include "core/network/backend_api_client_provider.h"
#include "core/platform/image_picker_provider.h"
#include "core/state/providers.h"
#include "features/media/data/media_backend_datasource.h"

#include <memory>

namespace lapidor {

extern const Provider<std::shared_ptr<MediaBackendDatasource>> mediaBackendDatasourceProvider;

} // namespace lapidor
