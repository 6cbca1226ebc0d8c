// The leads screen opened over 5,000 leads: a loopback server answers GET /leads with 5,000
// lead documents as the program writes them (a history of stage and owner changes, notes and
// calls, some corrected, owners, budgets, links), about 1 KiB each. The program side makes the
// LeadsScreen in a 1000x800 window (offscreen) on a fresh container over one REST client, and
// counts until the list's first rows are made and the window repainted; the bare side fetches
// the same answer with a QNetworkAccessManager and parses it with QJsonDocument on the UI thread
// (both free their parsed answer outside the wall count: the program's reader after it has
// handed over the leads). The CPU time of the process and the growth of its resident peak
// count each side's whole run, freeing included (the program's until the screen is closed and
// its workers are idle).
// The sides alternate, each pair in swapped order from the last. A 1 ms timer on the UI thread
// gives the longest time its event loop did not turn while the screen came up (and 100 ms
// after), while the open screen reloads its leads, and while the list turns into the board and
// back.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/lapidor_bench_leads_list [pairs]
#include "bench_list_screen.h"
#include "core/theme/theme_controller.h"
#include "features/leads/presentation/lead_row.h"
#include "features/leads/presentation/leads_kanban.h"
#include "features/leads/presentation/leads_screen.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QToolButton>

using namespace lapidor;

namespace {

using bench::localIso;
using bench::people;

constexpr int leadCount = 5000;

const char *const interests[]
    = { "Памятник из габбро-диабаза, стела 100×50, портрет", "Двойной памятник на семейное место",
          "Гранитная ограда 2×2 м и плитка", "Замена старого памятника, демонтаж",
          "Гравировка на существующем памятнике", "Благоустройство: плитка, щебень, лавочка" };
const char *const cemeteries[] = { "Северное кладбище, г. Минск", "Восточное кладбище, г. Минск",
    "Чижовское кладбище, г. Минск", "Западное кладбище, Минский р-н" };
const char *const sources[] = { "PHONE", "SITE", "MESSENGER", "VISIT", "REFERRAL" };
const char *const managers[][2] = { { "u-1", "Анна Петрова" }, { "u-2", "Ольга Мельник" },
    { "u-3", "Денис Кравченко" }, { "u-4", "Наталья Шевчук" } };
// The stages along the funnel, and where the leads stand: most open, a third closed.
const char *const funnel[] = { "INQUIRY", "CONTACTED", "QUALIFIED", "SITE_SURVEY", "DESIGN" };
const char *const standing[] = { "INQUIRY", "INQUIRY", "INQUIRY", "CONTACTED", "CONTACTED",
    "CONTACTED", "QUALIFIED", "QUALIFIED", "SITE_SURVEY", "DESIGN", "DEFERRED", "WON", "WON", "WON",
    "LOST", "LOST", "LOST", "LOST", "CONTACTED", "QUALIFIED" };

Json by(int n)
{
    return managers[n % 4][0];
}

Json byName(int n)
{
    return managers[n % 4][1];
}

// Lead n, received n × 37 minutes before now, moved along the funnel to its stage.
Json leadDocument(int n, const QDateTime &now)
{
    const QDateTime received = now.addSecs(-qint64(n) * 37 * 60 - 600);
    const std::string stage = standing[n % 20];
    const int owner = n % 4;
    Json history = Json::array(
        { Json { { "kind", "STAGE" }, { "at", localIso(received) }, { "from", nullptr },
            { "to", "INQUIRY" }, { "by", by(n + 1) }, { "byName", byName(n + 1) } } });
    history.push_back(Json { { "kind", "OWNER" }, { "at", localIso(received.addSecs(60)) },
        { "from", nullptr }, { "to", by(owner) }, { "toName", byName(owner) }, { "by", by(n + 1) },
        { "byName", byName(n + 1) }, { "reason", "auto" } });
    std::string current = "INQUIRY";
    QDateTime at = received.addSecs(600);
    const auto move = [&](const std::string &to, Json extra = Json::object()) {
        Json entry { { "kind", "STAGE" }, { "at", localIso(at) }, { "from", current }, { "to", to },
            { "by", by(owner) }, { "byName", byName(owner) } };
        entry.update(extra);
        history.push_back(std::move(entry));
        current = to;
        at = at.addSecs(3600 * 5);
    };
    const bool closed = stage == "WON" || stage == "LOST" || stage == "DEFERRED";
    const int reach = closed
        ? 1 + n % 4
        : int(std::find(std::begin(funnel), std::end(funnel), stage) - std::begin(funnel));
    for (int s = 1; s <= reach && s < 5; ++s)
        move(funnel[s]);
    Json document { { "id", "lead-" + std::to_string(100000 + n) },
        { "contactName", people[n % 12] },
        { "phone",
            n % 7 == 0 ? Json(nullptr) : Json("+375 29 611-" + std::to_string(1000 + n % 9000)) },
        { "stage", stage }, { "source", sources[n % 5] }, { "interest", interests[n % 6] },
        { "cemetery", n % 3 == 0 ? Json(nullptr) : Json(cemeteries[n % 4]) },
        { "budgetKopecks", n % 4 == 0 ? Json(nullptr) : Json(180000 + (n % 40) * 10000) },
        { "ownerId", by(owner) }, { "ownerName", byName(owner) }, { "conversationId", nullptr },
        { "receivedAt", localIso(received) }, { "stageChangedAt", localIso(at) },
        { "deleted", false } };
    if (stage == "DEFERRED") {
        move("DEFERRED", Json { { "until", localIso(now.addDays(30)) } });
        document["deferredUntil"] = localIso(now.addDays(30));
        document["stageBeforeDeferral"] = funnel[reach];
    } else if (stage == "WON") {
        move("WON");
        document["customerId"] = "customer-" + std::to_string(n % 700);
        document["orderId"] = "order-" + std::to_string(n);
        document["closedAt"] = localIso(at);
    } else if (stage == "LOST") {
        move("LOST", Json { { "reason", "PRICE" } });
        document["lostReason"] = "PRICE";
        document["lostComment"] = "Рассчитывали уложиться в 1 800 BYN за комплекс.";
        document["closedAt"] = localIso(at);
    }
    // A third of the new ones still wait for their first answer, some past the deadline.
    if (stage != "INQUIRY" || n % 3 != 0) {
        document["firstTouchAt"] = localIso(received.addSecs(300));
        document["firstTouchBy"] = by(owner);
        document["firstTouchSrc"] = "msg_out";
    }
    Json activities = Json::array();
    for (int a = 0; a < n % 3; ++a) {
        activities.push_back(Json { { "kind", a == 0 ? "CALL_OK" : "NOTE" },
            { "at", localIso(received.addSecs(900 + a * 60)) },
            { "body", "Обсудили размеры и камень, выслал примеры в Viber." }, { "by", by(owner) },
            { "byName", byName(owner) } });
    }
    document["history"] = std::move(history);
    document["activities"] = std::move(activities);
    if (n % 9 == 1) {
        const qint64 micros = received.addSecs(900).toMSecsSinceEpoch() * 1000;
        document["activityEdits"] = Json { { "a" + std::to_string(micros),
            Json::array({ Json { { "at", localIso(received.addSecs(1200)) },
                { "body", "Перезвонить после 18:00." }, { "by", by(owner) },
                { "byName", byName(owner) } } }) } };
    }
    document["revision"] = 1 + n % 5;
    return document;
}

std::string leadsAnswer()
{
    const QDateTime now = QDateTime::currentDateTime();
    Json items = Json::array();
    for (int n = 0; n < leadCount; ++n)
        items.push_back(leadDocument(n, now));
    return jsonDumpUtf8(Json { { "items", std::move(items) } });
}

// The leads screen, shown once its list has rows.
bench::Timing openLeads(bench::ScreenSide &side)
{
    return side.open([](ProviderContainer &container,
                         QWidget *window) { return new LeadsScreen(container, window); },
        [](QWidget *screen) { return !static_cast<LeadsScreen *>(screen)->rows().isEmpty(); });
}

// The screen reloads its leads (its refresh button) until the list's rows are made anew from the new
// answer; the old list of 5,000 goes meanwhile.
bench::Timing reload(bench::ScreenSide &side)
{
    auto *screen = static_cast<LeadsScreen *>(side.screen());
    const QPointer<LeadRow> old = screen->rows().value(0);
    auto *refresh = screen->findChild<QToolButton *>(QStringLiteral("leads-refresh"));
    return bench::timeUntil([refresh] { refresh->click(); },
        [&side, screen, &old] {
            if (old || screen->rows().isEmpty())
                return false;
            side.repaint();
            return true;
        });
}

// The list becomes the board (until its cards are painted), or the board the list.
bench::Timing toggleBoard(bench::ScreenSide &side)
{
    auto *screen = static_cast<LeadsScreen *>(side.screen());
    const bool toBoard = !screen->isBoardMode();
    return bench::timeUntil([screen, toBoard] { screen->setBoardMode(toBoard); },
        [&side] {
            side.repaint();
            return true;
        });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    ThemeController theme(ThemeMode::Light, [] { return false; });
    const bench::AnswerServer server(
        { { "/api/leads", leadsAnswer() }, { "/api/settings/leadSla", R"({"value":null})" } });

    bench::ScreenSide program(server);
    const bench::Pairs opening
        = bench::measureOpening(server, "/api/leads", leadCount, pairs, [&program] {
              const bench::Timing timing = openLeads(program);
              program.close();
              return timing;
          });

    // Reloads of the open screen: each drops the list before.
    openLeads(program);
    std::vector<double> reloadGaps;
    for (int i = 0; i < pairs; ++i)
        reloadGaps.push_back(reload(program).longestGapMs);

    // The board: its columns make only the cards in view.
    auto *screen = static_cast<LeadsScreen *>(program.screen());
    std::vector<double> boardGaps, listGaps;
    int cards = 0;
    for (int i = 0; i < pairs; ++i) {
        boardGaps.push_back(toggleBoard(program).longestGapMs);
        cards = int(
            screen->board()
                ->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^kanban-card-lead")))
                .size());
        listGaps.push_back(toggleBoard(program).longestGapMs);
    }
    const int rows = int(screen->rows().size());
    program.close();

    char what[160];
    std::snprintf(what, sizeof what, "leads screen over %d leads (GET /leads answer %.1f MiB)",
        leadCount, double(server.size("/api/leads")) / (1 << 20));
    bool met = bench::report(what, opening);
    met = bench::reportGaps("reload", reloadGaps) && met;
    const auto reportToggle = [](const char *step, const std::vector<double> &gaps) {
        const double gap = benchMedian(gaps);
        std::printf("  %s: longest UI gap median %.1f ms (worst %.1f ms), goal <= %.0f ms: %s\n",
            step, gap, *std::max_element(gaps.begin(), gaps.end()), bench::gapGoalMs,
            gap <= bench::gapGoalMs ? "met" : "NOT met");
        return gap <= bench::gapGoalMs;
    };
    met = reportToggle("list to board", boardGaps) && met;
    met = reportToggle("board to list", listGaps) && met;
    std::printf("  %d rows made in the list, %d cards on the board\n", rows, cards);
    return met ? 0 : 1;
}
