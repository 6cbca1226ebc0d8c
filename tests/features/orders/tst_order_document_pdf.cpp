// The order documents as PDF, read back with poppler and qpdf: fonts embedded, A4 pages, the
// texts each document prints, the page breaks of long tables.
#include "core/utils/app_assets.h"
#include "features/orders/documents/order_doc_data.h"
#include "features/orders/documents/order_document_blocks.h"
#include "features/orders/documents/order_document_pdf.h"
#include "features/orders/domain/document_type.h"

#include "support/run_task.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace Qt::StringLiterals;

namespace tst_order_document_pdf {

namespace {

using DocEdit = std::function<void(OrderDocData &)>;

const QString blank15 = u"_______________"_s;

// Base data that the rows edit before building. The three line sums, 700 + 250 + 50, equal the
// total of 1000, so the check of the total against the lines stays silent unless a row upsets it.
// Change a line here and the total has to follow, or unrelated rows start printing the
// recalculation note.
OrderDocData sampleDoc()
{
    OrderDocData d;
    d.orgName = u"Гранит-Мастер"_s;
    d.orgUnp = u"190000001"_s;
    d.number = u"12/2025"_s;
    d.contractNumber = u"9/2025"_s;
    // Late in the day on purpose: code that shifts the zone or compares instants instead of
    // calendar days is more likely to show a wrong date or term.
    d.date = DateTime::local(2025, 3, 5, 23, 30);
    d.currency = u"BYN"_s;
    d.customerName = u"Иванова Мария Сергеевна"_s;
    d.customerPhone = u"+375 29 111-22-33"_s;
    d.customerAddress = u"г. Минск, ул. Лесная, 4"_s;
    d.customerPassport = u"MP1234567"_s;
    d.deceasedName = u"Иванов Пётр Петрович"_s;
    d.installPlace = u"Северное, участок 12"_s;
    // Order of the values: name, unit, quantity, price, sum and, where given, discount in percent.
    // The codes pcs and sqm have to come out as шт. and м², while зн is no code and prints as it
    // stands. The third quantity has four decimals, to show that the table prints 0.333; its sum
    // is given as 50, not computed from 0.3333 × 150 = 49.995.
    d.items = { { u"Стела гранитная"_s, u"pcs"_s, 1, 700, 700 },
        { u"Цветник"_s, u"sqm"_s, 2.5, 100, 250 }, { u"Гравировка"_s, u"зн"_s, 0.3333, 150, 50 } };
    d.total = 1000;
    d.bankName = u"ОАО «Банк»"_s;
    d.account = u"BY00BANK30120000000000000000"_s;
    // A real picture, because an undecodable logo makes the build fail; unreadableInputsFail
    // relies on that by putting other bytes here.
    d.logo = readAppAsset(u"assets/branding/logo_full.png"_s);
    // The third value marks a line as internal. The contract prints both lines, the quote only the
    // first, and publicCustomLines() drops the one marked true.
    d.customLines = { { u"Цвет камня"_s, u"габбро"_s, false },
        { u"Код доступа"_s, u"7781"_s, true } };
    return d;
}

// Blanks collapsed: lines and justified gaps read back as single spaces.
QString flat(const QString &text)
{
    return text.simplified();
}

// One PDF on disk for the command line tools to read. The temporary directory belongs to the
// object and is deleted with it, so the tools can run only while the object lives. Results are
// returned as strings by value, which is why a call on a temporary, as in PdfFile(...).text(),
// works.
struct PdfFile
{
    QTemporaryDir dir;
    QString path;

    explicit PdfFile(const QByteArray &bytes)
    {
        path = dir.filePath(u"doc.pdf"_s);
        // A local object: its destructor flushes and closes the file at the end of the
        // constructor, before a tool opens it. A short write ends the whole program, since nothing
        // after it could be judged.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the PDF");
    }

    // Output of a tool on the file; the test fails when it does not exit with 0.
    QString run(const QString &tool, QStringList args) const
    {
        QProcess process;
        // The file name follows the options. pdftotext needs a further "-" after it to write to
        // standard output; without that it would put a text file beside the PDF and return nothing
        // here. The arguments are taken by value, so the caller's list stays as it was.
        args << path;
        if (tool == u"pdftotext"_s)
            args << u"-"_s;
        process.start(tool, args);
        // waitForFinished() also returns false for a tool that could not be started, so a missing
        // tool, a run over 30 seconds, a crash and a non-zero exit code all take this branch and
        // are logged with the tool's error output.
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            qWarning().noquote() << tool << "failed:" << process.readAllStandardError();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Text of one page, counted from 1, or of the whole document for 0. With -layout, things
    // printed side by side stay on one line, so a table row reads as "1 Стела гранитная шт. 1
    // 700.00 700.00" once flat() has collapsed the gaps. Expected texts depend on this reading
    // order.
    QString text(int page = 0) const
    {
        QStringList args { u"-layout"_s, u"-enc"_s, u"UTF-8"_s };
        // -f and -l are the first and last page; the same number for both limits the output to
        // that page.
        if (page > 0)
            args << u"-f"_s << QString::number(page) << u"-l"_s << QString::number(page);
        return flat(run(u"pdftotext"_s, args));
    }

    // Page count as pdfinfo reports it. Output without a "Pages:" line gives -1, which fails the
    // callers' "at least" checks instead of passing as an empty document.
    int pages() const
    {
        const QRegularExpressionMatch m
            = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, {}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// Builds the document and waits for the task, so tests get plain bytes. The bold face goes before
// the regular one; both are byte arrays, so swapping them would still compile.
QByteArray buildDoc(DocumentType kind, const OrderDocData &data)
{
    return test::runTask(buildOrderDocumentPdf(kind, data,
        readAppAsset(u"assets/web3d/fonts/PTSans-Bold.ttf"_s),
        readAppAsset(u"assets/web3d/fonts/PTSans-Regular.ttf"_s)));
}

} // namespace

// Each test function with a partner ending in _data runs once per row of that partner's table; the
// others run once. The rows share no state: every run starts from a fresh sampleDoc().
class TestOrderDocumentPdf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every kind is a valid A4 file in the embedded PT Sans faces, and prints its texts.
    void documentReadsBack_data()
    {
        // A row streams its values in the order of these columns, and QFETCH reads them back by
        // the same names and types. "present" lists texts that must be found, "absent" texts that
        // must not occur anywhere in the document.
        QTest::addColumn<DocumentType>("kind");
        QTest::addColumn<DocEdit>("edit");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // An edit that changes nothing. Rows need a callable even when they keep the sample,
        // because calling an empty std::function throws.
        const DocEdit none = [](OrderDocData &) { };

        // The unedited sample. No desired date is set, so the term falls back to 60 calendar days,
        // and with every optional text known the clauses run up to 1.3. The absent texts show that
        // this kind prints neither the table of lines nor the recalculation note.
        QTest::newRow("contract")
            << DocumentType::contract << none
            << QStringList { u"ДОГОВОР № 12/2025"_s, u"г. Минск"_s, u"05.03.2025"_s,
                   u"на изготовление и установку памятника"_s,
                   u"Индивидуальный предприниматель Гранит-Мастер (УНП 190000001, р/с "
                   "BY00BANK30120000000000000000, ОАО «Банк»), именуемый в дальнейшем "
                   "«Исполнитель», с одной стороны, и гражданин(ка) Иванова Мария Сергеевна, "
                   "паспорт MP1234567, проживающий(ая) по адресу: г. Минск, ул. Лесная, 4, "
                   "именуемый(ая)"_s,
                   u"1.2. Сведения для гравировки: Иванов Пётр Петрович."_s,
                   u"1.3. Место установки изделия: Северное, участок 12."_s,
                   u"2.1. Общая стоимость работ по договору составляет 1000.00 BYN согласно "
                   "Смете (Приложение № 1)."_s,
                   u"Исполнитель выполняет работы в течение 60 (шестидесяти) календарных дней "
                   "с даты внесения предоплаты"_s,
                   u"составляет 12 месяцев с даты подписания"_s,
                   u"9. Дополнительные сведения"_s, u"Цвет камня: габбро"_s,
                   u"Код доступа: 7781"_s, u"ИП Гранит-Мастер"_s, u"тел. +375 29 111-22-33"_s,
                   u"Заказчик Исполнитель"_s, u"______________________"_s }
            << QStringList { u"Наименование"_s, u"Итоговая сумма рассчитана"_s };
        // Optional parts removed. The clause numbers must close up: without the engraving details
        // the place of installation moves from 1.3 to 1.2, and without custom lines section 9 goes
        // altogether. A missing organisation name becomes the word Исполнитель, and the brackets
        // with its number and account disappear instead of standing empty.
        QTest::newRow("contract bare") << DocumentType::contract
                                       << DocEdit([](OrderDocData &d) {
                                              d.orgName.clear();
                                              d.orgUnp.reset();
                                              d.account.reset();
                                              d.bankName.reset();
                                              d.deceasedName.reset();
                                              d.installPlace.reset();
                                              d.customerPassport.reset();
                                              d.customLines.clear();
                                              // Later than the contract's date of 5 March, so the
                                              // clause names this day in place of the 60-day term.
                                              d.desiredDate = DateTime::local(2025, 6, 20);
                                          })
                                       << QStringList {
                                              u"Индивидуальный предприниматель Исполнитель, "
                                              "именуемый"_s,
                                              u"1.2. Место установки изделия: согласовывается "
                                              "сторонами."_s,
                                              u"Исполнитель выполняет работы до 20.06.2025 при "
                                              "условии"_s,
                                              u"ИП Исполнитель"_s,
                                          } << QStringList { u"1.3."_s, u"9. Дополнительные"_s,
                                                 u"паспорт"_s, u"Сведения для гравировки"_s };
        // The legal form is both in the name and in its own field and must print once. A company
        // also changes the grammar: именуемое instead of the именуемый used for a sole trader.
        QTest::newRow("contract of a company")
            << DocumentType::contract << DocEdit([](OrderDocData &d) {
                   d.orgName = u"ООО «Гранит-Мастер»"_s;
                   d.orgLegalForm = u"ООО"_s;
               })
            << QStringList { u"ООО «Гранит-Мастер» (УНП 190000001, р/с "
                             "BY00BANK30120000000000000000, ОАО «Банк»), именуемое в дальнейшем "
                             "«Исполнитель»"_s,
                   u"Исполнитель Заказчик ООО «Гранит-Мастер» Иванова Мария Сергеевна"_s }
            << QStringList { u"Индивидуальный предприниматель"_s, u"ИП "_s };
        // orgLegalForm stays unset, so the form has to be recognised from the start of the name.
        // Otherwise the company would be introduced as a sole trader.
        QTest::newRow("contract of a company, its form only in the name")
            << DocumentType::contract
            << DocEdit([](OrderDocData &d) { d.orgName = u"ЧУП «Гранит-Север»"_s; })
            << QStringList { u"ЧУП «Гранит-Север» (УНП 190000001"_s, u"именуемое в дальнейшем"_s }
            << QStringList { u"Индивидуальный предприниматель"_s, u"ИП "_s };
        // The reverse case: the name lacks the form, so the field's value is put in front of it.
        QTest::newRow("contract of a company, its form apart from the name")
            << DocumentType::contract << DocEdit([](OrderDocData &d) { d.orgLegalForm = u"ЧУП"_s; })
            << QStringList { u"ЧУП Гранит-Мастер (УНП 190000001"_s } << QStringList { u"ИП "_s };
        // The prefix in the name must not be doubled. It gives way to the full words in the
        // preamble and appears once by the signature.
        QTest::newRow("contract of a sole trader named with the prefix")
            << DocumentType::contract << DocEdit([](OrderDocData &d) {
                   d.orgName = u"ИП Петров П. П."_s;
                   d.orgLegalForm = u"ИП"_s;
               })
            << QStringList { u"Индивидуальный предприниматель Петров П. П. (УНП"_s,
                   u"Исполнитель Заказчик ИП Петров П. П."_s }
            << QStringList { u"ИП ИП"_s, u"предприниматель ИП"_s };
        // The desired date lies before the contract's date: the term is left to fill by hand.
        QTest::newRow("contract with a deadline before its date")
            << DocumentType::contract
            << DocEdit([](OrderDocData &d) { d.desiredDate = DateTime::local(2025, 3, 4, 12); })
            << QStringList { u"Исполнитель выполняет работы до _______________ при условии"_s }
            << QStringList { u"04.03.2025"_s, u"в течение 60"_s };
        // The limit itself is still valid: a deadline on the contract's own day prints as a date,
        // not as a blank. The contract is dated 23:30, so the two have to be compared by day and
        // not by time.
        QTest::newRow("contract with a deadline on its date")
            << DocumentType::contract
            << DocEdit([](OrderDocData &d) { d.desiredDate = DateTime::local(2025, 3, 5); })
            << QStringList { u"Исполнитель выполняет работы до 05.03.2025 при условии"_s }
            << QStringList {};
        // Covers the table's formatting: unit codes turned into labels, quantities cut to three
        // decimals without trailing zeros, money with two. No line has a discount, so that column
        // must be missing, and the internal custom line must not reach the customer.
        QTest::newRow("quote")
            << DocumentType::quote << none
            << QStringList { u"Смета"_s, u"Приложение № 1 к договору № 9/2025"_s,
                   u"№ 12/2025 · 05.03.2025"_s, u"Гранит-Мастер"_s,
                   u"Заказчик: Иванова Мария Сергеевна"_s, u"Телефон: +375 29 111-22-33"_s,
                   u"Усопший: Иванов Пётр Петрович"_s, u"Место установки: Северное, участок 12"_s,
                   u"Цвет камня: габбро"_s, u"# Наименование Ед. Кол-во Цена Сумма"_s,
                   u"1 Стела гранитная шт. 1 700.00 700.00"_s, u"2 Цветник м² 2.5 100.00 250.00"_s,
                   u"3 Гравировка зн 0.333 150.00 50.00"_s, u"ИТОГО: 1000.00 BYN"_s,
                   u"Смета действительна 30 дней с даты составления."_s }
            << QStringList { u"7781"_s, u"Код доступа"_s, u"pcs"_s, u"sqm"_s, u"Скидка"_s };
        // The quote has a number of its own, 12/2025. It must not stand in for the missing
        // contract number, which is left as a blank to fill in.
        QTest::newRow("quote before the contract has a number")
            << DocumentType::quote << DocEdit([](OrderDocData &d) { d.contractNumber.reset(); })
            << QStringList { u"Приложение № 1 к договору № _______________"_s }
            << QStringList { u"к договору № 12/2025"_s };
        // 2 × 60.00 less 10 % is 108.00: the discount has its column.
        QTest::newRow("quote with a discounted line")
            << DocumentType::quote << DocEdit([](OrderDocData &d) {
                   // The second line has no discount, so its cell stays empty and the row reads
                   // straight from price to sum. 1.5 × 40 = 60 and 108 + 60 = 168, so the total is
                   // changed along with the lines to keep the check quiet.
                   d.items = { { u"Доставка"_s, u"pcs"_s, 2, 60, 108, 10 },
                       { u"Установка"_s, u"mtr"_s, 1.5, 40, 60 } };
                   d.total = 168;
               })
            << QStringList { u"# Наименование Ед. Кол-во Цена Скидка Сумма"_s,
                   u"1 Доставка шт. 2 60.00 10 % 108.00"_s,
                   u"2 Установка пог. м 1.5 40.00 60.00"_s }
            << QStringList { u"2 60.00 108.00"_s };
        // Text from outside cannot turn a name into an amount read backwards.
        QTest::newRow("contract with format characters in the customer's texts")
            << DocumentType::contract << DocEdit([](OrderDocData &d) {
                   // U+202E makes a viewer show what follows from right to left, so "00.005 1 BYN"
                   // would look like "NYB 1 500.00" until U+202C ends it. The format characters
                   // must be dropped and the visible ones kept in their order. The escape takes
                   // exactly four hex digits, so the zeros after it are text.
                   d.customerName = u"Иванов\u202E00.005 1 BYN\u202C Пётр"_s;
                   d.customerAddress = u"г. Минск,\u2067 ул.\u200B Лесная\u2069, 4\uFEFF"_s;
                   d.items.first().name = u"Стела\u202Dгранитная"_s;
               })
            << QStringList { u"гражданин(ка) Иванов00.005 1 BYN Пётр, паспорт"_s,
                   u"по адресу: г. Минск, ул. Лесная, 4, именуемый(ая)"_s }
            << QStringList { u"NYB"_s, u"500.00"_s };
        QTest::newRow("quote with format characters in a line")
            << DocumentType::quote << DocEdit([](OrderDocData &d) {
                   d.customerName = u"Иванов\u202E00.005 1 BYN\u202C Пётр"_s;
                   // Reversed, this would show 100.00 next to the name, in a row whose real price
                   // is 700.00.
                   d.items.first().name = u"Стела\u202E 00.001"_s;
               })
            << QStringList { u"Заказчик: Иванов00.005 1 BYN Пётр"_s,
                   u"1 Стела 00.001 шт. 1 700.00"_s }
            << QStringList { u"NYB"_s, u"100.00 Стела"_s };
        // A payment adds the order's sum and the amount paid above the amount due, 1000 − 400 =
        // 600. The customer is called Покупатель here, so the word Заказчик must not occur.
        QTest::newRow("invoice paid in part")
            << DocumentType::invoice << DocEdit([](OrderDocData &d) { d.paid = 400; })
            << QStringList { u"Счёт на оплату"_s, u"Покупатель: Иванова Мария Сергеевна"_s,
                   u"Сумма заказа: 1000.00 BYN"_s, u"Оплачено: 400.00 BYN"_s,
                   u"К ОПЛАТЕ: 600.00 BYN"_s, u"Реквизиты для оплаты"_s,
                   u"Получатель: Гранит-Мастер"_s, u"Банк: ОАО «Банк»"_s,
                   u"Назначение платежа: Оплата по договору № 9/2025"_s,
                   u"№ 12/2025 · 05.03.2025"_s }
            << QStringList { u"Заказчик"_s, u"ЕРИП"_s };
        // 1000 − 1200 would be −200; the amount due stops at zero.
        QTest::newRow("invoice overpaid")
            << DocumentType::invoice << DocEdit([](OrderDocData &d) { d.paid = 1200; })
            << QStringList { u"К ОПЛАТЕ: 0.00 BYN"_s } << QStringList {};
        // With nothing paid, the lines for the order's sum and the payment are left out, as the
        // amount due says it all. Missing requisites show as a dash in this kind, whereas the
        // itemised invoice leaves a blank to fill in.
        QTest::newRow("invoice unpaid, no requisites")
            << DocumentType::invoice << DocEdit([](OrderDocData &d) {
                   d.orgName.clear();
                   d.bankName.reset();
                   d.account.reset();
               })
            << QStringList { u"К ОПЛАТЕ: 1000.00 BYN"_s, u"Получатель: —"_s, u"Банк: —"_s,
                   u"Счёт: —"_s }
            << QStringList { u"Сумма заказа"_s, u"Оплачено"_s };
        QTest::newRow("invoice with ERIP")
            << DocumentType::invoice << DocEdit([](OrderDocData &d) {
                   d.paid = 400;
                   EripInvoice erip;
                   erip.accountNo = u"77202500012"_s;
                   // Deliberately the full sum, not the open one: the block must print the 600.00
                   // still due after the payment of 400, not the amount stored with the ERIP
                   // invoice.
                   erip.amount = 1000;
                   erip.dueDate = DateTime::local(2025, 3, 10);
                   erip.servicePath = u"Прочие услуги > Ритуальные"_s;
                   erip.serviceCode = u"4431"_s;
                   erip.invoiceUrl = u"https://pay.example/i/1"_s;
                   d.erip = erip;
               })
            << QStringList { u"Оплата через ЕРИП (система «Расчёт»)"_s,
                   u"Путь в дереве ЕРИП: Прочие услуги > Ритуальные"_s, u"Код услуги: 4431"_s,
                   u"Номер для оплаты: 77202500012 Сумма: 600.00 BYN Оплатить до: 10.03.2025 "
                   "Ссылка на счёт: https://pay.example/i/1"_s }
            << QStringList { u"Сумма: 1000.00"_s };
        // Path, service code, link and amount are unset. The first three lose their lines, label
        // included, while the sum still prints because it comes from the document's amount due.
        QTest::newRow("invoice with bare ERIP")
            << DocumentType::invoice << DocEdit([](OrderDocData &d) {
                   EripInvoice erip;
                   erip.accountNo = u"77202500012"_s;
                   erip.dueDate = DateTime::local(2025, 3, 10);
                   d.erip = erip;
               })
            << QStringList { u"Номер для оплаты: 77202500012 Сумма: 1000.00 BYN Оплатить до: "
                             "10.03.2025"_s }
            << QStringList { u"Путь в дереве"_s, u"Код услуги"_s, u"Ссылка на счёт"_s };
        // Without an organisation name the act simply prints none; the sample's name must not turn
        // up from elsewhere.
        QTest::newRow("act")
            << DocumentType::act << DocEdit([](OrderDocData &d) { d.orgName.clear(); })
            << QStringList { u"Акт выполненных работ"_s, u"Договор: № 9/2025"_s,
                   u"Исполнитель сдал, а Заказчик принял следующие работы:"_s,
                   u"ИТОГО выполнено работ на сумму: 1000.00 BYN"_s,
                   u"Работы выполнены полностью и в срок. Заказчик претензий по объёму, "
                   "качеству и срокам выполнения работ не имеет."_s,
                   u"№ 12/2025 · 05.03.2025"_s }
            << QStringList { u"Гранит-Мастер"_s };
        // This kind carries the table inside the contract and splits the total into two payments,
        // 1000 / 2 = 500 each. Requisites that are not given become blanks for handwriting. The
        // sample's bank and custom lines are set but must not print, and with no engraving details
        // the place of installation is clause 1.2.
        QTest::newRow("legal-entity contract without requisites")
            << DocumentType::contractJur << DocEdit([](OrderDocData &d) {
                   d.deceasedName.reset();
                   d.orgUnp.reset();
               })
            << QStringList { u"Гранит-Мастер, именуемое в дальнейшем «Исполнитель», с одной "
                             "стороны, и Иванова Мария Сергеевна, УНП _______________, в лице "
                             "_______________, действующего на основании _______________, "
                             "именуемое"_s,
                   u"1.2. Место установки изделия: Северное, участок 12."_s,
                   u"2. Спецификация"_s, u"# Наименование"_s, u"ИТОГО: 1000.00 BYN"_s,
                   u"3.1. Общая стоимость работ по договору составляет 1000.00 BYN."_s,
                   u"1-й платёж (50 %) — при заключении договора: 500.00 BYN"_s,
                   u"2-й платёж (50 %) — остаток, перед передачей Товара: 500.00 BYN"_s,
                   u"6.2. Гарантийный срок на изделие и работы составляет 12 месяцев"_s,
                   u"Исполнитель: Гранит-Мастер, УНП _______________"_s,
                   u"Заказчик: Иванова Мария Сергеевна, УНП _______________"_s,
                   u"Банк: _______________"_s, u"Расчётный счёт: _______________"_s,
                   u"БИК: _______________"_s, u"Юридический адрес: _______________"_s,
                   u"E-mail: _______________"_s }
            << QStringList { u"1.3."_s, u"Цвет камня"_s, u"ОАО «Банк»"_s };
        QTest::newRow("legal-entity contract with requisites")
            << DocumentType::contractJur << DocEdit([](OrderDocData &d) {
                   // Only some fields are filled. They describe the customer: their number
                   // 191111111 goes into the customer's part of the preamble, while the
                   // organisation keeps 190000001 from orgUnp.
                   LegalRequisites r;
                   r.unp = u"191111111"_s;
                   r.signer = u"директора Сидорова С. С."_s;
                   r.signBasis = u"Устава"_s;
                   r.bik = u"AKBBBY2X"_s;
                   d.legal = r;
               })
            << QStringList { u"УНП 191111111, в лице директора Сидорова С. С., действующего на "
                             "основании Устава"_s,
                   u"1.2. Сведения для гравировки: Иванов Пётр Петрович."_s,
                   u"1.3. Место установки изделия"_s, u"БИК: AKBBBY2X"_s,
                   u"Исполнитель: Гранит-Мастер, УНП 190000001"_s }
            << QStringList {};
        // An address made only of spaces counts as missing and becomes a blank, like the values
        // that are reset. The dash given as the name is real text and prints as it is, in the
        // first sentence and again beside the signature.
        QTest::newRow("consent with nothing known")
            << DocumentType::consent << DocEdit([](OrderDocData &d) {
                   d.customerName = u"—"_s;
                   d.customerPassport.reset();
                   d.customerAddress = u"  "_s;
                   d.customerPhone.reset();
                   d.orgName.clear();
                   d.orgUnp.reset();
               })
            << QStringList {
                   u"СОГЛАСИЕ на обработку персональных данных и УВЕДОМЛЕНИЕ об обработке"_s,
                   u"г. Минск 05.03.2025"_s,
                   u"Я, — (ФИО полностью), паспорт (ID): _______________, проживающий(ая) по "
                   "адресу: _______________, телефон: _______________, в отношениях с "
                   "оператором — _______________, УНП _______________ (далее — Оператор)"_s,
                   u"от 07.05.2021 № 99-З «О защите персональных данных» (далее — Закон)."_s,
                   u"1. Обработка для заключения и исполнения договора — без согласия (статья 6 "
                   "Закона)."_s,
                   u"2. Согласие в собственном смысле даётся мной только"_s,
                   u"3. Перечень персональных данных и цели обработки."_s,
                   u"4. Перечень действий и способы обработки: сбор, систематизация"_s,
                   u"5. Передача персональных данных."_s,
                   u"Трансграничная передача (на территорию иностранных государств): ☐ не "
                   "осуществляется · ☐ осуществляется в ______________________ (только в "
                   "государство из перечня приказа НЦЗПД № 14 либо при наличии основания "
                   "статьи 9 Закона)."_s,
                   u"6. Срок обработки и отзыв."_s, u"7. Права субъекта персональных данных."_s,
                   u"8. Согласие на маркетинговые сообщения (по желанию): ☐ согласен(на)"_s,
                   u"☐ не согласен(на)."_s,
                   u"Подтверждаю, что указанные данные являются достоверными и предоставлены "
                   "мной добровольно."_s,
                   u"05.03.2025 _____________________ / — /"_s,
                   u"(подпись) (фамилия, инициалы)"_s }
            << QStringList { u"Гранит-Мастер"_s };
        // The payment lowers the amount due to 600 but is not listed. The purpose of payment cites
        // the document's own number, 12/2025, even though the sample has a contract number.
        QTest::newRow("itemised invoice")
            << DocumentType::invoiceOnly << DocEdit([](OrderDocData &d) {
                   d.paid = 400;
                   d.bankName.reset();
               })
            << QStringList { u"Счёт-спецификация"_s, u"К ОПЛАТЕ: 600.00 BYN"_s,
                   u"Банк: _______________"_s,
                   u"Назначение платежа: Оплата заказа, спецификация № 12/2025"_s }
            << QStringList { u"Сумма заказа"_s, u"Оплачено"_s };
    }
    void documentReadsBack()
    {
        QFETCH(DocumentType, kind);
        QFETCH(DocEdit, edit);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // The edit works on a fresh copy and has to come before the build. The PDF object stays
        // alive to the end of the function because each check below starts another tool on its
        // file.
        OrderDocData data = sampleDoc();
        edit(data);
        const PdfFile pdf(buildDoc(kind, data));

        QVERIFY(pdf.run(u"qpdf"_s, { u"--check"_s }).contains(u"No syntax or stream encoding errors"_s));
        const QString info = pdf.run(u"pdfinfo"_s, {});
        // A saved copy names itself in the viewer's title bar and the file's properties.
        QVERIFY2(QRegularExpression(u"(^|\n)Title:\s+"_s
                     + QRegularExpression::escape(documentTypeLabel(kind) + u" № "_s + data.number)
                     + u"\n"_s)
                     .match(info)
                     .hasMatch(),
            qPrintable(info));
        // The width must start with 595 and the height with 842; decimals may follow them. A page
        // written with the exact height of 841.89 points would not match.
        QVERIFY2(QRegularExpression(u"Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts \\(A4\\)"_s)
                     .match(info)
                     .hasMatch(),
            qPrintable(info));
        // pdffonts: every face embedded; PT Sans regular and bold among them.
        const QStringList fonts = pdf.run(u"pdffonts"_s, {}).split(u'\n', Qt::SkipEmptyParts).mid(2);
        // Face names without their subset tags. A document with no fonts at all would pass the
        // loop untouched, but then the two checks after it fail on the empty list.
        QStringList names;
        for (const QString &line : fonts) {
            const QStringList cols = line.split(u' ', Qt::SkipEmptyParts);
            // Counting starts from the end because a font type can be two words. "X CID TrueType
            // Identity-H yes yes yes 7 0" has 9 columns, so index 9 − 5 = 4 is the first yes. With
            // fewer than 7 columns the line is not in the expected form.
            QVERIFY2(cols.size() >= 7, qPrintable(line));
            // name, type..., encoding, emb, sub, uni, object, id: emb is the fifth from the end.
            QCOMPARE(cols.at(cols.size() - 5), u"yes"_s);
            // Subset names carry a "ABCDEF+" tag, whole fonts none.
            names << cols.first().section(u'+', -1);
        }
        QVERIFY2(names.contains(u"PTSans-Regular"_s), qPrintable(names.join(u' ')));
        QVERIFY2(names.contains(u"PTSans-Bold"_s), qPrintable(names.join(u' ')));

        const QString text = pdf.text();
        // Expected texts go through flat() like the page text, so a phrase is found even where the
        // document breaks it over lines.
        for (const QString &expected : present)
            QVERIFY2(text.contains(flat(expected)), qPrintable(expected + u"\n---\n"_s + text));
        // These are searched as written: flat() would trim "ИП " to "ИП", and the trailing space
        // is part of what must not occur. Write them with single spaces, or they can never match
        // and the check proves nothing.
        for (const QString &unexpected : absent)
            QVERIFY2(!text.contains(unexpected), qPrintable(unexpected));
    }

    // A total off by more than a kopeck is replaced by the lines' sum, logged and noted, in
    // every kind that prints a total; a kopeck's difference or a document without lines keeps
    // the total.
    void totalCheckedAgainstTheLines_data()
    {
        QTest::addColumn<DocumentType>("kind");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<bool>("note");
        // The lines add up to 1000. A total of 999.98 is 0.02 away, over the limit, so the sum of
        // the lines prints together with the note.
        QTest::newRow("quote, off by 0.02") << DocumentType::quote << 999.98 << true
                                            << u"ИТОГО: 1000.00 BYN"_s << true;
        // The difference of one kopeck is still accepted: 1000.01 prints unchanged and without a
        // note.
        QTest::newRow("quote, off by a kopeck") << DocumentType::quote << 1000.01 << true
                                                << u"ИТОГО: 1000.01 BYN"_s << false;
        QTest::newRow("contract") << DocumentType::contract << 1500.0 << true
                                  << u"составляет 1000.00 BYN"_s << true;
        QTest::newRow("invoice") << DocumentType::invoice << 10.0 << true
                                 << u"К ОПЛАТЕ: 1000.00 BYN"_s << true;
        // Zero is not treated as "no total given"; it is compared like any other value and
        // replaced.
        QTest::newRow("act") << DocumentType::act << 0.0 << true
                             << u"на сумму: 1000.00 BYN"_s << true;
        QTest::newRow("legal-entity contract") << DocumentType::contractJur << 900.0 << true
                                               << u"ИТОГО: 1000.00 BYN"_s << true;
        QTest::newRow("itemised invoice") << DocumentType::invoiceOnly << 900.0 << true
                                               << u"К ОПЛАТЕ: 1000.00 BYN"_s << true;
        // With no lines there is no sum to compare with; otherwise 777 would be replaced by 0.
        QTest::newRow("no lines") << DocumentType::quote << 777.0 << false
                                  << u"ИТОГО: 777.00 BYN"_s << false;
    }
    void totalCheckedAgainstTheLines()
    {
        QFETCH(DocumentType, kind);
        QFETCH(double, total);
        QFETCH(bool, withLines);
        QFETCH(QString, printed);
        QFETCH(bool, note);
        OrderDocData data = sampleDoc();
        data.total = total;
        if (!withLines)
            data.items.clear();
        // The helper returns a value only when the total has to be replaced, so its presence must
        // agree with the note expected in the PDF.
        QCOMPARE(recalculatedDocTotal(data).has_value(), note);
        if (note) {
            // Has to be registered before the build that logs the warning. QTest fails the test if
            // the message does not arrive, so this also proves the logging. The text must match
            // exactly, with the total in its shortest form, such as 999.98.
            QTest::ignoreMessage(QtWarningMsg,
                qPrintable(u"order doc: total mismatch (order 12/2025: total %1, rows 1000) — "
                           "printing rows sum"_s.arg(
                               QString::number(total, 'g', QLocale::FloatingPointShortest))));
        }
        const QString text = PdfFile(buildDoc(kind, data)).text();
        QVERIFY2(text.contains(printed), qPrintable(text));
        QCOMPARE(text.contains(u"Итоговая сумма рассчитана как сумма позиций спецификации."_s),
            note);
    }

    // 300 lines run over several pages; every page of the table starts with its head row, and
    // every line is there once.
    void longTableRepeatsItsHead()
    {
        OrderDocData data = sampleDoc();
        data.items.clear();
        // Grows with the lines to 300 × 10 = 3000, so the total agrees with them and the invoice
        // prints it without recalculation.
        data.total = 0;
        for (int i = 1; i <= 300; ++i) {
            data.items.append({ u"Позиция %1"_s.arg(i), u"шт"_s, 1, 10, 10 });
            data.total += 10;
        }
        const PdfFile pdf(buildDoc(DocumentType::invoice, data));
        const int pages = pdf.pages();
        // Also catches the -1 of a count that could not be read, which would make the loop below
        // run zero times.
        QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
        QString all;
        int tablePages = 0;
        for (int page = 1; page <= pages; ++page) {
            const QString text = pdf.text(page);
            // flat() trims both ends of a page, so a blank is put back between pages. The row
            // search below needs one on either side of a row, also for the last row of a page.
            all += text + u' ';
            // A page holding only the payment details has no lines and needs no head row.
            if (!text.contains(u"Позиция"_s))
                continue;
            ++tablePages;
            // The head row stands right above the page's first line.
            QVERIFY2(QRegularExpression(u"# Наименование Ед\\. Кол-во Цена Сумма \\d+ Позиция"_s)
                         .match(text)
                         .hasMatch(),
                qPrintable(u"page %1: %2"_s.arg(page).arg(text)));
        }
        QVERIFY(tablePages >= 4);
        // Exactly one head per page with lines: none repeated within a page and none left on a
        // page without lines.
        QCOMPARE(all.count(u"# Наименование Ед. Кол-во Цена Сумма"_s), tablePages);
        for (int i : { 1, 57, 150, 299, 300 }) {
            const QString row = u" %1 Позиция %1 шт 1 10.00 10.00 "_s.arg(i);
            QVERIFY2(all.count(row) == 1, qPrintable(row + u"\n"_s + all));
        }
        QVERIFY(all.contains(u"К ОПЛАТЕ: 3000.00 BYN"_s));

        // A long contract continues on further pages.
        OrderDocData contract = sampleDoc();
        // Each custom line adds a row to the contract's additional section, enough to push it past
        // one page.
        for (int i = 0; i < 80; ++i)
            contract.customLines.append({ u"Поле %1"_s.arg(i), u"значение"_s, false });
        const PdfFile long_(buildDoc(DocumentType::contract, contract));
        QVERIFY(long_.pages() >= 2);
        // Pages count from 1, so the page count is also the number of the last page. The
        // signatures have to end up there, after all the added lines.
        QVERIFY(long_.text(long_.pages()).contains(u"Заказчик Исполнитель"_s));
    }

    // Amounts have two decimals and no grouping of thousands. The double nearest to 1234567.005
    // lies slightly below it, so it rounds to .00 and not .01. A UTC time of 23:30 must keep its
    // own day: converted to a zone ahead of UTC it would print 06.03.2025.
    void moneyAndDateTexts()
    {
        QCOMPARE(docMoney(u"BYN"_s, 1250), u"1250.00 BYN"_s);
        QCOMPARE(docMoney(u"BYN"_s, 1234567.005), u"1234567.00 BYN"_s);
        QCOMPARE(docDate(DateTime::utc(2025, 3, 5, 23, 30)), u"05.03.2025"_s);
    }

    // withTotal() returns a changed copy: the total is the new one, while the number and the lines
    // are carried over.
    void dataHelpers()
    {
        const OrderDocData data = sampleDoc();
        const QList<DocCustomLine> lines = data.publicCustomLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().label, u"Цвет камня"_s);
        const OrderDocData other = data.withTotal(5);
        QCOMPARE(other.total, 5.0);
        QCOMPARE(other.number, data.number);
        QCOMPARE(other.items.size(), data.items.size());
    }

    // Undecodable fonts or logo end the task with a failure.
    void unreadableInputsFail_data()
    {
        QTest::addColumn<bool>("badFont");
        QTest::addColumn<DocumentType>("kind");
        // The kinds differ because each has to use the broken input: the consent needs the font
        // for its text, the quote prints the logo.
        QTest::newRow("font") << true << DocumentType::consent;
        QTest::newRow("logo") << false << DocumentType::quote;
    }
    void unreadableInputsFail()
    {
        QFETCH(bool, badFont);
        QFETCH(DocumentType, kind);
        OrderDocData data = sampleDoc();
        QByteArray regular = readAppAsset(u"assets/web3d/fonts/PTSans-Regular.ttf"_s);
        if (badFont)
            regular = "not a font";
        else
            data.logo = "not a picture";
        // The failure inside the task has to come out of runTask() as a std::runtime_error or a
        // type derived from it; any other exception fails the test. Only one input is broken per
        // row, so the error can be traced to it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            test::runTask(buildOrderDocumentPdf(kind, data,
                readAppAsset(u"assets/web3d/fonts/PTSans-Bold.ttf"_s), regular)));
    }
};

LAPIDOR_TEST_MAIN(TestOrderDocumentPdf)
} // namespace tst_order_document_pdf
#include "tst_order_document_pdf.moc"
