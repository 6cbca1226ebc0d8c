/*
 * Lays out a clickable row as a QAbstractButton: an icon, two stacked text lines, a hidden
 * progress bar and, if asked for, an arrow. The content is shown by child widgets, and the setters
 * change those children; the title and subtitle labels also hold the current texts that the
 * getters return. The children ignore the mouse, so hover and press belong to the row as a whole,
 * and paintEvent only tints the background for them.
 */
#include "features/settings/presentation/settings_tile.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/auth/presentation/auth_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace lapidor {

SettingsTile::SettingsTile(const QString &icon, const QString &title, const QString &subtitle,
    bool chevron, QWidget *parent)
    : QAbstractButton(parent)
    , m_iconName(icon)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    const auto &c = AppTheme::current().colors;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    m_icon = new QLabel(this);
    m_icon->setPixmap(materialIcon(icon, 24, c.onSurfaceVariant).pixmap(24, 24));
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = plainLabel(this, 16);
    m_title->setText(title);
    m_subtitle = plainLabel(this, 14);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    QPalette grey = m_subtitle->palette();
    grey.setColor(QPalette::WindowText, c.onSurfaceVariant);
    m_subtitle->setPalette(grey);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    auto *spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("settings-tile-progress"));
    // A minimum and maximum of 0 put QProgressBar in its busy state, which shows activity without
    // a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(20, 20);
    spinner->hide();
    m_spinner = spinner;
    row->addWidget(m_spinner);
    if (chevron) {
        auto *arrow = new QLabel(this);
        arrow->setObjectName(QStringLiteral("settings-tile-chevron"));
        arrow->setPixmap(
            materialIcon(QStringLiteral("chevron_right"), 24, c.onSurfaceVariant).pixmap(24, 24));
        row->addWidget(arrow);
    }
    // Has to follow the creation of the last child: findChildren sees only those that exist by
    // now, and a child without this attribute would take mouse events meant for the button.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(56);
}

QString SettingsTile::title() const { return m_title->text(); }
QString SettingsTile::subtitle() const { return m_subtitle->text(); }

void SettingsTile::setTitle(const QString &title)
{
    m_title->setText(title);
    setAccessibleName(title);
}

void SettingsTile::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SettingsTile::setAccent(const QColor &color)
{
    // The colour is baked into the pixmap, so the icon is rendered again from the stored name.
    m_icon->setPixmap(materialIcon(m_iconName, 24, color).pixmap(24, 24));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void SettingsTile::setWorking(bool working)
{
    m_working = working;
    m_spinner->setVisible(working);
}

QSize SettingsTile::sizeHint() const
{
    // A layout hint of 300 by 48 becomes 300 by 56; a taller one is kept.
    return layout()->sizeHint().expandedTo(QSize(0, 56));
}

void SettingsTile::paintEvent(QPaintEvent *)
{
    if (!underMouse() && !isDown())
        return;
    QPainter painter(this);
    QColor hover = AppTheme::current().colors.onSurface;
    // Pressed wins over hovered: 12% opacity instead of 8%.
    hover.setAlphaF(isDown() ? 0.12 : 0.08);
    painter.fillRect(rect(), hover);
}

} // namespace lapidor
