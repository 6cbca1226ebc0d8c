#pragma once

#include "core/utils/json.h"

#include <QString>

namespace lapidor {

// The stock level of one material, read from the server's material document.
struct StockItem
{
    QString materialId;
    QString code;
    QString name;
    QString uom;
    double reserved = 0.0;
    double available = 0.0;
    bool needsRestock = false;

    // Texts: missing or null is empty, other values their JSON text. Numbers: JSON numbers, or
    // texts with a decimal point or comma; else 0. "materialId" falls back to "id".
    // "needsRestock" takes true/false, numbers (0 is false) and the words true/1/yes/да and
    // false/0/no/нет; otherwise it is derived: marked when the document states a stock
    // ("available" or "stock"), "minStock" is above 0 and available is not above it.
    // TypeError when the document is not an object.
    static StockItem fromJson(const Json &document);

    friend bool operator==(const StockItem &, const StockItem &) = default;
};

} // namespace lapidor
