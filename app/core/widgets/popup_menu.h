#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

namespace lapidor {

class ListTile;

struct PopupMenuEntry
{
    QString value;
    QString text;
    QString icon; // a Material icon name, or empty
    bool destructive = false; // drawn in the error colour
};

// A page's menu: a raised card of entries under its anchor button, inside the window (no
// window of its own). Choosing an entry, a click elsewhere or Escape closes it; it deletes
// itself when closed. Focus goes to the first entry, Tab moves through them.
//
// Object names: the name given; each entry that name, "-" and the entry's value.
class PopupMenu : public QFrame
{
    Q_OBJECT

public:
    // Opens the menu under anchor, its right edge on the anchor's.
    static PopupMenu *open(QWidget *anchor, const QList<PopupMenuEntry> &entries,
        const QString &name = QStringLiteral("popup-menu"));

    QStringList texts() const;
    void close();

Q_SIGNALS:
    void chosen(const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PopupMenu(QWidget *anchor, const QList<PopupMenuEntry> &entries, const QString &name);
    void place();

    QPointer<QWidget> m_anchor;
    QList<ListTile *> m_tiles;
    bool m_closed = false;
};

} // namespace lapidor
