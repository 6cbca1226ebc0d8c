/*
 * Builds the gallery pictures of the training drill, the attestation list and a single
 * attestation, with the API client talking to a fake backend. A state string picks both the
 * backend's replies and the steps taken on the page. TrainingGalleryHost registers the replies,
 * makes the providers and builds the page; the builder then waits for a named widget, types or
 * clicks where the state asks for it and waits for the outcome. Each builder ends with a few
 * rounds of event processing before it returns the host. The last function turns the state names
 * into entries.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/in_window_dialog.h"
#include "features/training/presentation/attestation_detail.h"
#include "features/training/presentation/attestation_screen.h"
#include "features/training/presentation/training_drill_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor::test {

// A training page of a signed-in user over a fake backend that answers what the page asks;
// the page goes before the providers and the server.
class TrainingGalleryHost : public QWidget
{
public:
    using Build = std::function<QWidget *(ProviderContainer &)>;

    // Runs serve, then sets up the providers, then runs build. Both functions are called before
    // the constructor returns and neither is kept, so callers may pass temporaries.
    TrainingGalleryHost(
        const QString &role, const std::function<void(FakeBackend &)> &serve, const Build &build)
    {
        // The replies are registered before the client and the page exist, so the page's first
        // request already finds them.
        serve(m_backend);
        auto store = std::make_shared<FakeSecureStore>();
        // The token goes into the same store the client is given, which is how the client comes to
        // act for a signed-in user.
        store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        // One fixed clock, noon local time on 12 March 2026, serves both the client and the pages,
        // so that they agree on the time.
        auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 12));
        auto client = std::make_shared<BackendApiClient>(m_backend.baseUrl(), store, clock);
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            authProvider.overrideWith(
                [role] { return std::make_shared<FixedAuth>(signedInAs(role)); }),
            backendApiClientProvider.overrideWithValue(client),
        });
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = build(*m_container);
        layout->addWidget(m_page);
    }
    // The order has to be spelled out. Left to themselves, the members would go first and the
    // child widgets last, in the QWidget destructor, so the page would outlive the container it
    // was built with. Deleting the page here also takes it out of the host's children, so it is
    // not deleted twice.
    ~TrainingGalleryHost() override
    {
        // Dialogs go before the page. They are collected from the whole host, because a dialog may
        // hang on the window instead of the page.
        qDeleteAll(findChildren<InWindowDialog *>());
        delete m_page;
        m_container.reset();
    }

    QWidget *page() const { return m_page; }

private:
    // Declared before the container, so it is destroyed after it.
    FakeBackend m_backend;
    std::unique_ptr<ProviderContainer> m_container;
    QWidget *m_page = nullptr;
};

// The start reply shared by the drill states that do start. Its scenario id is the one the page is
// opened with below.
inline Json galleryDrillStart()
{
    return Json { { "runId", "run-1" },
        { "scenario",
            Json { { "id", "first-call-price" },
                { "title", "Первый звонок: сколько стоит памятник" },
                { "goal",
                    "Узнать, что нужно клиенту, назвать ориентир цены и пригласить в мастерскую" },
                { "clientCard",
                    "Мужчина 50 лет, два месяца назад умер отец. Обзванивает мастерские и "
                    "сравнивает "
                    "цены, говорит коротко." } } } };
}

// The drill page: started, reviewed (passed or not) or failed to start.
inline std::unique_ptr<QWidget> galleryTrainingDrill(const QString &state)
{
    // state is copied into the lambda. In the error state only the start route is registered,
    // since the drill never gets as far as finishing.
    const auto serve = [state](FakeBackend &backend) {
        if (state == QLatin1String("error")) {
            backend.on("POST", "/api/training/drill/start",
                FakeReply::json(Json { { "message", "Сценарий не найден" } }, 404));
            return;
        }
        backend.on("POST", "/api/training/drill/start", FakeReply::json(galleryDrillStart()));
        // This is false for "started" too, which has no effect there: that state never presses the
        // check button.
        const bool passed = state == QLatin1String("passed");
        Json review { { "blocking", Json::array() },
            { "good",
                Json::array({ "Поздоровались и представились", "Выразили сочувствие",
                    "Назвали ориентир по цене" }) },
            { "growth", "" }, { "phrase", "" }, { "note", "" } };
        // The review starts out as the passed one, with no blocking rules and empty advice, and is
        // overwritten for a failed run. One blocking rule has a quote and the other an empty one,
        // so both forms get drawn.
        if (!passed) {
            review["blocking"] = Json::array(
                { Json { { "rule", "Давление на клиента" }, { "quote", "только сегодня" } },
                    Json { { "rule", "Не пригласили в мастерскую" }, { "quote", "" } } });
            review["good"] = Json::array({ "Поздоровались и представились" });
            review["growth"] = "Спросите о месте захоронения и желаемом материале, прежде чем "
                               "называть цену.";
            review["phrase"] = "Примите мои соболезнования. Подскажите, на каком кладбище место?";
            review["note"] = "Ответ слишком короткий: клиенту нужно больше ясности.";
        }
        backend.on("POST", "/api/training/drill/finish",
            FakeReply::json(
                Json { { "runId", "run-1" }, { "passed", passed }, { "review", review } }));
    };
    auto host = std::make_unique<TrainingGalleryHost>(
        QStringLiteral("WORKER"), serve, [](ProviderContainer &container) {
            return new TrainingDrillScreen(container, QStringLiteral("first-call-price"));
        });
    QWidget *page = host->page();
    // A refused start never brings up the input, so each outcome waits for its own widget.
    const QString awaited = state == QLatin1String("error") ? QStringLiteral("drill-error")
                                                            : QStringLiteral("drill-input");
    // isVisibleTo(page) is used because the host has not been shown yet: isVisible would be false
    // for the widgets inside it however the page had set them.
    waitUntil(
        [page, awaited] {
            auto *widget = page->findChild<QWidget *>(awaited);
            return widget && widget->isVisibleTo(page);
        },
        3000);
    // Both reviewed states send the same text. The verdict comes from the reply registered above,
    // not from the answer; the failed review quotes "только сегодня" out of it.
    if (state == QLatin1String("passed") || state == QLatin1String("failed")) {
        page->findChild<QPlainTextEdit *>(QStringLiteral("drill-input"))
            ->setPlainText(QStringLiteral("Здравствуйте, только сегодня скидка на гранит."));
        page->findChild<QPushButton *>(QStringLiteral("drill-check"))->click();
        waitUntil(
            [page] { return page->findChild<QWidget *>(QStringLiteral("drill-verdict")); });
    } else if (state == QLatin1String("started")) {
        // The started state only fills the input, with two lines, and leaves the drill unchecked.
        page->findChild<QPlainTextEdit *>(QStringLiteral("drill-input"))
            ->setPlainText(QStringLiteral("Здравствуйте! Примите мои соболезнования.\nПодскажите, "
                                          "на каком кладбище место?"));
    }
    // Handling one event can post another, such as a new layout after a text change, so a single
    // pass may not be enough.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return host;
}

// The user id is derived from the attestation id: "a1" gives "user-a1". Without a decision the
// field is sent as null.
inline Json galleryAttestation(
    const char *id, const char *name, const char *status, Json decision = nullptr)
{
    return Json { { "id", id }, { "userId", std::string("user-") + id }, { "userName", name },
        { "status", status }, { "decision", decision } };
}

// The attestations: a list, none, a failed fetch, or the owner choosing whom to attest.
inline std::unique_ptr<QWidget> galleryAttestations(const QString &state)
{
    const auto serve = [state](FakeBackend &backend) {
        if (state == QLatin1String("error")) {
            backend.on("GET", "/api/training/attestations",
                FakeReply::json(Json { { "message", "сбой" } }, 503));
            return;
        }
        // The "staff" state gets the same list as "list". Among the closed attestations one is
        // decided "watch", one "ok" and a4 has neither a decision nor a name, so the fallbacks for
        // both are drawn.
        backend.on("GET", "/api/training/attestations",
            FakeReply::json(state == QLatin1String("empty")
                    ? Json::array()
                    : Json::array({ galleryAttestation("a1", "Павел Жук", "open"),
                        galleryAttestation("a2", "Алексей Дубровский", "closed", "watch"),
                        galleryAttestation("a3", "Ольга Мельник", "closed", "ok"),
                        galleryAttestation("a4", "", "closed") })));
        // These are the people offered when the owner starts a new attestation.
        backend.on("GET", "/api/users",
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "id", "u-2" }, { "fullName", "Денис Кравченко" } },
                    Json { { "id", "u-3" }, { "fullName", "Наталья Шевчук" } },
                    Json { { "id", "u-4" }, { "fullName", "Павел Жук" } } }) } }));
    };
    auto host = std::make_unique<TrainingGalleryHost>(QStringLiteral("ADMIN"), serve,
        [](ProviderContainer &container) { return new AttestationScreen(container); });
    QWidget *page = host->page();
    waitUntil(
        [page, state] {
            if (state == QLatin1String("error") || state == QLatin1String("empty"))
                return page->findChild<QWidget *>(QStringLiteral("attest-empty"))
                    || page->findChild<QWidget *>(QStringLiteral("attest-state"))->isVisible();
            // a4 is the last attestation served, so its row stands for a filled list.
            return page->findChild<QWidget *>(QStringLiteral("attest-a4")) != nullptr;
        },
        3000);
    if (state == QLatin1String("staff")) {
        page->findChild<QPushButton *>(QStringLiteral("attest-new"))->click();
        waitUntil(
            [page] {
                // The search starts at the window because the dialog need not be a descendant of
                // the page.
                return page->window()->findChild<InWindowDialog *>(
                    QStringLiteral("attest-staff-dialog"));
            },
            3000);
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return host;
}

// One attestation: open with its assignments and forms, closed, or an assignment refused.
inline std::unique_ptr<QWidget> galleryAttestationDetail(const QString &state)
{
    // "refused" counts as open: the attestation is the same as in the open state, and what differs
    // is the assignment sent afterwards.
    const bool open = state != QLatin1String("closed");
    const auto serve = [state](FakeBackend &backend) {
        // The pattern accepts one path segment as the id, so it serves a1 and a2 alike. The
        // closing anchor keeps it apart from the "assign" route below.
        backend.on("GET",
            QRegularExpression(QStringLiteral("^/api/training/attestations/[^/]+/assignments$")),
            FakeReply::json(Json::array(
                { Json { { "id", "x1" }, { "kind", "drill" }, { "ref", "first-call-price" },
                      { "title", "Первый звонок: сколько стоит памятник" }, { "status", "done" } },
                    Json { { "id", "x2" }, { "kind", "test" }, { "ref", "attest-main" },
                        { "title", "" }, { "status", "assigned" } } })));
        // Registered for each state, but requested only by "refused", the one state that presses
        // the submit button.
        backend.on("POST",
            QRegularExpression(QStringLiteral("^/api/training/attestations/[^/]+/assign$")),
            FakeReply::json(Json { { "message", "Сценарий не найден" } }, 404));
    };
    const Attestation attestation = Attestation::fromMap(open
            ? galleryAttestation("a1", "Павел Жук", "open")
            : galleryAttestation("a2", "Алексей Дубровский", "closed", "watch"));
    auto host = std::make_unique<TrainingGalleryHost>(
        QStringLiteral("MANAGER"), serve, [attestation](ProviderContainer &container) {
            return new AttestationDetail(container, attestation);
        });
    QWidget *page = host->page();
    // x2 is the last assignment served, and it has an empty title; its row shows that the list has
    // arrived.
    waitUntil([page] { return page->findChild<QWidget *>(QStringLiteral("attest-assignment-x2")); },
        3000);
    if (state == QLatin1String("refused")) {
        // The refusal does not depend on this text, as the route answers 404 to whatever is sent.
        page->findChild<QLineEdit *>(QStringLiteral("assign-ref"))
            ->setText(QStringLiteral("quiet-call"));
        page->findChild<QPushButton *>(QStringLiteral("assign-submit"))->click();
        waitUntil(
            [page] {
                // isHidden looks at the widget's own flag, so it tells when the page reveals the
                // message even though the host is not on screen.
                return !page->findChild<QWidget *>(QStringLiteral("attest-error"))->isHidden();
            },
            3000);
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return host;
}

inline QList<GalleryScreen> trainingAttestGalleryScreens()
{
    QList<GalleryScreen> screens;
    // The lambdas copy the pointer, not the text. That holds because the pointers lead to string
    // literals, which last as long as the program. The state is also the end of the picture's
    // name, for example "training-drill-started".
    for (const char *state : { "started", "failed", "passed", "error" })
        screens.append({ QStringLiteral("training-drill-") + QLatin1String(state),
            [state] { return galleryTrainingDrill(QLatin1String(state)); } });
    for (const char *state : { "list", "empty", "error", "staff" })
        screens.append({ QStringLiteral("attestations-") + QLatin1String(state),
            [state] { return galleryAttestations(QLatin1String(state)); } });
    for (const char *state : { "open", "closed", "refused" })
        screens.append({ QStringLiteral("attestation-detail-") + QLatin1String(state),
            [state] { return galleryAttestationDetail(QLatin1String(state)); } });
    return screens;
}

} // namespace lapidor::test
