#pragma once

#include <QString>

#include <sys/types.h>

namespace lapidor::test {

// A private X server for the test programs that need a real one (the web engine renders
// through OpenGL on xcb): started before the QApplication, which it points at it through
// DISPLAY and QT_QPA_PLATFORM, and stopped when it goes.
class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    bool started() const { return m_pid > 0; }

    // Keeps the OpenGL drivers loaded now in memory to the end. Mesa unloads its driver when
    // the display closes, before the leak check at exit, which then reports what the driver kept
    // as leaks of an unknown library that no suppression can name. Call before the application
    // goes.
    static void keepGlDriversLoaded();
    QString error() const { return m_error; }

private:
    void stop();

    pid_t m_pid = -1;
    QString m_error;
};

} // namespace lapidor::test
