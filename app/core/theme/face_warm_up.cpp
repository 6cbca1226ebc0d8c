#include "core/theme/face_warm_up.h"

#include "core/theme/material_icons.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace lapidor {

namespace {

QList<WarmFace> iconFaces(std::initializer_list<int> sizes)
{
    QList<WarmFace> faces;
    const QString icons = materialIconFontFamily();
    if (icons.isEmpty())
        return faces;
    for (const int size : sizes) {
        QFont font(icons);
        font.setPixelSize(size);
        font.setStyleStrategy(QFont::NoFontMerging);
        faces.append({ font, QStringLiteral("close") });
    }
    return faces;
}

WarmFace applicationFace(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // 0: the application's own size, which texts without a size of their own keep.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return { font, warmUpSample() };
}

void drawFace(const WarmFace &face)
{
    // Glyphs are kept per format (a see-through surface or an opaque one, such as a window's)
    // and per quarter-pixel position.
    for (const QImage::Format format :
        { QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32 }) {
        QImage canvas(8, 8, format);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.setFont(face.font);
        for (const qreal x : { 0.0, 0.25, 0.5, 0.75 })
            painter.drawText(QPointF(x, 4), face.sample);
    }
}

} // namespace

QString warmUpSample()
{
    return QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
                          "0123456789 ,.:;–—«»()%×₽+-/ "
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

QList<WarmFace> firstFrameFaces()
{
    // In the order a first frame meets them: the body text, its emphasis, captions, headings.
    QList<WarmFace> faces { applicationFace(0, QFont::Normal),
        applicationFace(0, QFont::Medium), applicationFace(0, QFont::Bold),
        applicationFace(12, QFont::Normal), applicationFace(15, QFont::DemiBold),
        applicationFace(22, QFont::Normal), applicationFace(15, QFont::Normal),
        applicationFace(16, QFont::DemiBold), applicationFace(15, QFont::Bold) };
    return faces;
}

QList<WarmFace> screenTextFaces()
{
    static constexpr int sizes[] = { 0, 12, 14, 16, 13, 15, 11, 18, 22, 20, 24, 9, 36 };
    static constexpr QFont::Weight weights[] = { QFont::Normal, QFont::Medium, QFont::Bold };
    QList<WarmFace> faces;
    for (const int size : sizes) {
        for (const QFont::Weight weight : weights)
            faces.append(applicationFace(size, weight));
    }
    // hasMaterialIcon() shapes in 24 px; the icons are drawn in these sizes.
    faces << iconFaces({ 24, 18, 20, 16 });
    return faces;
}

void warmUpFacesInTurns(
    QObject *context, QList<WarmFace> faces, WarmUpDepth depth, std::function<bool()> wanted)
{
    if (faces.isEmpty() || (wanted && !wanted()))
        return;
    const WarmFace face = faces.takeFirst();
    if (depth == WarmUpDepth::OpenOnly)
        QFontMetrics(face.font).horizontalAdvance(face.sample);
    else
        drawFace(face);
    // Not called once the context is gone.
    QTimer::singleShot(0, context,
        [context, faces = std::move(faces), depth, wanted = std::move(wanted)]() mutable {
            warmUpFacesInTurns(context, std::move(faces), depth, std::move(wanted));
        });
}

} // namespace lapidor
