#pragma once

#include "core/async/clock.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace lapidor {

// A short notice laid over the bottom of a page, in one look everywhere: a floating card with
// 4 px corners on the theme's inverse surface, at most 560 px wide. The window owns it, not the
// page: a page rebuilt or gone meanwhile neither ends nor covers it (it stays over the place
// the page had). A window shows one at a time, each its whole duration, timed by the clock: a
// later notice waits for its turn unless it replaces the one on screen; one that stays until
// closed gives way to a waiting one once it has been read for the default time. The same text
// again, without an action, only restarts the time of the one on screen or waiting.
class SnackBar : public QFrame
{
    Q_OBJECT

public:
    struct Options
    {
        std::chrono::milliseconds duration = std::chrono::seconds(4);
        // A text button at the end; pressing it closes the notice and runs onAction.
        QString actionText;
        std::function<void()> onAction;
        // Stays until the user closes it (a close button joins) or uses the action.
        bool untilClosed = false;
        // Shows at once, ending the notice on screen (the one it answers, such as an earlier
        // failure of the same action), instead of waiting for its turn.
        bool replace = false;
        // The notice goes when this goes: an action that needs it could no longer run.
        QPointer<QObject> endsWith;
    };

    static constexpr std::chrono::milliseconds defaultDuration = std::chrono::seconds(4);

    // Shows text over host's bottom edge, now or when its turn comes.
    static SnackBar *show(QWidget *host, const QString &text, Clock &clock, Options options);
    static SnackBar *show(QWidget *host, const QString &text, Clock &clock)
    {
        return show(host, text, clock, Options {});
    }
    // One notice of a series.
    struct Notice
    {
        QString text;
        Options options;
    };
    // Shows the notices one after another, each once the one before has gone (its time ran
    // out, it was closed or its action used).
    static void showInTurn(QWidget *host, QList<Notice> notices, std::shared_ptr<Clock> clock);

    // The notice on host's window now, or null.
    static SnackBar *current(const QWidget *host);
    // The notices of host's window waiting for their turn, first first.
    static QList<SnackBar *> waiting(const QWidget *host);
    // Notices on widget's window stay above it while it shows where they would lie (a bottom
    // navigation bar, a chip floating over the pages), following it as it moves or hides.
    static void keepClearOf(QWidget *widget);

    QString text() const;
    // The action button, or null without one.
    QPushButton *actionButton() const { return m_action; }
    // Hides the notice and deletes it later.
    void dismiss();
    bool isFloating() const { return true; }

    ~SnackBar() override;

Q_SIGNALS:
    // It went by itself, by its close button or its action (not when another replaced it).
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SnackBarTurns;
    friend class KeptClear;
    SnackBar(QWidget *window, QWidget *host, const QString &text, const Options &options,
        Clock &clock);
    void start();
    void startTime();
    void leave();
    void place();

    QLabel *m_label;
    QPushButton *m_action = nullptr;
    QPointer<QWidget> m_host;
    QRect m_area; // the host's place in the window when last seen
    Options m_options;
    Clock *m_clock;
    TimerHandle m_timer;
    bool m_started = false;
    bool m_read = false; // an until-closed notice shown its default time
};

} // namespace lapidor
