#pragma once

#include "core/state/providers.h"

#include <memory>

namespace lapidor {

class BarcodeSource;

// The camera that reads QR codes (the desktop's default camera); tests override it with a fake.
extern const Provider<std::shared_ptr<BarcodeSource>> barcodeSourceProvider;

} // namespace lapidor
