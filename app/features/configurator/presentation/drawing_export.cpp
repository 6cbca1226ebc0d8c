/*
 * Exports the design as a PDF drawing to the print dialog and supplies the header button that
 * starts it. exportDrawing() checks that an export may begin, marks the model busy and awaits
 * runDrawingExport(), which gathers the inputs, builds the document and prints it. A failure comes
 * back as a DrawingFailure naming the step, and drawingFailureReason() turns it into the words of
 * the notice. The busy flag lives in the model's state, so it both blocks a second export and,
 * through changed(), switches the button to its ring.
 */
#include "features/configurator/presentation/drawing_export.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/platform/print_service_provider.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/utils/app_assets.h"
#include "core/utils/errors.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/page_header.h"
#include "core/widgets/pdf_preview.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/configurator_output.h"
#include "features/configurator/domain/monument_drawing_data.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/monument_drawing.h"
#include "features/settings/data/org_requisites_providers.h"

#include <QLoggingCategory>
#include <QToolButton>

#include <typeinfo>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcDrawingExport, "lapidor.configurator.drawing", QtWarningMsg)

// The step an export failed in, for the words the user reads.
enum class DrawingStep { Picture, Fonts, Build, Print };

// A step's failure in Russian: the technical detail goes to the log only.
QString drawingFailureReason(DrawingStep step, const std::exception_ptr &error)
{
    // Rethrown to sort the failure by type. The specific types stand before std::exception so that
    // their own wording wins; what falls past the handlers is worded by step below.
    try {
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        return e.message(); // written for the user
    } catch (const MonumentDrawingError &e) {
        qCWarning(lcDrawingExport) << "drawing PDF failed:" << e.what();
        switch (e.kind()) {
        case MonumentDrawingError::Kind::Font:
            return QStringLiteral("шрифт документа не читается");
        case MonumentDrawingError::Kind::Picture:
            return QStringLiteral("снимок модели или логотип не читается");
        case MonumentDrawingError::Kind::Writer:
            break;
        }
        return QStringLiteral("не удалось записать PDF");
    } catch (const std::exception &e) {
        qCWarning(lcDrawingExport) << "drawing export failed at step" << int(step) << typeid(e).name()
                                   << e.what();
    } catch (...) {
        qCWarning(lcDrawingExport) << "drawing export failed at step" << int(step);
    }
    switch (step) {
    case DrawingStep::Picture:
        return QStringLiteral("не удалось получить снимок 3D-модели");
    case DrawingStep::Fonts:
        return QStringLiteral("не найдены шрифты документа");
    case DrawingStep::Build:
        return QStringLiteral("не удалось записать PDF");
    case DrawingStep::Print:
        break;
    }
    return QStringLiteral("не удалось открыть печать");
}

void showDrawingNotice(const QPointer<QWidget> &screen, ProviderContainer &container, const QString &text)
{
    // The screen may have been destroyed or hidden during the export's waits; then the notice is
    // dropped.
    if (screen && screen->isVisible())
        SnackBar::show(screen->window(), text, *container.read(clockProvider));
}

void setDrawingBusy(const QPointer<ConfiguratorModel> &model, bool busy)
{
    // Goes through update() rather than write(), because the button learns of the flag from
    // changed().
    if (model)
        model->update([busy](ConfiguratorState &s) { s.output.drawingBusy = busy; });
}

// The organisation's name; a failure of the requisites only leaves the fallbacks.
QCoro::Task<QString> drawingOrgNameOf(ProviderContainer &container)
{
    const std::optional<QString> slug = container.read(authProvider).tenantSlug;
    std::optional<QString> company;
    try {
        company = (co_await container.read(orgRequisitesProvider.future())).companyName;
    } catch (...) {
        qCWarning(lcDrawingExport) << "requisites unavailable for the drawing";
    }
    co_return drawingOrgName(company, slug);
}

std::optional<QByteArray> drawingLogo()
{
    try {
        // A logo that cannot be read gives none instead of an exception, so the drawing is still
        // made without it.
        return readAppAsset(QStringLiteral("assets/branding/logo_full.png"));
    } catch (const std::exception &e) {
        qCWarning(lcDrawingExport) << "drawing without the logo:" << e.what();
        return std::nullopt;
    }
}

// The steps after the busy flag is set; throws with the step it failed in.
struct DrawingFailure
{
    DrawingStep step;
    // Keeps the original exception, whose type drawingFailureReason() needs to choose its text.
    std::exception_ptr error;
};

QCoro::Task<void> runDrawingExport(
    ProviderContainer &container, QPointer<ConfiguratorModel> model, DrawingScreenshot capture)
{
    // Moved on just before each stage, so the handler at the end knows where the exception arose:
    // a bold font that cannot be read, for example, is reported as Fonts, not Build.
    DrawingStep step = DrawingStep::Picture;
    try {
        const std::optional<QByteArray> picture = co_await capture();
        const std::optional<QByteArray> logo = drawingLogo();
        const QString orgName = co_await drawingOrgNameOf(container);
        // The model is tested after both waits and before its state is read. The drawing therefore
        // shows the design as it stands now, not as it was at the press, and the model is not read
        // again after this.
        if (!model)
            co_return; // the screen went meanwhile
        const MonumentDrawingData data
            = buildDrawingData(model->state(), picture, logo, orgName, container.read(clockProvider)->now());
        step = DrawingStep::Fonts;
        const QByteArray regular = readAppAsset(QStringLiteral("assets/web3d/fonts/PTSans-Regular.ttf"));
        const QByteArray bold = readAppAsset(QStringLiteral("assets/web3d/fonts/PTSans-Bold.ttf"));
        step = DrawingStep::Build;
        const QByteArray pdf = co_await buildMonumentDrawingPdf(data, bold, regular);
        step = DrawingStep::Print;
        // Holding the shared pointer keeps the service alive while the print call is awaited.
        const std::shared_ptr<PrintService> print = container.read(printServiceProvider);
        // Thrown inside the try, so it travels as a DrawingFailure like the rest; as a StateError
        // its message reaches the user word for word.
        if (!print || !print->canPrint())
            throw StateError(QStringLiteral("печать на этом компьютере недоступна"));
        // The dialog asks for no format of its own: these bytes are the document.
        co_await print->printPdf(pdf, drawingJobName(data.code));
    } catch (...) {
        throw DrawingFailure { step, std::current_exception() };
    }
}

} // namespace

QString drawingOrgName(const std::optional<QString> &companyName, const std::optional<QString> &tenantSlug)
{
    const QString company = companyName.value_or(QString()).trimmed();
    if (!company.isEmpty())
        return company;
    // The slug is trimmed only for the test. A blank company with the slug " north " gives " north
    // ", spaces included, while the company " ABC " gives "ABC".
    if (tenantSlug && !tenantSlug->trimmed().isEmpty())
        return *tenantSlug;
    return QStringLiteral("lapidor");
}

QString drawingJobName(const QString &code)
{
    // The extension is added after the name has been made safe, so the rule works on the title and
    // code alone.
    return fileNameSafe(QStringLiteral("Чертёж памятника ") + code) + QStringLiteral(".pdf");
}

QCoro::Task<void> exportDrawing(QPointer<QWidget> screen, ProviderContainer &container,
    QPointer<ConfiguratorModel> model, DrawingPreviewSource preview)
{
    // No co_await lies between this test and setting the flag below, so a second press cannot slip
    // in during a suspension and start another export.
    if (!model || model->state().output.drawingBusy)
        co_return;
    // The day comes from the clock provider, the same source that gives the drawing its time.
    const QDate today = container.read(clockProvider)->now().toQDateTime().date();
    if (const std::optional<QString> refusal = validateForOutput(model->state(), today)) {
        showDrawingNotice(screen, container, *refusal);
        co_return;
    }
    // A missing preview source and a source that offers nothing both end as "not ready". This and
    // the refusal above come before the flag is set, so they have nothing to clear.
    DrawingScreenshot capture = preview ? preview() : DrawingScreenshot();
    if (!capture) {
        showDrawingNotice(screen, container, QStringLiteral("Модель ещё не готова"));
        co_return;
    }
    setDrawingBusy(model, true);
    // Both handlers only store the reason, so control reaches the notice and the clearing of the
    // flag after a failure as well as after success.
    std::optional<QString> failure;
    try {
        co_await runDrawingExport(container, model, std::move(capture));
    } catch (const DrawingFailure &f) {
        failure = drawingFailureReason(f.step, f.error);
    } catch (...) {
        failure = drawingFailureReason(DrawingStep::Print, std::current_exception());
    }
    if (failure)
        showDrawingNotice(screen, container, QStringLiteral("Не удалось сформировать PDF: ") + *failure);
    // Also reached when the export stopped because the model was gone; the guarded pointer then
    // makes this do nothing.
    setDrawingBusy(model, false);
}

namespace {

// The app-bar button: the PDF icon, or the ring in its place while an export runs.
class DrawingActionButton : public QWidget
{
public:
    DrawingActionButton(QWidget *screen, ProviderContainer &container, ConfiguratorModel *model,
        DrawingPreviewSource preview, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
    {
        setObjectName(QStringLiteral("configurator-drawing-action"));
        setFixedSize(48, 48);
        m_button = iconButton(QStringLiteral("picture_as_pdf"), QStringLiteral("Чертёж / эскиз (PDF)"),
            QStringLiteral("configurator-drawing"), this);
        m_button->move(0, 0);
        m_ring = new ProgressRing(18, 2, this);
        m_ring->setObjectName(QStringLiteral("configurator-drawing-busy"));
        m_ring->setFixedSize(18, 18);
        // Centres the ring in the 48 px button: (48 - 18) / 2 = 15.
        m_ring->move(15, 15);
        m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPointer<QWidget> screenGuard(screen);
        QPointer<ConfiguratorModel> modelGuard(model);
        ProviderContainer *owner = &container;
        // The export can outlive this button, so the click hands it guarded pointers to the screen
        // and model. The container goes as a plain pointer and must outlive any export started
        // here.
        connect(m_button, &QToolButton::clicked, this, [screenGuard, owner, modelGuard, preview] {
            launchDetached(exportDrawing(screenGuard, *owner, modelGuard, preview),
                QStringLiteral("export the monument drawing"));
        });
        connect(model, &ConfiguratorModel::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    void refresh()
    {
        const ConfiguratorState &s = m_model->state();
        // Set before the early return below, so switching the monument on or off takes effect even
        // when the busy flag has not changed.
        setVisible(s.sections.monumentOn);
        const bool busy = s.output.drawingBusy;
        if (busy == m_busy)
            return;
        m_busy = busy;
        m_button->setEnabled(!busy);
        m_button->setIcon(busy ? QIcon() : materialIcon(QStringLiteral("picture_as_pdf")));
        m_ring->setVisible(busy);
    }

    ConfiguratorModel *m_model;
    QToolButton *m_button;
    ProgressRing *m_ring;
    bool m_busy = true; // so that the first refresh sets the button up
};

} // namespace

QWidget *installDrawingAction(QWidget *screen, ProviderContainer &container, ConfiguratorModel *model,
    DrawingPreviewSource preview)
{
    // Looks among the screen's direct children only, so a header nested deeper is not used. The
    // screen itself must not be null; without a header or a model no button is made.
    auto *header = screen->findChild<PageHeader *>(QString(), Qt::FindDirectChildrenOnly);
    if (!header || !model)
        return nullptr;
    auto *action = new DrawingActionButton(screen, container, model, std::move(preview), header);
    header->addAction(action);
    return action;
}

} // namespace lapidor
