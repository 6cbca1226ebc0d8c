#pragma once

#include "core/async/clock.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace lapidor {

// A short notice laid over the bottom of a page, in one look everywhere: a floating card with
// 4 px corners on the theme's inverse surface, at most 560 px wide. A window shows one at a
// time: a new notice replaces the one on screen, whichever page shows it. It goes away by
// itself after its duration, timed by the clock.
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
    };

    // Shows text over host's bottom edge; the host owns the notice.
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
    // out, it was closed or its action used). A notice shown by anyone else in between, or
    // the host going away, ends the series.
    static void showInTurn(QWidget *host, QList<Notice> notices, std::shared_ptr<Clock> clock);

    // The notice on host now, or null.
    static SnackBar *current(const QWidget *host);

    QString text() const;
    // The action button, or null without one.
    QPushButton *actionButton() const { return m_action; }
    // Hides the notice and deletes it later.
    void dismiss();
    bool isFloating() const { return true; }

Q_SIGNALS:
    // It went by itself, by its close button or its action (not when another replaced it).
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar(QWidget *host, const QString &text, const Options &options);
    void place();

    QLabel *m_label;
    QPushButton *m_action = nullptr;
    TimerHandle m_timer;
};

} // namespace lapidor
