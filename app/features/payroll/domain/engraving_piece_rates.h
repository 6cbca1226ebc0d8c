#pragma once

// Engravers paid by piece: so much per portrait of a size, per letter and per element, counted
// from the engraving signs of an order's lines.

#include "core/utils/json.h"
#include "features/orders/domain/engraving_signs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace lapidor {

// Portrait prices by normalised size ("30×40"), in insertion order; a size is held once.
class PortraitPrices
{
public:
    std::optional<double> price(const QString &size) const;
    // A size already held keeps its place and takes the new price.
    void set(const QString &size, double price);
    const QList<std::pair<QString, double>> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    friend bool operator==(const PortraitPrices &, const PortraitPrices &) = default;

private:
    QList<std::pair<QString, double>> m_entries;
};

// A price or rate under the key: a finite, non-negative number; none for anything else but a
// value of the wrong type, which is a TypeError.
std::optional<double> jsonOptPrice(const Json &object, std::string_view key);

struct EngravingPieceRates
{
    PortraitPrices portraitBySize;
    std::optional<double> perLetter;
    std::optional<double> perElement;

    // The default for anything but an object. Keys that are no size and prices that are
    // negative or not finite are skipped; a price that is no number is a TypeError.
    static EngravingPieceRates fromMap(const Json &value);
    // "portraitBySize", "perLetter", "perElement" in this order, missing prices as null.
    Json toMap() const;

    friend bool operator==(const EngravingPieceRates &, const EngravingPieceRates &) = default;
};

struct PieceAccrual
{
    double amount = 0.0;
    bool missing = false; // some sign had no price
    QString text;
};

// The piece pay of one order's signs: the priced signs are paid, the others are named.
PieceAccrual pieceAccrual(
    const std::optional<EngravingSigns> &signs, const EngravingPieceRates &rates);

struct PortraitRatesText
{
    PortraitPrices rates;
    QStringList rejected; // trimmed, in input order
};

// One "size = price" per line; "=", ":", dashes and hyphens all separate.
PortraitRatesText parsePortraitRates(const QString &text);
// "30×40 = 25.0" lines, joined by line feeds.
QString formatPortraitRates(const PortraitPrices &rates);

} // namespace lapidor
