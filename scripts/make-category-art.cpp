// Draws the catalogue's category tile pictures (assets/categories/*.png): flat stone
// illustrations on a soft gradient. Built and run on demand by make-category-art.sh; not part
// of the normal build.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int width = 440;
constexpr int height = 420;
// The line things stand on. The y axis points down, so a shape of height h starts at groundY - h,
// and the ground band fills the remaining 420 - 330 = 90 pixels.
constexpr int groundY = 330;

// The sky colours serve only the background, which also derives the ground from skyBottom; the
// stone colours fill the shapes. A scene may mix them, for example a gabbro stela in front of a
// sand background.
struct Palette
{
    QColor skyTop;
    QColor skyBottom;
    QColor stoneLight;
    QColor stoneDark;
};

const Palette grey { "#eef1f3", "#cfd6dc", "#8d9399", "#3f4449" };
const Palette gabbro { "#eef0f2", "#c9cfd6", "#4a4f55", "#16191c" };
const Palette red { "#f4eeea", "#dccfc6", "#a0675a", "#5a3028" };
const Palette sand { "#f5f2ea", "#ddd5c2", "#b7a58c", "#6e604c" };
const Palette steel { "#eef3f6", "#cad7df", "#b9c3ca", "#5d6a73" };
const Palette bronze { "#f6f1e8", "#e0d3bb", "#c99a55", "#6f4a1c" };

QLinearGradient stoneFill(const QRectF &r, const Palette &p)
{
    // The gradient runs in the painter's coordinates, not relative to the shape, so r has to be
    // the rectangle where the shape is really drawn. The light end is at its top left.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, p.stoneLight);
    g.setColorAt(1, p.stoneDark);
    return g;
}

void background(QPainter &painter, const Palette &p)
{
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, p.skyTop);
    sky.setColorAt(1, p.skyBottom);
    painter.fillRect(QRect(0, 0, width, height), sky);
    // Ground: a flat band and a soft shadow where things stand.
    QLinearGradient ground(0, groundY, 0, height);
    // darker(112) divides the brightness by 1.12 and darker(125) by 1.25, so the band starts a
    // little below the sky's lower tone and deepens towards the bottom edge.
    ground.setColorAt(0, p.skyBottom.darker(112));
    ground.setColorAt(1, p.skyBottom.darker(125));
    painter.fillRect(QRectF(0, groundY, width, height - groundY), ground);
    // The gradient is round and the ellipse flat, so the shade fades to nothing only sideways, 190
    // pixels out. At the upper and lower edge, 26 pixels from the centre, its alpha is still about
    // 70 * (1 - 26 / 190) = 60.
    QRadialGradient shadow(QPointF(width / 2.0, groundY + 8), 190);
    shadow.setColorAt(0, QColor(0, 0, 0, 70));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    // The pen stays off for the scene that follows. Several scenes set only a brush before
    // drawing, so a helper that turns a pen on has to turn it off again.
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(QPointF(width / 2.0, groundY + 8), 190, 26);
}

// Leaves the painter with the translucent white brush of the highlight, so a caller that goes on
// drawing must set its own brush first.
void slab(QPainter &painter, const QRectF &r, const Palette &p, qreal radius = 4)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(stoneFill(r, p));
    painter.drawRoundedRect(r, radius, radius);
    // A light top edge gives the slab its thickness.
    painter.setBrush(QColor(255, 255, 255, 45));
    // The highlight is shortened by the radius at both ends to keep off the rounded corners. The
    // width must therefore exceed twice the radius: a fence bar 6 wide with radius 2 keeps a strip
    // of 2.
    painter.drawRect(QRectF(r.left() + radius, r.top(), r.width() - 2 * radius, 5));
}

// An upright stela with an arched top standing on a pedestal.
void stela(QPainter &painter, qreal cx, qreal w, qreal h, const Palette &p, bool arched = true)
{
    // The pedestal adds 34 to the height h of the body. For w = 150 and h = 210 around x = 220 it
    // is 186 wide and spans y 296 to 330, and the body spans x 145 to 295 and y 86 to 296.
    const QRectF base(cx - w * 0.62, groundY - 34, w * 1.24, 34);
    slab(painter, base, p);
    const QRectF body(cx - w / 2, groundY - 34 - h, w, h);
    QPainterPath path;
    if (arched) {
        path.moveTo(body.bottomLeft());
        path.lineTo(body.left(), body.top() + w * 0.35);
        // The control point is the body's corner, so the curve leaves the side vertically and
        // reaches the top centre horizontally, where the mirrored second half joins without a
        // kink. With w = 150 the arch begins 52.5 below the top.
        path.quadTo(body.left(), body.top(), cx, body.top());
        path.quadTo(body.right(), body.top(), body.right(), body.top() + w * 0.35);
        path.lineTo(body.bottomRight());
        path.closeSubpath();
    } else {
        path.addRoundedRect(body, 4, 4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(stoneFill(body, p));
    painter.drawPath(path);
    // A polished panel for the portrait and the text.
    const QRectF panel = body.adjusted(w * 0.16, w * 0.42, -w * 0.16, -h * 0.16);
    painter.setBrush(QColor(255, 255, 255, 38));
    painter.drawRoundedRect(panel, 6, 6);
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawEllipse(
        QPointF(cx, panel.top() + panel.height() * 0.3), panel.width() * 0.2, panel.width() * 0.25);
    // Three thin bars stand for the lines of text, at 64, 74 and 84 percent of the panel's height,
    // below the portrait centred at 30 percent.
    for (int i = 0; i < 3; ++i)
        painter.drawRect(QRectF(panel.left() + panel.width() * 0.18,
            panel.top() + panel.height() * (0.64 + 0.1 * i), panel.width() * 0.64, 3));
}

void flowerBed(QPainter &painter, qreal cx, qreal w, const Palette &p)
{
    slab(painter, QRectF(cx - w / 2, groundY - 4, w, 22), p, 3);
    painter.setBrush(QColor("#6c8f5a"));
    // The offsets run from -0.36 to +0.36 of the width, so the row is centred on cx: for w = 200
    // the bushes sit at -72, -36, 0, 36 and 72. They come after the slab to overlap its top edge.
    for (int i = 0; i < 5; ++i)
        painter.drawEllipse(QPointF(cx - w * 0.36 + i * w * 0.18, groundY - 6), 9, 7);
}

void fence(QPainter &painter, const Palette &p, const std::function<void(qreal x)> &post,
    const std::function<void(qreal left, qreal right)> &span)
{
    const qreal left = 40, right = width - 40;
    // The span is drawn once over the whole run and before the posts, which then cover it where
    // they stand.
    span(left, right);
    for (int i = 0; i < 5; ++i)
        post(left + i * (right - left) / 4);
    Q_UNUSED(p);
}

void vase(QPainter &painter, qreal cx, qreal h, const Palette &p)
{
    // All proportions derive from h. For h = 150 at cx = 150 the lip is at y 180 and spans x 102
    // to 198, and the foot spans x 111 to 189.
    const qreal top = groundY - h;
    QPainterPath path;
    path.moveTo(cx - h * 0.32, top);
    path.lineTo(cx + h * 0.32, top);
    path.cubicTo(cx + h * 0.18, top + h * 0.3, cx + h * 0.42, top + h * 0.55, cx + h * 0.2,
        groundY - h * 0.18);
    path.lineTo(cx + h * 0.26, groundY);
    path.lineTo(cx - h * 0.26, groundY);
    path.lineTo(cx - h * 0.2, groundY - h * 0.18);
    // Mirrors the right side in the reverse direction, so the two control points appear in swapped
    // order. A change to one side's curve has to be repeated here to keep the vase symmetric.
    path.cubicTo(cx - h * 0.42, top + h * 0.55, cx - h * 0.18, top + h * 0.3, cx - h * 0.32, top);
    painter.setPen(Qt::NoPen);
    painter.setBrush(stoneFill(path.boundingRect(), p));
    painter.drawPath(path);
    painter.setBrush(QColor(255, 255, 255, 50));
    painter.drawRect(QRectF(cx - h * 0.32, top, h * 0.64, 6));
}

// To stand in a vase, the flowers need the same cx and top = groundY - h, and must be drawn after
// it.
void flowers(QPainter &painter, qreal cx, qreal top)
{
    painter.setPen(QPen(QColor("#5f8450"), 4, Qt::SolidLine, Qt::RoundCap));
    const QColor petals[] = { QColor("#c2455a"), QColor("#e9d9c6"), QColor("#d7793e") };
    for (int i = -2; i <= 2; ++i) {
        // The tips fan out wider than the stems' feet and drop towards the sides: for i from -2 to
        // 2 they are 36, 48, 60, 48 and 36 above top. The feet end 4 below top, inside the vase.
        const QPointF tip(cx + i * 22, top - 60 + qAbs(i) * 12);
        painter.drawLine(QPointF(cx + i * 4, top + 4), tip);
        // The blossom needs the pen off, while the next stem needs the green pen back.
        painter.save();
        painter.setPen(Qt::NoPen);
        // Adding 2 keeps the index from going negative, as -2 % 3 would be -2. The colours come
        // out as 0, 1, 2, 0, 1.
        painter.setBrush(petals[(i + 2) % 3]);
        painter.drawEllipse(tip, 13, 11);
        painter.restore();
    }
    painter.setPen(Qt::NoPen);
}

// A palette of up to 256 colours cut from the picture's own colours (median cut), so that the
// gradients keep their tones in an 8-bit PNG.
QList<QRgb> medianCutPalette(const QImage &image)
{
    std::vector<QRgb> pixels;
    pixels.reserve(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        // Reads each pixel as one 32-bit value, so the image must have a 32-bit format such as the
        // Format_RGB32 used in main.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        pixels.insert(pixels.end(), line, line + image.width());
    }
    using Box = std::pair<size_t, size_t>; // [begin, end) in pixels
    // The boxes always divide the whole vector without gaps or overlaps. Pixels may be reordered
    // inside a box because only their colours matter here, not their places in the picture.
    std::vector<Box> boxes { { 0, pixels.size() } };
    const auto channel = [](QRgb c, int k) {
        return k == 0 ? qRed(c) : k == 1 ? qGreen(c) : qBlue(c);
    };
    // Each round adds exactly one box, and 256 is the most an 8-bit index can address.
    while (boxes.size() < 256) {
        // Split the box with the widest channel range.
        int best = -1, bestRange = 0, bestChannel = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].second - boxes[i].first < 2)
                continue;
            for (int k = 0; k < 3; ++k) {
                int lo = 255, hi = 0;
                for (size_t j = boxes[i].first; j < boxes[i].second; ++j) {
                    lo = std::min(lo, channel(pixels[j], k));
                    hi = std::max(hi, channel(pixels[j], k));
                }
                // The strict comparison against an initial 0 leaves out boxes of a single colour.
                // On a tie the earlier box wins, and within a box red goes before green and green
                // before blue.
                if (hi - lo > bestRange) {
                    bestRange = hi - lo;
                    best = int(i);
                    bestChannel = k;
                }
            }
        }
        // No box has two different colours left, so the picture has fewer than 256 colours and the
        // palette holds each of them exactly.
        if (best < 0)
            break;
        // The bounds are copied, not referenced, because the box is overwritten and the vector may
        // reallocate below.
        auto [begin, end] = boxes[size_t(best)];
        // Halves the number of pixels, not the range of values, so common tones get more palette
        // entries. A box [0, 7) becomes [0, 3) and [3, 7); with at least two pixels neither half
        // is empty.
        const size_t middle = begin + (end - begin) / 2;
        // A full sort is not needed: it is enough that no pixel before the middle has a higher
        // channel value than one after it.
        std::nth_element(pixels.begin() + long(begin), pixels.begin() + long(middle),
            pixels.begin() + long(end),
            [&](QRgb a, QRgb b) { return channel(a, bestChannel) < channel(b, bestChannel); });
        boxes[size_t(best)] = { begin, middle };
        boxes.push_back({ middle, end });
    }
    QList<QRgb> palette;
    for (const auto &[begin, end] : boxes) {
        quint64 r = 0, g = 0, b = 0;
        for (size_t j = begin; j < end; ++j) {
            r += qRed(pixels[j]);
            g += qGreen(pixels[j]);
            b += qBlue(pixels[j]);
        }
        // The divisor is zero only for an image without pixels, whose single empty box then yields
        // black instead of a division by zero.
        const quint64 n = std::max<quint64>(1, end - begin);
        palette.append(qRgb(int(r / n), int(g / n), int(b / n)));
    }
    return palette;
}

using Scene = std::function<void(QPainter &)>;

// Maps a file name without its extension to the palette of the background and the function that
// draws in front of it. Shapes overlap in drawing order, and a scene relies on the background
// having been painted first.
std::map<QString, std::pair<Palette, Scene>> scenes()
{
    std::map<QString, std::pair<Palette, Scene>> all;
    const auto single = [](const Palette &p) {
        // The palette is captured by value because the returned function outlives the parameter;
        // fence callbacks can capture by reference, since fence calls them before it returns.
        return [p](QPainter &g) {
            stela(g, width / 2.0, 150, 210, p);
            flowerBed(g, width / 2.0, 200, p);
        };
    };
    all["monuments"] = { grey, [](QPainter &g) {
                            stela(g, 140, 100, 150, gabbro);
                            stela(g, 290, 130, 200, grey);
                        } };
    all["monuments-single"] = { gabbro, single(gabbro) };
    all["monuments-double"] = { grey, [](QPainter &g) {
                                   stela(g, width / 2.0, 270, 190, grey, false);
                                   // Each bed is 150 wide, so the pair spans x 75 to 365, slightly
                                   // wider than the stela's 85 to 355.
                                   flowerBed(g, 150, 150, grey);
                                   flowerBed(g, 290, 150, grey);
                               } };
    all["monuments-exclusive"] = { red, [](QPainter &g) {
                                      stela(g, width / 2.0, 170, 230, red);
                                      g.setBrush(red.stoneDark);
                                      // The stone's top is at 330 - 34 - 230 = 66, so the cross,
                                      // from y 50 to 104, rises 16 above it and ends before the
                                      // panel starts.
                                      g.drawRect(QRectF(width / 2.0 - 6, 50, 12, 54));
                                      g.drawRect(QRectF(width / 2.0 - 22, 64, 44, 12));
                                      vase(g, 70, 80, red);
                                      vase(g, width - 70, 80, red);
                                  } };
    all["monuments-complex"] = { sand, [](QPainter &g) {
                                    stela(g, width / 2.0, 130, 180, gabbro);
                                    slab(g, QRectF(40, groundY - 4, width - 80, 20), sand, 3);
                                    for (int i = 0; i < 2; ++i) {
                                        // The 84 is the left margin of 60 plus the post's width of
                                        // 24, which places the right post at x 356 to 380, as far
                                        // from its edge as the left one.
                                        const qreal x = i == 0 ? 60 : width - 84;
                                        slab(g, QRectF(x, groundY - 90, 24, 90), sand, 3);
                                    }
                                    vase(g, 110, 70, gabbro);
                                    vase(g, width - 110, 70, gabbro);
                                } };
    const auto stonePosts = [](const Palette &p) {
        return [p](QPainter &g) {
            fence(
                g, p, [&](qreal x) { slab(g, QRectF(x - 16, groundY - 150, 32, 150), p, 3); },
                [&](qreal l, qreal r) {
                    // A low wall 40 high and a rail 118 above the ground join the posts, which
                    // rise to 150.
                    slab(g, QRectF(l, groundY - 40, r - l, 40), p, 2);
                    slab(g, QRectF(l, groundY - 118, r - l, 14), p, 2);
                });
        };
    };
    const auto bars = [](const Palette &p, bool spears, bool shine) {
        return [p, spears, shine](QPainter &g) {
            fence(
                g, p, [&](qreal x) { slab(g, QRectF(x - 10, groundY - 170, 20, 170), p, 3); },
                [&](qreal l, qreal r) {
                    slab(g, QRectF(l, groundY - 140, r - l, 9), p, 2);
                    slab(g, QRectF(l, groundY - 40, r - l, 9), p, 2);
                    // From l = 40 to r = 400 this draws 15 bars, at x 62 to 370. Those at 128, 216
                    // and 304 end up behind the posts drawn later.
                    for (qreal x = l + 22; x < r - 10; x += 22) {
                        slab(g, QRectF(x - 3, groundY - 150, 6, 150), p, 2);
                        if (spears) {
                            QPainterPath tip;
                            // The tip starts 2 below the bar's top so that no gap shows, and ends
                            // at 168, just under the post height of 170.
                            tip.moveTo(x - 8, groundY - 148);
                            tip.lineTo(x, groundY - 168);
                            tip.lineTo(x + 8, groundY - 148);
                            tip.closeSubpath();
                            g.setBrush(p.stoneDark);
                            g.drawPath(tip);
                        }
                        if (shine) {
                            g.setBrush(QColor(255, 255, 255, 110));
                            // The glint is the middle 2 of the bar's 6 pixels, kept 2 away from
                            // both ends.
                            g.drawRect(QRectF(x - 1, groundY - 148, 2, 146));
                        }
                    }
                });
        };
    };
    all["fences"] = { grey, stonePosts(grey) };
    all["fences-granite"] = { red, stonePosts(red) };
    all["fences-forged"] = { gabbro, bars(gabbro, true, false) };
    all["fences-metal"] = { grey, bars(grey, false, false) };
    all["fences-stainless"] = { steel, bars(steel, false, true) };
    all["accessories"] = { sand, [](QPainter &g) {
                              vase(g, 150, 150, gabbro);
                              flowers(g, 150, groundY - 150);
                              g.setBrush(bronze.stoneLight);
                              g.drawEllipse(QPointF(300, groundY - 80), 55, 70);
                              g.setBrush(QColor(255, 255, 255, 150));
                              // The smaller ellipse leaves the bronze visible as a rim, 13 wide at
                              // the sides and 14 at top and bottom.
                              g.drawEllipse(QPointF(300, groundY - 80), 42, 56);
                          } };
    all["accessories-sculptures"] = { grey, [](QPainter &g) {
                                         slab(g, QRectF(130, groundY - 50, 180, 50), gabbro);
                                         // A standing angel: wings, robe and head.
                                         g.setBrush(grey.stoneLight.lighter(115));
                                         // The wings come before the robe so that it covers their
                                         // inner edges. The robe's hem at groundY - 50 rests on
                                         // the plinth's top.
                                         g.drawEllipse(QPointF(180, groundY - 170), 55, 80);
                                         g.drawEllipse(QPointF(260, groundY - 170), 55, 80);
                                         QPainterPath robe;
                                         robe.moveTo(200, groundY - 210);
                                         robe.lineTo(240, groundY - 210);
                                         robe.lineTo(270, groundY - 50);
                                         robe.lineTo(170, groundY - 50);
                                         robe.closeSubpath();
                                         g.setBrush(stoneFill(robe.boundingRect(), grey));
                                         g.drawPath(robe);
                                         // Still uses the robe's gradient; the head lies at the
                                         // upper end of it and so takes nearly the light stone
                                         // colour. It reaches 4 pixels into the robe, leaving no
                                         // gap at the neck.
                                         g.drawEllipse(QPointF(220, groundY - 232), 24, 26);
                                     } };
    all["accessories-vases"] = { sand, [](QPainter &g) {
                                    vase(g, width / 2.0, 190, bronze);
                                    flowers(g, width / 2.0, groundY - 190);
                                } };
    all["accessories-granite-vases"] = { grey, [](QPainter &g) {
                                            vase(g, 150, 160, gabbro);
                                            vase(g, 300, 130, red);
                                        } };
    all["accessories-medallions"]
        = { sand, [](QPainter &g) {
               const QPointF c(width / 2.0, 180);
               QRadialGradient rim(c, 130);
               rim.setColorAt(0, bronze.stoneLight);
               rim.setColorAt(1, bronze.stoneDark);
               g.setBrush(rim);
               g.drawEllipse(c, 105, 135);
               QLinearGradient inner(0, 60, 0, 300);
               inner.setColorAt(0, QColor("#f3f0ea"));
               inner.setColorAt(1, QColor("#bdb7ad"));
               g.setBrush(inner);
               g.drawEllipse(c, 84, 112);
               g.setBrush(QColor("#8f877b"));
               g.drawEllipse(QPointF(c.x(), c.y() - 30), 30, 38);
               // Qt counts angles in sixteenths of a degree, so 180 * 16 is a half turn and only
               // the upper half of the ellipse is filled: shoulders from y 200 down to 260.
               g.drawChord(QRectF(c.x() - 62, c.y() + 20, 124, 120), 0, 180 * 16);
           } };
    all["accessories-lamps"]
        = { gabbro, [](QPainter &g) {
               const qreal cx = width / 2.0;
               slab(g, QRectF(cx - 70, groundY - 30, 140, 30), gabbro);
               // The body starts 200 above the ground and is 170 high, so it stands exactly on the
               // 30-high base.
               slab(g, QRectF(cx - 55, groundY - 200, 110, 170), gabbro, 8);
               QRadialGradient glow(QPointF(cx, groundY - 110), 60);
               glow.setColorAt(0, QColor("#ffe7a3"));
               glow.setColorAt(1, QColor("#d9902e"));
               g.setBrush(glow);
               g.drawRoundedRect(QRectF(cx - 36, groundY - 175, 72, 120), 30, 30);
               QPainterPath roof;
               // The roof sits on the body's top edge and is 140 wide against 110, which gives
               // eaves of 15 on each side.
               roof.moveTo(cx - 70, groundY - 200);
               roof.lineTo(cx, groundY - 250);
               roof.lineTo(cx + 70, groundY - 200);
               roof.closeSubpath();
               g.setBrush(gabbro.stoneDark);
               g.drawPath(roof);
           } };
    const auto letters = [](QPainter &g) {
        slab(g, QRectF(50, 110, width - 100, 200), gabbro, 6);
        QFont font;
        // A size in pixels keeps the letters the same whatever the screen's DPI.
        font.setPixelSize(120);
        font.setBold(true);
        g.setFont(font);
        QLinearGradient metal(0, 150, 0, 280);
        metal.setColorAt(0, QColor("#f0cf8a"));
        metal.setColorAt(0.5, bronze.stoneLight);
        metal.setColorAt(1, bronze.stoneDark);
        QPainterPath text;
        text.addText(0, 0, font, QStringLiteral("АБВ"));
        const QRectF box = text.boundingRect();
        // The path was built around a baseline at 0, 0. Moving the centre of its measured box to
        // 220, 210, the centre of the slab, works for whatever font the system supplies.
        text.translate(width / 2.0 - box.center().x(), 210 - box.center().y());
        g.setBrush(metal);
        g.drawPath(text);
    };
    all["bronze-letters"] = { bronze, letters };
    all["other"] = { grey, [](QPainter &g) {
                        // Each slab's offset is the sum of the heights up to it: 40, 40 + 35 = 75,
                        // 75 + 30 = 105, 105 + 25 = 130. The widths shrink around the common
                        // centre x 220, so a changed height shifts the offsets of the slabs above.
                        slab(g, QRectF(90, groundY - 40, 260, 40), gabbro);
                        slab(g, QRectF(110, groundY - 75, 220, 35), grey);
                        slab(g, QRectF(140, groundY - 105, 160, 30), red);
                        slab(g, QRectF(170, groundY - 130, 100, 25), sand);
                    } };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before any scene runs, because the font used for the letters depends on it.
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // The result is not checked here; a folder that cannot be created makes the first save fail,
    // which ends the program with 1.
    QDir().mkpath(folder);
    for (const auto &[name, scene] : scenes()) {
        // The new image's pixels are uninitialised; background fills the whole area before
        // anything else is drawn.
        QImage image(width, height, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        background(painter, scene.first);
        scene.second(painter);
        // Painting has to be finished before the image is read for its palette and converted.
        painter.end();
        // A palette of 256 colours and the strongest compression keep each file small.
        const QImage indexed = image.convertToFormat(
            QImage::Format_Indexed8, medianCutPalette(image), Qt::OrderedDither);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!indexed.save(path, "PNG", 0)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            // Stops at the first failure. Pictures already written, in the map's order by name,
            // stay in the folder.
            return 1;
        }
    }
    return 0;
}
