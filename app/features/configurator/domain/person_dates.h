#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace lapidor {

// Dates of a person are typed as "дд.мм.гггг". The rules take "today" as an argument so that the
// screen passes the local date and tests a fixed one.

// The date field's text after an edit: the digits of the edited text (at most 8) laid out as
// dd.mm.yyyy, with the dot written as soon as the 2nd or 4th digit is there. The cursor stays
// after the same number of digits as in the edited text; a negative cursor means its end.
struct MaskedDateEdit
{
    QString text;
    int cursor = 0;

    friend bool operator==(const MaskedDateEdit &, const MaskedDateEdit &) = default;
};
MaskedDateEdit maskDateEdit(const QString &editedText, int editedCursor);

// The calendar date of a "дд.мм.гггг" text (trimmed), or none for another form or a day that
// does not exist (31.02.2021, 00.05.2001, 10.13.2001).
std::optional<QDate> parseGrDate(const QString &text);
// "Формат: дд.мм.гггг", "Некорректная дата" or none (also for an empty text).
std::optional<QString> dateFieldError(const QString &text);
// "Дата в будущем" (birth, then death), "Дата смерти раньше даты рождения" or none.
std::optional<QString> datePairError(const QString &born, const QString &died, QDate today);
// "Проверьте: возраст более 120 лет" when both dates read and lie more than 120 years apart.
std::optional<QString> datePairAgeNote(const QString &born, const QString &died);

// What the dates row shows: each field's own error first, then the pair error on both; the age
// note only under the death field and only without a pair error.
struct DatesRowMessages
{
    std::optional<QString> bornError;
    std::optional<QString> diedError;
    std::optional<QString> diedNote;
};
DatesRowMessages datesRowMessages(const QString &born, const QString &died, QDate today);

// The text a date picked in the calendar puts in the field: "05.03.1961".
QString formatGrDate(QDate date);

// The calendar of a date field: opens at 1 January forty years back, from 1900 to today.
struct GrDatePickerRange
{
    QDate initial;
    QDate first;
    QDate last;
};
GrDatePickerRange grDatePickerRange(QDate today);

} // namespace lapidor
