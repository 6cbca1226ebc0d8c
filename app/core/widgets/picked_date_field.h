#pragma once

#include "core/utils/date_time.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace lapidor {

class FormTextField;

// The calendar day of a stored date as it stands (no zone conversion: the day the user chose is
// the day shown).
inline QDate calendarDayOf(const DateTime &value)
{
    return QDate(value.year(), value.month(), value.day());
}

// A date that is chosen, not typed: a labelled field showing dd.MM.yyyy, or "Не указана" in
// grey, with a calendar icon at its end. A click, Enter or Space asks for the picker.
class PickedDateField : public QWidget
{
    Q_OBJECT

public:
    PickedDateField(const QString &key, const QString &label, QWidget *parent = nullptr);

    FormTextField *field() const { return m_field; }

    std::optional<DateTime> value() const { return m_value; }
    void setValue(std::optional<DateTime> value);
    QLineEdit *edit() const;

Q_SIGNALS:
    void pickRequested();

private:
    FormTextField *m_field;
    std::optional<DateTime> m_value;
};

} // namespace lapidor
