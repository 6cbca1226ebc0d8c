#include "features/catalog/presentation/catalog_error_text.h"

#include <QStringView>

namespace lapidor {

QString shortErrorText(const QString &text, int limit)
{
    qsizetype end = 0;
    int characters = 0;
    while (end < text.size() && characters < limit) {
        // A high surrogate with its low half counts as one character; a lone half as one.
        if (text.at(end).isHighSurrogate() && end + 1 < text.size()
            && text.at(end + 1).isLowSurrogate())
            end += 2;
        else
            end += 1;
        ++characters;
    }
    if (end >= text.size())
        return text;
    return text.left(end) + QStringLiteral("…");
}

} // namespace lapidor
