/*
 * Builds one clickable settings entry from two labels, icon slots and a spinner in a row. The
 * layout only places the slots; paintEvent() draws the icons at their positions with the colours
 * of that moment. The subtitle label shows either the entry's own text, which the tile remembers,
 * or the reason it is unavailable, which wins while it is set.
 */
#include "core/widgets/settings_tile.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// The slot paints nothing itself, so an icon the tile draws beneath it shows through. Its 24 px
// match the icon size in paintEvent().
QWidget *settingsTileIconSlot(const char *name, QWidget *parent)
{
    auto *slot = new QWidget(parent);
    slot->setObjectName(QString::fromLatin1(name));
    slot->setFixedSize(24, 24);
    return slot;
}

} // namespace

SettingsTile::SettingsTile(const QString &icon, const QString &title, const QString &subtitle,
    bool chevron, QWidget *parent)
    : QAbstractButton(parent)
    , m_iconName(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    // Icons are painted by the tile from the theme of the moment.
    m_icon = settingsTileIconSlot("settings-tile-icon", this);
    row->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new ThemedLabel(title, &ColorScheme::onSurface, titlePixelSize, this);
    m_subtitle = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, subtitlePixelSize, this);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_ownSubtitle = subtitle;
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    auto *spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("settings-tile-progress"));
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a share done.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(20, 20);
    spinner->hide();
    m_spinner = spinner;
    row->addWidget(m_spinner);
    if (chevron) {
        m_chevron = settingsTileIconSlot("settings-tile-chevron", this);
        row->addWidget(m_chevron);
    }
    // Mouse events pass through the children, so the whole tile acts as one button. This runs
    // after the last child is made; one added later would need the attribute set separately.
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
    m_ownSubtitle = subtitle;
    if (!m_unavailable.isEmpty())
        return; // shown again when the entry is available
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SettingsTile::setUnavailable(const QString &reason)
{
    // The reason starts out empty, so clearing it on an available tile changes nothing.
    if (reason == m_unavailable)
        return;
    m_unavailable = reason;
    const bool available = reason.isEmpty();
    setEnabled(available);
    const QString shown = available ? m_ownSubtitle : reason;
    m_subtitle->setText(shown);
    m_subtitle->setVisible(!shown.isEmpty());
    setAccessibleDescription(reason);
    // Disabled content at 38 %, as everywhere in the kit.
    const ThemedLabel::Tone dimmed = [] { return kit::withAlpha(kit::colors().onSurface, kit::disabledContentOpacity); };
    m_title->setTone(available ? nullptr : dimmed);
    m_subtitle->setTone(available ? nullptr : dimmed);
    update();
}

void SettingsTile::setAccent(ThemedLabel::Role role)
{
    // The role points to a member of ColorScheme and is resolved at paint time; while it is null
    // the icon uses onSurfaceVariant.
    m_accent = role;
    m_title->setRole(role);
    update();
}

void SettingsTile::setInformationOnly()
{
    // paintEvent() tests the focus policy too, so this also turns off the hover and press fill.
    setFocusPolicy(Qt::NoFocus);
    unsetCursor();
}

void SettingsTile::setWorking(bool working)
{
    // Shows the spinner only; the tile stays enabled.
    m_working = working;
    m_spinner->setVisible(working);
}

QSize SettingsTile::sizeHint() const
{
    // The 0 leaves the layout's width alone, and 56 is the same floor the constructor sets as the
    // minimum height.
    return layout()->sizeHint().expandedTo(QSize(0, 56));
}

void SettingsTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const ColorScheme &c = kit::colors();
    if (isEnabled() && focusPolicy() != Qt::NoFocus && (underMouse() || isDown()))
        painter.fillRect(rect(), kit::withAlpha(c.onSurface, isDown() ? kit::pressedOpacity : kit::hoverOpacity));
    QColor iconColor = m_accent ? c.*m_accent : c.onSurfaceVariant;
    // Being disabled wins over the accent, so a red entry dims like the others.
    if (!isEnabled())
        iconColor = kit::withAlpha(c.onSurface, kit::disabledContentOpacity);
    // The slot is a direct child, so its geometry is already in the tile's coordinates.
    materialIcon(m_iconName, 24, iconColor).paint(&painter, m_icon->geometry());
    if (m_chevron)
        materialIcon(QStringLiteral("chevron_right"), 24,
            isEnabled() ? c.onSurfaceVariant : kit::withAlpha(c.onSurface, kit::disabledContentOpacity))
            .paint(&painter, m_chevron->geometry());
}

} // namespace lapidor
