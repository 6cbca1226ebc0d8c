#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace lapidor {

class OverlayLayer;
class ThemedLabel;

// A modal sheet inside the window, on its overlay layer over a scrim, anchored at the bottom:
// the window's full width up to 640 px (centred on wider windows), at most 90 % of its height,
// with rounded top corners, a drag handle, an optional title and the content scrolling under
// them when it is taller than the room.
//
// Escape, a click on the scrim and dragging the handle down close it. Tab and Shift+Tab go
// round its controls only; focus starts on the content's first control and goes back where it
// was when the sheet closes. It deletes itself once closed.
class BottomSheet : public QWidget
{
    Q_OBJECT

public:
    explicit BottomSheet(QWidget *anchor);
    ~BottomSheet() override;

    void setTitle(const QString &title);
    QString title() const;
    // The sheet takes the widget.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Asked when Escape, a click on the scrim or a drag would close the sheet: while it answers
    // false the sheet stays open (its owner may ask the user and close it itself).
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }
    // Without dragging the handle is hidden and a drag closes nothing.
    void setDraggable(bool draggable);

    void open();
    // Hides QWidget::close: ends the sheet (finished, focus back, deleted later).
    void close();
    bool isOpen() const { return m_open; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void finished();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QList<QWidget *> focusOrder() const;
    void focusFirst(Qt::FocusReason reason);
    void keepFocusInside(QWidget *now);
    void place();
    QRect handleArea() const;
    // A close the user asked for: passes the guard first.
    void closeByUser();

    QPointer<OverlayLayer> m_layer;
    QWidget *m_handle;
    ThemedLabel *m_title;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_returnFocus;
    bool m_returnWithRing = false;
    bool m_open = false;
    bool m_finished = false;
    int m_dragFrom = -1; // global y where a drag of the handle began
    int m_dragOffset = 0;
    bool m_draggable = true;
    std::function<bool()> m_closeGuard;
};

// Opens the sheet and waits until it has closed and its own close has run to its end, so what
// its content chose while closing it is kept by then.
QCoro::Task<void> showSheet(BottomSheet *sheet);

// Shows body in the sheet until its signal picked hands over a value, which closes it: that
// value, or none when the sheet was closed otherwise.
template <typename T, typename Body, typename Signal>
QCoro::Task<std::optional<T>> pickInSheet(BottomSheet *sheet, Body *body, Signal picked)
{
    sheet->setContent(body);
    auto choice = std::make_shared<std::optional<T>>();
    QPointer<BottomSheet> guard(sheet);
    QObject::connect(body, picked, sheet, [choice, guard](const T &value) {
        *choice = value;
        if (guard)
            guard->close();
    });
    co_await showSheet(sheet);
    co_return *choice;
}

// Keeps a sheet's content at three quarters of the window's height (less the sheet's handle
// and title, at least 240 px), also after the window is resized.
void fitToWindowHeight(QWidget *content, QWidget *window);

} // namespace lapidor
