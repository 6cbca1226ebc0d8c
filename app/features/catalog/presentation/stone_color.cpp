/*
 * Turns a stone name into a repeatable swatch colour. The lower-cased name is searched for the
 * keywords of an ordered table, and the first hit gives a fixed colour; without a hit, a hash of
 * the name picks the hue.
 */
#include "features/catalog/presentation/stone_color.h"

#include <QByteArray>

#include <array>
#include <initializer_list>

namespace lapidor {

namespace {

struct StoneColourRule
{
    std::initializer_list<const char16_t *> keywords;
    QRgb colour;
};

// Tested row by row, each row's words left to right.
const std::array<StoneColourRule, 11> &stoneColourRules()
{
    static const std::array<StoneColourRule, 11> rules { {
        { { u"black", u"gabro" }, 0xFF2D2D2D },
        { { u"red", u"maple", u"красн" }, 0xFF8B3A3A },
        { { u"green", u"emerald", u"зелён" }, 0xFF2E5E4E },
        { { u"grey", u"gray", u"сер" }, 0xFF6B6B6B },
        { { u"brown", u"коричн" }, 0xFF5C4033 },
        { { u"white", u"бел" }, 0xFFD8D8D8 },
        { { u"blue", u"голуб", u"синий" }, 0xFF3B5998 },
        { { u"multi", u"aurora" }, 0xFF4A6741 },
        { { u"shanxi" }, 0xFF1A1A1A },
        { { u"дымовск" }, 0xFF4A4A4A },
        { { u"карельск" }, 0xFF333333 },
    } };
    return rules;
}

} // namespace

int stoneNameHue(const QString &name)
{
    quint32 hash = 0x811C9DC5u;
    // The cast matters where char is signed: a byte such as 0xD0 would otherwise widen with its
    // high bits set and change the hash.
    for (const char byte : name.toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 0x01000193u;
    }
    return static_cast<int>(hash % 360u);
}

QColor stoneColorFromName(const QString &name)
{
    const QString lower = name.toLower();
    // The first matching row wins, so "Aurora Green" takes the green row before the one with
    // "aurora" is reached.
    for (const StoneColourRule &rule : stoneColourRules()) {
        for (const char16_t *keyword : rule.keywords) {
            if (lower.contains(QString::fromUtf16(keyword)))
                return QColor::fromRgba(rule.colour);
        }
    }
    // The hash uses the name as written, so a change of case alone can change the hue. Dividing
    // 0..359 by 360 stays below 1, within the range fromHslF accepts.
    return QColor::fromHslF(stoneNameHue(name) / 360.0, 0.3, 0.35);
}

} // namespace lapidor
