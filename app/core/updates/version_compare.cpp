#include "core/updates/version_compare.h"

#include "core/utils/errors.h"

#include <QRegularExpression>
#include <QStringList>

namespace lapidor {

namespace {

constexpr qsizetype maxVersionLength = 40;

// The parts as digit strings without leading zeros ("0" for zero), so that parts of any length
// compare as numbers without overflowing.
QStringList parseVersion(const QString &version, int maxParts)
{
    // ASCII digits only, and anchored at the very end (a plain "$" would accept a final "\n").
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(?:\\.[0-9]+)*")));
    if (version.size() > maxVersionLength || !pattern.match(version).hasMatch())
        throw FormatException(QStringLiteral("Invalid numeric version"));
    QStringList parts = version.split(u'.');
    if (parts.size() > maxParts)
        throw FormatException(QStringLiteral("Too many version parts"));
    for (QString &part : parts) {
        qsizetype zeros = 0;
        while (zeros < part.size() - 1 && part.at(zeros) == u'0')
            ++zeros;
        part.remove(0, zeros);
    }
    return parts;
}

int compareParts(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

int compareVersion(const QString &a, const QString &b, int maxParts)
{
    const QStringList left = parseVersion(a, maxParts);
    const QStringList right = parseVersion(b, maxParts);
    static const QString zero = QStringLiteral("0");
    for (int i = 0; i < maxParts; ++i) {
        const int order = compareParts(
            i < left.size() ? left.at(i) : zero, i < right.size() ? right.at(i) : zero);
        if (order != 0)
            return order;
    }
    return 0;
}

void checkNumericVersion(const QString &version, int maxParts)
{
    parseVersion(version, maxParts);
}

} // namespace lapidor
