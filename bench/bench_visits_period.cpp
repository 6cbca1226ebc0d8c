// The surveyor's day screen over one period of 1,000 site visits: a loopback server answers
// GET /site-visits (the day's from and to) with 1,000 visit documents as the program and the
// field staff write them (status logs, burial places, half of them done with a full checklist
// and their photos). The program side makes the SiteVisitsScreen of that day in a 1000x800
// window (offscreen) on a fresh container over one REST client, and counts until the list's
// first rows are made and the window repainted; the bare side fetches the same answer with a
// QNetworkAccessManager and parses it with QJsonDocument on the UI thread (both free their
// parsed answer outside the wall count: the program's reader after it has handed over the
// visits; the CPU time and the resident peak's growth count each side's whole run, freeing
// included). The sides
// alternate, each pair in swapped order from the last. A 1 ms timer on the UI thread gives the
// longest time its event loop did not turn while the screen came up (and 100 ms after). Run:
// QT_QPA_PLATFORM=offscreen build-rel/bench/lapidor_bench_visits_period [pairs]
#include "bench_list_screen.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/list_tile.h"
#include "features/site_visits/presentation/site_visits_screen.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>

using namespace lapidor;

namespace {

using bench::localIso;
using bench::people;

constexpr int visitCount = 1000;

const char *const surveyors[] = { "Виктор Шульга", "Андрей Ничипорук", "Олег Сидоренко" };
const char *const places[][5] = { { "Северное кладбище", "14", "3", "7", "14-03-007" },
    { "Восточное кладбище", "52", "11", "4", "52-11-004" },
    { "Чижовское кладбище", "8", "2", "19", "08-02-019" },
    { "Кладбище «Колодищи»", "3", "6", "2", "К-3/6-2" } };
const char *const angles[] = { "OVERALL", "FROM_FOOT", "FROM_HEAD", "EXISTING_CLOSEUP" };

Json checklist(int n)
{
    return Json { { "cemeteryType", "REGULAR" }, { "plotAccountNumber", places[n % 4][4] },
        { "maxHeightCm", n % 2 == 0 ? Json(120) : Json(nullptr) },
        { "plotLengthCm", 200 + (n % 3) * 20 }, { "plotWidthCm", 100 + (n % 4) * 20 },
        { "diagonal1Cm", 224 }, { "diagonal2Cm", n % 3 == 0 ? 227 : 224 },
        { "slopePercent", n % 4 == 1 ? Json(3.5) : Json(0) }, { "fenceExists", n % 2 == 1 },
        { "fenceInnerLengthCm", n % 2 == 1 ? Json(190) : Json(nullptr) },
        { "fenceInnerWidthCm", n % 2 == 1 ? Json(110) : Json(nullptr) },
        { "obstacles", n % 3 == 0 ? Json::array({ "TREES" }) : Json::array() },
        { "headSide", std::string(1, "NESW"[n % 4]) }, { "soilSettlement", "SETTLED" },
        { "soilType", n % 3 == 0 ? "SAND" : "LOAM" }, { "groundwaterHigh", n % 5 == 2 },
        { "foundation", n % 2 == 0 ? "PAD" : "STRIP" },
        { "existingItems", n % 2 == 0 ? Json::array({ "TEMP_CROSS" }) : Json::array() },
        { "existingCondition", n % 2 == 0 ? Json("GOOD") : Json(nullptr) },
        { "demolition", n % 2 == 0 ? "PARTIAL" : "NONE" },
        { "demolitionWeightKg", n % 2 == 0 ? Json(40) : Json(nullptr) },
        { "wasteRemoval", n % 2 == 0 ? Json(true) : Json(nullptr) },
        { "vehicleAccess", n % 3 == 2 ? "TO_PATH" : "TO_PLOT" },
        { "carryDistanceM", n % 3 == 2 ? Json(35) : Json(nullptr) }, { "liftNeeded", false },
        { "surveyorNote",
            n % 3 == 1 ? Json("Сосед просил не ставить технику на его участок.")
                       : Json(nullptr) } };
}

// Visit n of the day, planned n × 86 s after its midnight.
Json visitDocument(int n, const QDateTime &midnight)
{
    const std::string id = "visit-" + std::to_string(100000 + n);
    const QDateTime planned = midnight.addSecs(qint64(n) * 86);
    const QDateTime created = planned.addDays(-3);
    const char *const *place = places[n % 4];
    const char *const field = "u-7";
    Json log = Json::array({ Json {
        { "from", nullptr }, { "to", "PLANNED" }, { "by", "u-1" }, { "at", localIso(created) } } });
    std::string status = "PLANNED";
    const auto step = [&](const char *to, const QDateTime &at, const char *who) {
        log.push_back(
            Json { { "from", status }, { "to", to }, { "by", who }, { "at", localIso(at) } });
        status = to;
    };
    const bool done = n % 2 == 0;
    if (n % 5 != 4)
        step("CONFIRMED", created.addDays(2), "u-1");
    if (done) {
        step("ENROUTE", planned.addSecs(-1800), field);
        step("ONSITE", planned.addSecs(300), field);
        step("DONE", planned.addSecs(5400), field);
    }
    Json document { { "id", id }, { "contactName", people[n % 12] },
        { "phone", "+375 29 611-" + std::to_string(1000 + n) },
        { "address",
            std::string(place[0]) + ", участок " + place[1] + ", ряд " + place[2] + ", место "
                + place[3] },
        { "burial",
            { { "cemetery", place[0] }, { "section", place[1] }, { "row", place[2] },
                { "place", place[3] } } },
        { "surveyor", surveyors[n % 3] }, { "plannedAt", localIso(planned) },
        { "durationMin", n % 5 == 4 ? 180 : 120 }, { "zone", n % 5 == 4 ? "REGION" : "CITY" },
        { "status", status }, { "clientPresent", n % 3 != 0 },
        { "leadId", n % 4 == 0 ? Json("lead-" + std::to_string(n)) : Json(nullptr) },
        { "deleted", false }, { "statusLog", std::move(log) }, { "createdAt", localIso(created) },
        { "revision", 1 + n % 4 } };
    if (done) {
        document["checklist"] = checklist(n);
        Json photos = Json::array();
        for (int a = 0; a < 3 + n % 2; ++a) {
            const std::string photoId = id + "-photo-" + std::to_string(a);
            photos.push_back(Json { { "id", photoId }, { "angle", angles[a] }, { "chunks", 0 },
                { "bytes", 184320 + a * 1024 },
                { "takenAt", localIso(planned.addSecs(600 + a * 60)) }, { "by", field },
                { "mediaId", photoId }, { "fileKey", "site_visit/" + photoId + ".jpg" },
                { "url", "/api/media/" + photoId } });
        }
        document["photos"] = std::move(photos);
        document["completedAt"] = localIso(planned.addSecs(5400));
    }
    return document;
}

std::string visitsAnswer(QDate day)
{
    const QDateTime midnight(day, QTime(0, 0));
    Json items = Json::array();
    for (int n = 0; n < visitCount; ++n)
        items.push_back(visitDocument(n, midnight));
    return jsonDumpUtf8(Json { { "items", std::move(items) } });
}

// The day's screen, shown once its list has its first row.
bench::Timing openDay(bench::ScreenSide &side, QDate day)
{
    return side.open(
        [day](ProviderContainer &container, QWidget *window) {
            return new site_visits::SiteVisitsScreen(container, day, window);
        },
        [](QWidget *screen) {
            return screen->findChild<ListTile *>(QStringLiteral("visit-visit-100000")) != nullptr;
        });
}

// The rows made so far.
int rowsOf(const QWidget *screen)
{
    return int(screen->findChildren<ListTile *>(QRegularExpression(QStringLiteral("^visit-visit-")))
                   .size());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    ThemeController theme(ThemeMode::Light, [] { return false; });
    const QDate day = QDate::currentDate();
    const bench::AnswerServer server({ { "/api/site-visits", visitsAnswer(day) } });

    bench::ScreenSide program(server);
    int rows = 0;
    const bench::Pairs opening
        = bench::measureOpening(server, "/api/site-visits", visitCount, pairs, [&] {
              const bench::Timing timing = openDay(program, day);
              rows = rowsOf(program.screen());
              program.close();
              return timing;
          });
    char what[160];
    std::snprintf(what, sizeof what,
        "site visits screen over one period of %d visits (GET /site-visits answer %.1f MiB)",
        visitCount, double(server.size("/api/site-visits")) / (1 << 20));
    const bool met = bench::report(what, opening);
    std::printf("  %d rows made by the time the screen was closed\n", rows);
    return met ? 0 : 1;
}
