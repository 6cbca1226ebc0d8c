#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace lapidor {

// The layer over a window that carries what opens inside it (dialogs, sheets): a child of
// the top-level window that covers it and follows its size. While something modal is on it,
// it shows the scrim and takes every click meant for the page beneath; otherwise it is hidden.
class OverlayLayer : public QWidget
{
    Q_OBJECT

public:
    // The layer of the anchor's window, made on first use.
    static OverlayLayer *of(QWidget *anchor);
    ~OverlayLayer() override;

    // Puts a modal widget (a child of the layer) on top; the layer shows while any is there.
    void pushModal(QWidget *modal);
    void removeModal(QWidget *modal);
    // The modal on top, if any.
    QWidget *topModal() const;

Q_SIGNALS:
    // A click on the scrim, outside the modal on top.
    void scrimClicked(QWidget *topModal);
    // The layer was resized with its window.
    void resized();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit OverlayLayer(QWidget *window);
    void refresh();

    QList<QPointer<QWidget>> m_modals;
    bool m_pressOnScrim = false;
};

// Tab and Shift+Tab go round a modal's own controls: focus moves to the next or previous of
// `order` from the focused widget (from the start when focus is elsewhere), and the control
// it lands on is scrolled into view.
void cycleModalFocus(QWidget *modal, const QList<QWidget *> &order, bool next);

// Scrolls every scroll area between the widget and `within` so that the whole widget shows
// (its top when it is taller than the view).
void scrollIntoView(QWidget *widget, QWidget *within);

// Whether focus that moved to `now` left an open modal that is on top of its layer (a dialog
// over it keeps its own focus).
bool focusLeftTopModal(QWidget *modal, const OverlayLayer *layer, QWidget *now);

} // namespace lapidor
