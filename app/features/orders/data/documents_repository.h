#pragma once

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/network/network_exception.h"
#include "features/orders/domain/saved_document.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace lapidor {

class BackendApiClient;

namespace detail {
template<typename T>
QCoro::Task<void> settleDocumentOutcome(QCoro::Task<T> task, Completer<T> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.complete();
        } else {
            outcome.complete(co_await std::move(task));
        }
    } catch (...) {
        outcome.completeError(std::current_exception());
    }
}
} // namespace detail

// The task's result, or a NetworkException (time-out) with text when it takes longer than
// limit on the clock. The task runs on unheeded after a time-out.
template<typename T>
QCoro::Task<T> withDocumentTimeLimit(
    QCoro::Task<T> task, std::shared_ptr<Clock> clock, Milliseconds limit, QString text)
{
    Completer<T> outcome;
    launchDetached(detail::settleDocumentOutcome(std::move(task), outcome), text);
    TimerHandle timer = clock->singleShot(limit, [outcome, text]() mutable {
        outcome.completeError(std::make_exception_ptr(
            NetworkException(NetworkException::Kind::Timeout, text)));
    });
    co_return co_await outcome.future();
}

// True for a time-out: our own limit or the HTTP client's.
bool isDocumentTimeout(const std::exception_ptr &error);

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
