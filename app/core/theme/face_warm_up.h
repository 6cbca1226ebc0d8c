#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <functional>

class QObject;

namespace lapidor {

// A face met for the first time costs its opening (fontconfig, FreeType, the shaping plan) in
// the turn that builds the texts set in it, and its glyphs in the turn that paints them:
// several milliseconds each. These open faces and draw their glyphs ahead, in turns that would
// otherwise wait.
struct WarmFace
{
    QFont font;
    QString sample;
};

// Cyrillic and Latin letters, digits and the punctuation the screens write.
QString warmUpSample();

// The text faces of most screens' first frame: the application's own size in its weights, the
// smaller and title sizes. The icon font is left out: opening it (its file and its large
// substitution table) takes several milliseconds at once. Needs a QGuiApplication.
QList<WarmFace> firstFrameFaces();

// The application's family in every size and weight the screens set their texts in, then the
// icon font in the icons' sizes: its first ligature in a size builds the shaping plan of its
// large substitution table.
QList<WarmFace> screenTextFaces();

enum class WarmUpDepth
{
    // The face opened and its sample's glyphs measured: about a millisecond a face.
    OpenOnly,
    // Its sample drawn too, in each format and quarter-pixel position glyphs are kept in:
    // several milliseconds a face.
    DrawGlyphs,
};

// Warms one face each turn while wanted() holds (always, when empty).
void warmUpFacesInTurns(QObject *context, QList<WarmFace> faces, WarmUpDepth depth,
    std::function<bool()> wanted = {});

} // namespace lapidor
