#include "features/payroll/data/xlsx_export.h"

#include "core/platform/platform_error.h"
#include "core/platform/share_service_provider.h"
#include "core/utils/errors.h"
#include "features/settings/data/org_requisites_providers.h"

#include <QFile>
#include <QTemporaryDir>

namespace lapidor {

namespace {

const QString exportOrgPlaceholder = QStringLiteral("____________________");

QCoro::Task<void> shareXlsxFile(
    std::shared_ptr<ShareService> share, QByteArray bytes, QString fileName)
{
    // The name becomes a path in a folder of ours: nothing may lead out of it.
    if (fileName.isEmpty() || fileName == u"." || fileName == u".." || fileName.contains(u'/')
        || fileName.contains(u'\\'))
        throw ArgumentError(QStringLiteral("Not a bare file name: ") + fileName);
    // The share service copies the file away; the temporary one goes with this folder.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw PlatformError(QStringLiteral("нет временной папки для файла"));
    const QString path = dir.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw PlatformError(QStringLiteral("файл не записан"));
    file.close();
    co_await share->shareFile(path);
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
