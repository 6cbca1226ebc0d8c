#include "core/utils/display_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace lapidor {

QString saneText(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    const qsizetype keep = std::max<qsizetype>(0, maxLength);
    // Whether a cluster ends at `keep` depends on the characters just around it: a few after
    // it are enough, and the rest of a long text is never scanned.
    const QString head = text.first(std::min(text.size(), keep + 8));
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, head);
    clusters.setPosition(keep);
    const qsizetype end
        = clusters.isAtBoundary() ? keep : std::max<qsizetype>(0, clusters.toPreviousBoundary());
    return text.first(end); // a copy of its own: the rest of the long text is freed
}

namespace {

bool hiddenFormatCharacter(char32_t code)
{
    // Zero-width non-joiner and joiner: part of how a word or an emoji is drawn.
    if (code == 0x200C || code == 0x200D)
        return false;
    return QChar::category(code) == QChar::Other_Format;
}

} // namespace

QString displayText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = text.at(i);
        // A surrogate pair is one character: it stays or goes whole (the tag characters
        // U+E0001–U+E007F are format characters beyond the first plane).
        if (ch.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            if (!hiddenFormatCharacter(QChar::surrogateToUcs4(ch, text.at(i + 1)))) {
                shown.append(ch);
                shown.append(text.at(i + 1));
            }
            ++i;
            continue;
        }
        if (!hiddenFormatCharacter(ch.unicode()))
            shown.append(ch);
    }
    return shown;
}

} // namespace lapidor
