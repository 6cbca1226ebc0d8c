#include "features/catalog/presentation/catalog_error_text.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace lapidor {

QString shortErrorText(const QString &text, int limit)
{
    // A character is what a reader sees as one: a letter with its accents, a whole emoji.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int characters = 0; characters < limit && end >= 0 && end < text.size(); ++characters)
        end = clusters.toNextBoundary();
    if (end < 0 || end >= text.size())
        return text;
    return text.left(end) + QStringLiteral("…");
}

} // namespace lapidor
