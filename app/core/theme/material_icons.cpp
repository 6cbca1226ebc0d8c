/*
 * Turns an icon name into a QIcon by writing the name in the icon font, whose ligature shapes it
 * into one glyph. materialIcon() first asks hasMaterialIcon(), which shapes a name once and
 * remembers the answer, then wraps a MaterialIconEngine that draws at the size and colour each
 * paint needs. The check and the drawing both get their font through materialIconFontFamily(),
 * which loads it on first use. Glyphs painted on screen are shared between icons through
 * QPixmapCache.
 */
#include "core/theme/material_icons.h"

#include "core/utils/app_assets.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QTextLayout>
#include <QThread>

#include <algorithm>

namespace lapidor {

Q_LOGGING_CATEGORY(lcIcons, "lapidor.icons")

namespace {

constexpr char fontFile[] = "assets/fonts/MaterialIcons-Regular.ttf";

QString loadFont()
{
    const QString path = QDir(appDataDir()).filePath(QLatin1String(fontFile));
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // An empty family stands for failure. The caller keeps it in a static, so a missing font is
    // warned about once and not tried again.
    if (id < 0 || families.isEmpty()) {
        qCWarning(lcIcons) << "Cannot load the icon font" << path;
        return {};
    }
    return families.first();
}

QFont iconFont(int pixelSize)
{
    QFont font(materialIconFontFamily());
    // QFont refuses a pixel size of zero or less.
    font.setPixelSize(std::max(pixelSize, 1));
    // A name the font lacks must not be drawn as letters from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

class MaterialIconEngine final : public QIconEngine
{
public:
    MaterialIconEngine(QString name, int size, QColor color)
        : m_name(std::move(name))
        , m_size(size)
        , m_color(std::move(color))
    { }

    QIconEngine *clone() const override { return new MaterialIconEngine(*this); }
    QString key() const override { return QStringLiteral("lapidor.material"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return { QSize(m_size, m_size) };
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color.isValid()
            ? m_color
            : QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
        // Scales the alpha the colour already has: 0.5 becomes 0.19.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38f);
        // The glyph is a square on the shorter side: a 40 by 24 rectangle gives 24, centred in it.
        const int side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        // Shaping the ligature is the costly part: on screen a drawn glyph is kept and copied.
        QPaintEngine *engine = painter->paintEngine();
        const QCoreApplication *app = QCoreApplication::instance();
        // QPixmapCache works on the GUI thread only, and a kept bitmap suits raster output. Other
        // engines, such as a PDF writer, and other threads get the glyph drawn as text.
        if (!engine || engine->type() != QPaintEngine::Raster || !app
            || QThread::currentThread() != app->thread()) {
            drawGlyph(painter, rect, side, color);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        // The key holds what decides the pixels. The colour is the resolved one with its alpha, so
        // a theme change or a disabled icon finds no stale glyph. side is in logical pixels, so
        // the ratio counts too: 24 at ratio 2 is a 48 by 48 pixmap.
        const QString key = QStringLiteral("lapidor.icon:%1:%2:%3:%4")
                                .arg(m_name)
                                .arg(side)
                                .arg(color.rgba(), 0, 16)
                                .arg(ratio);
        QPixmap glyph;
        if (!QPixmapCache::find(key, &glyph)) {
            glyph = QPixmap(QSize(side, side) * ratio);
            glyph.setDevicePixelRatio(ratio);
            // A new pixmap has undefined content, and the text covers only part of it.
            glyph.fill(Qt::transparent);
            QPainter glyphPainter(&glyph);
            drawGlyph(&glyphPainter, QRect(0, 0, side, side), side, color);
            // Painting must end before the cache takes its copy of the pixmap.
            glyphPainter.end();
            QPixmapCache::insert(key, glyph);
        }
        QRect target(0, 0, side, side);
        target.moveCenter(rect.center());
        painter->drawPixmap(target, glyph);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // This pixmap keeps a ratio of 1, so size counts its real pixels.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

private:
    // Private, so that a copy is made only through clone().
    MaterialIconEngine(const MaterialIconEngine &) = default;

    void drawGlyph(QPainter *painter, const QRect &rect, int side, const QColor &color) const
    {
        // On the direct path the painter is the caller's, so its font, pen and hints are put back.
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(iconFont(side));
        painter->setPen(color);
        painter->drawText(rect, Qt::AlignCenter, m_name);
        painter->restore();
    }

    QString m_name;
    int m_size;
    QColor m_color;
};

} // namespace

QString materialIconFontFamily()
{
    static const QString family = loadFont();
    return family;
}

bool hasMaterialIcon(const QString &name)
{
    // Icon names have two characters at least; one letter is one glyph without being an icon.
    if (name.size() < 2 || materialIconFontFamily().isEmpty())
        return false;
    static QHash<QString, bool> known; // used on the GUI thread only
    if (auto it = known.constFind(name); it != known.cend())
        return *it;
    // The name is an icon when the font shapes it into one ligature glyph.
    QTextLayout layout(name, iconFont(24));
    // Glyph runs exist only for text that has been laid out, so the name is put on one line.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns())
        glyphs += run.glyphIndexes().size();
    // "home" shaped into one glyph is an icon; left as four letters it is not. Refusals are
    // remembered too, so an unknown name is shaped only once.
    known.insert(name, glyphs == 1);
    return glyphs == 1;
}

QIcon materialIcon(const QString &name, int size, const QColor &color)
{
    if (!hasMaterialIcon(name)) {
        qCWarning(lcIcons) << "No Material icon named" << name;
        return {};
    }
    // The QIcon takes ownership of the engine.
    return QIcon(new MaterialIconEngine(name, size, color));
}

} // namespace lapidor
