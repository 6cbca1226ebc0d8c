#include "core/utils/display_text.h"

namespace lapidor {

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
            const char32_t code = QChar::surrogateToUcs4(ch, text.at(i + 1));
            if (QChar::category(code) != QChar::Other_Format) {
                shown.append(ch);
                shown.append(text.at(i + 1));
            }
            ++i;
            continue;
        }
        if (ch.category() != QChar::Other_Format)
            shown.append(ch);
    }
    return shown;
}

} // namespace lapidor
