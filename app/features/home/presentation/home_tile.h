#pragma once

#include "core/async/clock.h"
#include "features/home/presentation/home_tile_definition.h"

#include <QAbstractButton>
#include <QPixmap>

#include <memory>

namespace lapidor {

// A section tile: a card showing the section's artwork with its title, or, when the artwork
// cannot be loaded, a tinted card with the section's icon and title. A tap opens the section;
// for 600 ms after a tap the tile takes no further taps.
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
    bool hasArtwork() const { return !m_artwork.isNull(); }
    bool isCoolingDown() const { return m_coolingDown; }

Q_SIGNALS:
    void opened(const QString &route);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void handleTap();
    void paintArtwork(QPainter &painter, const QRectF &card);
    void paintFallback(QPainter &painter, const QRectF &card);

    HomeTileSpec m_spec;
    std::shared_ptr<Clock> m_clock;
    QPixmap m_artwork;
    bool m_coolingDown = false;
    TimerHandle m_cooldownTimer; // cancelled with the tile
};

} // namespace lapidor
