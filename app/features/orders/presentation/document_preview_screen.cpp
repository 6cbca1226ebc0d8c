/*
 * Shows a generated order document as a PDF, with a bar for going back and saving it. The preview
 * follows an observed provider: its value switches the body between a state view for loading and
 * errors and the PDF itself, and retrying invalidates that same provider entry. Saving runs apart
 * from this as a detached coroutine that asks the repository to generate the document and reports
 * in a notice. That task may outlast the screen, so it reaches the widget only through a QPointer
 * checked after the wait.
 */
#include "features/orders/presentation/document_preview_screen.h"

#include "core/async/detached.h"
#include "core/network/backend_api_exception.h"
#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/pdf_preview.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/documents_providers.h"
#include "features/orders/data/documents_repository.h"
#include "features/orders/presentation/documents_screen_states.h"
#include "l10n/s.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

Q_LOGGING_CATEGORY(lcDocumentsPreview, "lapidor.documents.preview", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDocumentsPreviewTimeout, "lapidor.documents.preview.timeout", QtWarningMsg)

namespace {

// Finds the HTTP status behind a failure by rethrowing it and matching its type. A
// BackendApiException is read directly or as the immediate cause of a DocumentException; deeper
// nesting is not followed. Other errors give nullopt. error must not be null, since rethrowing a
// null exception_ptr is undefined.
std::optional<int> previewFailureStatus(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        return e.statusCode();
    } catch (const DocumentException &e) {
        try {
            // A DocumentException may come without a cause; then the function falls through to
            // nullopt.
            if (e.cause())
                std::rethrow_exception(e.cause());
        } catch (const BackendApiException &inner) {
            return inner.statusCode();
        } catch (...) {
        }
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

DocumentPreviewScreen::DocumentPreviewScreen(ProviderContainer &container, QString orderId,
    DocumentType type, QString subtitle, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_s(*container.read(sProvider))
    , m_orderId(std::move(orderId))
    , m_type(type)
{
    setObjectName(QStringLiteral("document-preview-screen"));

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 8, 4);
    barRow->setSpacing(4);
    QToolButton *back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Назад"),
        QStringLiteral("document-preview-back"), bar);
    connect(back, &QToolButton::clicked, this, &QWidget::close);
    barRow->addWidget(back);
    barRow->addSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new ThemedLabel(documentTypeLabel(m_type), &ColorScheme::onSurface, 20, bar);
    title->setObjectName(QStringLiteral("document-preview-title"));
    titles->addWidget(title);
    if (!subtitle.isEmpty()) {
        auto *sub = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 12, bar);
        sub->setObjectName(QStringLiteral("document-preview-subtitle"));
        titles->addWidget(sub);
    }
    barRow->addLayout(titles, 1);
    m_save = iconButton(QStringLiteral("save"), m_s.documentSave(),
        QStringLiteral("document-preview-save"), bar);
    connect(m_save, &QToolButton::clicked, this, &DocumentPreviewScreen::saveDocument);
    barRow->addWidget(m_save);
    m_savingRing = new ProgressRing(20, 2, bar);
    m_savingRing->setObjectName(QStringLiteral("document-preview-saving"));
    m_savingRing->hide();
    barRow->addWidget(m_savingRing);

    m_body = new QStackedWidget(this);
    m_state = new DocumentsStateView(container.read(clockProvider), m_s.retry(), m_body);
    m_state->setObjectName(QStringLiteral("document-preview-state"));
    m_state->retryButton()->setProperty("variant", QStringLiteral("filled"));
    const DocumentPreviewRequest request { m_orderId, m_type };
    ProviderContainer *target = &m_container;
    // Captures the same request that is observed below; a differing one would invalidate another
    // entry and leave this screen's error in place.
    connect(m_state, &DocumentsStateView::retryAccepted, this,
        [target, request] { target->invalidate(documentPreviewProvider(request)); });
    m_body->addWidget(m_state);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_body, 1);

    // Registered once m_state and m_body exist, as showValue uses both.
    observe(this, m_container, documentPreviewProvider(request),
        [this](const AsyncValue<QByteArray> &value) { showValue(value); });
}

// Replaces each UTF-16 unit outside ASCII letters, digits, underscore and hyphen by one
// underscore, so "A/12 b" becomes "A_12_b" and a Cyrillic letter becomes "_". Empty text gives
// "document", so a segment is not blank, and longer results are cut to maxFileSegment.
QString DocumentPreviewScreen::sanitizeFileSegment(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
            || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        out.append(keep ? c : QLatin1Char('_'));
    }
    if (out.isEmpty())
        return QStringLiteral("document");
    return out.left(maxFileSegment);
}

// Each part is cleaned and cut on its own, so a long type cannot push out the order id. The dot of
// the extension is the only one in the name.
QString DocumentPreviewScreen::fileName(DocumentType type, const QString &orderId)
{
    return sanitizeFileSegment(documentTypeApiValue(type)) + QLatin1Char('_')
        + sanitizeFileSegment(orderId) + QStringLiteral(".pdf");
}

// Picks the message in three steps: timeout, then a known status, then a status found in the
// error's text. A known status settles it, so 500 gives the connection message without the text
// being searched.
QString DocumentPreviewScreen::humanError(const S &s, const std::exception_ptr &error)
{
    if (isNetworkTimeout(error))
        return s.documentTimeout();
    if (const std::optional<int> status = previewFailureStatus(error)) {
        if (*status == 401 || *status == 403)
            return s.documentAccessDenied();
        if (*status == 404)
            return s.documentNotFound();
        return s.documentConnectionError();
    }
    // The lookarounds reject codes inside longer numbers: "status 404" matches, "14042" does not.
    // If several codes occur, the first one in the text counts.
    static const QRegularExpression statusInText(QStringLiteral("(?<!\\d)(401|403|404)(?!\\d)"));
    const QRegularExpressionMatch match = statusInText.match(documentFailureText(error));
    if (!match.hasMatch())
        return s.documentConnectionError();
    return match.captured(1) == QLatin1String("404") ? s.documentNotFound()
                                                     : s.documentAccessDenied();
}

void DocumentPreviewScreen::showValue(const AsyncValue<QByteArray> &value)
{
    // Loading is tested first, so a value that reports loading shows the spinner whatever else it
    // carries.
    if (value.isLoading()) {
        m_state->showSpinner();
        m_body->setCurrentWidget(m_state);
        return;
    }
    if (value.hasError()) {
        m_state->showError(humanError(m_s, value.error()));
        m_body->setCurrentWidget(m_state);
        return;
    }
    // Replaced only when new data arrives; during a reload or an error the previous preview stays
    // in the stack, hidden behind the state view. On the first value there is none and the delete
    // does nothing. Destroying the widget also takes it out of the stack.
    delete m_pdf;
    m_pdf = new PdfPreview(m_container, value.value(), fileName(m_type, m_orderId), m_body);
    m_pdf->setObjectName(QStringLiteral("document-preview-pdf"));
    m_body->addWidget(m_pdf);
    m_body->setCurrentWidget(m_pdf);
}

// Keeps the flag, the button and the ring in step: the ring takes the button's place while a save
// runs, and the flag is what saveDocument tests.
void DocumentPreviewScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setVisible(!saving);
    m_save->setEnabled(!saving);
    m_savingRing->setVisible(saving);
}

void DocumentPreviewScreen::saveDocument()
{
    if (m_saving)
        return;
    // Set before the task starts, so a second click finds m_saving true and starts no second save.
    setSaving(true);
    launchDetached(runSave(QPointer<DocumentPreviewScreen>(this), &m_container,
                       m_container.read(documentsRepositoryProvider),
                       m_container.read(clockProvider), &m_s, m_orderId, m_type),
        QStringLiteral("Document save"));
}

// Works from its arguments rather than the screen's members, as the screen may be closed during
// the wait. container and s are plain pointers and must outlive the task. An error is kept in
// failure instead of being handled in the catch, so that success and failure share the ending that
// shows the notice and restores the button.
QCoro::Task<void> DocumentPreviewScreen::runSave(QPointer<DocumentPreviewScreen> self,
    ProviderContainer *container, std::shared_ptr<DocumentsRepository> repository,
    std::shared_ptr<Clock> clock, const S *s, QString orderId, DocumentType type)
{
    std::exception_ptr failure;
    try {
        co_await withDocumentTimeLimit(repository->generateDocument(orderId, type), clock,
            DocumentsRepository::requestLimit, QStringLiteral("Document save timed out"));
    } catch (...) {
        failure = std::current_exception();
    }
    QString notice;
    if (!failure) {
        // Done before self is checked: the list of saved documents has to be refreshed even when
        // the screen is gone.
        container->invalidate(savedDocumentsProvider(orderId));
        notice = s->documentSavedNotice();
    } else if (isNetworkTimeout(failure)) {
        qCWarning(lcDocumentsPreviewTimeout).noquote()
            << QStringLiteral("Preview timeout: ") + documentFailureText(failure);
        notice = s->documentTimeout();
    } else {
        // Only affects the wording of the log entry; the user's notice comes from humanError
        // either way.
        bool expected = false;
        try {
            std::rethrow_exception(failure);
        } catch (const DocumentException &) {
            expected = true;
        } catch (...) {
        }
        qCWarning(lcDocumentsPreview).noquote()
            << (expected ? QStringLiteral("Document save failed: ")
                         : QStringLiteral("Document save failed (unexpected): "))
                + documentFailureText(failure);
        notice = humanError(*s, failure);
    }
    // With the screen gone there is no button to restore, and no notice is shown.
    if (!self)
        co_return;
    SnackBar::show(self.data(), notice, *clock);
    self->setSaving(false);
}

void DocumentPreviewScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Keys other than Escape go to the base class, which ignores them so that they reach the
    // parent widget.
    QWidget::keyPressEvent(event);
}

} // namespace lapidor
