/*
 * Shows an order document from its bytes and lets a coroutine wait until the view is gone. The
 * back button and Escape both end in close(), while a finished print or share starts the caller's
 * action. showOrderPdfView ties its wait to the page's destruction, so its caller resumes once the
 * page is deleted.
 */
#include "features/orders/presentation/order_pdf_view_screen.h"

#include "core/async/detached.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/pdf_preview.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace lapidor {

namespace {

// QCoro drops a signal whose sender is gone before it is delivered: the closing travels
// through a relay that lives as long as the wait.
class OrderPdfViewClosedRelay : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void closed();
};

} // namespace

QString orderPdfFileName(const QString &title)
{
    return fileNameSafe(title) + QStringLiteral(".pdf");
}

OrderPdfViewScreen::OrderPdfViewScreen(ProviderContainer &container, const QString &title,
    QByteArray bytes, OrderPdfSharedAction onShared, QWidget *parent)
    : QWidget(parent)
    , m_onShared(std::move(onShared))
{
    setObjectName(QStringLiteral("order-pdf-view-screen"));
    auto *header = new PageHeader(title, true, this);
    connect(header, &PageHeader::backRequested, this, &QWidget::close);
    auto *preview = new PdfPreview(container, std::move(bytes), orderPdfFileName(title), this);
    // Print and share lead to the same action, which runs once per completed print or share, not
    // once per view.
    connect(preview, &PdfPreview::printed, this, &OrderPdfViewScreen::runOnShared);
    connect(preview, &PdfPreview::shared, this, &OrderPdfViewScreen::runOnShared);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(preview, 1);
    // Focus given to the screen goes on to the pages, found by object name: the preview must exist
    // by now, and renaming that child would leave no proxy.
    setFocusProxy(preview->findChild<QWidget *>(QStringLiteral("pdf-preview-pages")));
}

void OrderPdfViewScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrderPdfViewScreen::runOnShared()
{
    // The action is empty by default, and calling an empty std::function throws.
    if (m_onShared)
        launchDetached(m_onShared(), QStringLiteral("order document sent"));
}

QCoro::Task<void> showOrderPdfView(QWidget *host, ProviderContainer &container, QString title,
    QByteArray bytes, OrderPdfSharedAction onShared)
{
    if (!host)
        co_return;
    auto *page = new OrderPdfViewScreen(container, title, std::move(bytes), std::move(onShared));
    auto relay = std::make_unique<OrderPdfViewClosedRelay>();
    // Waiting for destroyed also covers a page deleted together with its host, without a close.
    QObject::connect(page, &QObject::destroyed, relay.get(), &OrderPdfViewClosedRelay::closed);
    // Listening starts before the page opens, so an early end is not missed.
    auto closed = qCoro(relay.get(), &OrderPdfViewClosedRelay::closed);
    openPageOver(host, page);
    co_await std::move(closed);
}

} // namespace lapidor

#include "order_pdf_view_screen.moc"
