#pragma once

#include <QWidget>

namespace lapidor {

// Why the program refuses to start.
enum class StartupFailure { alreadyRunning };

// The root shown instead of the application when it refuses to start: an icon, a title and a
// text in the middle, no buttons; the user closes the window. The texts are Russian only.
class StartupFailureApp : public QWidget
{
    Q_OBJECT

public:
    explicit StartupFailureApp(StartupFailure failure, QWidget *parent = nullptr);

    StartupFailure failure() const { return m_failure; }

private:
    StartupFailure m_failure;
};

} // namespace lapidor
