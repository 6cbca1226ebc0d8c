#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct AddOrderItemDto;
struct ConfiguratorState;
struct EngravingSigns;

// Why the design may not go out (to an order or to the drawing): the first failed check, in
// order: the persons' dates (while the monument is on), the stela model and its price, the
// fence model and its price, works without a price. None when it may go out.
std::optional<QString> validateForOutput(const ConfiguratorState &state, QDate today);

// Codes of the selected works whose catalogue price is not above 0, in the works' order; empty
// while the works are off.
QStringList worksWithoutPrice(const ConfiguratorState &state);

// "портреты ×2, ИВАНОВ, Иван Петрович, 01.01.1950 — 02.02.2020": the portraits of the shown
// persons, then each person's lines.
QString engravingSummary(const ConfiguratorState &state);
// The engraving line's signs: elements (front decor, back decor, back picture), engraved
// portraits and the letters of the engraved texts (metal letters are not engraved).
EngravingSigns configuratorLineSigns(const ConfiguratorState &state);

// The order lines of the design, in order: stela, pedestal, flower bed, engraving, fence,
// landscaping, works, installation, delivery. The stela and the fence are catalogue lines
// priced by the design, so they carry the configured unit price as customPrice and their name
// as notes (the server would otherwise price them from its catalogue).
QList<AddOrderItemDto> configuratorPositions(const ConfiguratorState &state);

// What one press of "В заказ" comes to before the flow is shown: a refusal to show (landscaping
// switched on without lines first, then the output check, then an engraving without a price),
// or the positions to hand over. engravingPriceError is the flag's new value when the press changes it.
struct HandOverPlan
{
    std::optional<QString> refusal;
    std::optional<bool> engravingPriceError;
    QList<AddOrderItemDto> positions;
};
HandOverPlan planHandOver(const ConfiguratorState &state, QDate today);

} // namespace lapidor
