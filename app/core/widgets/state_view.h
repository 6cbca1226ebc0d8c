#pragma once

#include <QWidget>

#include <exception>

class QPushButton;

namespace lapidor {

class CircularProgress;
class ThemedLabel;

// What a page shows in place of its content: loading (a circular progress and a line of
// text), empty (an icon, a title, a text) or an error (the same in the error colour, with a
// "Повторить" button that asks for a retry). Centred; the text column is at most 400 px wide.
class StateView : public QWidget
{
    Q_OBJECT

public:
    enum class State { Loading, Empty, Error };
    // The least margin at the sides; the text column is at most 400 px wide between them.
    static constexpr int sideMargin = 24;

    explicit StateView(QWidget *parent = nullptr);

    void showLoading(const QString &text = QStringLiteral("Загрузка…"));
    void showEmpty(const QString &title, const QString &text = {},
        const QString &iconName = QStringLiteral("inbox"));
    // The text is what a person reads (see userErrorText), never an exception's text.
    void showError(const QString &title, const QString &text = {});
    // A load that failed: the page's own title and why under it (failureReason: the server
    // out of reach, a refusal, a failure of the server); a failure of an unknown kind shows the
    // title alone, its detail goes to the log. retryLabel words the retry button where a page words it its own way ("Смены не
    // загрузились · Повторить"); such a page may leave the title empty.
    void showLoadFailure(const QString &title, const std::exception_ptr &error,
        const QString &retryLabel = QString());

    // Off for a page whose failure offers no retry: the error then shows without the button.
    void setRetryable(bool retryable);

    State state() const { return m_state; }
    QString title() const;
    QString text() const;
    QPushButton *retryButton() const { return m_retry; }

    // Counts the side margins at their least: they widen with the view, and a minimum taken
    // at a wide size would keep the view from narrowing again.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(State state, const QString &title, const QString &text, const QString &icon);
    void setRetryLabel(const QString &label);

    State m_state = State::Loading;
    bool m_retryable = true;
    // The retry button shows a page's own wording (showLoadFailure); the text it had before.
    bool m_ownRetryLabel = false;
    QString m_plainRetryText;
    QString m_icon;
    QWidget *m_iconSpace;
    CircularProgress *m_progress;
    ThemedLabel *m_title;
    ThemedLabel *m_text;
    QPushButton *m_retry;
};

} // namespace lapidor
