/*
 * Turns the engraving signs of an order into piece pay, and moves the prices behind it between
 * JSON, typed text and memory. Prices enter through fromMap or parsePortraitRates, which normalise
 * a portrait size before it becomes a key, because PortraitPrices finds sizes by exact string
 * match. pieceAccrual then multiplies counts by prices and returns the amount, the missing flag
 * and the explaining text together. A price of zero and no price are kept apart: zero pays nothing
 * but counts as priced, none marks the sign as unpriced.
 */
#include "features/payroll/domain/engraving_piece_rates.h"

#include "core/utils/numbers.h"

#include <cmath>

namespace lapidor {

std::optional<double> jsonOptPrice(const Json &object, std::string_view key)
{
    const std::optional<double> value = jsonOptNum(object, key);
    // NaN compares false with < 0, so the sign test alone would let it through.
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    return value;
}

std::optional<double> PortraitPrices::price(const QString &size) const
{
    // The caller passes the size already normalised; another spelling of the same size is simply
    // not found.
    for (const auto &[key, price] : m_entries)
        if (key == size)
            return price;
    return std::nullopt;
}

void PortraitPrices::set(const QString &size, double price)
{
    for (auto &entry : m_entries)
        if (entry.first == size) {
            entry.second = price;
            return;
        }
    m_entries.append({ size, price });
}

EngravingPieceRates EngravingPieceRates::fromMap(const Json &value)
{
    EngravingPieceRates rates;
    if (!value.is_object())
        return rates;
    if (const auto sizes = value.find("portraitBySize");
        sizes != value.end() && sizes->is_object()) {
        for (const auto &[key, price] : sizes->items()) {
            // Two keys that normalise to one size fall together: set keeps the place of the first
            // and the price of the last.
            const std::optional<QString> size = normalizePortraitSize(QString::fromStdString(key));
            if (!size)
                continue;
            const double number = asNum(price);
            if (!std::isfinite(number) || number < 0)
                continue;
            rates.portraitBySize.set(*size, number);
        }
    }
    rates.perLetter = jsonOptPrice(value, "perLetter");
    rates.perElement = jsonOptPrice(value, "perElement");
    return rates;
}

Json EngravingPieceRates::toMap() const
{
    // Made an object up front, since a default Json is null and an empty price list would not be
    // written as {}.
    Json sizes = Json::object();
    for (const auto &[size, price] : portraitBySize.entries())
        sizes[size.toStdString()] = price;
    return Json { { "portraitBySize", std::move(sizes) }, { "perLetter", perLetter },
        { "perElement", perElement } };
}

PieceAccrual pieceAccrual(
    const std::optional<EngravingSigns> &signs, const EngravingPieceRates &rates)
{
    // Nothing to count pays 0 but is flagged as missing, so the line does not pass for a fully
    // priced one.
    if (!signs || signs->isEmpty())
        return { 0.0, true, QStringLiteral("по расценке: в смете нет признаков") };

    // Parallel lists: counts[i] belongs to sizes[i]. Portraits 30×40, 20×30, 30×40 give sizes
    // 30×40, 20×30 and counts 2, 1, so the text names sizes in the order first met.
    QStringList sizes;
    QList<qint64> counts;
    for (const QString &size : signs->engravingPortraits) {
        const qsizetype at = sizes.indexOf(size);
        if (at < 0) {
            sizes.append(size);
            counts.append(1);
        } else {
            ++counts[at];
        }
    }

    double total = 0.0;
    QStringList counted;
    QStringList unpriced;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // Portraits without a size form their own group, which is listed and reported as unpriced
        // without a lookup.
        const QString label = sizes[i].isEmpty() ? QStringLiteral("без размера") : sizes[i];
        counted.append(QStringLiteral("портрет %1 ×%2").arg(label).arg(counts[i]));
        const std::optional<double> price
            = sizes[i].isEmpty() ? std::nullopt : rates.portraitBySize.price(sizes[i]);
        if (price)
            total += *price * double(counts[i]);
        else
            unpriced.append(QStringLiteral("портрет ") + label);
    }
    // A sign with a count enters the text whether or not it has a price; a count of zero or less
    // leaves no trace and cannot raise the missing flag.
    const auto countSign = [&](qint64 count, const QString &countedText, const QString &missingText,
                               const std::optional<double> &price) {
        if (count <= 0)
            return;
        counted.append(countedText + QString::number(count));
        if (price)
            total += *price * double(count);
        else
            unpriced.append(missingText);
    };
    countSign(signs->engravingLetters, QStringLiteral("знаков "), QStringLiteral("знак"),
        rates.perLetter);
    countSign(signs->engravingElements, QStringLiteral("элементов "), QStringLiteral("элемент"),
        rates.perElement);

    QString text = QStringLiteral("по расценке: ") + counted.join(QStringLiteral(", "));
    if (!unpriced.isEmpty())
        text += QStringLiteral("; нет расценки: ") + unpriced.join(QStringLiteral(", "));
    // Two portraits at 25 and ten letters at 0.5 give 50 + 5 = 55. Three elements without a price
    // leave the amount at 55 and set missing. Rounding happens once, on the sum.
    return { roundTo(total, 2), !unpriced.isEmpty(), text };
}

PortraitRatesText parsePortraitRates(const QString &text)
{
    static const QString separators = QStringLiteral("=:\u2014\u2013-");
    PortraitRatesText result;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        // Splits at each separator, and only exactly two pieces are accepted. "30×40 = 25,5" gives
        // a size and 25.5 after the comma is replaced; "30×40 = -5" gives three pieces and is
        // rejected.
        QStringList pieces { QString() };
        for (const QChar c : line) {
            if (separators.contains(c))
                pieces.append(QString());
            else
                pieces.last().append(c);
        }
        std::optional<QString> size;
        std::optional<double> price;
        if (pieces.size() == 2) {
            size = normalizePortraitSize(pieces[0]);
            QString number = pieces[1].trimmed();
            number.replace(QLatin1Char(','), QLatin1Char('.'));
            price = parseFiniteDecimal(number);
        }
        if (size && price && *price >= 0)
            result.rates.set(*size, *price);
        else
            result.rejected.append(line);
    }
    return result;
}

// The "=" written here is one of the separators parsePortraitRates splits at, so the text can be
// edited and read again.
QString formatPortraitRates(const PortraitPrices &rates)
{
    QStringList lines;
    for (const auto &[size, price] : rates.entries())
        lines.append(size + QStringLiteral(" = ") + formatDouble(price));
    return lines.join(QLatin1Char('\n'));
}

} // namespace lapidor
