/*
 * Turns order status codes into Russian labels through one fixed table.
 */
#include "features/customers/presentation/order_status_labels.h"

#include <QHash>

namespace lapidor {

QString orderStatusLabel(const QString &wireCode)
{
    // Built once, on the first call, and only read after that.
    static const QHash<QString, QString> labels {
        { QStringLiteral("NEW"), QStringLiteral("Новый") },
        { QStringLiteral("QUOTE"), QStringLiteral("КП") },
        { QStringLiteral("CONTRACT"), QStringLiteral("Договор") },
        { QStringLiteral("PREPAID"), QStringLiteral("Предоплата") },
        { QStringLiteral("PRODUCING"), QStringLiteral("Производство") },
        { QStringLiteral("READY"), QStringLiteral("Готов") },
        { QStringLiteral("INSTALLING"), QStringLiteral("Установка") },
        { QStringLiteral("COMPLETED"), QStringLiteral("Завершён") },
        { QStringLiteral("WARRANTY"), QStringLiteral("Гарантия") },
        { QStringLiteral("SERVICE"), QStringLiteral("Сервис") },
        { QStringLiteral("CLOSED"), QStringLiteral("Закрыт") },
        { QStringLiteral("CANCELLED"), QStringLiteral("Отменён") },
    };
    // The code doubles as the default value. Lookup is case-sensitive: "READY" gives "Готов", but
    // "ready" comes back as "ready".
    return labels.value(wireCode, wireCode);
}

} // namespace lapidor
