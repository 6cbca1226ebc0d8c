#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace lapidor {

class ProviderContainer;
enum class DocumentType;
struct Order;

// Builds one document of the order shown by host (the order detail or a widget in it) and
// opens it for viewing, printing and sharing; every outcome is the opened view or a notice.
QCoro::Task<void> openOrderDocument(
    QWidget *host, ProviderContainer &container, Order order, DocumentType type);

// True when the order detail that context belongs to now shows another order than orderId;
// false when context is gone or lies in no order detail.
bool orderDocumentStale(const QWidget *context, const QString &orderId);

} // namespace lapidor
