#pragma once

#include <QString>
#include <QStringList>

namespace lapidor {

// Brings the application up in a main window and runs the event loop: loads the application
// library from the data folder, creates the window, hands both to the library's entry point and
// shows the window once the application has filled it. Needs a QApplication; one runner at a time.
class HostRunner
{
public:
    explicit HostRunner(const QString &dataDir);

    // The path of the application library inside the data folder.
    QString libraryPath() const;

    // Runs until the main window is closed (or SIGTERM/SIGINT closes it) and returns 0, or
    // returns 1 at once, with a message on stderr, when the library or the window cannot be
    // brought up. `arguments` are the command-line arguments without the program path.
    int run(const QStringList &arguments);

private:
    QString m_dataDir;
};

} // namespace lapidor
