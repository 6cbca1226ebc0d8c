#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

namespace lapidor {

class ListTile;

struct CatalogMenuEntry
{
    QString value;
    QString text;
    QString icon; // a Material icon name, or empty
    bool destructive = false; // drawn in the error colour
};

// The catalogue screen's menu: a raised card of entries under its anchor button, inside the
// window (no window of its own). Choosing an entry, a click elsewhere or Escape closes it; it
// deletes itself when closed. Focus goes to the first entry, Tab moves through them.
//
// Object names: "catalog-menu"; each entry "catalog-menu-<value>".
class CatalogMenu : public QFrame
{
    Q_OBJECT

public:
    // Opens the menu under anchor, its right edge on the anchor's.
    static CatalogMenu *open(QWidget *anchor, const QList<CatalogMenuEntry> &entries);

    QStringList texts() const;
    void close();

Q_SIGNALS:
    void chosen(const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    CatalogMenu(QWidget *anchor, const QList<CatalogMenuEntry> &entries);
    void place();

    QPointer<QWidget> m_anchor;
    QList<ListTile *> m_tiles;
    bool m_closed = false;
};

} // namespace lapidor
