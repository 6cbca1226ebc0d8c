#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace lapidor {

class PageHeader;
class StateView;

// The frame of a page that shows one record: a title bar with a back arrow and a menu button
// (shown only with a body), and below it either the state view (loading or failed, with its
// retry) or the record's body in a scroll area of reading width.
//
// Object names: "<name>-menu", "<name>-state", "<name>-scroll".
class DetailPageFrame : public QWidget
{
    Q_OBJECT

public:
    DetailPageFrame(const QString &title, const QString &name, QWidget *parent = nullptr);

    StateView *stateView() const { return m_state; }
    QToolButton *menuButton() const { return m_menu; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Null until a body is shown.
    QWidget *body() const { return m_body; }

    void showLoading();
    // The text is what a person reads (see userErrorText).
    void showError(const QString &text);
    // Takes the body in place of the one before, at the same scroll position, with the menu.
    void showBody(QWidget *body);

Q_SIGNALS:
    void backRequested();
    void menuRequested();
    void retryRequested();

private:
    void showState();

    PageHeader *m_header;
    QToolButton *m_menu;
    QStackedWidget *m_pages;
    StateView *m_state;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_body;
};

} // namespace lapidor
