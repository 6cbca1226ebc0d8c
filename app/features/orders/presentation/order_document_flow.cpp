/*
 * Takes a request for an order document through to the preview. openOrderDocument works in strict
 * sequence: refuse if a needed customer record is missing, get the numbers, record the estimate
 * version except for the quote, gather the data, build the PDF, and check that the screen still
 * belongs to the same order. A refused number or a failed build ends the run, while a version that
 * can't be saved doesn't. Two guarded pointers go through the steps: screen tells whether the
 * requesting widget still exists, and messenger is the window that shows notices.
 */
#include "features/orders/presentation/order_document_flow.h"

#include "core/network/backend_reachability.h"
#include "core/state/async_value.h"
#include "core/state/container.h"
#include "core/utils/app_assets.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/doc_numbers_store.h"
#include "features/orders/data/documents_providers.h"
#include "features/orders/data/order_history_providers.h"
#include "features/orders/documents/order_doc_data.h"
#include "features/orders/documents/order_document_pdf.h"
#include "features/orders/domain/document_type.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/saved_document.h"
#include "features/orders/presentation/order_detail_screen.h"
#include "features/orders/presentation/order_document_data.h"
#include "features/orders/presentation/order_pdf_view_screen.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcOrderDocFlow, "lapidor.orders.doc", QtWarningMsg)

constexpr std::chrono::milliseconds docRefusalDuration = 6s;
constexpr std::chrono::milliseconds docNoticeDuration = 4s;

// Does nothing once the window is gone, since a QPointer turns null when its widget is deleted.
// Most callers also test screen first, so a closed requester produces no notice.
void showDocNotice(const QPointer<QWidget> &messenger, ProviderContainer &container,
    const QString &text, std::chrono::milliseconds duration)
{
    if (!messenger)
        return;
    SnackBar::Options options;
    options.duration = duration;
    SnackBar::show(messenger, text, *container.read(clockProvider), options);
}

// Starts with the widget itself and climbs its parents, so a card or button inside the detail
// finds its screen.
const OrderDetailScreen *enclosingOrderDetail(const QWidget *context)
{
    for (const QWidget *widget = context; widget; widget = widget->parentWidget()) {
        if (const auto *detail = qobject_cast<const OrderDetailScreen *>(widget))
            return detail;
    }
    return nullptr;
}

// These kinds need the details of the customer as a party to the deal. The quote and both invoice
// kinds aren't listed and can be made without the customer record.
bool needsContractParty(DocumentType type)
{
    return type == DocumentType::contract || type == DocumentType::contractJur
        || type == DocumentType::consent || type == DocumentType::act;
}

struct DocNumbers
{
    QString number;
    std::optional<QString> contract;
};

// The contract kinds are absent because docNumbers reuses their own number as the contract number.
// invoiceOnly falls in neither group and cites none.
bool citesContract(DocumentType type)
{
    return type == DocumentType::invoice || type == DocumentType::act;
}

// A document other than the quote carries the number the server keeps for the order and the
// kind; the invoice and the act also cite the contract's own number. The quote asks for
// nothing: it cites the contract only when its number was issued already, else a blank line.
QCoro::Task<DocNumbers> docNumbers(
    ProviderContainer &container, QString orderId, QString orderNumber, DocumentType type)
{
    const std::shared_ptr<DocNumbersStore> store = container.read(docNumbersStoreProvider);
    if (type == DocumentType::quote) {
        // Offline the quote is made at once, without waiting for the request to fail.
        const auto reachability = container.read(backendReachabilityProvider);
        // A missing reachability service counts as reachable, so the store is still asked.
        std::optional<QString> contract;
        if (store && (!reachability || reachability->isReachable()))
            contract = co_await store->issued(orderId, DocumentType::contract);
        co_return DocNumbers { orderNumber, contract };
    }
    // Placed after the quote branch: a quote can be made without a store, while the other kinds
    // stop here with a message for the user.
    if (!store)
        throw DocNumberUnavailable(u"Организация не определена."_s);
    DocNumbers numbers;
    // An invoice or an act takes two requests, its own number and then the contract's. If the
    // second throws, the caller gets neither.
    numbers.number = co_await store->assign(orderId, type);
    if (type == DocumentType::contract || type == DocumentType::contractJur)
        numbers.contract = numbers.number;
    else if (citesContract(type))
        numbers.contract = co_await store->assign(orderId, DocumentType::contract);
    co_return numbers;
}

// The estimate as printed on this document; the document goes on without it.
QCoro::Task<void> recordDocVersion(ProviderContainer &container, QPointer<QWidget> screen,
    QPointer<QWidget> messenger, Order order, DocumentType type, QString number)
{
    const std::shared_ptr<OrderVersionsStore> store = container.read(orderVersionsStoreProvider);
    if (!store)
        co_return;
    try {
        const std::optional<OrderVersion> stored
            = co_await store->recordIfChanged(order, documentTypeApiValue(type), number);
        // None means that nothing was stored, so the version list needs no reload.
        if (stored)
            container.invalidate(orderVersionsProvider(order.id));
    } catch (...) {
        qCWarning(lcOrderDocFlow).noquote()
            << u"order version not saved: "_s + describeError(std::current_exception());
        if (screen)
            showDocNotice(messenger, container,
                u"Версия сметы не сохранена — документ формируется без неё. Напечатайте повторно при связи."_s,
                docNoticeDuration);
    }
}

// Run after the quote was printed or shared: the proposal went out from the application.
QCoro::Task<void> recordKpSent(ProviderContainer &container, Order order, QPointer<QWidget> screen,
    QPointer<QWidget> messenger)
{
    // Called from the preview's callback, after openOrderDocument has prepared it, so the order
    // and both pointers are held by value. An error is logged and shown but not passed on, because
    // the quote has already gone out.
    const std::shared_ptr<KpEventsStore> store = container.read(kpEventsStoreProvider);
    if (!store)
        co_return;
    try {
        co_await recordKpSentFromApp(store, order);
        container.invalidate(kpEventsProvider(order.id));
    } catch (...) {
        qCWarning(lcOrderDocFlow).noquote()
            << u"kp sent not recorded: "_s + describeError(std::current_exception());
        if (screen)
            showDocNotice(messenger, container,
                u"Отправка КП не записана в историю — отметьте её в «История КП»."_s,
                docNoticeDuration);
    }
}

} // namespace

// Tells whether a finished document would open over the wrong order. A document built for order 1
// is stale if the enclosing detail is for order 2. The answer is false outside a detail screen,
// where there is nothing to compare, and also while the matching order reloads and shownOrder is
// null.
bool orderDocumentStale(const QWidget *context, const QString &orderId)
{
    const OrderDetailScreen *detail = enclosingOrderDetail(context);
    if (!detail)
        return false;
    if (detail->orderId() != orderId)
        return true;
    const Order *shown = detail->shownOrder();
    return shown && shown->id != orderId;
}

// host may be destroyed during an await, so from here on it is reached through the guarded
// pointers. order is a copy in the coroutine frame, so the version and the PDF come from the same
// snapshot even if the screen reloads.
QCoro::Task<void> openOrderDocument(
    QWidget *host, ProviderContainer &container, Order order, DocumentType type)
{
    if (!host)
        co_return;
    const QPointer<QWidget> screen(host);
    const QPointer<QWidget> messenger(host->window());
    const QString orderId = order.id;
    const QString label = documentTypeLabel(type);

    // Stops an order whose customer id is set but whose record is absent; an order with no
    // customer id passes. The test precedes docNumbers, so no number is assigned to a document
    // that won't be made.
    if (!order.customerId.isEmpty() && !order.customer && needsContractParty(type)) {
        qCWarning(lcOrderDocFlow).noquote()
            << u"order doc: customer unavailable for order %1 (customerId=%2), %3 not generated"_s
                   .arg(orderId, order.customerId, documentTypeApiValue(type));
        showDocNotice(messenger, container,
            u"Данные заказчика недоступны (запись скрыта или повреждена): "_s + label
                + u" без реквизитов стороны сделки не формируется. Восстановите клиента в справочнике."_s,
            docRefusalDuration);
        co_return;
    }

    DocNumbers numbers { order.orderNumber, std::nullopt };
    {
        // Holds the reason so that both handlers end in one notice. DocNumberUnavailable brings
        // its own text for the user; other errors are worded by userErrorText.
        std::optional<QString> refusal;
        try {
            numbers = co_await docNumbers(container, orderId, order.orderNumber, type);
        } catch (const DocNumberUnavailable &unavailable) {
            refusal = unavailable.message();
        } catch (...) {
            refusal = userErrorText(std::current_exception());
        }
        if (refusal) {
            if (screen)
                showDocNotice(messenger, container, label + u" не сформирован: "_s + *refusal,
                    docRefusalDuration);
            co_return;
        }
    }
    const QString number = numbers.number;
    // Must follow docNumbers, because the version is stored with the document number. It doesn't
    // depend on the PDF, so a later build failure leaves the version in place.
    if (type != DocumentType::quote)
        co_await recordDocVersion(container, screen, messenger, order, type, number);

    QByteArray pdf;
    try {
        const OrderDocData data
            = co_await gatherOrderDocData(container, order, type, number, numbers.contract);
        const QByteArray bold = readAppAsset(u"assets/web3d/fonts/PTSans-Bold.ttf"_s);
        const QByteArray regular = readAppAsset(u"assets/web3d/fonts/PTSans-Regular.ttf"_s);
        pdf = co_await buildOrderDocumentPdf(type, data, bold, regular);
    } catch (const OrderDocPaymentsTruncated &) {
        if (screen)
            showDocNotice(messenger, container,
                u"Платежей по заказу больше, чем помещается в одну выборку: сумму «Оплачено» подтвердить нельзя. Документ не сформирован."_s,
                docRefusalDuration);
        co_return;
    } catch (...) {
        qWarning().noquote() << u"order document generation failed: "_s
                + describeError(std::current_exception());
        if (screen)
            showDocNotice(messenger, container,
                failureNotice(u"Не удалось сформировать документ"_s, std::current_exception(),
                    u"Не удалось сформировать документ. Попробуйте ещё раз."_s),
                docNoticeDuration);
        co_return;
    }

    // The requester may have closed during the awaits. With no page left to cover, the finished
    // PDF is dropped.
    if (!screen) {
        qCWarning(lcOrderDocFlow) << "order doc: context unmounted, preview skipped";
        co_return;
    }
    if (orderDocumentStale(screen, orderId)) {
        qCWarning(lcOrderDocFlow).noquote()
            << u"order doc: screen switched to another order while building ("_s + orderId
                + u"), preview skipped"_s;
        co_return;
    }

    // Stays empty for kinds other than the quote, so other documents add nothing to the proposal
    // history. The lambda copies the order and the pointers but holds the container by address, so
    // the container must outlive the preview.
    OrderPdfSharedAction onShared;
    if (type == DocumentType::quote) {
        ProviderContainer *owner = &container;
        onShared = [owner, order, screen, messenger]() {
            return recordKpSent(*owner, order, screen, messenger);
        };
    }
    // The view covers the whole order detail, not only the button or card that asked for it.
    QWidget *pageHost = const_cast<OrderDetailScreen *>(enclosingOrderDetail(screen));
    // When the requester isn't inside an order detail, the requester itself hosts the view.
    co_await showOrderPdfView(pageHost ? pageHost : screen.data(), container,
        label + u" № "_s + number, pdf, std::move(onShared));
}

} // namespace lapidor
