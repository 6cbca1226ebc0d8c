/*
 * Generates invite codes and brings typed ones to the same "LP-XXXX-XXXX" shape, so that the two
 * can be compared as text.
 */
#include "features/auth/domain/invite_code.h"

#include <QRandomGenerator>

namespace lapidor {

namespace {

constexpr char16_t inviteAlphabet[] = u"ABCDEFGHJKMNPQRSTUVWXYZ23456789";
// The minus one drops the literal's closing null; bounded() excludes its limit, so indexes run
// from 0 to 30.
constexpr quint32 inviteAlphabetSize = std::size(inviteAlphabet) - 1;
static_assert(inviteAlphabetSize == 31);

} // namespace

QString generateInviteCode()
{
    QString symbols;
    symbols.reserve(8);
    for (int i = 0; i < 8; ++i)
        symbols += QChar(inviteAlphabet[QRandomGenerator::system()->bounded(inviteAlphabetSize)]);
    return QStringLiteral("LP-") + symbols.left(4) + QLatin1Char('-') + symbols.mid(4);
}

QString normalizeInviteCode(const QString &text)
{
    const QString upper = text.toUpper();
    QString cleaned;
    cleaned.reserve(upper.size());
    for (const QChar c : upper) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            cleaned += c;
    }
    // "lp-abcd 2345" is cleaned to "LPABCD2345", ten characters, and becomes "LP-ABCD-2345".
    if (cleaned.size() == 10 && cleaned.startsWith(QStringLiteral("LP")))
        return QStringLiteral("LP-") + cleaned.mid(2, 4) + QLatin1Char('-') + cleaned.mid(6, 4);
    return cleaned;
}

} // namespace lapidor
