#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

namespace lapidor {

class Chip;
struct ChoiceOption;

// A label in small grey text followed by one choice chip per option, wrapping onto further
// lines. The chip of the selected key is on. A click on any chip, the selected one included,
// reports its key; the selection itself moves only when the screen sets it, so a choice the
// screen declines (after a question) leaves the row as it was.
class ChipsRow : public QWidget
{
    Q_OBJECT

public:
    using Option = QPair<QString, QString>; // key, text

    ChipsRow(const QString &label, const QList<Option> &options, const QString &selected,
        QWidget *parent = nullptr);

    // The options of the domain's choice rows.
    static QList<Option> optionsOf(const QList<ChoiceOption> &choices);

    void setSelected(const QString &key);
    QString selected() const { return m_selected; }
    // The chip of that key, for tests and focus; null when there is none.
    Chip *chip(const QString &key) const;
    // An action chip with an icon after the choices: it chooses nothing, a click on it only
    // emits its own clicked().
    Chip *addActionChip(const QString &name, const QString &text, const QString &iconName);

Q_SIGNALS:
    void chosen(const QString &key);

private:
    QList<QPair<QString, Chip *>> m_chips;
    QString m_selected;
};

} // namespace lapidor
