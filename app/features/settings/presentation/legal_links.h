#pragma once

#include <QString>
#include <QUrl>

namespace lapidor {

// A policy page on the product's web site: the build's site host and a path such as
// "/privacy.html".
QUrl legalPageUrl(const QString &path);
// Only web addresses leave the application from the legal page.
bool isWebUrl(const QUrl &url);
// The build's support address.
QString supportEmail();

} // namespace lapidor
