#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace lapidor {

// A small rounded label laid over pictures and rows: an optional Material icon and a short
// text in semi-bold letters. Its colours are asked for when it paints, so a theme switch
// recolours it.
class Pill : public QWidget
{
    Q_OBJECT

public:
    struct Colors
    {
        QColor background;
        QColor content;
    };
    using ColorsFn = std::function<Colors()>;

    Pill(ColorsFn colors, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setIconName(const QString &name);
    void setFontPixelSize(int size);
    void setRadius(int radius)
    {
        m_radius = radius;
        update();
    }
    void setPadding(int horizontal, int vertical);

    QSize sizeHint() const override;

    // Green for facts that hold (in stock), in both brightnesses.
    static Colors positive();
    // White on black at the given opacity, for labels over photos.
    static Colors overPhoto(qreal opacity);
    // The surface variant, for tags and facts beside a title.
    static Colors neutral();
    // The error colour, for what must catch the eye (a discount).
    static Colors alert();

    // A tag: neutral colours, radius 8, roomy at 13 px and up, compact below.
    static Pill *tag(const QString &text, int fontPixelSize, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont pillFont() const;

    ColorsFn m_colors;
    QString m_text;
    QString m_icon;
    int m_fontSize = 10;
    int m_radius = 4;
    int m_padX = 6;
    int m_padY = 2;
};

} // namespace lapidor
