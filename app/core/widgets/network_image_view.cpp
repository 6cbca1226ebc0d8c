#include "core/widgets/network_image_view.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace lapidor {

NetworkImageView::NetworkImageView(ProviderContainer &, QWidget *parent) : QWidget(parent) {}

NetworkImageView::~NetworkImageView() = default;

void NetworkImageView::setSource(const QString &url)
{
    m_source = url;
    m_state = url.isEmpty() ? State::Empty : State::Loading;
    update();
}

void NetworkImageView::setPlaceholders(const QString &emptyIcon, const QString &loadingIcon,
    const QString &errorIcon, const QString &errorText, int iconSize)
{
    m_emptyIcon = emptyIcon;
    m_loadingIcon = loadingIcon;
    m_errorIcon = errorIcon;
    m_errorText = errorText;
    m_iconSize = iconSize;
    update();
}

void NetworkImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(clip, kit::colors().surfaceVariant);
    const QString icon = m_state == State::Empty ? m_emptyIcon : m_loadingIcon;
    const QRect box(QPoint(0, 0), QSize(m_iconSize, m_iconSize));
    painter.drawPixmap(box.translated(rect().center() - box.center()),
        materialIcon(icon, m_iconSize, kit::colors().onSurfaceVariant)
            .pixmap(m_iconSize, m_iconSize));
}

} // namespace lapidor
