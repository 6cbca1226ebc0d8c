/*
 * Checks which texts a locale selects and what those texts say, first through the static lookups
 * of S, then on SRu, SNl and SEn directly, and last through the locale and texts providers. Qt
 * Test runs a slot ending in _data before the slot of the same name, then calls that slot once per
 * row, where QFETCH reads the columns by name. The expected strings are written out in full, so a
 * changed wording in a language class fails here until its row is changed too.
 */
#include "core/providers/locale_provider.h"
#include "core/utils/errors.h"
#include "l10n/ru_plural.h"
#include "l10n/s.h"
#include "l10n/s_en.h"
#include "l10n/s_nl.h"
#include "l10n/s_ru.h"

#include <QtTest>

#include <functional>
#include <typeinfo>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_localized_texts {

using TextOf = std::function<QString(const S &)>;
} // namespace tst_localized_texts
// The macro specialises a Qt template and so has to stand at global scope, which is why the
// namespace is closed and opened again around it. It lets a table column hold a TextOf.
Q_DECLARE_METATYPE(tst_localized_texts::TextOf)
namespace tst_localized_texts {

namespace {

// Tells the language from the object's dynamic type, not from a text it returns, so a changed
// translation cannot affect the selection tests. The match is exact: a class derived from SRu
// would not count as "ru".
QString languageOf(const S &s)
{
    if (typeid(s) == typeid(SRu))
        return u"ru"_s;
    if (typeid(s) == typeid(SNl))
        return u"nl"_s;
    if (typeid(s) == typeid(SEn))
        return u"en"_s;
    // No row expects "?", so an unknown class fails the comparison.
    return u"?"_s;
}

} // namespace

class TestLocalizedTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectsTextsByLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        // Kept apart from the texts column because S::of answers for unsupported locales too:
        // de_DE expects false here and still "en" as its texts.
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("texts");

        QTest::newRow("ru") << QLocale(QLocale::Russian) << true << u"ru"_s;
        QTest::newRow("ru_BY") << QLocale(u"ru_BY"_s) << true << u"ru"_s;
        QTest::newRow("nl") << QLocale(u"nl"_s) << true << u"nl"_s;
        QTest::newRow("nl_BE: the country does not matter")
            << QLocale(u"nl_BE"_s) << true << u"nl"_s;
        QTest::newRow("en_US") << QLocale(u"en_US"_s) << true << u"en"_s;
        QTest::newRow("de falls back to English") << QLocale(u"de_DE"_s) << false << u"en"_s;
        QTest::newRow("iw is Hebrew, not supported") << QLocale(u"iw"_s) << false << u"en"_s;
        // The C locale gets the English texts as a fallback, yet does not count as supported the
        // way en_US does.
        QTest::newRow("C") << QLocale::c() << false << u"en"_s;
    }

    void selectsTextsByLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, supported);
        QFETCH(QString, texts);

        QCOMPARE(S::isSupported(locale), supported);
        QCOMPARE(languageOf(S::of(locale)), texts);
        if (supported) {
            // Compares addresses: load has to return the very object that of returns, not merely
            // another one of the same class.
            QCOMPARE(&S::load(locale), &S::of(locale));
        } else {
            try {
                S::load(locale);
                // Reached only when load returned normally; without it, a missing exception would
                // let the row pass.
                QFAIL("an unsupported locale loaded texts");
            } catch (const ArgumentError &e) {
                QVERIFY2(e.message().contains(locale.bcp47Name()), qPrintable(e.message()));
            }
        }
    }

    void picksTheColumnOfItsLanguage()
    {
        // The order of the locales matches the order of the arguments to pick below and of the
        // expected list.
        const QLocale locales[]
            = { QLocale(QLocale::Russian), QLocale(QLocale::Dutch), QLocale(QLocale::English) };
        QStringList picked;
        // Each argument is its own language code, so two swapped columns show up as swapped
        // entries in the list.
        for (const QLocale &locale : locales)
            picked << S::of(locale).pick(u"ru"_s, u"nl"_s, u"en"_s);
        QCOMPARE(picked, (QStringList { u"ru"_s, u"nl"_s, u"en"_s }));
    }

    void textsOfTheThreeLanguages_data()
    {
        // Each row carries a function on the base class S, so a single entry can be called on all
        // three languages, with arguments such as a count already filled in.
        QTest::addColumn<TextOf>("text");
        QTest::addColumn<QString>("ru");
        QTest::addColumn<QString>("nl");
        QTest::addColumn<QString>("en");

        QTest::newRow("name") << TextOf([](const S &s) { return s.name(); }) << u"Название"_s
                              << u"Naam"_s << u"Name"_s;
        QTest::newRow("configurator section, two lines")
            << TextOf([](const S &s) { return s.navConfigurator(); }) << u"Подбор\nпамятника"_s
            << u"Monument\nsamenstellen"_s << u"Monument\nconfigurator"_s;
        QTest::newRow("orders section") << TextOf([](const S &s) { return s.navOrders(); })
                                        << u"Заказы"_s << u"Orders"_s << u"Orders"_s;
        // Russian and English read the same as in the orders section; only the Dutch word differs,
        // so the two texts cannot share one entry.
        QTest::newRow("orders tile differs in Dutch")
            << TextOf([](const S &s) { return s.tileOrders(); }) << u"Заказы"_s << u"Bestellingen"_s
            << u"Orders"_s;
        // The Dutch column expects the Russian wording, so translating this text in SNl means
        // changing this row as well.
        QTest::newRow("short password: Russian in Dutch")
            << TextOf([](const S &s) { return s.passwordTooShort(); }) << u"Минимум 6 символов"_s
            << u"Минимум 6 символов"_s << u"At least 6 characters"_s;
        QTest::newRow("error: Russian in Dutch")
            << TextOf([](const S &s) { return s.errorText(u"x"_s); }) << u"Ошибка: x"_s
            << u"Ошибка: x"_s << u"Error: x"_s;
        QTest::newRow("logout error")
            << TextOf([](const S &s) { return s.logoutError(u"x"_s); }) << u"Ошибка выхода: x"_s
            << u"Uitloggen mislukt: x"_s << u"Logout error: x"_s;
        QTest::newRow("page not found message")
            << TextOf([](const S &s) { return s.pageNotFoundMessage(); })
            << u"Не удалось открыть страницу: отсутствует обязательный параметр в адресе."_s
            << u"De pagina kan niet worden geopend: er ontbreekt een verplichte parameter in het adres."_s
            << u"Could not open the page: a required parameter is missing from the address."_s;
        QTest::newRow("tenant notice")
            << TextOf([](const S &s) { return s.tenantMissingNotice(); })
            << u"Не удалось определить организацию (tenant). Попробуйте выйти и войти заново — возможно, сессия устарела."_s
            << u"Kan uw organisatie (tenant) niet bepalen. Probeer uit en weer in te loggen — mogelijk is uw sessie verlopen."_s
            << u"Could not determine your organization (tenant). Try signing out and back in — your session may have expired."_s;
        QTest::newRow("audit not recorded")
            << TextOf([](const S &s) { return s.auditNotRecorded(); })
            << u"Журнал пока не ведётся: события мутаций не записываются"_s
            << u"Het auditlogboek wordt nog niet bijgehouden: mutatiegebeurtenissen worden niet vastgelegd"_s
            << u"The audit log is not being recorded yet: mutation events are not written"_s;
        // The quotation marks belong to the text of each language: angled in Russian, curly in
        // Dutch and English.
        QTest::newRow("section hint quotes")
            << TextOf([](const S &s) { return s.openSectionHint(u"T"_s); })
            << u"Открыть раздел «T»"_s << u"Open sectie “T”"_s << u"Open “T” section"_s;
        // With a count of one the pronouns and verbs are singular too, so swapping only the noun
        // form would not satisfy this row.
        QTest::newRow("unsent changes, one")
            << TextOf([](const S &s) { return s.logoutUnsentChanges(1); })
            << u"На сервер ещё не отправлено 1 изменение. Если его не удастся отправить перед выходом, оно будет потеряно."_s
            << u"1 wijziging is nog niet naar de server verzonden. Als die niet vóór het uitloggen kan worden verzonden, gaat die verloren."_s
            << u"1 change has not reached the server yet. If it cannot be sent before you log out, it will be lost."_s;
        // 12 ends in 2, which alone would call for the form "изменения"; Russian numbers ending in
        // 12 take "изменений" instead, so this row also covers the exception.
        QTest::newRow("unsent changes, several")
            << TextOf([](const S &s) { return s.logoutUnsentChanges(12); })
            << u"На сервер ещё не отправлено 12 изменений. Если их не удастся отправить перед выходом, они будут потеряны."_s
            << u"12 wijzigingen zijn nog niet naar de server verzonden. Als ze niet vóór het uitloggen kunnen worden verzonden, gaan ze verloren."_s
            << u"12 changes have not reached the server yet. If they cannot be sent before you log out, they will be lost."_s;
        QTest::newRow("generic user") << TextOf([](const S &s) { return s.genericUserName(); })
                                      << u"Пользователь"_s << u"Gebruiker"_s << u"User"_s;
    }

    void textsOfTheThreeLanguages()
    {
        QFETCH(TextOf, text);
        QFETCH(QString, ru);
        QFETCH(QString, nl);
        QFETCH(QString, en);

        // The classes are constructed directly, so a fault in choosing by locale cannot disturb
        // these comparisons.
        QCOMPARE(text(SRu()), ru);
        QCOMPARE(text(SNl()), nl);
        QCOMPARE(text(SEn()), en);
    }

    void russianPluralForms_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("form");
        // The last digit picks the form unless the last two are 11 to 14: 21 and 101 take the form
        // for one, 22 and 1004 the form for two to four, while 11, 12, 111 and 112 take the form
        // for many. 0 goes with many, and -1 is expected to read like 1.
        const QList<QPair<int, QString>> cases { { 0, u"изменений"_s }, { 1, u"изменение"_s },
            { 2, u"изменения"_s }, { 4, u"изменения"_s }, { 5, u"изменений"_s },
            { 11, u"изменений"_s }, { 12, u"изменений"_s }, { 14, u"изменений"_s },
            { 21, u"изменение"_s }, { 22, u"изменения"_s }, { 25, u"изменений"_s },
            { 101, u"изменение"_s }, { 111, u"изменений"_s }, { 112, u"изменений"_s },
            { 1004, u"изменения"_s }, { -1, u"изменение"_s } };
        for (const auto &[count, form] : cases)
            QTest::newRow(qPrintable(QString::number(count))) << count << form;
    }
    void russianPluralForms()
    {
        QFETCH(int, count);
        QFETCH(QString, form);
        // The forms are passed in the order one, two to four, many.
        QCOMPARE(ruPlural(count, u"изменение"_s, u"изменения"_s, u"изменений"_s), form);
    }

    void localeStartsRussianAndSelectsTheTexts()
    {
        // With no overrides, the container shows the locale the program itself starts with.
        ProviderContainer container;
        QCOMPARE(container.read(localeProvider).language(), QLocale::Russian);
        QCOMPARE(languageOf(*container.read(sProvider)), u"ru"_s);

        // Only the locale is overridden, in a container of its own; the Dutch texts then show that
        // sProvider follows localeProvider.
        ProviderContainer belgian({ localeProvider.overrideWith(
            [] { return std::make_shared<LocaleNotifier>(QLocale(u"nl_BE"_s)); }) });
        QCOMPARE(languageOf(*belgian.read(sProvider)), u"nl"_s);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestLocalizedTexts)
} // namespace tst_localized_texts
#include "tst_localized_texts.moc"
