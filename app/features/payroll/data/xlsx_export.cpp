#include "features/payroll/data/xlsx_export.h"

#include "core/async/worker.h"
#include "core/platform/platform_error.h"
#include "core/platform/share_service_provider.h"
#include "core/utils/errors.h"
#include "features/settings/data/org_requisites_providers.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace lapidor {

namespace {

const QString exportOrgPlaceholder = QStringLiteral("____________________");

// The file, in a temporary folder of its own; the share service copies it away.
std::shared_ptr<QTemporaryDir> writeXlsxFile(const QByteArray &bytes, const QString &fileName)
{
    auto dir = std::make_shared<QTemporaryDir>();
    if (!dir->isValid())
        throw PlatformError(QStringLiteral("нет временной папки для файла"));
    QFile file(dir->filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw PlatformError(QStringLiteral("файл не записан"));
    return dir;
}

QCoro::Task<void> shareXlsxFile(
    std::shared_ptr<ShareService> share, QByteArray bytes, QString fileName)
{
    // The name becomes a path in a folder of ours: nothing may lead out of it.
    if (fileName.isEmpty() || fileName == u"." || fileName == u".." || fileName.contains(u'/')
        || fileName.contains(u'\\'))
        throw ArgumentError(QStringLiteral("Not a bare file name: ") + fileName);
    // Writing and removing the file are disk work: a worker's, not the UI thread's.
    std::shared_ptr<QTemporaryDir> dir = co_await onWorker(
        [bytes = std::move(bytes), fileName] { return writeXlsxFile(bytes, fileName); });
    const QString path = dir->filePath(fileName);
    std::exception_ptr failure;
    try {
        co_await share->shareFile(path);
    } catch (...) {
        failure = std::current_exception();
    }
    // The folder goes with the job's last reference, on the worker.
    co_await onWorker([dir = std::move(dir)] {});
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

QCoro::Task<QString> exportOrgName(ProviderContainer &container)
{
    QString name;
    try {
        name = (co_await container.read(orgRequisitesProvider.future())).companyName.trimmed();
    } catch (...) {
        // Any failure leaves the line to be filled in by hand.
    }
    co_return name.isEmpty() ? exportOrgPlaceholder : name;
}

const Provider<XlsxShare> xlsxShareProvider { [](Ref &ref) -> XlsxShare {
                                                 auto share = ref.watch(shareServiceProvider);
                                                 return
                                                     [share](QByteArray bytes, QString fileName) {
                                                         return shareXlsxFile(share,
                                                             std::move(bytes), std::move(fileName));
                                                     };
                                             },
    "xlsxShareProvider" };

} // namespace lapidor
