#pragma once

#include "core/async/clock.h"
#include "core/network/network_exception.h"
#include "core/offline/providers/time_limit.h"
#include "features/orders/domain/saved_document.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace lapidor {

class BackendApiClient;

// The task's result, or a NetworkException (time-out) with text when it takes longer than
// limit on the clock. The task runs on unheeded after a time-out.
template<typename T>
QCoro::Task<T> withDocumentTimeLimit(
    QCoro::Task<T> task, std::shared_ptr<Clock> clock, Milliseconds limit, QString text)
{
    if constexpr (std::is_void_v<T>) {
        if (!co_await awaitWithin(std::move(clock), limit, std::move(task)))
            throw NetworkException(NetworkException::Kind::Timeout, text);
    } else {
        std::optional<T> result = co_await awaitWithin(std::move(clock), limit, std::move(task));
        if (!result)
            throw NetworkException(NetworkException::Kind::Timeout, text);
        co_return std::move(*result);
    }
}

// The documents the server makes and keeps for an order: the saved list, a PDF preview of a
// kind, and the generation of a kept document.
class DocumentsRepository
{
public:
    static constexpr Milliseconds requestLimit { std::chrono::seconds(30) };

    DocumentsRepository(std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock);

    // Non-objects in the answer are skipped. A time-out passes on as it is; any other failure
    // is a DocumentException.
    QCoro::Task<QList<SavedDocument>> fetchSavedDocuments(QString orderId);
    QCoro::Task<QByteArray> fetchPreview(QString orderId, DocumentType type);
    // No time limit of its own; failures are DocumentExceptions.
    QCoro::Task<void> generateDocument(QString orderId, DocumentType type);

private:
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
