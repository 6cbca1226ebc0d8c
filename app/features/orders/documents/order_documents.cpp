/*
 * Turns an order into the list of PDF blocks for one of seven documents. orderDocumentBlocks wraps
 * the data in one OrderDocBlocks, hands it to the body function for the kind, then takes the
 * finished list from it. The bodies append in reading order and read the order back through
 * b.data(), so their order of calls is the order on paper. Wording and figures that several
 * documents share, such as the term, the amount due or the contract number, come from small
 * helpers, which put a blank or a neutral phrase where a value is missing.
 */
#include "features/orders/documents/order_documents.h"

#include "features/orders/documents/order_document_blocks.h"

#include <QRegularExpression>

#include <tuple>

namespace lapidor {

namespace {

// Printed where a value is not known when the document is made, to be written in by hand.
const QString docBlankLine = QStringLiteral("_______________");

// A value that is set but empty counts as missing. In docContract this keeps a label such as "УНП
// " from being printed with nothing after it.
bool docFilled(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// Falls back to the role word, so a sentence that begins with the contractor still has a subject.
// A caller that edits the name has to check orgName itself, as docSeller does, because the result
// does not tell a real name from the fallback.
QString docContractor(const OrderDocData &d)
{
    return d.orgName.isEmpty() ? QStringLiteral("Исполнитель") : d.orgName;
}

// The contractor as the contract names it: a sole trader is "Индивидуальный предприниматель"
// and "ИП" before the name, a company is its name with its legal form.
struct DocSeller
{
    bool soleTrader = true;
    // A sole trader's name is kept without a leading "ИП", and docContract puts the long or the
    // short form before it. A company's name already has its legal form, so nothing is to be
    // added.
    QString name;
};

// Decides first whether the contractor is a sole trader, from the recorded legal form or, without
// one, from the start of the name, and then brings the name to the shape that DocSeller promises.
// Only a real name is edited; the fallback word from docContractor passes through unchanged.
DocSeller docSeller(const OrderDocData &d)
{
    // The lookahead makes the form a whole word: "АО Гранит" matches, "АОрта" does not. Both
    // patterns are static, so they are compiled once and not for each contract.
    static const QRegularExpression companyForm(QStringLiteral(
        "^(ООО|ОАО|ЗАО|АО|ПАО|ОДО|ЧУП|ЧТУП|ЧПУП|УП|ИУП|РУП|КУП|ИООО|СООО)(?=[\\s«\"]|$)"));
    static const QRegularExpression soleTraderPrefix(
        QStringLiteral("^(ИП|Индивидуальный предприниматель)\\s+"));
    const QString form = d.orgLegalForm.trimmed();
    QString name = docContractor(d);
    // Without this flag the fallback word would be treated as a name, and a company with the form
    // "ООО" would become "ООО Исполнитель".
    const bool named = !d.orgName.isEmpty();
    // With no recorded form the name decides: "ООО «Гранит»" is a company, "Иванов И. И." a sole
    // trader, and so is an organisation with no name. A recorded form decides alone: "ИП" in
    // either case is a sole trader, anything else a company.
    const bool soleTrader = form.isEmpty()
        ? !(named && companyForm.match(name).hasMatch())
        : form.compare(QStringLiteral("ИП"), Qt::CaseInsensitive) == 0;
    if (soleTrader) {
        // "ИП Иванов" would print as "ИП ИП Иванов".
        if (named)
            name.remove(soleTraderPrefix);
    } else if (named && !name.startsWith(form)) {
        // The form "ООО" and the name "Гранит" give "ООО Гранит", while "ООО «Гранит»" already
        // starts with the form and stays as it is.
        name = form + u' ' + name;
    }
    return { soleTrader, name };
}

// A date in the past of the document cannot be promised: the term is left blank to agree by hand.
bool docDateBefore(const DateTime &a, const DateTime &b)
{
    // Tuples compare the year first, then the month, then the day. The time of day plays no part,
    // so a term that falls on the day of the document itself is not before it.
    return std::make_tuple(a.year(), a.month(), a.day())
        < std::make_tuple(b.year(), b.month(), b.day());
}

// Gives the phrase that docTermClause sets after "выполняет работы". For a document dated 10
// March, a desired date of 9 March gives "до" and a blank, 10 March or later gives "до" and that
// date, and no desired date gives 60 calendar days from the prepayment.
QString docTerm(const OrderDocData &d)
{
    if (d.desiredDate && docDateBefore(*d.desiredDate, d.date))
        return QStringLiteral("до ") + docBlankLine;
    return d.desiredDate ? QStringLiteral("до ") + docDate(*d.desiredDate)
                         : QStringLiteral("в течение 60 (шестидесяти) календарных дней с даты "
                                          "внесения предоплаты");
}

// Used where another document cites the contract. The two contracts print d.number in their own
// titles instead.
QString docContractNumber(const OrderDocData &d)
{
    return docFilled(d.contractNumber) ? *d.contractNumber : docBlankLine;
}

QString docPlace(const OrderDocData &d)
{
    return docFilled(d.installPlace) ? *d.installPlace : QStringLiteral("согласовывается сторонами");
}

// The one source of the sum to pay, so that the total row of an invoice and its ERIP block agree.
// A total of 1000 with 300 paid gives 700; with 1200 paid it gives 0, never a negative sum. A paid
// value of zero or below leaves the total untouched.
double docAmountDue(const OrderDocData &d)
{
    const double due = d.paid > 0 ? d.total - d.paid : d.total;
    return due < 0 ? 0 : due;
}

// Clauses 1.1-1.3 of both contracts: the subject, the engraving data when there is a deceased,
// the place.
void docSubjectClauses(OrderDocBlocks &b, const QString &lineListSource)
{
    const OrderDocData &d = b.data();
    b.h(QStringLiteral("1. Предмет договора"));
    b.p(QStringLiteral("1.1. Исполнитель обязуется по заданию Заказчика изготовить и установить "
                       "надгробный памятник (далее — изделие) в соответствии со спецификацией (")
        + lineListSource
        + QStringLiteral("), а Заказчик обязуется принять результат работ и оплатить его."));
    const bool engraving = docFilled(d.deceasedName);
    if (engraving)
        b.p(QStringLiteral("1.2. Сведения для гравировки: ") + *d.deceasedName + u'.');
    // The place takes the next free number: 1.3 after the engraving clause, 1.2 when there is
    // none, so the numbering has no gap.
    b.p((engraving ? QStringLiteral("1.3.") : QStringLiteral("1.2."))
        + QStringLiteral(" Место установки изделия: ") + docPlace(d) + u'.');
}

// These four texts carry no clause number because the two contracts place them differently: this
// one is 4.1 in docContract and 5.1 in docContractJur. A change of wording here changes both
// contracts.
const QString docDuties1 = QStringLiteral(
    "Исполнитель обязуется выполнить работы качественно и в срок, передать результат Заказчику "
    "по акту.");
const QString docDuties2 = QStringLiteral(
    "Заказчик обязуется обеспечить доступ к месту установки, ровную поверхность грунта и наличие "
    "разрешения на установку, принять и оплатить результат работ.");
const QString docLiability = QStringLiteral(
    "За неисполнение или ненадлежащее исполнение обязательств стороны несут ответственность в "
    "соответствии с законодательством Республики Беларусь.");
const QString docInForce = QStringLiteral(
    "Договор вступает в силу с момента подписания и действует до полного исполнения сторонами "
    "обязательств.");

// `number` comes with its closing dot, as in "3.1.", and the text supplies the space after it. The
// phrase from docTerm stands in the middle of the sentence, so it has to stay in lower case and
// without a full stop.
QString docTermClause(const QString &number, const OrderDocData &d)
{
    return number + QStringLiteral(" Исполнитель выполняет работы ") + docTerm(d)
        + QStringLiteral(" при условии внесения предоплаты и обеспечения Заказчиком доступа к "
                         "месту установки.");
}

// The warranty runs from the signing of the act that docAct produces, not from the date of the
// contract.
QString docWarrantyClause(const QString &number, const OrderDocData &d)
{
    return number + QStringLiteral(" Гарантийный срок на изделие и работы составляет ")
        + QString::number(d.warrantyMonths)
        + QStringLiteral(" месяцев с даты подписания акта выполненных работ.");
}

// The contract with a private person. It has no table of lines: clauses 1.1 and 2.1 refer to the
// estimate as Приложение № 1, the title docQuote gives itself, so the two wordings have to change
// together.
void docContract(OrderDocBlocks &b)
{
    const OrderDocData &d = b.data();
    const DocSeller seller = docSeller(d);
    b.header2(QStringLiteral("ДОГОВОР № ") + d.number);
    b.space(6);
    QString preamble = seller.soleTrader
        ? QStringLiteral("Индивидуальный предприниматель ") + seller.name
        : seller.name;
    // The parts are collected first so that commas fall only between those present and the
    // brackets disappear when there are none. With a УНП and a bank but no account the result is "
    // (УНП …, bank)".
    QStringList requisites;
    if (docFilled(d.orgUnp))
        requisites << QStringLiteral("УНП ") + *d.orgUnp;
    if (docFilled(d.account))
        requisites << QStringLiteral("р/с ") + *d.account;
    if (docFilled(d.bankName))
        requisites << *d.bankName;
    if (!requisites.isEmpty())
        preamble += QStringLiteral(" (") + requisites.join(QStringLiteral(", ")) + u')';
    // The participle agrees with the party: masculine for a sole trader, neuter for a company.
    preamble += (seller.soleTrader ? QStringLiteral(", именуемый") : QStringLiteral(", именуемое"))
        + QStringLiteral(" в дальнейшем «Исполнитель», с одной стороны, и гражданин(ка) ")
        + d.customerName;
    if (docFilled(d.customerPassport))
        preamble += QStringLiteral(", паспорт ") + *d.customerPassport;
    if (docFilled(d.customerAddress))
        preamble += QStringLiteral(", проживающий(ая) по адресу: ") + *d.customerAddress;
    preamble += QStringLiteral(", именуемый(ая) в дальнейшем «Заказчик», с другой стороны, "
                               "заключили настоящий договор о нижеследующем.");
    b.p(preamble);
    docSubjectClauses(b, QStringLiteral("Сметой, Приложение № 1 к настоящему договору"));
    b.h(QStringLiteral("2. Стоимость работ и порядок расчётов"));
    b.p(QStringLiteral("2.1. Общая стоимость работ по договору составляет ")
        + docMoney(d.currency, d.total) + QStringLiteral(" согласно Смете (Приложение № 1)."));
    // Called without a condition, because the builder got the `recalculated` flag in
    // orderDocumentBlocks. It follows the first mention of the total, so that a reader meets the
    // explanation next to the sum.
    b.recalcNote();
    b.p(QStringLiteral("2.2. Заказчик вносит предоплату в размере 50% от стоимости договора. "
                       "Окончательный расчёт производится при подписании акта выполненных работ."));
    b.h(QStringLiteral("3. Сроки выполнения"));
    b.p(docTermClause(QStringLiteral("3.1."), d));
    b.h(QStringLiteral("4. Права и обязанности сторон"));
    b.p(QStringLiteral("4.1. ") + docDuties1);
    b.p(QStringLiteral("4.2. ") + docDuties2);
    b.h(QStringLiteral("5. Сдача-приёмка работ"));
    b.p(QStringLiteral("5.1. Сдача-приёмка выполненных работ оформляется актом выполненных работ, "
                       "подписываемым обеими сторонами."));
    b.h(QStringLiteral("6. Гарантия"));
    b.p(docWarrantyClause(QStringLiteral("6.1."), d));
    b.h(QStringLiteral("7. Ответственность сторон"));
    b.p(QStringLiteral("7.1. ") + docLiability);
    b.h(QStringLiteral("8. Заключительные положения"));
    b.p(QStringLiteral("8.1. ") + docInForce
        + QStringLiteral(" Во всём остальном стороны руководствуются законодательством Республики "
                         "Беларусь."));
    // The extra section comes last, so its absence does not shift the numbers of the fixed ones. A
    // new fixed section would have to take number 9 and move this one.
    if (!d.customLines.isEmpty()) {
        b.h(QStringLiteral("9. Дополнительные сведения"));
        for (const DocCustomLine &line : d.customLines)
            b.kv(line.label, line.value);
    }
    // docSeller has removed a leading "ИП" from a sole trader's name, so adding it here does not
    // double it.
    b.requisites(seller.soleTrader ? QStringLiteral("ИП ") + seller.name : seller.name);
    b.signatures();
}

// The estimate that the contract with a private person names as its annex. The annex line falls
// back to a blank, so the estimate can be printed before a contract number exists.
void docQuote(OrderDocBlocks &b)
{
    const OrderDocData &d = b.data();
    b.header(QStringLiteral("Смета"),
        QStringLiteral("Приложение № 1 к договору № ") + docContractNumber(d));
    b.space(8);
    b.kv(QStringLiteral("Заказчик"), d.customerName);
    if (d.customerPhone)
        b.kv(QStringLiteral("Телефон"), *d.customerPhone);
    if (d.deceasedName)
        b.kv(QStringLiteral("Усопший"), *d.deceasedName);
    if (d.installPlace)
        b.kv(QStringLiteral("Место установки"), *d.installPlace);
    // Takes the list from publicCustomLines(), whereas docContract prints customLines itself. A
    // line meant for one of the two documents need not appear in the other.
    for (const DocCustomLine &line : d.publicCustomLines())
        b.kv(line.label, line.value);
    b.space(10);
    b.itemsTable();
    b.totalRow(QStringLiteral("ИТОГО"), d.total);
    b.recalcNote();
    b.space(14);
    b.line(QStringLiteral("Смета действительна 30 дней с даты составления."), 9, false, true);
    b.signatures();
}

// The head of both invoices: title, buyer, phone, the lines.
void docInvoiceHead(OrderDocBlocks &b, const QString &title)
{
    const OrderDocData &d = b.data();
    b.header(title);
    b.space(8);
    b.kv(QStringLiteral("Покупатель"), d.customerName);
    if (d.customerPhone)
        b.kv(QStringLiteral("Телефон"), *d.customerPhone);
    b.space(10);
    // The head ends with the table, so each invoice adds its own total rows directly beneath it.
    b.itemsTable();
}

// The payment requisites of both invoices, with `missing` for what the organisation has not set.
void docPaymentRequisites(OrderDocBlocks &b, const QString &missing, const QString &purpose)
{
    const OrderDocData &d = b.data();
    b.line(QStringLiteral("Реквизиты для оплаты"), 11, true);
    b.kv(QStringLiteral("Получатель"), d.orgName.isEmpty() ? missing : d.orgName);
    b.kv(QStringLiteral("Банк"), d.bankName ? *d.bankName : missing);
    b.kv(QStringLiteral("Счёт"), d.account ? *d.account : missing);
    b.kv(QStringLiteral("Назначение платежа"), purpose);
    // The block gets the amount still due and not the order total, so a part payment is not asked
    // for twice.
    if (d.erip)
        b.eripBlock(*d.erip, docAmountDue(d));
}

// The invoice that cites the contract in the payment purpose. Missing requisites show as a dash,
// while a missing contract number leaves a blank.
void docInvoice(OrderDocBlocks &b)
{
    const OrderDocData &d = b.data();
    docInvoiceHead(b, QStringLiteral("Счёт на оплату"));
    // The sum and the payment are shown only when something has been paid. A total of 1000 with
    // 300 paid prints 1000, 300 and then 700 to pay; with nothing paid the single row shows 1000.
    if (d.paid > 0) {
        b.totalRow(QStringLiteral("Сумма заказа"), d.total, 10);
        b.totalRow(QStringLiteral("Оплачено"), d.paid, 10);
    }
    b.totalRow(QStringLiteral("К ОПЛАТЕ"), docAmountDue(d));
    b.recalcNote();
    b.space(14);
    docPaymentRequisites(
        b, QStringLiteral("—"), QStringLiteral("Оплата по договору № ") + docContractNumber(d));
}

// The invoice for an order paid by its specification: the payment purpose cites d.number, so no
// contract number is needed. Missing requisites are left as blanks to write in, not as dashes.
void docInvoiceOnly(OrderDocBlocks &b)
{
    const OrderDocData &d = b.data();
    docInvoiceHead(b, QStringLiteral("Счёт-спецификация"));
    b.totalRow(QStringLiteral("К ОПЛАТЕ"), docAmountDue(d));
    b.recalcNote();
    b.space(14);
    docPaymentRequisites(
        b, docBlankLine, QStringLiteral("Оплата заказа, спецификация № ") + d.number);
}

// The act states the value of all the work done, so it prints d.total and leaves payments out. Its
// signing is the event that the final payment in docContract and the warranty in both contracts
// refer to.
void docAct(OrderDocBlocks &b)
{
    const OrderDocData &d = b.data();
    b.header(QStringLiteral("Акт выполненных работ"));
    b.space(8);
    b.kv(QStringLiteral("Заказчик"), d.customerName);
    b.kv(QStringLiteral("Договор"), QStringLiteral("№ ") + docContractNumber(d));
    if (d.deceasedName)
        b.kv(QStringLiteral("Усопший"), *d.deceasedName);
    if (d.installPlace)
        b.kv(QStringLiteral("Место установки"), *d.installPlace);
    b.space(6);
    b.line(QStringLiteral("Исполнитель сдал, а Заказчик принял следующие работы:"), 10, false);
    b.space(6);
    b.itemsTable();
    b.totalRow(QStringLiteral("ИТОГО выполнено работ на сумму"), d.total, 11);
    b.recalcNote();
    b.space(10);
    b.line(QStringLiteral("Работы выполнены полностью и в срок. Заказчик претензий по объёму, "
                          "качеству и срокам выполнения работ не имеет."),
        10, false);
    b.signatures();
}

// The contract with an organisation. Unlike docContract it holds its lines in its own section 2
// and its payment schedule in section 3, so it needs no annex. The contractor is named through
// docContractor, with no legal form added.
void docContractJur(OrderDocBlocks &b)
{
    const OrderDocData &d = b.data();
    // With no legal requisites the empty set is used, so the clauses below need no null checks and
    // the contract can be made before the details are known. The reference stays valid for the
    // whole function in either case.
    const LegalRequisites &r = d.legal ? *d.legal : LegalRequisites::empty();
    const QString contractor = docContractor(d);
    b.header2(QStringLiteral("ДОГОВОР № ") + d.number);
    b.space(6);
    b.p(contractor + QStringLiteral(", именуемое в дальнейшем «Исполнитель», с одной стороны, и ")
        + d.customerName + QStringLiteral(", УНП ") + fillOrBlank(r.unp)
        + QStringLiteral(", в лице ") + fillOrBlank(r.signer)
        + QStringLiteral(", действующего на основании ") + fillOrBlank(r.signBasis)
        + QStringLiteral(", именуемое в дальнейшем «Заказчик», с другой стороны, заключили "
                         "настоящий договор о нижеследующем."));
    // The words "раздел 2" point at the specification that follows, so that section has to keep
    // its number.
    docSubjectClauses(b, QStringLiteral("раздел 2"));
    b.h(QStringLiteral("2. Спецификация"));
    b.itemsTable();
    b.totalRow(QStringLiteral("ИТОГО"), d.total);
    b.recalcNote();
    b.h(QStringLiteral("3. Стоимость работ и порядок расчётов"));
    b.p(QStringLiteral("3.1. Общая стоимость работ по договору составляет ")
        + docMoney(d.currency, d.total) + u'.');
    b.p(QStringLiteral("3.2. Оплата производится в следующем порядке:"));
    // The schedule is worked out from the same total that clause 3.1 prints. The amounts have two
    // decimals and a dot whatever the system locale: 1234.5 becomes "1234.50".
    for (const PaymentRow &row : buildPaymentSchedule(d.total))
        b.kv(row.text, QString::number(row.amount, 'f', 2) + u' ' + d.currency);
    // This clause refers to schedule rows by their wording, "первый платёж" and "добор", so it has
    // to be read again whenever the row texts change.
    b.p(QStringLiteral("3.3. Исполнитель размещает изделие в работу после внесения суммы, "
                       "указанной в графике как первый платёж или добор. Остаток оплачивается до "
                       "передачи изделия."));
    b.h(QStringLiteral("4. Сроки выполнения"));
    b.p(docTermClause(QStringLiteral("4.1."), d));
    b.h(QStringLiteral("5. Права и обязанности сторон"));
    b.p(QStringLiteral("5.1. ") + docDuties1);
    b.p(QStringLiteral("5.2. ") + docDuties2);
    b.h(QStringLiteral("6. Сдача-приёмка работ и гарантия"));
    b.p(QStringLiteral("6.1. Сдача-приёмка выполненных работ оформляется актом, подписываемым "
                       "обеими сторонами."));
    b.p(docWarrantyClause(QStringLiteral("6.2."), d));
    b.h(QStringLiteral("7. Ответственность и заключительные положения"));
    b.p(QStringLiteral("7.1. ") + docLiability);
    b.p(QStringLiteral("7.2. ") + docInForce);
    b.h(QStringLiteral("8. Реквизиты сторон"));
    b.kv(QStringLiteral("Исполнитель"),
        contractor + QStringLiteral(", УНП ") + (d.orgUnp ? *d.orgUnp : docBlankLine));
    b.kv(QStringLiteral("Заказчик"), d.customerName + QStringLiteral(", УНП ") + fillOrBlank(r.unp));
    b.kv(QStringLiteral("Банк"), fillOrBlank(r.bank));
    b.kv(QStringLiteral("Расчётный счёт"), fillOrBlank(r.account));
    b.kv(QStringLiteral("БИК"), fillOrBlank(r.bik));
    b.kv(QStringLiteral("Юридический адрес"), fillOrBlank(r.legalAddress));
    b.kv(QStringLiteral("E-mail"), fillOrBlank(r.email));
    b.signatures();
}

// Consent and notice on personal data. It prints no sums, so it has neither a table nor a
// recalculation note. The points refer to each other by number, so inserting or removing one means
// checking those references too.
void docConsent(OrderDocBlocks &b)
{
    const OrderDocData &d = b.data();
    b.line(QStringLiteral("СОГЛАСИЕ на обработку персональных данных и УВЕДОМЛЕНИЕ об обработке"),
        12, true);
    b.space(8);
    // Kept because the same date is printed twice, at the head and beside the signature.
    const QString date = docDate(d.date);
    b.p(QStringLiteral("г. Минск") + QString(10, u' ') + date);
    // Missing personal details become blanks, so the form can be printed and completed by hand. An
    // organisation without a name also leaves a blank here, not the role word docContractor would
    // give.
    b.p(QStringLiteral("Я, ") + d.customerName + QStringLiteral(" (ФИО полностью), паспорт (ID): ")
        + fillOrBlank(d.customerPassport) + QStringLiteral(", проживающий(ая) по адресу: ")
        + fillOrBlank(d.customerAddress) + QStringLiteral(", телефон: ")
        + fillOrBlank(d.customerPhone) + QStringLiteral(", в отношениях с оператором — ")
        + (d.orgName.isEmpty() ? docBlankLine : d.orgName) + QStringLiteral(", УНП ")
        + fillOrBlank(d.orgUnp)
        + QStringLiteral(" (далее — Оператор) — уведомлён(а) об обработке моих персональных "
                         "данных и выражаю согласие в объёме, указанном ниже, в соответствии с "
                         "Законом Республики Беларусь от 07.05.2021 № 99-З «О защите "
                         "персональных данных» (далее — Закон)."));
    // Refers to the purposes listed in point 3, and the next point refers to point 8 for
    // marketing. Those two numbers are written into the text and do not follow a renumbering.
    b.p(QStringLiteral(
        "1. Обработка для заключения и исполнения договора — без согласия (статья 6 Закона). "
        "Обработка моих персональных данных в целях, указанных в пункте 3, осуществляется на "
        "основании договора, заключённого (заключаемого) со мной как субъектом персональных "
        "данных (абзац пятнадцатый статьи 6 Закона), и не требует получения отдельного "
        "согласия; в этой части настоящий документ является уведомлением об обработке."));
    b.p(QStringLiteral(
        "2. Согласие в собственном смысле даётся мной только на обработку в целях продвижения "
        "товаров (маркетинг) — пункт 8; оно может быть отозвано отдельно и без последствий для "
        "исполнения договора."));
    b.p(QStringLiteral(
        "3. Перечень персональных данных и цели обработки. Оператор обрабатывает следующие "
        "персональные данные: фамилия, собственное имя, отчество; паспортные данные (при "
        "заключении договора); контактные данные — номер телефона и адрес электронной почты; "
        "адрес доставки; сведения о заказе и его оплате. Цели обработки: заключение и "
        "исполнение договора купли-продажи и установки Товара; оформление заказа, счёта и "
        "спецификации; доставка Товара; связь со мной по вопросам заказа; гарантийное "
        "обслуживание и рассмотрение обращений; ведение бухгалтерского и налогового учёта."));
    b.p(QStringLiteral(
        "4. Перечень действий и способы обработки: сбор, систематизация, хранение, уточнение "
        "(изменение), использование, обезличивание, блокирование, удаление; обработка как с "
        "использованием средств автоматизации, так и без них."));
    b.p(QStringLiteral(
            "5. Передача персональных данных. Оператор вправе поручить обработку моих "
            "персональных данных либо передать их в объёме, необходимом для исполнения "
            "договора, организации, осуществляющей доставку (перевозчику), банку и оператору "
            "платёжных услуг (для расчётов, кредитования, рассрочки), а также оператору "
            "электронного документооборота на основании договоров с ними (статья 7 Закона); "
            "ответственность перед мной за действия указанных лиц несёт Оператор. "
            "Трансграничная передача (на территорию иностранных государств): ☐ не "
            "осуществляется · ☐ осуществляется в ")
        + QString(22, u'_')
        + QStringLiteral(" (только в государство из перечня приказа НЦЗПД № 14 либо при наличии "
                         "основания статьи 9 Закона)."));
    b.p(QStringLiteral(
        "6. Срок обработки и отзыв. Персональные данные обрабатываются до достижения целей "
        "обработки, а документы бухгалтерского и налогового учёта хранятся в течение сроков, "
        "установленных законодательством. Заявление субъекта персональных данных, в том числе "
        "об отзыве согласия на обработку в маркетинговых целях, подаётся в письменной форме "
        "либо в виде электронного документа, подписанного электронной цифровой подписью "
        "(статья 14 Закона). Согласие на обработку в маркетинговых целях может быть отозвано "
        "также в той форме, в которой оно было дано (статья 10 Закона). После отзыва согласия "
        "обработка в маркетинговых целях прекращается в течение 15 дней (статья 10 Закона)."));
    b.p(QStringLiteral(
        "7. Права субъекта персональных данных. В соответствии со статьями 10–13 Закона я "
        "вправе, подав заявление в порядке статьи 14 Закона: отозвать своё согласие; получить "
        "информацию, касающуюся обработки моих персональных данных (ответ — в течение 5 "
        "рабочих дней); требовать внесения изменений в мои персональные данные; получить "
        "информацию о предоставлении моих персональных данных третьим лицам; требовать "
        "прекращения обработки моих персональных данных и (или) их удаления (ответ — в течение "
        "15 дней). Действия (бездействие) и решения Оператора я вправе обжаловать в "
        "Национальный центр защиты персональных данных в порядке статьи 15 Закона. Мне "
        "разъяснено, что без персональных данных, необходимых для заключения договора, договор "
        "не может быть заключён и исполнен."));
    // The boxes are plain characters left empty for the customer to mark; no choice is taken from
    // the order.
    b.p(QStringLiteral(
        "8. Согласие на маркетинговые сообщения (по желанию): ☐ согласен(на) получать от "
        "Оператора информационные и рекламные сообщения (звонки, SMS, мессенджеры, e-mail); ☐ "
        "не согласен(на). Данное согласие может быть отозвано отдельно, без влияния на "
        "исполнение договора."));
    b.p(QStringLiteral(
        "Подтверждаю, что указанные данные являются достоверными и предоставлены мной "
        "добровольно."));
    b.space(24);
    // The signature line and its captions are two paragraphs lined up only by runs of spaces and
    // underscores, so a change to the counts in one calls for a change in the other.
    b.p(date + QString(5, u' ') + QString(21, u'_') + QStringLiteral(" / ") + d.customerName
        + QStringLiteral(" /"));
    b.p(QStringLiteral("(подпись)") + QString(22, u' ') + QStringLiteral("(фамилия, инициалы)"));
}

} // namespace

std::vector<pdf::Block> orderDocumentBlocks(
    DocumentType kind, const OrderDocData &data, bool recalculated)
{
    OrderDocBlocks blocks(data, recalculated);
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new kind without a body here.
    switch (kind) {
    case DocumentType::contract:
        docContract(blocks);
        break;
    case DocumentType::quote:
        docQuote(blocks);
        break;
    case DocumentType::invoice:
        docInvoice(blocks);
        break;
    case DocumentType::act:
        docAct(blocks);
        break;
    case DocumentType::contractJur:
        docContractJur(blocks);
        break;
    case DocumentType::consent:
        docConsent(blocks);
        break;
    case DocumentType::invoiceOnly:
        docInvoiceOnly(blocks);
        break;
    }
    // Taken last, after the body has appended everything.
    return blocks.take();
}

} // namespace lapidor
