#pragma once

#include "core/state/providers.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace lapidor {

// The organisation's name for the top line of the workbooks: the requisites' company name,
// trimmed; a line of 20 underscores to fill in by hand when it is empty or cannot be read.
QCoro::Task<QString> exportOrgName(ProviderContainer &container);

// Hands the bytes on as one file of the given name (a bare name, no folders) through the
// system's share facility; completes when it has been called. Its failures reach the caller.
using XlsxShare = std::function<QCoro::Task<void>(QByteArray bytes, QString fileName)>;
extern const Provider<XlsxShare> xlsxShareProvider;

} // namespace lapidor
