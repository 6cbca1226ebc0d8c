// The staff timesheet of March 2024 as an XLSX file, 100 employees by 31 days (22 worked each).
// Two measures, each with the two sides alternating, every pair in swapped order from the last;
// the figures are medians.
// - The workbook's bytes: buildTimesheetXlsx beside a bare writer that puts the same cells into
//   one UTF-8 buffer (texts escaped, numbers in shortest form; no styles, widths, bold rows or
//   checks of names and characters) and zips the parts a reader needs with the program's zip
//   writer. Goal: at most 1.5 times the bare writer (the earlier figure, 0.62-0.76 times
//   openpyxl, was of the program alone; a bare C++ writer is the harder yardstick).
// - The export as the user runs it: a click on the export button of a TimesheetScreen (offscreen,
//   its store in memory) until the share service has the file and the button is back, beside
//   the bare writer's bytes written to a file on the UI thread. A 1 ms timer on the UI thread
//   records the longest gap between its runs. Goal: the program's longest gap at most 16 ms.
// Exits with 1 when a goal is not met.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/lapidor_bench_timesheet_xlsx [pairs]
#include "core/async/clock.h"
#include "core/async/task_registry.h"
#include "core/platform/secure_store.h"
#include "core/platform/share_service.h"
#include "core/platform/share_service_provider.h"
#include "core/state/container.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/theme_controller.h"
#include "core/utils/zip_writer.h"
#include "features/payroll/domain/payroll_sheets.h"
#include "features/settings/data/org_requisites_providers.h"
#include "features/shifts/data/work_time_providers.h"
#include "features/shifts/domain/timesheet.h"
#include "features/shifts/presentation/timesheet_screen.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace lapidor;

namespace {

constexpr int staffCount = 100;
// The fixtures agree on this month by hand: staffDays writes March 2024 dates, bareTimesheetXlsx
// has 31 day columns and a March title, and ProgramExport pages back to this key. Moving to
// another month means changing all of them together.
const QString month = QStringLiteral("2024-03");
const QString orgName = QStringLiteral("ООО «Гранит-Мемориал»");
constexpr double ratioGoal = 1.5;
constexpr double gapGoalMs = 16.0;

// March 2024 for each employee: weekdays worked, 8 to 9 hours with an hour's lunch.
QList<WorkDay> staffDays()
{
    static const QStringList surnames { QStringLiteral("Ковалёв"), QStringLiteral("Бондаренко"),
        QStringLiteral("Лукашевич"), QStringLiteral("Шмидт"), QStringLiteral("Жуковская"),
        QStringLiteral("Новик"), QStringLiteral("Сидоренко"), QStringLiteral("Григорьева") };
    static const QStringList names { QStringLiteral("Андрей Петрович"),
        QStringLiteral("Ольга Сергеевна"), QStringLiteral("Игорь"), QStringLiteral("Наталья"),
        QStringLiteral("Пётр Иванович") };
    QList<WorkDay> days;
    for (int n = 0; n < staffCount; ++n) {
        // Surname and first name repeat after 8 × 5 = 40 employees, so the running number keeps
        // names distinct: n = 0 and n = 40 share both and differ by the ending 1 or 41.
        const QString name = surnames.at(n % surnames.size()) + u' '
            + names.at((n / surnames.size()) % names.size()) + u' ' + QString::number(n + 1);
        for (int d = 1; d <= 31; ++d) {
            // dayOfWeek runs from 1 for Monday to 7 for Sunday, so this drops weekends. March 2024
            // begins on a Friday, which leaves 21 days for each employee.
            if (QDate(2024, 3, d).dayOfWeek() > 5)
                continue;
            WorkDay day;
            day.userId = QStringLiteral("user-%1").arg(n);
            day.userName = name;
            day.date = QStringLiteral("2024-03-%1").arg(d, 2, 10, QLatin1Char('0'));
            WorkSpan span;
            // The start varies by employee and the end by employee and day, so the cells do not
            // all hold the same number. For n = 1 on the 1st the span is 8:07 to 17:12, 9 h 05 min
            // with the lunch hour inside it.
            span.start = DateTime::local(2024, 3, d, 8, (n * 7) % 30);
            span.end = DateTime::local(2024, 3, d, 17, (n * 11 + d) % 60);
            span.breaks.append(WorkBreak { DateTime::local(2024, 3, d, 12, 0),
                DateTime::local(2024, 3, d, 13, 0), QStringLiteral("lunch") });
            day.spans.append(span);
            days.append(day);
        }
    }
    return days;
}

// ---- The bare writer ----

void appendNumber(QByteArray &out, double value)
{
    // The shortest form of a double that reads back exactly takes at most 24 characters, so
    // to_chars cannot run out of room here. It also ignores the locale: 8.1 gets a point, as the
    // XML needs, and 8.0 becomes 8.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// An overload beside the double one, so that counts stay whole. A plain int converts equally well
// to either and would not compile, which is why callers cast to qint64.
void appendNumber(QByteArray &out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void appendEscaped(QByteArray &out, const QString &text)
{
    // Going byte by byte is sound because every byte of a multi-byte UTF-8 character is 0x80 or
    // above and cannot match one of the ASCII cases. Each source byte is looked at once, so the
    // ampersand of an inserted entity is not escaped again.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default:
            out.append(c);
        }
    }
}

// Writes a cell name such as AI5 from a column counted from 0 and a row counted from 1.
void appendReference(QByteArray &out, int column, int row)
{
    char letters[4];
    int length = 0;
    // Letters are digits from 1 to 26 with no zero, hence the n - 1 in both places. Column 34, the
    // sheet's last, starts at n = 35: 34 % 26 = 8 gives I, then n = 34 / 26 = 1 gives A.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters[length++] = char('A' + (n - 1) % 26);
    // The loop above yields the last letter first, so they are written out backwards: I, A becomes
    // AI.
    while (length > 0)
        out.append(letters[--length]);
    appendNumber(out, qint64(row));
}

// Streams one worksheet into a single buffer, strictly forwards: row() first, then that row's
// cells from left to right, and finish() once at the end. Texts are stored inline in their cells,
// so the workbook needs no shared strings part.
class BareSheet
{
public:
    void row()
    {
        // Opening a row closes the one before it, so callers have no end call to make. Two calls
        // in succession leave an empty row.
        if (m_column >= 0)
            m_xml.append("</row>");
        ++m_row;
        m_column = 0;
        m_xml.append("<row r=\"");
        appendNumber(m_xml, qint64(m_row));
        m_xml.append("\">");
    }
    // Writes nothing and only moves the column on. The gap survives because each cell carries its
    // own reference.
    void skip() { ++m_column; }
    void text(const QString &value)
    {
        open();
        m_xml.append("\" t=\"inlineStr\"><is><t>");
        appendEscaped(m_xml, value);
        m_xml.append("</t></is></c>");
    }
    // The type of value picks the appendNumber overload, so the argument has to be a double or a
    // qint64.
    template <class N> void number(N value)
    {
        open();
        m_xml.append("\"><v>");
        appendNumber(m_xml, value);
        m_xml.append("</v></c>");
    }
    // Appends the closing tags to the buffer itself, so a second call would write them twice.
    QByteArray finish()
    {
        if (m_column >= 0)
            m_xml.append("</row>");
        m_xml.append("</sheetData></worksheet>");
        return m_xml;
    }

private:
    // Leaves the r attribute's quote open: text() and number() start with the closing quote, since
    // the attributes that follow differ between them.
    void open()
    {
        m_xml.append("<c r=\"");
        appendReference(m_xml, m_column++, m_row);
    }

    QByteArray m_xml = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    int m_row = 0;
    // Below zero means that no row is open yet; row() and finish() use it to decide whether there
    // is a row to close.
    int m_column = -1;
};

double hours(int minutes)
{
    // A tenth of an hour is 6 minutes, so this rounds to whole tenths and scales back: 485 minutes
    // is 80.83, then 81, then 8.1 hours. Dividing by 6.0 keeps the fraction that integer division
    // would drop before rounding.
    return std::round(minutes / 6.0) / 10.0;
}

QByteArray bareTimesheetXlsx(const QList<TimesheetRow> &rows, const DateTime &modified)
{
    constexpr int days = 31;
    BareSheet sheet;
    sheet.row();
    sheet.text(QStringLiteral("Организация: ") + orgName);
    sheet.row();
    sheet.text(QStringLiteral("Табель учёта использования рабочего времени"));
    sheet.row();
    sheet.text(QStringLiteral("за март 2024"));
    // Row 4 stays empty and the header goes to row 5, filling columns A to AI: number, name, 31
    // days and two totals.
    sheet.row();
    sheet.row();
    sheet.text(QStringLiteral("№"));
    sheet.text(QStringLiteral("ФИО"));
    for (int d = 1; d <= days; ++d)
        sheet.text(QString::number(d));
    sheet.text(QStringLiteral("Дни"));
    sheet.text(QStringLiteral("Часы"));
    qint64 number = 0;
    qint64 allDays = 0;
    qint64 allMinutes = 0;
    for (const TimesheetRow &line : rows) {
        sheet.row();
        sheet.number(++number);
        sheet.text(line.userName);
        // The dates of the month in order: the map's keys are "YYYY-MM-DD".
        auto it = line.minutesByDate.constBegin();
        for (int d = 1; d <= days; ++d) {
            // Takes the day from the last two characters of the key, so the map must hold dates of
            // a single month for the comparison with d to be right.
            const auto dayOf
                = [](const QString &date) { return QStringView(date).right(2).toInt(); };
            // One pass over the map serves the whole row, as both sides ascend. With keys for the
            // 1st and the 4th, d = 2 moves on to the 4th, d = 2 and 3 get the letter, and d = 4
            // gets its hours. A day present with zero minutes gets the letter too.
            while (it != line.minutesByDate.constEnd() && dayOf(it.key()) < d)
                ++it;
            if (it != line.minutesByDate.constEnd() && dayOf(it.key()) == d && it.value() > 0)
                sheet.number(hours(it.value()));
            else
                sheet.text(QStringLiteral("В"));
        }
        sheet.number(qint64(line.days()));
        sheet.number(hours(line.totalMinutes()));
        allDays += line.days();
        allMinutes += line.totalMinutes();
    }
    sheet.row();
    // Column A stays empty, the label takes B, and the 31 skips pass C to AG, which puts the
    // totals in AH and AI under their headings.
    sheet.skip();
    sheet.text(QStringLiteral("ИТОГО"));
    for (int d = 1; d <= days; ++d)
        sheet.skip();
    sheet.number(allDays);
    // The grand total is rounded once from the summed minutes, so it can differ from the sum of
    // the column: two rows of 483 minutes show 8.1 each, while 966 minutes give 16.1.
    sheet.number(hours(int(allMinutes)));

    // A reader follows these parts by reference: _rels/.rels names the workbook, the workbook's
    // sheet carries rId1, and the workbook's own rels file resolves that id to sheet1.xml. Names,
    // ids and targets must be changed together.
    ZipWriter zip(modified);
    zip.add(QStringLiteral("[Content_Types].xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
        "Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"xml\" ContentType=\"application/xml\"/><Override "
        "PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
        "PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
    zip.add(QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    zip.add(QStringLiteral("xl/workbook.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"Табель\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    // Targets here are relative to the workbook's folder, so worksheets/sheet1.xml means
    // xl/worksheets/sheet1.xml. The id rId1 is separate from the one in _rels/.rels, as ids are
    // local to each rels file.
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>");
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet.finish());
    return zip.finish();
}

// ---- The program's side ----

class MemoryWorkTime : public WorkTimeStore
{
public:
    explicit MemoryWorkTime(QList<WorkDay> days)
        : m_days(std::move(days))
    { }
    QCoro::Task<QList<WorkDay>> userDays(QString, QString, QString) override { co_return {}; }
    // Ignores the month asked for and hands out the March days each time, also while ProgramExport
    // is still paging back to March. The list is implicitly shared, so the copy does not duplicate
    // the days.
    QCoro::Task<QList<WorkDay>> monthDays(QString) override { co_return QList<WorkDay>(m_days); }
    QCoro::Task<QList<WorkTimeApproval>> approvals(QString, QString) override { co_return {}; }
    QCoro::Task<void> save(WorkDay) override { co_return; }
    QCoro::Task<void> approve(WorkTimeApproval) override { co_return; }

private:
    QList<WorkDay> m_days;
};

// Keeps nothing: writes are dropped and a read finds no value, even for a key just written.
class MemoryStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

// Takes the file as a save dialog would, at once; notes its size.
class NotingShare : public ShareService
{
public:
    QCoro::Task<bool> shareFile(QString filePath) override
    {
        // ProgramExport::run takes the growth of sizes as the sign that the file has arrived, so
        // each shared file must add exactly one entry.
        sizes.push_back(QFileInfo(filePath).size());
        co_return true;
    }
    std::vector<qint64> sizes;
};

// Records the gaps of a 1 ms timer on the UI thread while it lives.
class GapMonitor
{
public:
    GapMonitor()
    {
        // The timer fires only when the UI thread returns to its event loop, so a long gap between
        // ticks shows how long something held that thread. About 1 ms between ticks is the idle
        // level.
        m_tick.setInterval(1);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { stamp(); });
        m_clock.start();
        m_tick.start();
    }
    // The gap up to now counts too: work that ended the run without a turn of the loop.
    double longestMs()
    {
        stamp();
        return m_longest;
    }

private:
    void stamp()
    {
        // Times are milliseconds since the monitor was made, and the first gap is counted from
        // that moment. Stamps at 1.0, 2.1 and 9.5 give gaps of 1.0, 1.1 and 7.4, and the longest
        // is 7.4.
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

// Holds one TimesheetScreen, opened on March with its data loaded, for repeated exports. The
// set-up happens in the constructor, so run() times nothing but the export.
class ProgramExport
{
public:
    ProgramExport()
        : m_share(std::make_shared<NotingShare>())
        , m_container(std::vector<Override> {
              secureStorageProvider.overrideWithValue(std::make_shared<MemoryStore>()),
              workTimeStoreProvider.overrideWithValue(
                  std::shared_ptr<WorkTimeStore>(std::make_shared<MemoryWorkTime>(staffDays()))),
              // No tenant: the organisation's line is the placeholder, with no request.
              orgRequisitesDatasourceProvider.overrideWithValue(
                  std::make_shared<OrgRequisitesDatasource>(nullptr, QString())),
              shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(m_share)),
          })
    {
        m_window.resize(1000, 800);
        m_screen = new TimesheetScreen(m_container, &m_window);
        m_screen->setGeometry(0, 0, 1000, 800);
        // The window has to be shown although it is offscreen: isVisible() is false for a child of
        // a hidden window, and the waits here and in run() depend on it.
        m_window.show();
        // March 2024, whatever today is.
        auto *previous = m_screen->findChild<QToolButton *>(QStringLiteral("ts-prev"));
        // No events are processed between the clicks, so this relies on a click changing the shown
        // month at once, and on the screen starting at March 2024 or later; otherwise the loop
        // would not end.
        while (m_screen->monthKeyShown() != month)
            previous->click();
        m_button = m_screen->findChild<QToolButton *>(QStringLiteral("ts-export"));
        auto *list = m_screen->findChild<QWidget *>(QStringLiteral("ts-list"));
        // Waits until the list is shown, the export button can be pressed and no background task
        // is left, so that loading does not spill into the first export.
        while (!(list->isVisible() && m_button->isEnabled() && runningTasks().isEmpty()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Deletes the screen while the window and the container are still alive. A deleted child
    // leaves its parent, so m_window does not delete it a second time.
    ~ProgramExport() { delete m_screen; }

    // One click, until the file is shared and the button back; the longest UI gap meanwhile.
    double run(double *longestGapMs)
    {
        // Read before the click, because a share that finished within click() itself would
        // otherwise go unnoticed and the wait below would not end.
        const size_t shared = m_share->sizes.size();
        GapMonitor gaps;
        QElapsedTimer clock;
        clock.start();
        m_button->click();
        // The shared file alone is not enough: click() does nothing on a disabled button, so the
        // next run would wait for a file that does not come. The ticks of the gap monitor also
        // wake the loop, so the conditions are checked again without other events.
        while (m_share->sizes.size() == shared || !m_button->isVisible() || !m_button->isEnabled()
            || !runningTasks().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        *longestGapMs = gaps.longestMs();
        return ms;
    }

    // Needs at least one finished run, since back() on an empty vector is undefined.
    qint64 lastSize() const { return m_share->sizes.back(); }

private:
    // Declared before m_container, whose initialiser uses it: members are initialised in the order
    // of declaration.
    std::shared_ptr<NotingShare> m_share;
    ProviderContainer m_container;
    QWidget m_window;
    TimesheetScreen *m_screen = nullptr;
    QToolButton *m_button = nullptr;
};

// The bare export: the bare bytes written to a file, all on the UI thread.
double bareExport(const QList<TimesheetRow> &rows, double *longestGapMs)
{
    // No event loop turns in this function, so the timer does not fire and the longest gap comes
    // out as the whole run.
    GapMonitor gaps;
    QElapsedTimer clock;
    clock.start();
    {
        // The inner block ends before the clock is read, so flushing and closing the file and
        // removing the directory count in the time.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("tabel-2024-03.xlsx")));
        const QByteArray bytes = bareTimesheetXlsx(rows, DateTime::now());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "bare write failed\n");
            // Status 2 sets a failed write apart from a missed goal, which ends with 1.
            std::exit(2);
        }
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *longestGapMs = gaps.longestMs();
    return ms;
}

// Takes a copy, so the caller's samples keep their order. The list must not be empty; an even
// count averages the middle two, so 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class F> double milliseconds(F &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the medians have at least one
    // sample. With the odd default the median is a measured value, not an average of two.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    ThemeController theme(ThemeMode::Light, [] { return false; });

    // Built once, outside the timing, and given to both writers, so the first measure compares
    // writing alone. The moment passed in is fixed, so it does not depend on the day of the run.
    const QList<TimesheetRow> rows
        = buildTimesheet(staffDays(), month, DateTime::local(2024, 4, 1, 12, 0));
    const DateTime modified = DateTime::now();

    // The workbook's bytes.
    qint64 programBytes = 0;
    qint64 bareBytes = 0;
    const auto program
        = [&] { programBytes = buildTimesheetXlsx(orgName, rows, month, modified).size(); };
    const auto bare = [&] { bareBytes = bareTimesheetXlsx(rows, modified).size(); };
    // Three untimed rounds let first-use costs such as allocation and cold caches fall outside the
    // samples.
    for (int i = 0; i < 3; ++i) {
        program();
        bare();
    }
    std::vector<double> programMs, bareMs;
    for (int i = 0; i < pairs; ++i) {
        if (i % 2) {
            programMs.push_back(milliseconds(program));
            bareMs.push_back(milliseconds(bare));
        } else {
            bareMs.push_back(milliseconds(bare));
            programMs.push_back(milliseconds(program));
        }
    }
    const double ratio = median(programMs) / median(bareMs);

    // The export through the screen.
    ProgramExport screen;
    std::vector<double> exportMs, exportGaps, bareExportMs, bareGaps;
    double gap = 0;
    screen.run(&gap); // warm-up
    bareExport(rows, &gap);
    for (int i = 0; i < pairs; ++i) {
        if (i % 2) {
            // Each run overwrites gap, so it has to be stored before the other side runs.
            exportMs.push_back(screen.run(&gap));
            exportGaps.push_back(gap);
            bareExportMs.push_back(bareExport(rows, &gap));
            bareGaps.push_back(gap);
        } else {
            bareExportMs.push_back(bareExport(rows, &gap));
            bareGaps.push_back(gap);
            exportMs.push_back(screen.run(&gap));
            exportGaps.push_back(gap);
        }
    }
    // The goal is judged by the median, so a single disturbed run does not fail it; the worst gap
    // is only printed.
    const double gapMedian = median(exportGaps);

    std::printf("timesheet XLSX, %d staff x 31 days, %d interleaved pairs per measure\n",
        staffCount, pairs);
    std::printf("workbook bytes: program median %.2f ms (%lld bytes), bare writer median %.2f ms "
                "(%lld bytes); ratio %.2f (goal: at most %.1f)\n",
        median(programMs), programBytes, median(bareMs), bareBytes, ratio, ratioGoal);
    std::printf("export from the click: program median %.2f ms (file %lld bytes), bare "
                "build-and-write on the UI thread median %.2f ms\n",
        median(exportMs), screen.lastSize(), median(bareExportMs));
    std::printf("longest UI-thread gap during the export: program median %.2f ms, worst %.2f ms "
                "(goal: median at most %.0f ms); bare median %.2f ms\n",
        gapMedian, *std::max_element(exportGaps.begin(), exportGaps.end()), gapGoalMs,
        median(bareGaps));
    // Both goals must hold: a ratio of 1.2 with a median gap of 20 ms still counts as not met. The
    // bare export's figures are printed for comparison and do not affect the result.
    const bool met = ratio <= ratioGoal && gapMedian <= gapGoalMs;
    if (!met)
        std::printf("GOAL NOT MET\n");
    return met ? 0 : 1;
}
