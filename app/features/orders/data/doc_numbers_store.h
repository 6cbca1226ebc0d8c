#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class BackendApiClient;
enum class DocumentType;

// Issues document numbers: one per order and document kind, the same one on every request, so
// that a document opened twice and the documents citing it agree.
class DocNumbersStore
{
public:
    virtual ~DocNumbersStore() = default;
    // The number of the order's document of that kind, issued on the first call. Fails only
    // with DocNumberUnavailable.
    virtual QCoro::Task<QString> assign(QString orderId, DocumentType kind) = 0;
    // The number issued so far, none when there is none yet or it cannot be read; issues none.
    virtual QCoro::Task<std::optional<QString>> issued(QString orderId, DocumentType kind) = 0;
};

class BackendDocNumbersStore final : public DocNumbersStore
{
public:
    explicit BackendDocNumbersStore(std::shared_ptr<BackendApiClient> client);
    QCoro::Task<QString> assign(QString orderId, DocumentType kind) override;
    QCoro::Task<std::optional<QString>> issued(QString orderId, DocumentType kind) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
