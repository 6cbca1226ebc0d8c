#pragma once

#include "core/utils/date_time.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct ConfiguratorState;

// One selected work of the drawing's works table.
struct MonumentWorkRow
{
    QString name;
    double quantity = 0;
    QString uom; // the item's unit code ("sqm", "mtr", "hour", anything else counts pieces)
    double unitPrice = 0; // BYN
    double total = 0; // unitPrice × quantity

    friend bool operator==(const MonumentWorkRow &, const MonumentWorkRow &) = default;
};

struct MonumentPriceLine
{
    QString label;
    double amount = 0; // BYN

    friend bool operator==(const MonumentPriceLine &, const MonumentPriceLine &) = default;
};

// Everything the production drawing prints, taken from the design once per export. Lengths in
// centimetres unless the name says otherwise; money in BYN.
struct MonumentDrawingData
{
    QString orgName;
    QString code; // the order's number, or "черновик 4821"
    DateTime date; // local
    QString graniteName;
    QString shapeName;
    double bevelMm = 0;
    double stelaWidthCm = 0;
    double stelaHeightCm = 0;
    double stelaThicknessCm = 0;
    // The model's outline (x −0.5…0.5 of the width, y 0…1 of the height) while the shape is
    // "model".
    std::optional<QList<QPointF>> contourPts;
    bool tumbaOn = false;
    double tumbaWidthCm = 0;
    double tumbaHeightCm = 0;
    double tumbaDepthCm = 0;
    bool cvetnikOn = false;
    QString cvetnikType; // "открытый", "закрытый" or "плита"
    double cvetnikWidthCm = 0;
    double cvetnikLengthCm = 0;
    bool plateOn = false; // a bed that is not open
    double plateWidthCm = 0;
    double plateLengthCm = 0;
    double plateThicknessCm = 0;
    bool isDouble = false;
    QList<QStringList> personLines; // one entry per shown person
    QString epitaph; // trimmed
    QString fontName;
    QString letterStyleName;
    QList<bool> portraits; // one entry per shown person
    QString decorName; // "Нет" without a decor
    QStringList plateLines;
    QList<MonumentWorkRow> works; // empty while the works are off
    QList<MonumentPriceLine> prices; // always the nine lines, zeros kept
    double total = 0;
    std::optional<QByteArray> screenshot;
    std::optional<QByteArray> logo;
};

// The display name of a stela shape: "По модели", "Арка", "Полукруг", "Волна", "Скос", any
// other shape "Прямой".
QString drawingShapeName(const QString &stelaShape);
// The label of a letter style; an unknown style is used as it is.
QString drawingLetterStyleName(const QString &letterStyle);
// "черновик " + the milliseconds since the epoch modulo 100000, without leading zeros.
QString drawingDraftCode(const DateTime &now);

// The drawing's record of the design as it is now; now is the build time (the clock's).
MonumentDrawingData buildDrawingData(const ConfiguratorState &state,
    std::optional<QByteArray> screenshot, std::optional<QByteArray> logo, const QString &orgName,
    const DateTime &now);

} // namespace lapidor
