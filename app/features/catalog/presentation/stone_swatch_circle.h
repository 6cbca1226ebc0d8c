#pragma once

#include "core/state/container.h"
#include "features/catalog/domain/catalog_item.h"

#include <QWidget>

class QVariantAnimation;

namespace lapidor {

class NetworkImageView;

// One granite of a product family: a 48 px circle with the variant's first photo (or its
// stone's colour) and, under it, the stone name. The current one has a thick ring in the
// primary colour. A click, Enter or Space asks to choose it.
class StoneSwatchCircle : public QWidget
{
    Q_OBJECT

public:
    static constexpr int circleSize = 48;
    static constexpr int labelWidth = 52;

    StoneSwatchCircle(ProviderContainer &container, const CatalogItem &variant, bool current,
        QWidget *parent = nullptr);

    QString variantId() const { return m_variantId; }
    QString label() const { return m_label; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect circleRect() const;
    void paintRing(QPainter &painter) const;

    QString m_variantId;
    QString m_label;
    QColor m_fill;
    bool m_current = false;
    qreal m_emphasis = 0.0; // 0: plain ring, 1: current ring
    NetworkImageView *m_photo = nullptr;
    QWidget *m_ring = nullptr; // paints the ring over the photo
    QVariantAnimation *m_animation;
};

} // namespace lapidor
