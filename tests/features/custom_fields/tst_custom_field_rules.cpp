/*
 * Checks the custom-field rules by calling them directly, with no window and no server. The cases
 * cover reading and writing definitions, turning typed text into stored and shown values, applying
 * edits and listing the changes, and adding, renaming and ordering fields. Rules that refuse input
 * raise an ArgumentError, which one helper turns into its message, so that tests compare the exact
 * text a user would read. Where there are many inputs, a data function fills a table and the test
 * of the same name runs once for each row. The tests share no changing state, so their order
 * doesn't matter.
 */
#include "core/utils/errors.h"
#include "features/custom_fields/domain/custom_field.h"
#include "features/custom_fields/domain/custom_field_rules.h"

#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

// The data tables hold these enums as columns, which Qt Test stores through the meta-type system.
// The macro has to be used outside any namespace, so it stands before the test's own.
Q_DECLARE_METATYPE(lapidor::CustomFieldType)
Q_DECLARE_METATYPE(lapidor::CustomFieldEntity)

namespace tst_custom_field_rules {

namespace {

// Sets just the five properties most rules look at and leaves the others at the type's defaults.
// The tests count on the default being active: the field "late" further down is never switched on,
// yet must produce a document line.
CustomField field(const QString &id, CustomFieldEntity entity, const QString &label, int sort,
    CustomFieldType type = CustomFieldType::text)
{
    CustomField f;
    f.id = id;
    f.entity = entity;
    f.label = label;
    f.sort = sort;
    f.type = type;
    return f;
}

// The message of the ArgumentError the action raises; none when it raises nothing.
std::optional<QString> refusal(const std::function<void()> &action)
{
    // Only ArgumentError is turned into a message. Any other exception passes through, so a rule
    // that fails in the wrong way isn't taken for a refusal.
    try {
        action();
    } catch (const ArgumentError &error) {
        return error.message();
    }
    return std::nullopt;
}

// Writes each field as id:sort in list order, so one comparison checks which fields came back,
// their order and their numbers. A field b with sort 1 becomes "b:1".
QStringList ids(const QList<CustomField> &fields)
{
    QStringList result;
    for (const CustomField &f : fields)
        result.append(f.id + u':' + QString::number(f.sort));
    return result;
}

const auto customer = CustomFieldEntity::customer;
const auto order = CustomFieldEntity::order;

} // namespace

class TestCustomFieldRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enumerationsCodesLabelsAndTexts()
    {
        // A newly added type fails here first, as a reminder to extend the code list below.
        QCOMPARE(allCustomFieldTypes().size(), 9);
        QStringList codes;
        for (const CustomFieldType type : allCustomFieldTypes()) {
            codes.append(customFieldTypeCode(type));
            // The code written for a type must read back as that same type, or saved definitions
            // would change type on reload.
            QVERIFY(customFieldTypeFromCode(customFieldTypeCode(type)) == type);
        }
        // The order is pinned along with the codes. Select stands at index 4, counting from 0, and
        // the screen tests choose index 4 in the type box to get a list.
        QCOMPARE(codes.join(u','), u"text,textarea,number,date,select,phone,email,url,checkbox"_s);
        QCOMPARE(customFieldTypeLabel(CustomFieldType::textarea), u"Многострочный текст"_s);
        QCOMPARE(customFieldTypeLabel(CustomFieldType::checkbox), u"Флажок"_s);
        // A type code that is unknown or absent reads as text, so the definition stays usable.
        QVERIFY(customFieldTypeFromCode(u"colour"_s) == CustomFieldType::text);
        QVERIFY(customFieldTypeFromCode(std::nullopt) == CustomFieldType::text);
        QCOMPARE(toString(CustomFieldType::select), u"CustomFieldType.select"_s);

        QVERIFY(customFieldEntityFromCode(u"order"_s) == order);
        // Entities have no such fallback: a wrong case or a missing code gives nothing, because
        // guessing would attach the field to the wrong kind of record.
        QVERIFY(!customFieldEntityFromCode(u"Order"_s));
        QVERIFY(!customFieldEntityFromCode(std::nullopt));
        QCOMPARE(customFieldEntityLabel(customer), u"Клиент"_s);
        QCOMPARE(customFieldEntityLabel(order), u"Заказ"_s);
        QCOMPARE(toString(customer), u"CustomFieldEntity.customer"_s);
    }

    void definitionReadsTolerantlyAndWritesInKeyOrder()
    {
        // Each awkward value has its expectation below: padded texts, an empty option, a number
        // among the options and a fractional sort.
        const Json full { { "id", "f-1" }, { "entity", "order" }, { "label", "  Кладбище " },
            { "type", "select" }, { "options", Json::array({ " Северное", "", 5, "Восточное " }) },
            { "sort", 3.9 }, { "active", false }, { "code", " cemetery " }, { "sensitive", true },
            { "required", true } };
        const std::optional<CustomField> read = CustomField::fromMap(u"f-1"_s, full);
        QVERIFY(read);
        QCOMPARE(read->id, u"f-1"_s);
        QVERIFY(read->entity == order);
        QCOMPARE(read->label, u"Кладбище"_s);
        QVERIFY(read->type == CustomFieldType::select);
        // Four entries become two: texts are trimmed, while the empty text and the number 5 are
        // left out without failing the read.
        QCOMPARE(read->options, (QStringList { u"Северное"_s, u"Восточное"_s }));
        // The fraction is cut off, not rounded: 3.9 gives 3.
        QCOMPARE(read->sort, 3);
        QVERIFY(!read->active);
        QCOMPARE(read->code, u"cemetery"_s);
        QVERIFY(read->sensitive && read->required);
        // Comparing the dumped text rather than the parsed objects makes the key order part of the
        // check. The written map carries no id, so whoever sends it has to add one.
        QCOMPARE(jsonDumpString(read->toMap()),
            uR"({"entity":"order","label":"Кладбище","type":"select","options":["Северное","Восточное"],"sort":3,"active":false,"code":"cemetery","sensitive":true,"required":true})"_s);

        // Only the entity and the label are needed; the rest has defaults.
        const std::optional<CustomField> bare = CustomField::fromMap(QString(),
            Json { { "entity", "customer" }, { "label", "Паспорт" }, { "type", "barcode" },
                { "options", "a|b" }, { "active", "no" }, { "sensitive", 1 },
                { "code", nullptr } });
        QVERIFY(bare);
        // "barcode" is not a known type code, so the text fallback applies to whole definitions as
        // well.
        QVERIFY(bare->type == CustomFieldType::text);
        // Options given as one text instead of an array count as none; the text isn't split here.
        QVERIFY(bare->options.isEmpty());
        QCOMPARE(bare->sort, 0);
        // Flags accept only real booleans. The text "no" leaves active at its default of true, and
        // the number 1 doesn't switch sensitive on.
        QVERIFY(bare->active);
        QVERIFY(!bare->sensitive && !bare->required);
        // An explicit null code reads like a missing one, although a number in its place fails the
        // read, as the next table shows.
        QCOMPARE(bare->code, QString());
    }

    // Separates two outcomes. With fails false the definition is well formed but unusable, and the
    // read returns an empty optional; with fails true a key holds the wrong JSON type, and the
    // read raises a TypeError.
    void definitionsDroppedOrUnreadable_data()
    {
        QTest::addColumn<Json>("map");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no label") << Json { { "entity", "customer" } } << false;
        QTest::newRow("blank label")
            << Json { { "entity", "customer" }, { "label", "  " } } << false;
        // An entity this code doesn't know drops the definition instead of failing, so one such
        // entry need not spoil the reading of a whole list.
        QTest::newRow("unknown entity") << Json { { "entity", "lead" }, { "label", "A" } } << false;
        QTest::newRow("no entity") << Json { { "label", "A" } } << false;
        QTest::newRow("label a number")
            << Json { { "entity", "customer" }, { "label", 5 } } << true;
        QTest::newRow("entity a number") << Json { { "entity", 1 }, { "label", "A" } } << true;
        // A number written as text is not converted: "1" fails where 3.9 was accepted.
        QTest::newRow("sort a text")
            << Json { { "entity", "customer" }, { "label", "A" }, { "sort", "1" } } << true;
        QTest::newRow("code a number")
            << Json { { "entity", "customer" }, { "label", "A" }, { "code", 7 } } << true;
        // A mistyped key fails the read even when the definition would be dropped anyway.
        QTest::newRow("dropped but mistyped")
            << Json { { "entity", "lead" }, { "label", "A" }, { "type", 3 } } << true;
    }

    void definitionsDroppedOrUnreadable()
    {
        QFETCH(Json, map);
        QFETCH(bool, fails);
        // The throwing and the dropping rows need different checks, because a call that throws
        // never yields an optional to compare.
        if (fails)
            QVERIFY_THROWS_EXCEPTION(TypeError, CustomField::fromMap(u"x"_s, map));
        else
            QCOMPARE(CustomField::fromMap(u"x"_s, map).has_value(), false);
    }

    void changeRecordReadsMissingKeysAsEmpty()
    {
        const CustomValueChange change = CustomValueChange::fromMap(
            Json { { "fieldId", "f-1" }, { "label", "Паспорт" }, { "after", "•••" } },
            std::nullopt);
        // Missing texts become empty strings, so code that shows or writes a change needs no
        // separate case for them.
        QCOMPARE(change.before, QString());
        QCOMPARE(change.by, QString());
        // The empty texts are written out as keys of their own, and no time key appears because
        // this record has none.
        QCOMPARE(jsonDumpString(change.toMap()),
            uR"({"fieldId":"f-1","label":"Паспорт","before":"","after":"•••","by":""})"_s);
        // Missing is tolerated, but a mistyped key is not, the same split as for definitions.
        QVERIFY_THROWS_EXCEPTION(
            TypeError, CustomValueChange::fromMap(Json { { "by", 3 } }, std::nullopt));
    }

    // Fills one table with both accepted and refused inputs. An empty refusal column marks an
    // accepted row, and each message begins with «Поле» because the test gives that label to its
    // field.
    void normalizeByType_data()
    {
        QTest::addColumn<CustomFieldType>("type");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("refusal");
        // For accepted input the stored column holds exactly what the rule must return, and an
        // empty one means that no value is kept.
        const auto accept = [](const char *name, CustomFieldType type, const QString &raw,
                                const QString &stored) {
            QTest::newRow(name) << type << raw << stored << QString();
        };
        // The stored column stays empty here and is never compared, as a refused call returns
        // nothing.
        const auto refuse = [](const char *name, CustomFieldType type, const QString &raw,
                                const QString &refusal) {
            QTest::newRow(name) << type << raw << QString() << refusal;
        };
        using T = CustomFieldType;
        accept("text trimmed", T::text, u"  Иванов  "_s, u"Иванов"_s);
        accept("textarea keeps inner lines", T::textarea, u"a\nb "_s, u"a\nb"_s);
        // The limit applies after trimming: the raw text has 502 characters with its two spaces,
        // the stored one exactly 500.
        accept("text of 500", T::text, u" "_s + QString(500, u'я') + u" "_s, QString(500, u'я'));
        // One character past the limit is refused, and the message gives both the length found and
        // the limit.
        refuse("text of 501", T::text, QString(501, u'я'),
            u"«Поле»: слишком длинно (501, предел 500)"_s);
        // The length is checked before the type's own rule. Otherwise this text, not being a
        // recognised word, would simply count as an unticked box.
        refuse("checkbox too long", T::checkbox, QString(501, u'1'),
            u"«Поле»: слишком длинно (501, предел 500)"_s);
        // Blank input means that the value is removed, so it must be handled before the number
        // check, which would refuse it.
        accept("blank of any type is no value", T::number, u"   "_s, QString());

        // Inner spaces are removed and the comma becomes a point, so " 1 000,5 " is stored as
        // "1000.5".
        accept("number with spaces and comma", T::number, u" 1 000,5 "_s, u"1000.5"_s);
        // The accepted text itself is stored, not a number printed again, so "2e3" doesn't turn
        // into 2000.
        accept("number with exponent", T::number, u"2e3"_s, u"2e3"_s);
        accept("number zero", T::number, u"0"_s, u"0"_s);
        // The message quotes the text as typed, with its comma, rather than the converted form
        // with a point. Zero, just above, is still allowed.
        refuse("number negative", T::number, u"-3,5"_s, u"«Поле»: отрицательное «-3,5»"_s);
        refuse("number letters", T::number, u"12a"_s, u"«Поле»: не число «12a»"_s);
        // NaN and Infinity are words that number parsers often accept, so they are refused
        // explicitly with the same message as letters.
        refuse("number NaN", T::number, u"NaN"_s, u"«Поле»: не число «NaN»"_s);
        refuse("number Infinity", T::number, u"Infinity"_s, u"«Поле»: не число «Infinity»"_s);
        // 1e999 is well formed but beyond the range of a double, so it too counts as no number.
        refuse("number overflowing", T::number, u"1e999"_s, u"«Поле»: не число «1e999»"_s);

        accept("date as typed", T::date, u" 2024-02-03 "_s, u"2024-02-03"_s);
        // 2024 is a leap year, so 29 February exists, while the 30th in the next row has the right
        // shape but names no day.
        accept("date leap day", T::date, u"2024-02-29"_s, u"2024-02-29"_s);
        refuse("date 30 February", T::date, u"2024-02-30"_s,
            u"«Поле»: дата ГГГГ-ММ-ДД, а не «2024-02-30»"_s);
        // Month and day need two digits each. Shown dates are rearranged from this form, so a
        // looser one must not be stored.
        refuse("date one-digit month", T::date, u"2024-2-03"_s,
            u"«Поле»: дата ГГГГ-ММ-ДД, а не «2024-2-03»"_s);
        refuse("date one-digit day", T::date, u"2024-02-3"_s,
            u"«Поле»: дата ГГГГ-ММ-ДД, а не «2024-02-3»"_s);
        refuse("date month 13", T::date, u"2024-13-01"_s,
            u"«Поле»: дата ГГГГ-ММ-ДД, а не «2024-13-01»"_s);
        // Nothing may follow the day, even if it would make a valid date and time.
        refuse("date with time", T::date, u"2024-02-03T10:00"_s,
            u"«Поле»: дата ГГГГ-ММ-ДД, а не «2024-02-03T10:00»"_s);

        // Trimming comes before the comparison with the options, but letter case counts, so the
        // stored text is always spelled as the option is.
        accept("select exact", T::select, u" Гранит "_s, u"Гранит"_s);
        refuse("select other case", T::select, u"гранит"_s, u"«Поле»: нет варианта «гранит»"_s);

        // Only digits are counted for the check, and the trimmed text is stored with its
        // punctuation. Here 2 + 1 + 2 + 3 makes 8 digits.
        accept("phone of 8 digits", T::phone, u"+(29) 1-34 567 "_s, u"+(29) 1-34 567"_s);
        accept("phone of 7 digits", T::phone, u"123-45-67"_s, u"123-45-67"_s);
        // Brackets and spaces don't help to reach the minimum: this has 6 digits, one fewer than
        // the accepted row above.
        refuse("phone of 6 digits", T::phone, u"+(12) 3456"_s, u"«Поле»: не номер «+(12) 3456»"_s);

        accept("email", T::email, u"anna@example.by"_s, u"anna@example.by"_s);
        // An address needs a dot after the @ sign, and the next row shows that a space inside it
        // is refused as well.
        refuse(
            "email without dot", T::email, u"anna@example"_s, u"«Поле»: не почта «anna@example»"_s);
        refuse("email with space", T::email, u"an na@example.by"_s,
            u"«Поле»: не почта «an na@example.by»"_s);

        accept("url https", T::url, u"https://example.by/a?b=1"_s, u"https://example.by/a?b=1"_s);
        // The scheme is recognised in capitals too, yet the address is stored as typed and not put
        // in lower case.
        accept("url http in capitals", T::url, u"HTTP://EXAMPLE.BY"_s, u"HTTP://EXAMPLE.BY"_s);
        refuse("url other scheme", T::url, u"ftp://example.by"_s,
            u"«Поле»: не ссылка «ftp://example.by»"_s);
        // The right scheme alone is not enough; a host must follow it.
        refuse("url without host", T::url, u"https://"_s, u"«Поле»: не ссылка «https://»"_s);
        refuse("url without scheme", T::url, u"example.by"_s, u"«Поле»: не ссылка «example.by»"_s);

        // The recognised words are stored as "1" whatever their case, so later code compares with
        // a single value.
        accept("checkbox Да", T::checkbox, u"Да"_s, u"1"_s);
        accept("checkbox ON", T::checkbox, u"ON"_s, u"1"_s);
        accept("checkbox true", T::checkbox, u"true"_s, u"1"_s);
        // Any other word clears the box instead of being refused, which makes the unticked state
        // the absence of a value.
        accept("checkbox other word removes", T::checkbox, u"нет"_s, QString());
    }

    void normalizeByType()
    {
        QFETCH(CustomFieldType, type);
        QFETCH(QString, raw);
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        CustomField f = field(u"f"_s, customer, u"Поле"_s, 1, type);
        // Every row gets these options, though only the select rows depend on them.
        f.options = { u"Гранит"_s, u"Мрамор"_s };
        QString result;
        // QFETCH has just declared a local named refusal that hides the helper function, so the
        // call needs the namespace in front.
        const std::optional<QString> message
            = tst_custom_field_rules::refusal([&] { result = normalizeCustomValue(f, raw); });
        QCOMPARE(message.value_or(QString()), refusal);
        if (refusal.isEmpty())
            QCOMPARE(result, stored);
        // An absent value gives an empty result for each type in the table, without reaching the
        // type's own check.
        QCOMPARE(normalizeCustomValue(f, std::nullopt), QString());
    }

    void displayByType_data()
    {
        QTest::addColumn<CustomFieldType>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // A null text marks the row without a value, and the test passes it on as an empty
        // optional.
        QTest::newRow("no value") << CustomFieldType::text << QString() << u"—"_s;
        QTest::newRow("checkbox") << CustomFieldType::checkbox << u"1"_s << u"да"_s;
        QTest::newRow("date") << CustomFieldType::date << u"2024-02-03"_s << u"03.02.2024"_s;
        // A stored text that isn't a date in the expected form is shown unchanged rather than
        // hidden, so older content stays readable.
        QTest::newRow("odd date as stored")
            << CustomFieldType::date << u"3 марта"_s << u"3 марта"_s;
        QTest::newRow("number as stored") << CustomFieldType::number << u"1000.5"_s << u"1000.5"_s;
        // Phones in the form every screen shows them; a foreign one as stored.
        QTest::newRow("phone") << CustomFieldType::phone << u"80298025058"_s
                               << u"+375 (29) 802-50-58"_s;
        QTest::newRow("foreign phone")
            << CustomFieldType::phone << u"+49 30 1234567"_s << u"+49 30 1234567"_s;
    }

    void displayByType()
    {
        QFETCH(CustomFieldType, type);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        const CustomField f = field(u"f"_s, customer, u"Поле"_s, 1, type);
        // The shown text is built from the field as well as the value, since the same "1" reads
        // "да" only for a checkbox.
        QCOMPARE(
            displayCustomValue(f, value.isNull() ? std::nullopt : std::optional(value)), shown);
    }

    void editsKeepOtherValuesAndStopAtFirstRefusal()
    {
        CustomField phone = field(u"phone"_s, customer, u"Телефон"_s, 1, CustomFieldType::phone);
        CustomField note = field(u"note"_s, customer, u"Заметка"_s, 2);
        // Required doesn't block removal: the blank edit below still deletes this value.
        note.required = true;
        CustomField hidden = field(u"hidden"_s, customer, u"Старое"_s, 3);
        hidden.active = false;
        const CustomField orderField = field(u"ord"_s, order, u"Номер"_s, 1);
        const QList<CustomField> fields { phone, note, hidden, orderField };
        // Two entries have no editable field: one belongs to an inactive field, the other to a
        // field that no longer exists. Both must come through an edit untouched.
        const CustomValues old { { u"phone"_s, u"1234567"_s }, { u"note"_s, u"важно"_s },
            { u"hidden"_s, u"было"_s }, { u"gone"_s, u"поле удалено"_s } };

        // The four edits take four paths: the phone is trimmed and stored, the blank note is
        // removed, the unknown id is ignored, and so is the field of the other entity.
        const CustomValues result = applyCustomEdits(fields, old,
            { { u"phone"_s, u" 7654321 "_s }, { u"note"_s, u"  "_s }, { u"unknown"_s, u"x"_s },
                { u"ord"_s, u"order value ignored for customers"_s } },
            customer);
        QCOMPARE(result,
            (CustomValues { { u"phone"_s, u"7654321"_s }, { u"hidden"_s, u"было"_s },
                { u"gone"_s, u"поле удалено"_s } }));

        // One good edit beside a bad one doesn't get through. The exception leaves the caller
        // without any result, so half an edit can't be saved.
        const std::optional<QString> message = refusal([&] {
            applyCustomEdits(
                fields, old, { { u"note"_s, u"новое"_s }, { u"phone"_s, u"12"_s } }, customer);
        });
        QCOMPARE(message, u"«Телефон»: не номер «12»"_s);
    }

    void changesMaskPersonalData()
    {
        CustomField passport = field(u"pass"_s, customer, u"Паспорт"_s, 2);
        passport.sensitive = true;
        const CustomField city = field(u"city"_s, customer, u"Город"_s, 1);
        const CustomField same = field(u"same"_s, customer, u"Без изменений"_s, 3);
        const CustomField orderField = field(u"ord"_s, order, u"Заказ"_s, 1);
        const QList<CustomField> fields { passport, city, same, orderField };

        // Flattens each change to id|label|before|after. If the rule filled in an author or a
        // time, "|set" would be added and the comparison would fail.
        const auto lines = [&](const CustomValues &before, const CustomValues &after) {
            QStringList result;
            for (const CustomValueChange &c : customValueChanges(fields, before, after, customer)) {
                // The author and the time are not the rule's to set.
                const QString unset = c.by.isEmpty() && !c.at ? QString() : u"|set"_s;
                result.append(
                    c.fieldId + u'|' + c.label + u'|' + c.before + u'|' + c.after + unset);
            }
            return result;
        };
        // Of three customer fields two differ, so two lines are expected; the equal value and the
        // order field give none. The passport line comes first although its sort is the higher
        // one: the lines follow the list of fields as given.
        QCOMPARE(
            lines({ { u"pass"_s, u"MP1234567"_s }, { u"same"_s, u"x"_s }, { u"ord"_s, u"1"_s } },
                { { u"city"_s, u"Минск"_s }, { u"same"_s, u"x"_s } }),
            (QStringList { u"pass|Паспорт|•••|"_s, u"city|Город||Минск"_s }));
        // An empty side stays empty instead of being masked, so the log still tells adding or
        // removing a value from replacing it.
        QCOMPARE(
            lines({}, { { u"pass"_s, u"MP7654321"_s } }), (QStringList { u"pass|Паспорт||•••"_s }));
        // The real values are compared before masking, so a change from A to B is reported even
        // though both sides look the same.
        QCOMPARE(lines({ { u"pass"_s, u"A"_s } }, { { u"pass"_s, u"B"_s } }),
            (QStringList { u"pass|Паспорт|•••|•••"_s }));
    }

    void documentLinesNeedCodeValueAndActiveField()
    {
        // The first two fields pass every condition. Each of the following ones breaks exactly
        // one: no code, switched off, no value, or the wrong entity.
        CustomField late = field(u"late"_s, order, u"Доставка"_s, 9, CustomFieldType::date);
        late.code = u"delivery"_s;
        CustomField early = field(u"early"_s, order, u"Гарантия"_s, 2, CustomFieldType::checkbox);
        early.code = u"warranty"_s;
        early.sensitive = true;
        const CustomField noCode = field(u"nocode"_s, order, u"Без кода"_s, 1);
        CustomField inactive = field(u"off"_s, order, u"Выключено"_s, 3);
        inactive.code = u"off"_s;
        inactive.active = false;
        CustomField empty = field(u"empty"_s, order, u"Пусто"_s, 4);
        empty.code = u"empty"_s;
        CustomField other = field(u"cust"_s, customer, u"Клиентское"_s, 1);
        other.code = u"cust"_s;
        const QList<CustomField> fields { late, early, noCode, inactive, empty, other };
        // The field "empty" has no entry here. The other rejected fields do have one, so a missing
        // value can't be what keeps them out.
        const CustomValues values { { u"late"_s, u"2025-05-01"_s }, { u"early"_s, u"1"_s },
            { u"nocode"_s, u"x"_s }, { u"off"_s, u"x"_s }, { u"cust"_s, u"x"_s } };

        // The lines come out by sort, 2 before 9, although the list holds the later field first.
        const QList<DocCustomLine> lines = documentCustomLines(fields, values, order);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].label, u"Гарантия"_s);
        // Lines carry the display form: "1" becomes "да" and, below, 2025-05-01 becomes
        // 01.05.2025. A sensitive value is marked but not masked, unlike in the change log.
        QCOMPARE(lines[0].value, u"да"_s);
        QVERIFY(lines[0].sensitive);
        QCOMPARE(lines[1].value, u"01.05.2025"_s);
        QVERIFY(!lines[1].sensitive);
    }

    void fieldCodes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<CustomFieldEntity>("entity");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("refusal");
        const QString malformed
            = u"Код: латиница, цифры и «_», с буквы, 2–32 знака — «%1» не подходит"_s;
        // Trimming and lower-casing come before the check of form, so "  Grave_Nr2 " is accepted
        // as "grave_nr2".
        QTest::newRow("capitals and spaces")
            << u"  Grave_Nr2 "_s << customer << u"grave_nr2"_s << QString();
        // A blank code is no error: the field just stays out of documents.
        QTest::newRow("empty is no code") << u"   "_s << customer << QString() << QString();
        // One letter and 31 more make 32, the longest code allowed; the next row adds one
        // character and is refused.
        QTest::newRow("32 characters") << (u"a"_s + QString(31, u'b')) << customer
                                       << (u"a"_s + QString(31, u'b')) << QString();
        QTest::newRow("33 characters") << (u"a"_s + QString(32, u'b')) << customer << QString()
                                       << malformed.arg(u"a"_s + QString(32, u'b'));
        QTest::newRow("digit first")
            << u"1abc"_s << customer << QString() << malformed.arg(u"1abc"_s);
        // The message about the form quotes the raw text with its spaces, while the one about a
        // taken code quotes the lower-cased form.
        QTest::newRow("one letter") << u" x "_s << customer << QString() << malformed.arg(u" x "_s);
        QTest::newRow("cyrillic") << u"код"_s << customer << QString() << malformed.arg(u"код"_s);
        QTest::newRow("taken in entity")
            << u"PASSPORT"_s << customer << QString() << u"Код «passport» уже занят другим полем"_s;
        // Codes need to be unique only within one entity.
        QTest::newRow("taken in other entity")
            << u"passport"_s << order << u"passport"_s << QString();
        // Saving a field with its code unchanged must not clash with itself, so the edited field
        // is left out of the search.
        QTest::newRow("the field's own") << u"own"_s << customer << u"own"_s << QString();
    }

    void fieldCodes()
    {
        QFETCH(QString, raw);
        QFETCH(CustomFieldEntity, entity);
        QFETCH(QString, code);
        QFETCH(QString, refusal);
        CustomField passport = field(u"p"_s, customer, u"Паспорт"_s, 1);
        passport.code = u"passport"_s;
        CustomField edited = field(u"me"_s, customer, u"Своё"_s, 2);
        edited.code = u"own"_s;
        QString result;
        const std::optional<QString> message = tst_custom_field_rules::refusal([&] {
            // The last argument is the id of the field being edited, which is how "own" stays free
            // for it while "passport" is taken.
            result = normalizeFieldCode(raw, entity, { passport, edited }, u"me"_s);
        });
        QCOMPARE(message.value_or(QString()), refusal);
        // When the rule throws, the assignment never happens and result stays empty, which is why
        // refused rows leave the code column empty.
        QCOMPARE(result, code);
    }

    void newFields()
    {
        const QList<CustomField> fields { field(u"a"_s, customer, u"Паспорт"_s, 2),
            field(u"b"_s, customer, u"Адрес"_s, 7), field(u"c"_s, order, u"Срок"_s, 40) };

        CustomFieldDraft draft;
        draft.id = u"new"_s;
        draft.entity = customer;
        draft.label = u"  Кладбище "_s;
        draft.type = CustomFieldType::select;
        // Empty pieces between the bars are dropped and the others trimmed, so four pieces give
        // two options.
        draft.options = u" Северное | |Восточное|"_s;
        draft.code = u" Cemetery"_s;
        draft.sensitive = true;
        const CustomField created = newCustomField(draft, fields);
        QCOMPARE(created.id, u"new"_s);
        QCOMPARE(created.label, u"Кладбище"_s);
        QCOMPARE(created.options, (QStringList { u"Северное"_s, u"Восточное"_s }));
        // The highest sort among customer fields is 7, so the new one gets 8; the order field's 40
        // plays no part.
        QCOMPARE(created.sort, 8);
        QVERIFY(created.active && created.sensitive && !created.required);
        QCOMPARE(created.code, u"cemetery"_s);

        // Options are kept only for a list; the first field of an entity gets sort 1.
        CustomFieldDraft text = draft;
        // The copied draft still carries its options text, which a type other than select must
        // leave behind.
        text.type = CustomFieldType::text;
        text.entity = order;
        text.label = u"Паспорт"_s; // taken only among customers
        text.code = QString();
        // Only customer fields are passed, so numbering for orders starts at 1 and the label
        // "Паспорт" counts as free.
        const CustomField plain = newCustomField(text, { fields[0], fields[1] });
        QVERIFY(plain.options.isEmpty());
        QCOMPARE(plain.sort, 1);
        QCOMPARE(plain.code, QString());

        // Takes the draft by value, so each call sees its state at that moment. No message comes
        // back as an empty text, which would fail the comparisons below.
        const auto refused = [&](CustomFieldDraft d) {
            return refusal([&] { newCustomField(d, fields); }).value_or(QString());
        };
        // The same draft is changed step by step: each step corrects the part just refused and
        // then breaks another, so only one rule can object at a time.
        CustomFieldDraft d = draft;
        d.label = u"  "_s;
        QCOMPARE(refused(d), u"Название поля обязательно"_s);
        // Labels are compared without regard to case, for Cyrillic letters too, while the message
        // keeps the case as typed.
        d.label = u"паспорт"_s;
        QCOMPARE(refused(d), u"Поле «паспорт» уже есть"_s);
        d.label = u"Новое"_s;
        // The draft is still a list, and a bar with blanks around it yields no option at all.
        d.options = u" | "_s;
        QCOMPARE(refused(d), u"Для списка нужны варианты через «|»"_s);
        d.options = u"a"_s;
        d.code = u"9"_s;
        QCOMPARE(
            refused(d), u"Код: латиница, цифры и «_», с буквы, 2–32 знака — «9» не подходит"_s);
    }

    void renameAndOptions()
    {
        const CustomField a = field(u"a"_s, customer, u"Паспорт"_s, 1);
        const CustomField b = field(u"b"_s, customer, u"Адрес"_s, 2);
        const CustomField c = field(u"c"_s, order, u"Адрес доставки"_s, 1);
        const QList<CustomField> fields { a, b, c };
        QCOMPARE(renameCustomField(b, u" Адрес прописки "_s, fields).label, u"Адрес прописки"_s);
        // The new label equals the field's own but for case. It is accepted because the field
        // isn't compared with itself.
        QCOMPARE(renameCustomField(b, u"АДРЕС"_s, fields).label, u"АДРЕС"_s); // its own label
        // This label is taken among customers, but the renamed field belongs to orders.
        QCOMPARE(renameCustomField(c, u"Паспорт"_s, fields).label, u"Паспорт"_s);
        QCOMPARE(refusal([&] { renameCustomField(b, u"паспорт"_s, fields); }),
            u"Поле «паспорт» уже есть"_s);
        QCOMPARE(
            refusal([&] { renameCustomField(b, u" "_s, fields); }), u"Название поля обязательно"_s);

        CustomField list = field(u"l"_s, customer, u"Камень"_s, 3, CustomFieldType::select);
        list.options = { u"Гранит"_s, u"Мрамор"_s };
        // The new text replaces the whole list: the first option goes, the second stays and a
        // third is added.
        QCOMPARE(editCustomOptions(list, u"Мрамор | Габбро"_s).options,
            (QStringList { u"Мрамор"_s, u"Габбро"_s }));
        // Other types are refused outright, even with a well-formed list of options.
        QCOMPARE(
            refusal([&] { editCustomOptions(a, u"x|y"_s); }), u"Варианты есть только у списка"_s);
        QCOMPARE(refusal([&] { editCustomOptions(list, u" | "_s); }),
            u"Для списка нужны варианты через «|»"_s);
        // The third argument lists options that records already use. The new list has to contain
        // each of them, or existing values would no longer match an option.
        QCOMPARE(refusal([&] { editCustomOptions(list, u"Габбро"_s, { u"Мрамор"_s }); }),
            u"Вариант «Мрамор» уже выбран в карточках — его нельзя убрать"_s);
        QCOMPARE(editCustomOptions(list, u"Мрамор"_s, { u"Мрамор"_s }).options,
            (QStringList { u"Мрамор"_s }));
    }

    // The starting sorts are 5, 9 and 12 for a, b and c. Expected results list the changed fields
    // in their new order with their new numbers.
    void moves_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("changed");
        // Swapping a and b and then numbering from 1 turns 5, 9 and 12 into other numbers for all
        // three, so all three come back.
        QTest::newRow("second up renumbers all")
            << u"b"_s << -1 << QStringList { u"b:1"_s, u"a:2"_s, u"c:3"_s };
        QTest::newRow("second down") << u"b"_s << 1 << QStringList { u"a:1"_s, u"c:2"_s, u"b:3"_s };
        // A step past either end changes nothing and returns an empty list; the numbers aren't
        // tidied up on the way.
        QTest::newRow("first up") << u"a"_s << -1 << QStringList {};
        QTest::newRow("last down") << u"c"_s << 1 << QStringList {};
        QTest::newRow("unknown field") << u"zz"_s << 1 << QStringList {};
    }

    void moves()
    {
        QFETCH(QString, moved);
        QFETCH(int, step);
        QFETCH(QStringList, changed);
        CustomField inactive = field(u"b"_s, customer, u"Б"_s, 9);
        inactive.active = false; // inactive fields move too
        // The list is deliberately out of order and holds a field of the other entity, so the rule
        // must pick the entity's fields and sort them before looking for the neighbour.
        const QList<CustomField> fields { field(u"c"_s, customer, u"В"_s, 12), inactive,
            field(u"o"_s, order, u"Заказное"_s, 7), field(u"a"_s, customer, u"А"_s, 5) };
        // No field in the list has the id zz, so one is made for that row; searching for it would
        // mean dereferencing the end iterator.
        const CustomField target = moved == u"zz"_s
            ? field(u"zz"_s, customer, u"?"_s, 1)
            : *std::find_if(fields.cbegin(), fields.cend(),
                [&](const CustomField &f) { return f.id == moved; });
        QCOMPARE(ids(moveCustomField(fields, target, step)), changed);
    }

    void movesReturnOnlyRenumbered()
    {
        const QList<CustomField> fields { field(u"a"_s, customer, u"А"_s, 1),
            field(u"b"_s, customer, u"Б"_s, 2), field(u"c"_s, customer, u"В"_s, 3),
            field(u"d"_s, customer, u"Г"_s, 4) };
        // The numbers are already 1 to 4, so only the two swapped fields change. Leaving out a and
        // b spares the caller needless saves.
        QCOMPARE(ids(moveCustomField(fields, fields[3], -1)), (QStringList { u"d:3"_s, u"c:4"_s }));
    }

    void activeFieldsBySort()
    {
        CustomField off = field(u"off"_s, customer, u"Выкл"_s, 0);
        off.active = false;
        const QList<CustomField> fields { field(u"c"_s, customer, u"В"_s, 5), off,
            field(u"a"_s, customer, u"А"_s, 1), field(u"o"_s, order, u"З"_s, 2),
            field(u"b"_s, customer, u"Б"_s, 5) };
        // Fields with equal sort keep the order of the list: c comes before b, both at 5. The
        // inactive field is left out although its sort of 0 is the lowest.
        QCOMPARE(
            ids(activeFieldsFor(fields, customer)), (QStringList { u"a:1"_s, u"c:5"_s, u"b:5"_s }));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestCustomFieldRules)
} // namespace tst_custom_field_rules
#include "tst_custom_field_rules.moc"
