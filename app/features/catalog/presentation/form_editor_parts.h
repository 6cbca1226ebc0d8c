#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace lapidor {

// The column of one of the item form's editors: its heading on top, the layout to add to.
QVBoxLayout *editorColumn(QWidget *editor, const QString &heading, QFont::Weight weight);

// Entries of a list as input chips in wrapping lines (8 px apart, lines 4 px apart); a chip's
// delete mark reports the list without that entry. Hidden while the list is empty.
// The chips are named "chip-<index>".
class RemovableChipRow : public QWidget
{
    Q_OBJECT

public:
    explicit RemovableChipRow(QWidget *parent = nullptr);

    void setEntries(const QStringList &entries);
    QStringList entries() const { return m_entries; }

    bool hasHeightForWidth() const override { return true; }

Q_SIGNALS:
    void removed(QStringList rest);

private:
    QStringList m_entries;
};

} // namespace lapidor
