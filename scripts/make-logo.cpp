// Draws the organisation logo printed in the order documents' heads (assets/branding/
// logo_full.png): a stele mark and the word LAPIDOR. Built and run on demand by make-logo.sh;
// not part of the normal build.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-logo <out.png>\n");
        return 2;
    }
    QImage image(560, 140, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The mark: a rounded-top stele on a plinth.
    QPainterPath stele;
    stele.moveTo(30, 112);
    stele.lineTo(30, 46);
    stele.cubicTo(30, 14, 94, 14, 94, 46);
    stele.lineTo(94, 112);
    stele.closeSubpath();
    QLinearGradient stone(QPointF(30, 14), QPointF(94, 112));
    stone.setColorAt(0, QColor("#5b646c"));
    stone.setColorAt(1, QColor("#1f2428"));
    painter.fillPath(stele, stone);
    painter.fillRect(QRectF(18, 112, 88, 14), QColor("#8a7a5c"));
    painter.setPen(QPen(QColor("#c9b68a"), 3));
    painter.drawLine(QPointF(50, 58), QPointF(74, 58));
    painter.drawLine(QPointF(62, 46), QPointF(62, 84));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(64);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    painter.setFont(font);
    painter.setPen(QColor("#1f2428"));
    painter.drawText(QRectF(124, 20, 430, 80), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("LAPIDOR"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(20);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    painter.setFont(small);
    painter.setPen(QColor("#8a7a5c"));
    painter.drawText(QRectF(128, 96, 430, 30), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("STONE WORKSHOP"));
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
