/*
 * Tests the PDF preview, the order screen built around it and the printing of pages. For the
 * widgets, print and share are fakes handed in through the container: arrange() fixes how they
 * answer, act() clicks a button and waits until the answer is in, and the test then reads the
 * recorded jobs, files, signals and messages. arrange() therefore comes before act(). The printing
 * tests use a real QPrinter that writes to a PDF file, which is read back and compared with its
 * source. The documents come from makePdf().
 */
#include "desktop_print_service.h"
#include "core/platform/print_service_provider.h"
#include "core/platform/share_service_provider.h"
#include "core/state/container.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/page_header.h"
#include "core/widgets/pdf_preview.h"
#include "features/orders/presentation/order_pdf_view_screen.h"
#include "support/fake_print_service.h"
#include "support/fake_share_service.h"
#include "support/widget_helpers.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_pdf_preview {

namespace {

// A PDF of `pages` A4 pages, each with a heading and a black box, as the documents are made.
QByteArray makePdf(int pages)
{
    // Given the same count, the documents differ in nothing a test looks at: the heading gives
    // text to search for, and the box gives a dark area large enough to measure.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one unit is one point, so an A4 page is about 595 x 842 units and the
    // 300 x 200 box covers roughly 12% of it. The bounds on darkShare() rest on this.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // The writer starts with a page of its own. Asking for a new one before page 1 would leave
        // a blank page in front.
        if (page > 1)
            writer.newPage();
        painter.setFont(QFont(u"DejaVu Sans"_s, 24));
        painter.drawText(QPointF(60, 80), u"Смета № %1"_s.arg(page));
        painter.fillRect(QRectF(60, 120, 300, 200), Qt::black);
    }
    // The end of the file is written here; without it `bytes` would be returned as an incomplete
    // PDF.
    painter.end();
    return bytes;
}

// The share of pixels darker than mid grey.
double darkShare(const QImage &image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    qint64 dark = 0;
    for (int y = 0; y < gray.height(); ++y) {
        // Read line by line because the lines of a QImage may be padded, so the pixels need not
        // follow each other without gaps.
        const uchar *line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            dark += line[x] < 128;
    }
    // Widened before multiplying, so a large image cannot overflow int. A null image gives 0 / 0,
    // which is not a number and fails the callers' comparisons.
    return double(dark) / (qint64(gray.width()) * gray.height());
}

// Pages count from 0 here, unlike the page numbers given to the printing functions.
QImage renderPage(const QByteArray &pdf, int page, QSize size)
{
    // QBuffer needs bytes it may change, hence the copy. Copy and buffer are declared before the
    // document, so they outlive it while it reads from them.
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QImage image(size, QImage::Format_ARGB32);
    // Parts that the rendered page leaves transparent then show as white paper. Unfilled, they
    // would count as black in the grey comparisons.
    image.fill(Qt::white);
    // The painter is a temporary and ends with this statement, so the image is no longer being
    // painted on when it is returned.
    QPainter(&image).drawImage(0, 0, document.render(page, size));
    return image;
}

int pdfPageCount(const QByteArray &pdf)
{
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.pageCount();
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened gives no bytes, so a missing output shows up as a failed
    // comparison in the caller.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Completed makes the services answer true. Cancelled and Failed both make them answer false, and
// Failed sets an error text on top.
enum class Outcome { Completed, Cancelled, Failed };

} // namespace

} // namespace tst_pdf_preview
// Lets Outcome be a column of test data. The macro has to stand at global scope and before the
// first use as a column, so the namespace is closed and opened again around it.
Q_DECLARE_METATYPE(tst_pdf_preview::Outcome)
namespace tst_pdf_preview {

class TestPdfPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;
    // Shared with the container, so a test can still read what was recorded after the widget has
    // used the service.
    std::shared_ptr<FakePrintService> m_print;
    std::shared_ptr<FakeShareService> m_share;
    std::unique_ptr<ProviderContainer> m_container;

    // Sets both services alike, so one outcome serves a test whichever action it takes. Call it
    // before act().
    void arrange(Outcome outcome)
    {
        m_print->setResult(outcome == Outcome::Completed);
        m_share->setResult(outcome == Outcome::Completed);
        if (outcome == Outcome::Failed) {
            m_print->setFailure(u"printer on fire"_s);
            m_share->setFailure(u"disk full"_s);
            // Covers a single message and fails the test if that message never comes. A failing
            // outcome therefore goes with exactly one act().
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"failed: (printer on fire|disk full)"_s));
        }
    }

    // Clicks the action and waits until the platform has answered.
    void act(QWidget *root, const QString &action)
    {
        // `action` is the last part of the button's object name: "print" finds
        // "pdf-preview-print".
        auto *button = requireChild<QPushButton>(root, u"pdf-preview-"_s + action);
        QVERIFY(button->isEnabled());
        // Taken before the click and summed over both services, so the wait needs no case for the
        // action: whichever was clicked, the sum grows by one. Cancelled and failed requests are
        // recorded too.
        const qsizetype before = m_print->jobs().size() + m_share->sharedFiles().size();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(m_print->jobs().size() + m_share->sharedFiles().size(), before + 1);
        // The button being enabled again marks the end of the action, and a following act() needs
        // it that way from its first check.
        QTRY_VERIFY(button->isEnabled());
    }

private Q_SLOTS:
    void initTestCase() { m_theme = std::make_unique<ThemeController>(ThemeMode::Light); }

    // New fakes for each test, so the lists of jobs and shared files start empty and their sizes
    // can be compared with plain numbers.
    void init()
    {
        m_print = std::make_shared<FakePrintService>();
        m_share = std::make_shared<FakeShareService>();
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            printServiceProvider.overrideWithValue(std::shared_ptr<PrintService>(m_print)),
            shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(m_share)),
        });
    }

    // The previews and screens are locals of the tests and hold a reference to the container; they
    // are gone by the time it is reset.
    void cleanup() { m_container.reset(); }

    void rendersEveryPageAndScrollsByKeyboard_data()
    {
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << 1;
        QTest::newRow("two pages") << 2;
        QTest::newRow("five pages") << 5;
    }

    void rendersEveryPageAndScrollsByKeyboard()
    {
        QFETCH(int, pages);
        PdfPreview preview(*m_container, makePdf(pages), u"Смета № 1.pdf"_s);
        preview.resize(600, 700);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.pageCount(), pages);

        auto *view = requireChild<QAbstractScrollArea>(&preview, u"pdf-preview-pages"_s);
        QScrollBar *bar = view->verticalScrollBar();
        // Fitted to the width, 16 px apart: every page is there to scroll through.
        const int pageHeight = qRound((view->viewport()->width() - 32) * 297.0 / 210.0);
        // The scroll bar's range is the content less one visible page, so adding the page step
        // back gives the full height.
        const int content = bar->maximum() + bar->pageStep();
        // With a viewport 600 wide a page is 568 wide and 803 high, so two pages and their three
        // gaps come to 2 * 803 + 3 * 16 = 1654. One pixel per page is allowed for rounding.
        QVERIFY2(std::abs(content - (pages * pageHeight + (pages + 1) * 16)) <= pages,
            qPrintable(QString::number(content)));
        // The first page is drawn: its heading and box are dark on white paper.
        const double dark = darkShare(view->viewport()->grab().toImage());
        // The lower bound fails on a blank page, the upper one on a view that is mostly black.
        QVERIFY2(dark > 0.05 && dark < 0.5, qPrintable(QString::number(dark)));

        view->setFocus(Qt::TabFocusReason);
        // End and Home are checked first; Home leaves the bar at 0, so the next two steps start
        // from a known place.
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(view, Qt::Key_PageDown);
        // A short document may have less left to scroll than one page step, and the bar then stops
        // at its maximum. The same holds for the single step below.
        QCOMPARE(bar->value(), std::min(bar->pageStep(), bar->maximum()));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(bar->value(), std::min(bar->pageStep() + bar->singleStep(), bar->maximum()));
    }

    void unreadableBytesShowNoPages()
    {
        // Announced before the preview exists, since the bytes may be read as soon as it is made.
        // The test also fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot be read"_s));
        PdfPreview preview(*m_container, QByteArray("not a pdf"), u"x.pdf"_s);
        preview.resize(400, 400);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.pageCount(), 0);
    }

    void actionsFollowWhatThePlatformCanDo_data()
    {
        QTest::addColumn<bool>("canPrint");
        QTest::addColumn<bool>("canShare");
        QTest::newRow("both") << true << true;
        QTest::newRow("print only") << true << false;
        QTest::newRow("share only") << false << true;
        QTest::newRow("neither: no bar") << false << false;
    }

    void actionsFollowWhatThePlatformCanDo()
    {
        QFETCH(bool, canPrint);
        QFETCH(bool, canShare);
        // What the platform can do is set before the preview is built, so its buttons are made for
        // the abilities of this row.
        m_print->setCanPrint(canPrint);
        m_share->setCanShare(canShare);
        PdfPreview preview(*m_container, makePdf(1), u"a.pdf"_s);
        preview.resize(600, 500);
        preview.show();
        // isVisible() is true just for widgets whose parents are shown too, so the window has to
        // be up before the buttons are looked at.
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        const auto *bar = preview.findChild<QWidget *>(u"pdf-preview-actions"_s);
        // With neither ability the bar must not exist at all, rather than be there and empty.
        QCOMPARE(bar != nullptr, canPrint || canShare);
        const auto *print = preview.findChild<QPushButton *>(u"pdf-preview-print"_s);
        const auto *share = preview.findChild<QPushButton *>(u"pdf-preview-share"_s);
        QCOMPARE(print && print->isVisible(), canPrint);
        QCOMPARE(share && share->isVisible(), canShare);
        // Print and share are all there is.
        if (bar)
            QCOMPARE(bar->findChildren<QAbstractButton *>().size(), int(canPrint) + int(canShare));
    }

    void printAndShareHandOnTheSameBytesUnderTheFileName()
    {
        const QByteArray pdf = makePdf(2);
        // Already free of signs that a file name cannot hold, so both services have to get it
        // unchanged, with its blanks and number sign.
        const QString name = u"Счёт № 12_2025.pdf"_s;
        PdfPreview preview(*m_container, pdf, name);
        preview.resize(600, 500);
        preview.show();
        act(&preview, u"print"_s);
        act(&preview, u"share"_s);

        QCOMPARE(m_print->jobs().size(), 1);
        QCOMPARE(m_print->jobs().first().name, name);
        QVERIFY(m_print->jobs().first().pdf == pdf);
        QCOMPARE(m_share->sharedFiles().size(), 1);
        const QString shared = m_share->sharedFiles().first();
        QCOMPARE(QFileInfo(shared).fileName(), name);
        // Read after the share has been answered, so the file has to outlast the action itself.
        QVERIFY(readFile(shared) == pdf);
        // Ours, in a temporary folder, not somewhere of the user's.
        QVERIFY(shared.startsWith(QDir::tempPath()));
    }

    void sharedFileNameCannotLeaveTheFolder()
    {
        PdfPreview preview(*m_container, makePdf(1), u"../../etc/passwd"_s);
        preview.show();
        act(&preview, u"share"_s);
        const QFileInfo shared(m_share->sharedFiles().first());
        // Each slash becomes an underscore and the dots stay, which makes one plain file name of
        // what was a path: "../../etc/passwd" turns into ".._.._etc_passwd".
        QCOMPARE(shared.fileName(), u".._.._etc_passwd"_s);
        QVERIFY(shared.absolutePath().startsWith(QDir::tempPath()));
    }

    void signalsOnlyWhenThePlatformCompleted_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Outcome>("outcome");
        // Two actions with three outcomes each give six rows, named for example "print cancelled".
        for (const QString &action : { u"print"_s, u"share"_s }) {
            QTest::addRow("%s completed", qPrintable(action)) << action << Outcome::Completed;
            QTest::addRow("%s cancelled", qPrintable(action)) << action << Outcome::Cancelled;
            QTest::addRow("%s failed", qPrintable(action)) << action << Outcome::Failed;
        }
    }

    void signalsOnlyWhenThePlatformCompleted()
    {
        QFETCH(QString, action);
        QFETCH(Outcome, outcome);
        arrange(outcome);
        PdfPreview preview(*m_container, makePdf(1), u"a.pdf"_s);
        preview.show();
        // Both signals are watched whichever action runs, so a print that also announced a share
        // would be noticed.
        QSignalSpy printed(&preview, &PdfPreview::printed);
        QSignalSpy shared(&preview, &PdfPreview::shared);
        act(&preview, action);
        const bool completed = outcome == Outcome::Completed;
        // The signal may come a little after the button is enabled again, so it is waited for.
        // Where none is expected there is nothing to wait on, and a short pause gives a wrong one
        // time to appear.
        if (completed)
            QTRY_COMPARE(printed.size() + shared.size(), 1);
        else
            QTest::qWait(20); // nothing comes
        // Reads as (action is print and completed) ? 1 : 0, since the conditional binds more
        // loosely than the comparisons.
        QCOMPARE(printed.size(), action == u"print"_s && completed ? 1 : 0);
        QCOMPARE(shared.size(), action == u"share"_s && completed ? 1 : 0);
        // A failure is told on the page (its detail goes to the log); the rest shows nothing.
        QString told;
        if (outcome == Outcome::Failed)
            told = action == u"print"_s
                ? u"Документ не напечатан: принтер или система печати недоступны"_s
                : u"Файл не сохранён: в выбранную папку нельзя записать"_s;
        // For the completed and cancelled rows `told` is still unset, so any message shown there
        // fails the test.
        QCOMPARE(latestSnackText(&preview), told);
    }

    void screenRunsOnSharedAfterEachCompletedPrintOrShare_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("runs");
        // The callback is counted per completed action, not once per screen, so two actions give 2
        // whether they differ or repeat.
        QTest::newRow("quote printed then shared") << QStringList { u"print"_s, u"share"_s } << Outcome::Completed << 2;
        QTest::newRow("printed twice") << QStringList { u"print"_s, u"print"_s } << Outcome::Completed << 2;
        QTest::newRow("print cancelled") << QStringList { u"print"_s } << Outcome::Cancelled << 0;
        QTest::newRow("share cancelled") << QStringList { u"share"_s } << Outcome::Cancelled << 0;
        QTest::newRow("print failed") << QStringList { u"print"_s } << Outcome::Failed << 0;
        QTest::newRow("share failed") << QStringList { u"share"_s } << Outcome::Failed << 0;
    }

    void screenRunsOnSharedAfterEachCompletedPrintOrShare()
    {
        QFETCH(QStringList, actions);
        QFETCH(Outcome, outcome);
        QFETCH(int, runs);
        arrange(outcome);
        // Declared before the screen, whose callback refers to it, so it outlives the screen.
        int ran = 0;
        const QString title = u"Смета № 12/2025"_s;
        OrderPdfViewScreen screen(*m_container, title, makePdf(2), [&ran]() -> QCoro::Task<void> {
            ++ran;
            co_return;
        });
        screen.resize(800, 700);
        screen.show();
        QCOMPARE(requireChild<QLabel>(&screen, u"page-title"_s)->accessibleName(), title);
        // The label keeps the slash of "12/2025", while the file name gets an underscore in its
        // place and ".pdf" at the end.
        QCOMPARE(screen.findChild<PdfPreview *>()->fileName(), u"Смета № 12_2025.pdf"_s);
        for (const QString &action : actions)
            act(&screen, action);
        // The callback is a coroutine that may run after act() has returned, so the expected count
        // is waited for and then checked once more below.
        if (runs > 0)
            QTRY_COMPARE(ran, runs);
        else
            QTest::qWait(20); // nothing runs
        QCOMPARE(ran, runs);
    }

    void screenWithoutOnSharedRecordsNothing()
    {
        // Made without the callback: both actions still have to run to their end.
        OrderPdfViewScreen screen(*m_container, u"Договор № 7"_s, makePdf(1));
        screen.show();
        act(&screen, u"print"_s);
        act(&screen, u"share"_s);
        QCOMPARE(m_print->jobs().first().name, u"Договор № 7.pdf"_s);
    }

    void fileNameIsTheTitleWithWhatAFileNameCannotHoldReplaced_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("blanks and number sign kept") << u"Смета № 12/2025"_s << u"Смета № 12_2025.pdf"_s;
        QTest::newRow("plain title unchanged") << u"Договор № 7"_s << u"Договор № 7.pdf"_s;
        // Nine different signs between ten letters, each replaced by one underscore.
        QTest::newRow("every forbidden sign") << u"a/b\\c:d*e?f\"g<h>i|j"_s << u"a_b_c_d_e_f_g_h_i_j.pdf"_s;
        // Replacement goes sign by sign and runs are not merged: tab and line feed give one
        // underscore each, and the last four signs (carriage return, 0x01, 0x7f, 0x85) give the
        // four in front of ".pdf".
        QTest::newRow("control characters")
            << u"Акт\t№\n5\r"_s + QChar(0x01) + QChar(0x7f) + QChar(0x85) << u"Акт_№_5____.pdf"_s;
        QTest::newRow("other signs kept") << u"Счёт-фактура (копия) № 3.1, «ИП»"_s
                                          << u"Счёт-фактура (копия) № 3.1, «ИП».pdf"_s;
    }

    void fileNameIsTheTitleWithWhatAFileNameCannotHoldReplaced()
    {
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        QCOMPARE(orderPdfFileName(title), fileName);
    }

    void showOrderPdfViewFinishesWhenTheViewCloses_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("back button") << false;
        QTest::newRow("escape") << true;
    }

    void showOrderPdfViewFinishesWhenTheViewCloses()
    {
        QFETCH(bool, byEscape);
        QWidget host;
        host.resize(700, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        bool finished = false;
        // The lambda is kept in a variable because its coroutine uses the captured references
        // after the first suspension; a temporary one would be gone by then.
        auto wait = [&]() -> QCoro::Task<void> {
            co_await showOrderPdfView(&host, *m_container, u"Акт № 3"_s, makePdf(1));
            finished = true;
        };
        // The task runs at once up to its co_await, so the screen is already a child of `host` on
        // the next line. `task` is held until the end of the test.
        auto task = wait();
        auto *screen = host.findChild<OrderPdfViewScreen *>();
        QVERIFY(screen);
        QCOMPARE(screen->geometry(), host.rect());
        QTest::qWait(20);
        // Events have run for a moment and the view is still open, so the wait must not have ended
        // by itself.
        QVERIFY(!finished);
        // Escape goes to the widget that has the focus, as a real key press would, and to the
        // screen itself if none has it.
        if (byEscape)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Escape);
        else
            QTest::mouseClick(requireChild<QToolButton>(screen, u"page-back"_s), Qt::LeftButton);
        QTRY_VERIFY(finished);
        // Checked without waiting: once the caller goes on, the screen has to be gone from its
        // host already.
        QVERIFY(!host.findChild<OrderPdfViewScreen *>());
    }

    void printingRendersTheChosenPagesOntoThePrinter_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Pages count from 1 and both ends are included, so 1 to 2 is the whole document and 2 to
        // 2 is one page.
        QTest::newRow("all") << 1 << 2;
        QTest::newRow("second only") << 2 << 2;
    }

    void printingRendersTheChosenPagesOntoThePrinter()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        const QByteArray pdf = makePdf(2);
        // The document reads from this buffer while it prints, so `source` and `buffer` have to
        // live as long as it does.
        QByteArray source = pdf;
        QBuffer buffer(&source);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);

        QTemporaryDir dir;
        const QString out = dir.filePath(u"printed.pdf"_s);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        // Without margins the page fills the sheet, so the printed page can be laid over the
        // original pixel by pixel.
        printer.setFullPage(true);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Enough for several bands per page and quick to check.
        printer.setResolution(150);
        printPdfPages(document, printer, from, to);

        const QByteArray printed = readFile(out);
        QCOMPARE(pdfPageCount(printed), to - from + 1);
        // The printed page looks like the page it was made from (the bands join up).
        const QSize size(300, 424);
        // `from` counts from 1 and renderPage() from 0. For "second only" the source page is 1,
        // while the printed file holds that page alone, as its page 0.
        const QImage expected = renderPage(pdf, from - 1, size);
        const QImage actual = renderPage(printed, 0, size);
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differing += std::abs(qGray(expected.pixel(x, y)) - qGray(actual.pixel(x, y))) > 96;
        // Small differences along edges are normal after two renderings. A pixel counts when its
        // grey differs by more than 96, and fewer than 1272 of the 127200 pixels may do so; a
        // shifted or missing band would pass that.
        QVERIFY2(differing < size.width() * size.height() / 100, qPrintable(QString::number(differing)));
        // Two blank pages would match as well, so the printed one must also have something on it.
        QVERIFY(darkShare(actual) > 0.05);
    }

    // Printed to a PDF file, the whole document is written as it is (its text stays text, the
    // file stays small); a part of it is rendered. Either way the file is the user's alone,
    // also when it was there before with wider modes.
    void printingToAPdfFileKeepsTheDocument_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("asItIs");
        QTest::newRow("whole document") << 1 << 2 << true;
        QTest::newRow("second page only") << 2 << 2 << false;
    }

    void printingToAPdfFileKeepsTheDocument()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, asItIs);
        const QByteArray pdf = makePdf(2);
        QByteArray source = pdf;
        QBuffer buffer(&source);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);

        QTemporaryDir dir;
        const QString out = dir.filePath(u"чертёж.pdf"_s);
        // Puts a file readable by group and others where the output will go, so the test covers
        // narrowing the modes of an existing file as well as replacing its content.
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(QFile::setPermissions(
            out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setFullPage(true);
        printer.setResolution(150);
        // Takes the original bytes as well as the loaded document: the whole range has to come out
        // as those very bytes, a part of it as newly rendered pages.
        printPdfTo(pdf, document, printer, from, to);

        const QByteArray printed = readFile(out);
        // Compared in both directions: the single page must differ from the source, the whole
        // document must equal it byte for byte.
        QCOMPARE(printed == pdf, asItIs);
        QCOMPARE(pdfPageCount(printed), to - from + 1);
        const QFile::Permissions modes = QFileInfo(out).permissions();
        QVERIFY(modes.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        // None of the four bits may be left. The file made above had two of them set, so keeping
        // its old modes would fail here.
        QVERIFY(!(
            modes & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
        // Looks for text just in the whole document, as a rendered page need not contain any. This
        // needs the pdftotext program on the machine.
        if (asItIs) {
            QProcess pdftotext;
            pdftotext.start(u"pdftotext"_s, { u"-enc"_s, u"UTF-8"_s, out, u"-"_s });
            // Also false when the program could not be started, so the test stops here instead of
            // searching empty output.
            QVERIFY(pdftotext.waitForFinished(60000));
            const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
            QVERIFY2(
                text.contains(u"Смета № 1"_s) && text.contains(u"Смета № 2"_s), qPrintable(text));
        }
    }
};

LAPIDOR_TEST_MAIN(TestPdfPreview)
} // namespace tst_pdf_preview
#include "tst_pdf_preview.moc"
