#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace lapidor {

class ConfiguratorModel;
class ProviderContainer;

// The still picture of the live 3D preview: none while its web view is not ready.
using DrawingScreenshot = std::function<QCoro::Task<std::optional<QByteArray>>()>;
// What the screen's 3D preview offers now: an empty function while there is no live preview.
using DrawingPreviewSource = std::function<DrawingScreenshot()>;

// The name in the drawing's header: the company name trimmed; when that is missing or blank,
// the tenant's slug as it is (unless blank), else "lapidor".
QString drawingOrgName(const std::optional<QString> &companyName, const std::optional<QString> &tenantSlug);
// The print job: "Чертёж памятника " + code under the order documents' file-name rule (an
// order number such as "12/2025" would name a folder) and ".pdf".
QString drawingJobName(const QString &code);

// "Чертёж / эскиз (PDF)": checks the design, takes the still picture, the logo and the
// organisation's name, builds the drawing and opens the print dialog with it. A press while
// an export runs does nothing; every outcome is the dialog or a notice on the screen; the busy
// flag goes when the export ends, as long as the screen's model lives.
QCoro::Task<void> exportDrawing(QPointer<QWidget> screen, ProviderContainer &container,
    QPointer<ConfiguratorModel> model, DrawingPreviewSource preview);

// Adds the drawing's icon button at the end of the screen's page header: shown while the
// monument is on; while an export runs, disabled with an 18 px ring in place of its icon.
QWidget *installDrawingAction(QWidget *screen, ProviderContainer &container, ConfiguratorModel *model,
    DrawingPreviewSource preview);

} // namespace lapidor
