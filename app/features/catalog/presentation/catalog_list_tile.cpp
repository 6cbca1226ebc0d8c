#include "features/catalog/presentation/catalog_list_tile.h"

#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/network_image_view.h"
#include "features/catalog/presentation/catalog_card_price.h"
#include "features/catalog/presentation/catalog_item_card.h"
#include "features/catalog/presentation/catalog_pill.h"
#include "features/catalog/presentation/catalog_text.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace lapidor {

namespace {
constexpr int padding = 16;
constexpr int thumb = 56;
} // namespace

CatalogListTile::CatalogListTile(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_clock(container.read(clockProvider))
    , m_thumbnail(new NetworkImageView(container, this))
    , m_inStock(new CatalogPill([] { return CatalogPill::positive(); }, this))
{
    setObjectName(QStringLiteral("catalog-list-tile"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setProperty("kitShapeRadius", 8);
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_thumbnail->setFit(NetworkImageView::Fit::Cover);
    m_thumbnail->setCornerRadius(8);
    m_thumbnail->setPlaceholders(QStringLiteral("photo_camera"), QStringLiteral("image"),
        QStringLiteral("photo_camera"), QString(), 24);
    m_inStock->setText(QStringLiteral("В наличии"));
    m_inStock->hide();
}

void CatalogListTile::setItem(const CatalogItem &item)
{
    if (item.id != m_item.id) {
        m_holdTimer.cancel();
        m_pressed = false;
    }
    m_item = item;
    m_priceText = formatCardPrice(item.priceFrom, item.priceUnknown(), item.basePrice);
    m_thumbnail->setSource(item.images.isEmpty() ? QString() : item.images.first());
    m_inStock->setVisible(item.confirmedInStock());
    setAccessibleName(item.name + QStringLiteral(", ") + m_priceText);
    place();
    update();
}

void CatalogListTile::place()
{
    m_thumbnail->setGeometry(padding, (height() - thumb) / 2, thumb, thumb);
    m_inStock->adjustSize();
    m_inStock->move(width() - padding - m_inStock->width(), (height() - m_inStock->height()) / 2);
}

void CatalogListTile::resizeEvent(QResizeEvent *)
{
    place();
}

void CatalogListTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    if (underMouse() || m_pressed)
        painter.fillRect(rect(),
            kit::withAlpha(c.onSurface, m_pressed ? kit::pressedOpacity : kit::hoverOpacity));
    painter.setPen(c.outlineVariant);
    painter.drawLine(QPointF(padding, height() - 0.5), QPointF(width() - padding, height() - 0.5));

    const int left = padding + thumb + 16;
    const int right = (m_inStock->isVisible() ? m_inStock->x() - 8 : width() - padding);
    const int width = qMax(0, right - left);
    QFont nameFont = font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    QFont smallFont = font();
    smallFont.setPixelSize(12);
    const QString material = m_item.material.value_or(QString());
    const int lines = QFontMetrics(nameFont).height() * 2
        + (material.isEmpty() ? 0 : QFontMetrics(smallFont).height() + 2);
    int y = (height() - lines) / 2;
    painter.setPen(c.onSurface);
    y += drawElidedText(painter, QRect(left, y, width, height()), m_item.name, nameFont, 1);
    if (!material.isEmpty()) {
        painter.setPen(c.onSurfaceVariant);
        y += 2 + drawElidedText(painter, QRect(left, y + 2, width, height()), material, smallFont, 1);
    }
    painter.setPen(c.primary);
    drawElidedText(painter, QRect(left, y, width, height()), m_priceText, nameFont, 1);
}

void CatalogListTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_longPressed = false;
    update();
    QPointer<CatalogListTile> self(this);
    m_holdTimer = m_clock->singleShot(CatalogItemCard::longPressDelay, [self] {
        if (!self || !self->m_pressed)
            return;
        self->m_longPressed = true;
        self->m_pressed = false;
        self->update();
        Q_EMIT self->previewRequested(self->m_item);
    });
}

void CatalogListTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_holdTimer.cancel();
    const bool tap = m_pressed && !m_longPressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (tap && !m_item.id.isEmpty())
        Q_EMIT openRequested(m_item.id);
}

void CatalogListTile::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!m_item.id.isEmpty())
            Q_EMIT openRequested(m_item.id);
        return;
    case Qt::Key_Menu:
        Q_EMIT previewRequested(m_item);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CatalogListTile::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard)
        return;
    m_holdTimer.cancel();
    m_pressed = false;
    Q_EMIT previewRequested(m_item);
}

} // namespace lapidor
