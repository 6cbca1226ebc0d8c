#include "core/theme/theme_controller.h"

#include "core/theme/app_theme.h"
#include "core/theme/kit_style.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

namespace lapidor {

ThemeController::ThemeController(ThemeMode mode, DarkDetector prefersDark, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_prefersDark(std::move(prefersDark))
{
    // Our style (over Fusion) draws everything from the theme on every platform; the native
    // styles of some platforms ignore the palette, which would leave the dark theme half applied.
    if (!qobject_cast<KitStyle *>(QApplication::style()))
        QApplication::setStyle(new KitStyle);
    sync();
    qApp->installEventFilter(this);
}

ThemeController::~ThemeController() = default;

void ThemeController::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    sync();
}

bool ThemeController::platformPrefersDark()
{
    if (QCoreApplication::testAttribute(Qt::AA_SetPalette)) {
        // A palette without any role of its own resolves to the platform's in full.
        QPalette unset;
        unset.setResolveMask(0);
        QApplication::setPalette(unset);
    }
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

bool ThemeController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ThemeChange:
        scheduleSync();
        break;
    case QEvent::ApplicationPaletteChange:
        // Ours change it too; only a palette that is no longer ours needs a look.
        if (!m_syncing && QGuiApplication::palette() != m_current->palette)
            scheduleSync();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Every window and widget hears of a theme change: one sync serves them all.
void ThemeController::scheduleSync()
{
    if (m_syncPending)
        return;
    m_syncPending = true;
    QTimer::singleShot(0, this, [this] {
        m_syncPending = false;
        sync();
    });
}

void ThemeController::sync()
{
    m_syncing = true;
    Brightness brightness = m_mode == ThemeMode::Dark ? Brightness::Dark : Brightness::Light;
    if (m_mode == ThemeMode::System && m_prefersDark && m_prefersDark())
        brightness = Brightness::Dark;
    const ThemeTokens *previous = m_current;
    m_current = &AppTheme::of(brightness);
    AppTheme::apply(*m_current);
    // Tool tips take their palette from here, not from the application's.
    QToolTip::setPalette(m_current->palette);
    m_syncing = false;
    if (m_current != previous) {
        // The kit reads the theme at paint time: a repaint restyles everything.
        for (QWidget *widget : QApplication::allWidgets())
            widget->update();
    }
    if (m_current != previous)
        Q_EMIT themeChanged();
}

} // namespace lapidor
