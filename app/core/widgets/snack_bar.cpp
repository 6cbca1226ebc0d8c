/*
 * Shows short notices near the bottom of a window, one at a time, with a separate queue for each
 * window. show() hands a new bar to the window's turns object, which starts it when the place is
 * free. A bar that times out, is closed or is deleted reports back, and the next one follows. An
 * empty object name marks a bar that has already left, so it leaves only once. Widgets registered
 * to be kept clear are held in one list for the whole process, and their changes place the bar
 * again.
 */
#include "core/widgets/snack_bar.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace lapidor {

namespace {

// The constructor's style sheet spells this name out again, so the two must change together.
constexpr char snackBarName[] = "snack-bar";
constexpr char turnsName[] = "snack-bar-turns";
constexpr int floatingMargin = 16;
constexpr int maxFloatingWidth = 560;

// A notice with an action never matches, since a repeat may carry a different function. Texts are
// compared after displayText(), the form the label holds.
bool sameNotice(const SnackBar *bar, const QString &text, const SnackBar::Options &options)
{
    return bar && !bar->actionButton() && options.actionText.isEmpty() && bar->text() == displayText(text);
}

} // namespace

// Widgets that notices keep clear of, with the filter that places the notice of their window
// again when they show, hide, move or change size.
class KeptClear : public QObject
{
public:
    // Made on first use and never deleted, so the order in which statics are destroyed at exit
    // does not matter.
    static KeptClear &instance()
    {
        static auto *kept = new KeptClear;
        return *kept;
    }

    void add(QWidget *widget)
    {
        // A deleted widget leaves a null entry; clearing them here keeps the list from growing as
        // widgets come and go.
        m_widgets.removeAll(nullptr);
        if (m_widgets.contains(widget))
            return;
        m_widgets.append(widget);
        widget->installEventFilter(this);
    }

    // Widgets hidden or in another window are left out but stay registered, since they may appear
    // here later.
    QList<QWidget *> shownOn(const QWidget *window) const
    {
        QList<QWidget *> shown;
        for (const QPointer<QWidget> &widget : m_widgets)
            if (widget && widget->isVisible() && widget->window() == window)
                shown.append(widget);
        return shown;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (auto *widget = qobject_cast<QWidget *>(watched))
                if (SnackBar *bar = SnackBar::current(widget))
                    bar->place();
            break;
        default:
            break;
        }
        // The events are only watched; the widget still receives them.
        return false;
    }

private:
    QList<QPointer<QWidget>> m_widgets;
};

// The notices of one window: the one on screen and those waiting for their turn. It keeps the
// one on screen above whatever the window gains later (a rebuilt page, a layer, another page).
class SnackBarTurns : public QObject
{
public:
    // The turns are a child of the window and go with it. With make false this only looks, and
    // gives null where no notice has been shown yet.
    static SnackBarTurns *of(QWidget *window, bool make)
    {
        if (!window)
            return nullptr;
        // The class has no Q_OBJECT and shares QObject's meta-object, so the name, not the type,
        // tells the turns from other children.
        auto *turns = window->findChild<SnackBarTurns *>(QLatin1String(turnsName), Qt::FindDirectChildrenOnly);
        if (!turns && make)
            turns = new SnackBarTurns(window);
        return turns;
    }

    SnackBar *shown() const { return m_shown; }
    QList<SnackBar *> waiting() const
    {
        QList<SnackBar *> bars;
        for (const QPointer<SnackBar> &bar : m_waiting)
            if (bar)
                bars.append(bar);
        return bars;
    }

    void add(SnackBar *bar)
    {
        if (bar->m_options.replace && m_shown) {
            SnackBar *old = m_shown;
            // Cleared before next() runs, which would otherwise find the place still taken:
            // leave() deletes the old bar only later. Bars already waiting go before the new one.
            m_shown = nullptr;
            old->leave();
        }
        m_waiting.append(bar);
        next();
    }

    // The notice went (its time, its close button, its action, or deleted).
    void gone(SnackBar *bar)
    {
        // A dismissed bar comes here twice, from dismiss() and from its destructor; the second
        // call finds nothing left to do.
        m_waiting.removeAll(bar);
        if (m_shown == bar) {
            m_shown = nullptr;
            // Later, so that whatever deletes this one finishes before the next shows.
            QMetaObject::invokeMethod(this, [this] { next(); }, Qt::QueuedConnection);
        }
    }

    // A notice that stays until closed has been up its default time: one waiting takes its place.
    void read(SnackBar *bar)
    {
        // With nothing waiting the bar stays, and next() calls this again when another bar
        // arrives.
        if (m_shown == bar && !waiting().isEmpty()) {
            m_shown = nullptr;
            bar->leave();
            next();
        }
    }

    // Starts the first waiting bar if the place is free. A bar on screen keeps its place, unless
    // it stays until closed and has had its reading time; read() then removes it and calls back
    // here with the place free.
    void next()
    {
        while (!m_waiting.isEmpty() && !m_waiting.first())
            m_waiting.removeFirst();
        if (m_shown) {
            if (m_shown->m_options.untilClosed && m_shown->m_read && !m_waiting.isEmpty())
                read(m_shown);
            return;
        }
        if (m_waiting.isEmpty())
            return;
        m_shown = m_waiting.takeFirst();
        m_shown->start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && m_shown) {
            if (event->type() == QEvent::Resize)
                m_shown->place();
            else if (event->type() == QEvent::ChildAdded)
                QMetaObject::invokeMethod(this, [this] {
                    // Queued because ChildAdded arrives while the child is still being
                    // constructed. The bar may be gone by now, hence the test.
                    if (m_shown)
                        m_shown->raise();
                }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit SnackBarTurns(QWidget *window)
        : QObject(window)
    {
        setObjectName(QLatin1String(turnsName));
        window->installEventFilter(this);
    }

    QPointer<SnackBar> m_shown;
    QList<QPointer<SnackBar>> m_waiting;
};

// The window is the parent, so the bar lies over its pages and outlives the host, which only gives
// the position. Theme colours are read once here. The bar stays hidden until start().
SnackBar::SnackBar(QWidget *window, QWidget *host, const QString &text, const Options &options,
    Clock &clock)
    : QFrame(window)
    , m_label(new QLabel(displayText(text), this))
    , m_host(host)
    , m_options(options)
    , m_clock(&clock)
{
    hide();
    setObjectName(QLatin1String(snackBarName));
    const ThemeTokens &theme = AppTheme::current();
    setStyleSheet(QStringLiteral("#snack-bar { background: %1; border-radius: 4px; }"
                                 "#snack-bar QLabel { color: %2; background: transparent; }")
                      .arg(theme.colors.inverseSurface.name(QColor::HexArgb),
                          theme.colors.onInverseSurface.name(QColor::HexArgb)));
    setAttribute(Qt::WA_StyledBackground);

    m_label->setObjectName(QStringLiteral("snack-bar-text"));
    // A notice can carry a file name; plain text shows one that looks like markup as it is.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    QFont font = m_label->font();
    font.setPixelSize(14);
    m_label->setFont(font);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label, 1);
    if (!options.actionText.isEmpty()) {
        m_action = new QPushButton(options.actionText, this);
        m_action->setObjectName(QStringLiteral("snack-bar-action"));
        m_action->setProperty("variant", QStringLiteral("text"));
        m_action->setProperty("kitContentColor", theme.colors.inversePrimary);
        std::function<void()> run = options.onAction;
        connect(m_action, &QPushButton::clicked, this, [this, run] {
            // The bar leaves first, so a notice shown by the action does not have to wait behind
            // it.
            dismiss();
            if (run)
                run();
        });
        layout->addWidget(m_action);
    }
    if (options.untilClosed) {
        auto *close = new QPushButton(this);
        close->setObjectName(QStringLiteral("snack-bar-close"));
        close->setProperty("variant", QStringLiteral("icon"));
        close->setToolTip(QStringLiteral("Закрыть"));
        close->setAccessibleName(QStringLiteral("Закрыть"));
        close->setIcon(materialIcon(QStringLiteral("close"), 20, theme.colors.onInverseSurface));
        close->setIconSize(QSize(20, 20));
        connect(close, &QPushButton::clicked, this, &SnackBar::dismiss);
        layout->addWidget(close);
    }

    // This also removes a bar still waiting, which then never appears.
    if (options.endsWith)
        connect(options.endsWith, &QObject::destroyed, this, &SnackBar::dismiss);
    if (host != window)
        host->installEventFilter(this);
    // Remembered in window coordinates, in case the host is gone or hidden before the bar's turn
    // comes.
    m_area = host == window ? window->rect() : QRect(host->mapTo(window, QPoint(0, 0)), host->size());
}

SnackBar::~SnackBar()
{
    // Only looks the turns up, so a bar deleted along with its window does not create new ones
    // there.
    if (auto *turns = SnackBarTurns::of(parentWidget(), false))
        turns->gone(this);
}

// The host must not be null, and the clock must outlive the bar, which keeps a plain pointer to
// it. The window owns the returned bar, and the bar deletes itself after leaving, so a caller that
// keeps it needs a QPointer.
SnackBar *SnackBar::show(QWidget *host, const QString &text, Clock &clock, Options options)
{
    QWidget *window = host->window();
    SnackBarTurns *turns = SnackBarTurns::of(window, true);
    if (!options.replace) {
        // A repeat of the notice on screen or last in line only gives it its whole time again.
        const QList<SnackBar *> waiting = turns->waiting();
        SnackBar *last = waiting.isEmpty() ? turns->shown() : waiting.last();
        // With A on screen and B waiting, another B returns the waiting bar, while another A makes
        // a new one. The repeat's other options, such as its duration, are not taken over.
        if (sameNotice(last, text, options) && last->m_options.untilClosed == options.untilClosed) {
            if (last == turns->shown())
                last->startTime();
            return last;
        }
    }
    auto *bar = new SnackBar(window, host, text, options, clock);
    turns->add(bar);
    return bar;
}

void SnackBar::showInTurn(QWidget *host, QList<Notice> notices, std::shared_ptr<Clock> clock)
{
    if (!host)
        return;
    for (const Notice &notice : notices) {
        Options options = notice.options;
        // Otherwise each notice would push out the one before it.
        options.replace = false;
        show(host, notice.text, *clock, options);
    }
}

SnackBar *SnackBar::current(const QWidget *host)
{
    SnackBarTurns *turns = host ? SnackBarTurns::of(host->window(), false) : nullptr;
    return turns ? turns->shown() : nullptr;
}

QList<SnackBar *> SnackBar::waiting(const QWidget *host)
{
    SnackBarTurns *turns = host ? SnackBarTurns::of(host->window(), false) : nullptr;
    return turns ? turns->waiting() : QList<SnackBar *>();
}

// Placed before it is shown, so it does not flash at another spot. QFrame::show() is named in full
// because the static show() of this class hides it.
void SnackBar::start()
{
    m_started = true;
    startTime();
    place();
    QFrame::show();
    raise();
}

// An ordinary bar is dismissed when its time ends. One that stays until closed is only marked as
// read, after its duration or the default, whichever is shorter, and gives way once another bar
// waits.
void SnackBar::startTime()
{
    // The clock may call back after the bar is deleted.
    QPointer<SnackBar> guard(this);
    if (!m_options.untilClosed) {
        m_timer = m_clock->singleShot(m_options.duration, [guard] {
            if (guard)
                guard->dismiss();
        });
        return;
    }
    m_read = false;
    m_timer = m_clock->singleShot(std::min(m_options.duration, defaultDuration), [guard] {
        if (!guard)
            return;
        guard->m_read = true;
        if (auto *turns = SnackBarTurns::of(guard->parentWidget(), false))
            turns->read(guard);
    });
}

// Taken off by a notice that replaces it: no dismissed signal.
void SnackBar::leave()
{
    // Does not report to the turns: the callers there have already cleared m_shown and go on to
    // next() themselves. The emptied name makes a later dismiss() return at once.
    m_timer.cancel();
    hide();
    setObjectName(QString());
    deleteLater();
}

void SnackBar::dismiss()
{
    if (objectName().isEmpty())
        return; // already gone, or replaced by another notice
    m_timer.cancel();
    hide();
    setObjectName(QString());
    // Reported before the signal, so a handler that shows a notice finds the place free.
    if (auto *turns = SnackBarTurns::of(parentWidget(), false))
        turns->gone(this);
    // Not deleted at once, because the call may come from a click on one of the bar's own buttons.
    deleteLater();
    Q_EMIT dismissed();
}

QString SnackBar::text() const
{
    return m_label->text();
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    // A bar still waiting is left alone; start() places it.
    if (watched == m_host && m_started
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QFrame::eventFilter(watched, event);
}

void SnackBar::place()
{
    QWidget *window = parentWidget();
    // Over the host while it is on screen; over the place it had once it is gone or hidden.
    if (m_host == window)
        m_area = window->rect();
    else if (m_host && m_host->isVisible() && m_host->window() == window)
        m_area = QRect(m_host->mapTo(window, QPoint(0, 0)), m_host->size());
    // An area that is empty or wholly outside the window gives way to the whole window.
    QRect area = m_area.intersected(window->rect()).isEmpty() ? window->rect() : m_area;
    const int margin = floatingMargin;
    // An area 400 px wide gives a bar of 368; one of 1000 gives 560, centred from x = 220.
    const int width = std::max(0, std::min(area.width() - 2 * margin, maxFloatingWidth));
    const int height = std::max(48, heightForWidth(width));
    const int x = area.x() + (area.width() - width) / 2;
    // QRect::bottom() is one less than top plus height, hence the + 1. In an area from 0 to 600
    // high, a bar of 48 starts at 600 - 16 - 48 = 536.
    QRect placed(x, area.bottom() + 1 - margin - height, width, height);
    // Clear of what it must not cover; each move can meet the next one.
    const QList<QWidget *> clear = KeptClear::instance().shownOn(window);
    // Ends with a pass over all the widgets that moves nothing.
    for (bool moved = true; moved;) {
        moved = false;
        for (QWidget *widget : clear) {
            const QRect taken(widget->mapTo(window, QPoint(0, 0)), widget->size());
            // The bar is tested with the margin added below, which keeps that gap to a widget
            // under it. A widget touching the window's top is ignored, as there is no room above
            // it.
            if (!taken.intersects(placed.adjusted(0, 0, 0, margin)) || taken.top() <= 0)
                continue;
            // Beside it at the bottom when there is room (a chip at the right of a wide
            // window), else above it.
            if (taken.left() - margin - area.left() - margin >= width)
                placed.moveRight(taken.left() - 1 - margin);
            else
                placed.moveBottom(taken.top() - 1 - margin);
            moved = true;
        }
    }
    setGeometry(placed);
}

// The widget stays registered until it is deleted. A notice already on screen moves only at the
// widget's next show, hide, move or resize.
void SnackBar::keepClearOf(QWidget *widget)
{
    KeptClear::instance().add(widget);
}

} // namespace lapidor
