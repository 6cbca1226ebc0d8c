#pragma once

#include <QStringList>
#include <QWidget>

namespace lapidor {

// Entries of a list as input chips in wrapping lines (8 px apart, lines 4 px apart); a chip's
// delete mark asks for its entry to go. Hidden while the list is empty.
class RemovableChipRow : public QWidget
{
    Q_OBJECT

public:
    explicit RemovableChipRow(QWidget *parent = nullptr);

    void setEntries(const QStringList &entries);
    QStringList entries() const { return m_entries; }

    bool hasHeightForWidth() const override { return true; }

Q_SIGNALS:
    void removeRequested(int index);

private:
    QStringList m_entries;
};

} // namespace lapidor
