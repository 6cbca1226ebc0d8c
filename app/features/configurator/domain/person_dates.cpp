/*
 * Turns the texts typed for a person's birth and death into dates and messages. maskDateEdit lays
 * out the digits of an edit again and places the cursor; the checks read the texts through
 * parseGrDate. datesRowMessages joins the checks, and a field's own error wins over the error of
 * the pair. Nothing is kept between calls, and an empty or unreadable date takes no part in the
 * pair checks.
 */
#include "features/configurator/domain/person_dates.h"

#include <QRegularExpression>

#include <algorithm>

namespace lapidor {

namespace {

bool isAsciiDigitForDateMask(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

const QRegularExpression &grDatePattern()
{
    // ASCII digits only: \d would also take other scripts' digits.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}$"));
    return pattern;
}

} // namespace

MaskedDateEdit maskDateEdit(const QString &editedText, int editedCursor)
{
    const int end = editedCursor < 0 ? int(editedText.size())
                                     : std::clamp(editedCursor, 0, int(editedText.size()));
    QString digits;
    int digitsBeforeCursor = 0;
    for (int i = 0; i < editedText.size(); ++i) {
        if (!isAsciiDigitForDateMask(editedText.at(i)))
            continue;
        digits.append(editedText.at(i));
        if (i < end)
            ++digitsBeforeCursor;
    }
    // Digits past the eighth fall off the end, so a digit typed in the middle of a full date
    // pushes the last one out.
    digits.truncate(8);

    MaskedDateEdit out;
    for (int i = 0; i < digits.size(); ++i) {
        out.text.append(digits.at(i));
        if (i == 1 || i == 3)
            out.text.append(u'.');
    }

    // The loop below counts from 1 and would never meet 0, which would leave the cursor at the
    // end.
    if (digitsBeforeCursor == 0) {
        out.cursor = 0;
        return out;
    }
    // The end is the answer when more digits stood before the cursor than the mask keeps, as after
    // typing a ninth.
    out.cursor = int(out.text.size());
    int seen = 0;
    for (int i = 0; i < out.text.size(); ++i) {
        if (isAsciiDigitForDateMask(out.text.at(i)) && ++seen == digitsBeforeCursor) {
            // The cursor stops before a dot that follows the digit: "12" with cursor 2 becomes
            // "12." with cursor 2, so the next backspace removes the 2 and not the dot.
            out.cursor = i + 1;
            break;
        }
    }
    return out;
}

std::optional<QDate> parseGrDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!grDatePattern().match(trimmed).hasMatch())
        return std::nullopt;
    const int day = trimmed.mid(0, 2).toInt();
    const int month = trimmed.mid(3, 2).toInt();
    const int year = trimmed.mid(6, 4).toInt();
    // QDate refuses a day that does not exist instead of rolling it over.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QString> dateFieldError(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (!grDatePattern().match(trimmed).hasMatch())
        return QStringLiteral("Формат: дд.мм.гггг");
    // The form is already known to be right, so a failure here means a day missing from the
    // calendar.
    if (!parseGrDate(trimmed))
        return QStringLiteral("Некорректная дата");
    return std::nullopt;
}

std::optional<QString> datePairError(const QString &born, const QString &died, QDate today)
{
    const auto birth = parseGrDate(born);
    const auto death = parseGrDate(died);
    if ((birth && *birth > today) || (death && *death > today))
        return QStringLiteral("Дата в будущем");
    if (birth && death && *death < *birth)
        return QStringLiteral("Дата смерти раньше даты рождения");
    return std::nullopt;
}

std::optional<QString> datePairAgeNote(const QString &born, const QString &died)
{
    const auto birth = parseGrDate(born);
    const auto death = parseGrDate(died);
    if (!birth || !death || *death < *birth)
        return std::nullopt;
    // Days over the mean Gregorian year: 01.01.1900 to 01.01.2020 is 43829 days, about 119.9997
    // years and no note; one day more gives the note.
    const double years = double(birth->daysTo(*death)) / 365.2425;
    if (years > 120.0)
        return QStringLiteral("Проверьте: возраст более 120 лет");
    return std::nullopt;
}

DatesRowMessages datesRowMessages(const QString &born, const QString &died, QDate today)
{
    const auto pair = datePairError(born, died, today);
    DatesRowMessages out;
    out.bornError = dateFieldError(born);
    if (!out.bornError)
        out.bornError = pair;
    out.diedError = dateFieldError(died);
    if (!out.diedError)
        out.diedError = pair;
    if (!pair)
        out.diedNote = datePairAgeNote(born, died);
    return out;
}

QString formatGrDate(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

GrDatePickerRange grDatePickerRange(QDate today)
{
    return { QDate(today.year() - 40, 1, 1), QDate(1900, 1, 1), today };
}

} // namespace lapidor
