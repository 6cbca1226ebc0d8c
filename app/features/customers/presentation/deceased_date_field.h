#pragma once

#include "core/utils/date_time.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace lapidor {

class FormTextField;

// A date that is chosen, not typed: a labelled field showing dd.MM.yyyy, or "Не указана" in
// grey, with a calendar icon at its end. A click, Enter or Space asks for the picker.
class DeceasedDateField : public QWidget
{
    Q_OBJECT

public:
    DeceasedDateField(const QString &key, const QString &label, QWidget *parent = nullptr);

    std::optional<DateTime> value() const { return m_value; }
    void setValue(std::optional<DateTime> value);
    QLineEdit *edit() const;

Q_SIGNALS:
    void pickRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FormTextField *m_field;
    std::optional<DateTime> m_value;
};

} // namespace lapidor
