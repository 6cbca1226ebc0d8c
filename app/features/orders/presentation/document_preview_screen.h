#pragma once

#include "core/state/async_value.h"
#include "features/orders/domain/saved_document.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>

class QStackedWidget;
class QToolButton;

namespace lapidor {

class Clock;
class DocumentsRepository;
class DocumentsStateView;
class PdfPreview;
class ProgressRing;
class ProviderContainer;
class S;

// The PDF the server makes for an order and a document kind, opened over the documents page:
// printed and shared through the preview, and kept on the server by the save action (after
// which the order's saved documents reload). Escape and the back arrow close it.
//
// Object names: "document-preview-back", "document-preview-title", "document-preview-subtitle",
// "document-preview-save", "document-preview-saving", "document-preview-state",
// "document-preview-pdf".
class DocumentPreviewScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxFileSegment = 64;

    DocumentPreviewScreen(ProviderContainer &container, QString orderId, DocumentType type,
        QString subtitle, QWidget *parent = nullptr);

    // Every character but an ASCII letter, digit, "_" or "-" becomes "_"; empty gives
    // "document"; at most 64 characters.
    static QString sanitizeFileSegment(const QString &text);
    // "<kind code>_<order id>.pdf", both sanitised.
    static QString fileName(DocumentType type, const QString &orderId);
    // What the user reads about a failed load or save.
    static QString humanError(const S &s, const std::exception_ptr &error);

    bool isSaving() const { return m_saving; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showValue(const AsyncValue<QByteArray> &value);
    void saveDocument();
    void setSaving(bool saving);
    static QCoro::Task<void> runSave(QPointer<DocumentPreviewScreen> self,
        ProviderContainer *container, std::shared_ptr<DocumentsRepository> repository,
        std::shared_ptr<Clock> clock, const S *s, QString orderId, DocumentType type);

    ProviderContainer &m_container;
    const S &m_s;
    QString m_orderId;
    DocumentType m_type;
    bool m_saving = false;

    QToolButton *m_save;
    ProgressRing *m_savingRing;
    QStackedWidget *m_body;
    DocumentsStateView *m_state;
    QPointer<PdfPreview> m_pdf;
};

} // namespace lapidor
