#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace lapidor {

struct Suggestion
{
    QString icon; // a Material icon name
    QString title;
    QString subtitle; // the small kind label ("Камень", "Артикул")
    QVariant data;
};

// A list of suggestions under a text field, drawn inside the window (over the page, or over the
// sheet or dialog the field is in), never as a window of its own. It follows the field when
// the field moves or resizes and hides with it.
//
// The focus stays in the field: while the list shows, Down and Up move the highlight, Enter
// takes the highlighted row (with none highlighted Enter stays the field's) and Escape hides
// the list; a click takes a row. Taking a row hides the list and emits chosen.
class SuggestionPopup : public QWidget
{
    Q_OBJECT

public:
    explicit SuggestionPopup(QWidget *parent = nullptr);
    ~SuggestionPopup() override;

    void setItems(QList<Suggestion> items);
    const QList<Suggestion> &items() const { return m_items; }
    // At most this many rows show; the list scrolls to keep the highlighted one in view.
    void setMaxVisibleRows(int rows);

    // Shows the list under the anchor (a QLineEdit, usually), as wide as it; an empty list
    // does not show.
    void showBelow(QWidget *anchor);
    void hide();
    bool isShown() const { return m_shown; }
    // The highlighted row, or -1.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int rowAt(int y) const;
    int visibleRows() const;
    void choose(int index);
    void follow();
    void watchAnchor(bool on);

    QList<Suggestion> m_items;
    QPointer<QWidget> m_anchor;
    QList<QPointer<QWidget>> m_watched; // the anchor and its ancestors up to the list's parent
    int m_current = -1;
    int m_hover = -1;
    int m_first = 0; // the first row in view
    int m_maxRows = 8;
    bool m_shown = false;
};

} // namespace lapidor
