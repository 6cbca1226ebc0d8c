/*
 * A settings row that acts as one button and starts a manual update check when clicked.
 * startCheck() sets m_checking and launches runCheck(), which waits for the result and clears the
 * flag; after each change refresh() turns the flag into the enabled state and the subtitle. The
 * labels and the icon's placeholder let mouse events through, so the tile itself gets them.
 */
#include "core/updates/app_update_settings_tile.h"

#include "core/async/detached.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/updates/update_providers.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int tileIconSize = 24;

// The sizes and colours of the other settings entries.
ThemedLabel *tileLabel(const QString &name, ThemedLabel::Role role, int pixelSize, QWidget *parent)
{
    auto *label = new ThemedLabel(QString(), role, pixelSize, parent);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

AppUpdateSettingsTile::AppUpdateSettingsTile(ProviderContainer &container, QWidget *parent)
    : QAbstractButton(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("app-update-tile"));
    setFocusPolicy(Qt::StrongFocus);
    // Has the tile repainted when the mouse enters or leaves, which the underMouse() test in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    // The icon is painted by the tile from the theme of the moment.
    m_icon = new QWidget(this);
    m_icon->setObjectName(QStringLiteral("app-update-tile-icon"));
    m_icon->setFixedSize(tileIconSize, tileIconSize);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The empty widget only holds the icon's place: paintEvent() draws into its geometry, so the
    // icon follows the layout.
    row->addWidget(m_icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = tileLabel(
        QStringLiteral("app-update-tile-title"), &ColorScheme::onSurface, 16, this);
    title->setText(QStringLiteral("Обновление приложения"));
    // paintEvent() does not draw the button's own text; it serves as the button's name for
    // accessibility.
    setText(title->text());
    texts->addWidget(title);
    m_subtitle = tileLabel(
        QStringLiteral("app-update-tile-subtitle"), &ColorScheme::onSurfaceVariant, 14, this);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    connect(this, &QAbstractButton::clicked, this, &AppUpdateSettingsTile::startCheck);
    // Comes after the labels are made, since it writes to m_subtitle.
    refresh();
}

QSize AppUpdateSettingsTile::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

// The focus ring comes from the application style.
void AppUpdateSettingsTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const ColorScheme &c = kit::colors();
    // Being pressed wins over hover, and it counts without the mouse, as when a key presses the
    // tile. A disabled tile, as during a check, gets no highlight.
    if (isEnabled() && (underMouse() || isDown()))
        painter.fillRect(
            rect(), kit::withAlpha(c.onSurface, isDown() ? kit::pressedOpacity : kit::hoverOpacity));
    const QColor iconColor = isEnabled()
        ? c.onSurfaceVariant
        : kit::withAlpha(c.onSurface, kit::disabledContentOpacity);
    materialIcon(QStringLiteral("system_update"), tileIconSize, iconColor)
        .paint(&painter, m_icon->geometry());
}

void AppUpdateSettingsTile::startCheck()
{
    if (m_checking)
        return;
    // Set before the launch: a check that finishes without suspending clears the flag before
    // launchDetached() returns, and setting it afterwards would leave the tile disabled.
    m_checking = true;
    refresh();
    launchDetached(
        runCheck(QPointer<AppUpdateSettingsTile>(this), m_container.read(appUpdatesProvider)),
        QStringLiteral("manual update check"));
}

// The parameters are taken by value, so the coroutine keeps its own copies while it waits: updates
// stays alive until the check ends, and self turns null if the tile is destroyed meanwhile. That
// is why self is tested before any member is touched.
QCoro::Task<void> AppUpdateSettingsTile::runCheck(
    QPointer<AppUpdateSettingsTile> self, std::shared_ptr<AppUpdates> updates)
{
    co_await updates->checkAndPrompt(self.data(), true);
    if (!self)
        co_return;
    self->m_checking = false;
    self->refresh();
}

void AppUpdateSettingsTile::refresh()
{
    setEnabled(!m_checking);
    // Where checks do not run, this text wins over the progress text, even while m_checking is
    // set.
    if (!m_container.read(appUpdatesProvider)->checksRun())
        m_subtitle->setText(QStringLiteral("Не проверяется на этой системе"));
    else
        m_subtitle->setText(
            m_checking ? QStringLiteral("Проверяем…") : QStringLiteral("Проверить новую версию"));
}

} // namespace lapidor
