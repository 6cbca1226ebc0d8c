#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// A line to put into an order: a catalogue item (or a free line, id "custom:…") with its
// quantity and prices. Written as JSON to the server and into the offline queue, and read back
// from there, so its JSON form is a stored format.
struct AddOrderItemDto
{
    QString catalogItemId;
    double quantity = 0.0;
    // Replaces the catalogue price when given.
    std::optional<double> customPrice;
    std::optional<QString> notes;
    std::optional<QString> code;
    std::optional<QString> name;
    QString uom = QStringLiteral("pcs");
    double unitPrice = 0.0;
    // Checked locally and kept in the offline copy; the server is never sent it.
    std::optional<double> costPrice;
    std::optional<QStringList> engravingPortraits;
    std::optional<qint64> engravingLetters;
    std::optional<qint64> engravingElements;

    // catalogItemId must be a text and quantity a number; uom "pcs" and unitPrice 0 when
    // missing or null; the engraving counts keep the integer part of any number; the portrait
    // list holds texts only. TypeError on a missing or mistyped key.
    static AddOrderItemDto fromJson(const Json &json);
    // All twelve keys in field order, none as null.
    Json toJson() const;
    // "AddOrderItemDto(catalogItemId: a, quantity: 1.0, customPrice: null, …)"
    QString toString() const;

    friend bool operator==(const AddOrderItemDto &a, const AddOrderItemDto &b) = default;
};

size_t qHash(const AddOrderItemDto &line, size_t seed = 0);

} // namespace lapidor
