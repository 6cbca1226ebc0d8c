#include "features/customers/domain/phone_key.h"

#include <QStringView>

#include <phonenumbers/phonenumberutil.h>

#include <string>

namespace lapidor {

namespace {

const QString countryCode = QStringLiteral("375");

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isMobileCode(QStringView code)
{
    return code == u"25" || code == u"29" || code == u"33" || code == u"44";
}

bool isAreaCode(QStringView code)
{
    return isMobileCode(code) || code == u"15" || code == u"16" || code == u"17" || code == u"21"
        || code == u"22" || code == u"23";
}

// The key of a national nine-digit number r written after a trunk prefix; d is the whole
// digit string, the key when r's code is neither mobile nor an area code.
QString nationalKey(const QString &r, const QString &d)
{
    const QStringView code = QStringView(r).first(2);
    if (isMobileCode(code))
        return r;
    if (isAreaCode(code))
        return countryCode + r;
    return d;
}

bool isPhoneQueryCharacter(QChar c)
{
    return isAsciiDigit(c) || c.isSpace() || c == u'+' || c == u'(' || c == u')' || c == u'-'
        || c == u'.';
}

} // namespace

QString phoneDigits(QStringView phone)
{
    QString digits;
    for (const QChar c : phone) {
        if (isAsciiDigit(c))
            digits += c;
    }
    return digits;
}

std::optional<QString> phoneKey(const std::optional<QString> &phone)
{
    const QString d = phoneDigits(phone.value_or(QString()));
    const qsizetype n = d.size();
    if (n < 7)
        return std::nullopt;
    if (n == 12 && d.startsWith(countryCode)) {
        const QString r = d.sliced(3);
        return isMobileCode(QStringView(r).first(2)) ? r : d;
    }
    if (n == 11 && d.startsWith(u"80"))
        return nationalKey(d.sliced(2), d);
    if (n == 10 && d.startsWith(u'0'))
        return nationalKey(d.sliced(1), d);
    if (n == 9 && d.startsWith(u"17"))
        return countryCode + d;
    return d;
}

std::optional<QString> phoneSearchPrefix(const std::optional<QString> &query)
{
    const QString text = query.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (!isPhoneQueryCharacter(c))
            return std::nullopt;
    }
    const QString d = phoneDigits(text);
    if (d.size() < 3)
        return std::nullopt;
    QString p;
    if (d.size() > 3 && d.startsWith(countryCode))
        p = d.sliced(3);
    else if (d.startsWith(u"80"))
        p = d.sliced(2);
    else if (d.startsWith(u'0'))
        p = d.sliced(1);
    else
        p = d;
    if (p.size() < 2 || p.startsWith(countryCode))
        return p;
    const QStringView code = QStringView(p).first(2);
    if (isMobileCode(code))
        return p;
    if (isAreaCode(code))
        return countryCode + p;
    return p;
}

bool phoneMatchesSearch(const std::optional<QString> &phone, const QString &prefix)
{
    const std::optional<QString> key = phoneKey(phone);
    if (!key)
        return false;
    if (key->startsWith(prefix))
        return true;
    // A prefix widened from area-code digits ("152" to "375152") also finds keys that kept
    // those bare digits: nine-digit landlines outside area 17 are keyed without "375".
    if (prefix.size() >= 5 && prefix.startsWith(countryCode)) {
        const QStringView bare = QStringView(prefix).sliced(3);
        return isAreaCode(bare.first(2)) && key->startsWith(bare);
    }
    return false;
}

QString phoneDisplayText(const QString &phone)
{
    const QString stored = phone.trimmed();
    // Words around a number ("через дочь, 29 ...") are shown as written, not read as a number.
    for (const QChar c : stored) {
        if (!isPhoneQueryCharacter(c))
            return stored;
    }
    if (stored.isEmpty())
        return stored;
    // The numbering plan knows which codes have two, three or four digits ("29", "152",
    // "1512"); a number without the country code is read as a Belarusian one.
    const i18n::phonenumbers::PhoneNumberUtil &plan
        = *i18n::phonenumbers::PhoneNumberUtil::GetInstance();
    i18n::phonenumbers::PhoneNumber number;
    if (plan.Parse(stored.toStdString(), "BY", &number)
            != i18n::phonenumbers::PhoneNumberUtil::NO_PARSING_ERROR
        || number.country_code() != countryCode.toInt() || !plan.IsValidNumber(number))
        return stored;
    std::string significant;
    plan.GetNationalSignificantNumber(number, &significant);
    const QString national = QString::fromStdString(significant);
    const qsizetype codeLength = plan.GetLengthOfNationalDestinationCode(number);
    const qsizetype rest = national.size() - codeLength;
    if (codeLength <= 0 || rest < 5)
        return stored;
    // The subscriber's digits end in two pairs: 506-18-33, 97-81-77, 2-34-56.
    const QString subscriber = national.sliced(codeLength);
    return QStringLiteral("+375 (%1) %2-%3-%4")
        .arg(national.first(codeLength), subscriber.first(rest - 4), subscriber.sliced(rest - 4, 2),
            subscriber.sliced(rest - 2));
}

} // namespace lapidor
