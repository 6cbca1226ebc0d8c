#pragma once

#include <QString>
#include <QStringList>

#include <thread>

namespace lapidor {

// Brings the application up in a main window and runs the event loop: loads the application
// library from the data folder, creates the window, hands both to the library's entry point and
// shows the window once the application has filled it. One runner at a time.
//
// The library starts loading on a thread of its own when the runner is made: made before the
// QApplication, its loading overlaps the construction of the application object. run() needs
// the QApplication and waits for that load first. Once loaded, the library's optional
// prestart entry runs on that thread.
class HostRunner
{
public:
    explicit HostRunner(const QString &dataDir);
    ~HostRunner();
    HostRunner(const HostRunner &) = delete;
    HostRunner &operator=(const HostRunner &) = delete;

    // The data folder beside the running program, known before a QApplication exists.
    static QString dataDirBesideProgram();

    // The path of the application library inside the data folder.
    QString libraryPath() const;

    // Runs until the main window is closed (or SIGTERM/SIGINT closes it) and returns 0, or
    // returns 1 at once, with a message on stderr, when the library or the window cannot be
    // brought up. `arguments` are the command-line arguments without the program path.
    int run(const QStringList &arguments);

private:
    QString m_dataDir;
    std::thread m_preload;
};

} // namespace lapidor
