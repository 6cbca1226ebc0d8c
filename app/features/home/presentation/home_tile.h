#pragma once

#include "core/async/clock.h"
#include "features/home/presentation/home_tile_definition.h"

#include <QAbstractButton>
#include <QPixmap>

#include <memory>

namespace lapidor {

// A section tile: a card showing the section's artwork with its title, or, when the artwork
// cannot be loaded, a tinted card with the section's icon and title. A tap opens the section;
// for 600 ms after a tap the tile takes no further taps. The artwork is decoded at the size the
// card shows it, only for a tile in sight (off the UI thread once the tile is laid out there, or
// at its first paint), and shared by every tile that shows the same file.
class HomeTile : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr Milliseconds tapCooldown { 600 };
    // Room around the card for its shadow.
    static constexpr int cardMargin = 4;

    HomeTile(const HomeTileSpec &spec, std::shared_ptr<Clock> clock, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &hint);

    QString route() const { return QString::fromLatin1(m_spec.route); }
    QString title() const { return text(); }
    // The artwork at the tile's size, or a null picture when its file cannot be read.
    QPixmap artwork() const;
    bool hasArtwork() const { return !artwork().isNull(); }
    // Starts decoding the artwork for the tile's current size off the UI thread.
    void prefetchArtwork();
    bool isCoolingDown() const { return m_coolingDown; }

Q_SIGNALS:
    void opened(const QString &route);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void handleTap();
    void paintArtwork(QPainter &painter, const QRectF &card, const QPixmap &artwork);
    void paintFallback(QPainter &painter, const QRectF &card);
    // The card's size in device pixels, or an invalid size before the tile is laid out.
    QSize artworkBox() const;

    HomeTileSpec m_spec;
    std::shared_ptr<Clock> m_clock;
    QString m_artworkPath;
    bool m_coolingDown = false;
    TimerHandle m_cooldownTimer; // cancelled with the tile
};

} // namespace lapidor
