/*
 * Carries the server's refusals of a batch as typed exceptions. Each one formats its Russian text
 * from the same figures it keeps as members, so a caller can show the message or work with the
 * numbers.
 */
#include "features/inventory/domain/inventory_errors.h"

#include "core/utils/numbers.h"

namespace lapidor {

namespace {

QString raceMessage(const QString &materialId, double marked, double expected)
{
    return QStringLiteral("Резерв ") + materialId
        + QStringLiteral(" уже изменён с другого устройства (на складе ") + formatDouble(marked)
        + QStringLiteral(", ожидалось ") + formatDouble(expected) + QLatin1Char(')');
}

QString shortageMessage(
    const QString &materialId, const QString &field, double current, double requested)
{
    return QStringLiteral("Недостаточно на складе (") + materialId + QStringLiteral("): ") + field
        + QLatin1Char('=') + formatDouble(current) + QStringLiteral(", требуется=")
        + formatDouble(requested);
}

} // namespace

// The base class is initialised first, so the message is built while materialId still holds its
// text; the move into the member comes after.
ReserveRaceError::ReserveRaceError(QString materialId, double marked, double expected)
    : std::runtime_error(raceMessage(materialId, marked, expected).toStdString())
    , m_materialId(std::move(materialId))
    , m_marked(marked)
    , m_expected(expected)
{ }

ReserveRaceError::~ReserveRaceError() = default;

// As in ReserveRaceError, both texts are read for the message before they are moved.
InsufficientStockError::InsufficientStockError(
    QString materialId, QString field, double current, double requested)
    : std::runtime_error(shortageMessage(materialId, field, current, requested).toStdString())
    , m_materialId(std::move(materialId))
    , m_field(std::move(field))
    , m_current(current)
    , m_requested(requested)
{ }

InsufficientStockError::~InsufficientStockError() = default;

} // namespace lapidor
