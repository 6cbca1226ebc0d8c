/*
 * Fetches the QR code of an invoice and shows it in a dialog of three stacked pages: progress,
 * image and failure. openOrderEripQrDialog creates the dialog and starts fillEripQrDialog, which
 * waits for the base64 text, decodes it and ends in showImage or showFailure. The coroutine holds
 * the dialog through a QPointer, so a dialog destroyed during the wait is simply left alone.
 * eripFailureText also serves the ERIP card.
 */
#include "features/orders/presentation/order_erip_qr_dialog.h"

#include "core/async/detached.h"
#include "core/state/container.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/erip_invoice_datasource.h"
#include "features/orders/data/erip_providers.h"
#include "features/orders/presentation/order_document_data.h"
#include "l10n/s.h"

#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

Q_LOGGING_CATEGORY(lcOrderEripQr, "lapidor.orders.erip_qr", QtWarningMsg)

namespace {

constexpr int eripQrContentWidth = 260;
constexpr int eripQrImageSide = 240;
constexpr int eripQrDialogPadding = 24;

// A picture that does not decode is never shown as an empty box.
const QString eripQrUnreadable = QStringLiteral("изображение QR-кода не читается");

// All parameters are taken by value, so they live in the coroutine while it waits, whatever
// happens to the caller's invoice. A failed request and an undecodable picture are caught
// separately because they give different texts.
QCoro::Task<void> fillEripQrDialog(QPointer<OrderEripQrDialog> dialog,
    std::shared_ptr<EripInvoiceBackendDatasource> datasource, QString invoiceId, QString accountNo)
{
    QString base64;
    try {
        base64 = co_await datasource->qrBase64(invoiceId);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcOrderEripQr).noquote() << "erip qr not received: " + describeError(error);
        if (dialog)
            dialog->showFailure(eripFailureText(error));
        co_return;
    }
    // The dialog may have gone during the request. There is no further wait below, so this one
    // check covers the rest of the function.
    if (!dialog)
        co_return;
    try {
        dialog->showImage(decodeEripQrImage(base64), accountNo);
    } catch (const std::exception &e) {
        qCWarning(lcOrderEripQr).noquote() << "erip qr unreadable: " << e.what();
        dialog->showFailure(eripQrUnreadable);
    }
}

} // namespace

// Rethrows because the type of a stored exception can only be found by catching it. The pointer
// must not be null.
QString eripFailureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EripInvoiceException &e) {
        return e.message();
    } catch (...) {
        return userErrorText(error);
    }
}

OrderEripQrDialog::OrderEripQrDialog(QWidget *anchor, const S &s)
    : InWindowDialog(anchor)
    , m_s(s)
{
    setObjectName(QStringLiteral("erip-qr-dialog"));
    setTitle(s.eripQrTitle());
    // The panel is 260 + 2 * 24 = 308 wide as long as the window has at least 340; in a window of
    // 320 it shrinks to 288.
    setPanelShape(
        [](int windowWidth) {
            return std::min(eripQrContentWidth + 2 * eripQrDialogPadding, windowWidth - 32);
        },
        28, eripQrDialogPadding);

    // The order in which pages are added matters: 0 is progress, 1 the image, 2 the failure, and
    // showImage and showFailure select by these numbers. A stacked widget starts on the first page
    // added, so the dialog opens on progress.
    m_pages = new QStackedWidget;
    m_pages->setMaximumWidth(eripQrContentWidth);

    auto *progress = new QWidget(m_pages);
    progress->setObjectName(QStringLiteral("erip-qr-progress"));
    auto *progressColumn = new QVBoxLayout(progress);
    progressColumn->setContentsMargins(0, 24, 0, 24);
    progressColumn->addWidget(new CircularProgress(progress), 0, Qt::AlignCenter);
    m_pages->addWidget(progress);

    auto *shown = new QWidget(m_pages);
    auto *shownColumn = new QVBoxLayout(shown);
    shownColumn->setContentsMargins(0, 0, 0, 0);
    shownColumn->setSpacing(12);
    m_image = new QLabel(shown);
    m_image->setObjectName(QStringLiteral("erip-qr-image"));
    m_image->setFixedSize(eripQrImageSide, eripQrImageSide);
    m_image->setAlignment(Qt::AlignCenter);
    shownColumn->addWidget(m_image, 0, Qt::AlignHCenter);
    m_accountNo = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, shown);
    m_accountNo->setObjectName(QStringLiteral("erip-qr-account-no"));
    m_accountNo->setAlignment(Qt::AlignHCenter);
    m_accountNo->setWordWrap(true);
    // Lets the payment number be selected with the mouse and copied.
    m_accountNo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shownColumn->addWidget(m_accountNo);
    m_pages->addWidget(shown);

    m_failure = new ThemedLabel(QString(), &ColorScheme::error, 14, m_pages);
    m_failure->setObjectName(QStringLiteral("erip-qr-failed"));
    m_failure->setWordWrap(true);
    m_pages->addWidget(m_failure);

    setContent(m_pages);
    addAction(s.eripClose(), ActionRole::Cancel)->setObjectName(QStringLiteral("erip-qr-close"));
}

void OrderEripQrDialog::showImage(const QByteArray &image, const QString &accountNo)
{
    // Scales to device pixels, then marks the pixmap with the same ratio so that it fills the
    // label exactly. At a ratio of 1.5 the picture has 360 pixels and is drawn 240 wide; without
    // the mark it would count as 360 wide and not fit.
    const qreal ratio = devicePixelRatioF();
    const int pixels = qRound(eripQrImageSide * ratio);
    // Nearest pixels: a smoothed code blurs its modules and scans worse.
    QPixmap picture = QPixmap::fromImage(QImage::fromData(image).scaled(
        pixels, pixels, Qt::KeepAspectRatio, Qt::FastTransformation));
    picture.setDevicePixelRatio(ratio);
    m_image->setPixmap(picture);
    m_accountNo->setText(m_s.eripAccountNo() + accountNo);
    m_pages->setCurrentIndex(1);
}

// Puts the common prefix before the reason, so callers pass the reason alone.
void OrderEripQrDialog::showFailure(const QString &errorText)
{
    m_failure->setText(m_s.eripQrFailed() + errorText);
    m_pages->setCurrentIndex(2);
}

void openOrderEripQrDialog(
    QWidget *anchor, ProviderContainer &container, const S &s, const EripInvoiceView &invoice)
{
    const std::shared_ptr<EripInvoiceBackendDatasource> datasource
        = container.read(eripInvoiceDatasourceProvider);
    if (!datasource)
        return;
    // The raw pointer becomes a QPointer in the coroutine's parameter. An answer that came before
    // open() would only have switched the page already.
    auto *dialog = new OrderEripQrDialog(anchor, s);
    // The request leaves before the dialog shows; it fills the dialog if still open.
    launchDetached(fillEripQrDialog(dialog, datasource, invoice.id, invoice.accountNo),
        QStringLiteral("erip qr"));
    dialog->open();
}

} // namespace lapidor
