#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// The engraving facts of an order line that production and payroll count. A default-built value
// is the empty one (no portraits, 0 letters, 0 elements).
struct EngravingSigns
{
    static constexpr int maxPortraits = 20;
    static constexpr qint64 maxLetters = 100000;
    static constexpr qint64 maxElements = 1000;

    // One entry per portrait: a size such as "30×40", or empty when the size is not given.
    QStringList engravingPortraits;
    qint64 engravingLetters = 0; // engraved letters and digits
    qint64 engravingElements = 0; // decorative elements

    // Reads the three engraving keys of a map that may hold others; never fails. None when all
    // three are missing or null, or when what they hold is empty. At most 20 portraits (each
    // normalised; a non-text or unreadable entry is a portrait without size); counts must be
    // finite numbers, keep their integer part and are clamped to 0..100000 letters and
    // 0..1000 elements.
    static std::optional<EngravingSigns> fromJson(const Json &map);

    bool isEmpty() const;
    // {} when empty, else the three keys in the order portraits, letters, elements.
    Json toFields() const;
    QString toString() const;

    friend bool operator==(const EngravingSigns &a, const EngravingSigns &b) = default;
};

// Portraits one after the other, counts added; no limits applied (payroll sums all lines).
EngravingSigns operator+(const EngravingSigns &a, const EngravingSigns &b);

// "30x40", "30 х 40", "30*40", "030X040" → "30×40"; none for a zero side, more than three digits
// or any other separator.
std::optional<QString> normalizePortraitSize(const QString &text);

// A typed list of portrait sizes split on commas, semicolons and line breaks. "-" and "?" are
// portraits without size; pieces that are no size are rejected. Both lists in input order.
struct PortraitSizes
{
    QStringList accepted;
    QStringList rejected;
};
PortraitSizes parsePortraitSizes(const QString &text);

// The update keys of a line: toFields, or the three keys set to null to clear them.
Json engravingSignsUpdate(const EngravingSigns &signs);
// A line update map with its engraving keys normalised; unchanged when it holds none of them.
Json sanitizeEngravingUpdate(const Json &update);
// "портрет 30×40, портрет без размера, знаков 120, элементов 3"; empty for empty signs.
QString engravingSignsLabel(const EngravingSigns &signs);
// Latin and Russian letters and digits in all the texts together.
qint64 countEngravedLetters(const QStringList &texts);
// The signs of the engraving line the monument configurator adds: portraits (clamped to 0..20)
// of the normalised size, letters counted in the texts, the elements as given.
EngravingSigns configuratorEngravingSigns(
    qint64 elements, int portraits, const QStringList &texts, const QString &portraitSize);

} // namespace lapidor
