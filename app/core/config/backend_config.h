#pragma once

#include <QString>
#include <QUrl>

namespace lapidor {

// The backend base URL is one build setting; everything else derives from it.
// Tests and the development backend override it through backendBaseUrlProvider.
QString builtInBackendBaseUrl();

// The REST base: the base URL with one trailing "/" removed.
QString restBaseUrlFrom(const QString &baseUrl);

// The realtime origin: scheme, host and port of the base URL, without its path.
QString realtimeOriginFrom(const QString &baseUrl);

} // namespace lapidor
