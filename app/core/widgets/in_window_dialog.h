#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace lapidor {

class OverlayLayer;
class ThemedLabel;

// A modal dialog inside the window, on its overlay layer over a scrim: a card with 28 px
// corners and 24 px padding, 280 to 560 px wide, centred; on a window narrower than 600 px a
// sheet across the bottom. It has a title, a text, any content widget (a form) and actions at
// the bottom right, 8 px apart, the confirming one last.
//
// Escape, a click on the scrim and the cancel action close it (not accepted) unless it is
// busy. Tab and Shift+Tab go round its controls only; Enter presses the focused button or
// else the default action: the confirming one, but the first cancel action when confirming
// destroys something (never a destructive default), or the one set with setDefaultAction. A
// question starts with the focus on its default action. When it closes, focus goes back to
// where it was, and it deletes itself. Its height only grows while it is open, so a message
// appearing in a form does not make it jump.
class InWindowDialog : public QWidget
{
    Q_OBJECT

public:
    enum class ActionRole {
        Cancel, // closes, not accepted
        Confirm, // accepts (after the guard, unless the owner closes it itself)
        Destructive, // Confirm, in the error colour
        Other, // only signals; placed with the cancel action
    };

    explicit InWindowDialog(QWidget *anchor);
    ~InWindowDialog() override;

    void setTitle(const QString &title);
    void setText(const QString &text);
    // The dialog takes the widget; the first control in it gets focus when the dialog opens.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QPushButton *addAction(const QString &text, ActionRole role);
    // The action Enter presses when no button has the focus (one of this dialog's actions).
    void setDefaultAction(QPushButton *action);
    QPushButton *defaultAction() const;

    // While busy its actions and content are disabled, the confirming action shows progress
    // and nothing closes it but the owner.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Called on the confirming action; the dialog stays open while it answers false.
    void setAcceptGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    // When false the confirming action only emits confirmRequested: the owner does its work
    // (busy meanwhile) and calls accept() itself.
    void setCloseOnConfirm(bool close) { m_closeOnConfirm = close; }
    // When false a click on the scrim leaves the dialog open (a choice that must be made or
    // cancelled on purpose); Escape and the cancel action still close it.
    void setClosesOnScrimClick(bool closes) { m_closesOnScrimClick = closes; }

    void open();
    void accept() { done(true); }
    void reject() { done(false); }
    void done(bool accepted);

    // A panel of its own shape instead of the standard card: its width from the window's
    // width, always centred (never a sheet), with these corners and padding around the content.
    void setPanelShape(std::function<int(int windowWidth)> width, int cornerRadius, int padding);

    bool isSheet() const { return m_sheet; }
    QString title() const;
    QString text() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void confirmRequested();
    void finished(bool accepted);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QList<QWidget *> focusOrder() const;
    void focusFirst(Qt::FocusReason reason);
    void keepFocusInside(QWidget *now);
    void confirm();
    void place();

    QPointer<OverlayLayer> m_layer;
    ThemedLabel *m_title;
    ThemedLabel *m_text;
    QVBoxLayout *m_body;
    QHBoxLayout *m_actions;
    QWidget *m_content = nullptr;
    QList<QPushButton *> m_cancelSide;
    QList<QPushButton *> m_confirmSide;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_safe = nullptr; // the first cancel action
    QPointer<QPushButton> m_default;
    std::function<bool()> m_guard;
    std::function<int(int)> m_panelWidth;
    int m_radius;
    QPointer<QWidget> m_returnFocus;
    bool m_returnWithRing = false;
    bool m_busy = false;
    bool m_open = false;
    bool m_finished = false;
    bool m_closeOnConfirm = true;
    bool m_closesOnScrimClick = true;
    bool m_sheet = false;
    int m_keptHeight = 0;
    QSize m_keptFor;
};

// Opens the dialog and waits until it closes; true when it was accepted.
QCoro::Task<bool> showInWindow(InWindowDialog *dialog);

// A question with a cancel and a confirming action ("Отмена" and the confirm text).
struct ConfirmSpec
{
    QString title;
    QString text;
    QString confirmText;
    QString cancelText = QStringLiteral("Отмена");
    // The confirming action in the error colour (deleting, signing out with changes unsent).
    bool destructive = false;
};

// Asks the question in a dialog over the anchor's window; true when confirmed.
QCoro::Task<bool> confirmInWindow(QWidget *anchor, ConfirmSpec spec);

} // namespace lapidor
