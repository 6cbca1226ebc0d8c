#include "core/utils/json_records.h"

#include <QLoggingCategory>
#include <QThread>

#include <algorithm>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcOutsideRecords, "lapidor.records", QtInfoMsg)

} // namespace

const Json *jsonListMember(const Json &answer, std::string_view key)
{
    if (!answer.is_object())
        return nullptr;
    const auto it = answer.find(key);
    return it != answer.end() && it->is_array() ? &*it : nullptr;
}

const Json *jsonObjectMember(const Json &answer, std::string_view key)
{
    if (!answer.is_object())
        return nullptr;
    const auto it = answer.find(key);
    return it != answer.end() && it->is_object() ? &*it : nullptr;
}

namespace detail {

int parallelReaders()
{
    // Half the cores, at most four: the rest stay for the UI thread and the other work. Asked
    // once: every answer's parse asks.
    static const int readers = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    return readers;
}

void logLeftOutRecord(QStringView what, const QString &where, QStringView reason)
{
    const QString record
        = where.isEmpty() ? what.toString() : what.toString() + QLatin1Char(' ') + where;
    qCWarning(lcOutsideRecords).noquote() << QStringLiteral("%1 left out: %2").arg(record, reason);
}

QString recordPlace(qsizetype index, const Json &element)
{
    QString place = index >= 0 ? QLatin1Char('#') + QString::number(index) : QString();
    const std::optional<QString> id = jsonNonEmptyText(element, "id");
    // An id is a short key; a longer text is not worth a log line.
    if (!id || id->size() > 64)
        return place;
    return place + (place.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("(id ")
        + *id + QLatin1Char(')');
}

} // namespace detail

} // namespace lapidor
