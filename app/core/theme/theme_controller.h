#pragma once

#include "core/theme/theme_tokens.h"

#include <QObject>

#include <functional>

namespace lapidor {

enum class ThemeMode { System, Light, Dark };

// Keeps the application in the light or dark theme: the system's choice (mode System) or a
// fixed one. In mode System it asks the detector at start and again whenever the platform's
// theme or the application palette changes behind its back.
class ThemeController : public QObject
{
    Q_OBJECT

public:
    // True when the system wants the dark theme.
    using DarkDetector = std::function<bool()>;

    // Applies the theme of the mode at once. Needs a QApplication; one controller at a time.
    explicit ThemeController(ThemeMode mode = ThemeMode::System,
        DarkDetector prefersDark = platformPrefersDark, QObject *parent = nullptr);
    ~ThemeController() override;

    ThemeMode mode() const { return m_mode; }
    void setMode(ThemeMode mode);
    const ThemeTokens &current() const { return *m_current; }

    // Whether the platform's own palette (not ours) has a dark window. Qt 6.4 has no colour
    // scheme API, so this is the best sign of the system setting there is. Our palette hides
    // the platform's, so this resets the application palette to the platform's to read it:
    // whoever calls it applies a theme right after.
    static bool platformPrefersDark();

Q_SIGNALS:
    void themeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleSync();
    void sync();

    ThemeMode m_mode;
    DarkDetector m_prefersDark;
    const ThemeTokens *m_current = nullptr;
    bool m_syncing = false;
    bool m_syncPending = false;
};

} // namespace lapidor
