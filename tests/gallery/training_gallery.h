/*
 * Builds the pictures of the training page and the test page over two fake backends, one serving a
 * course in progress and one that fails. galleryTrainingHost picks a backend, points an API client
 * at it and passes the resulting store to the page through provider overrides. The page builders
 * wait for a widget that comes with the replies and then work the page by object names. The
 * backends are static, so they outlive the hosts, and a changed reply shows in every picture that
 * uses that backend.
 */
#pragma once

#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "features/training/data/training_providers.h"
#include "features/training/presentation/training_screen.h"
#include "features/training/presentation/training_test_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace lapidor::test {

// A manager part way through the course: lessons read and not, an open test, a drill in
// progress, a finished test, and three scenarios; the test of three questions, one of whose
// lists holds a number the page leaves out.
inline FakeBackend &galleryTrainingBackend(bool failing)
{
    // Static locals, returned by reference: hosts made later reuse the same two servers instead of
    // starting new ones.
    static FakeBackend served;
    static FakeBackend broken;
    // Initialising this constant runs the lambda exactly once, on the first call, and sets up both
    // backends whichever of them was asked for. Later calls skip it, so routes are never
    // registered twice.
    static const bool ready = [] {
        served.on(u"GET"_qs, u"/api/training/me"_qs,
            FakeReply::json(Json::parse(R"({"name":"Алексей","progress":{"lessonsTotal":6,
                "lessonsRead":4,"testPassed":true,"drillsPassed":1,"drillsNeeded":3,
                "clearedForCalls":false}})")));
        // One assignment of each kind and status: a test not begun, a drill in progress and a
        // finished lesson. The lesson has an empty title.
        served.on(u"GET"_qs, u"/api/training/assignments"_qs, FakeReply::json(Json::parse(R"([
                {"id":"a1","kind":"test","ref":"basics","title":"Тест по основам","status":"assigned"},
                {"id":"a2","kind":"drill","ref":"widow-call","title":"Звонок после похорон","status":"in_progress"},
                {"id":"a3","kind":"lesson","ref":"contract","title":"","status":"done"}])")));
        served.on(u"GET"_qs, u"/api/training/lessons"_qs, FakeReply::json(Json::parse(R"([
                {"id":"first-call","title":"Первый звонок","body":"Представьтесь и назовите мастерскую. Спросите, как обращаться к собеседнику.\n\nЧеловек звонит после утраты: говорите спокойно и не начинайте с цены.","read":true},
                {"id":"stone-choice","title":"Камень и его свойства","body":"Гранит прочен и не боится мороза.","read":true},
                {"id":"plot-survey","title":"Замер на месте","body":"Замерщик выезжает до расчёта: размеры участка, уклон и подъезд меняют смету.","read":false},
                {"id":"install-timing","title":"Сроки установки — почему тяжёлый памятник ставят только после усадки грунта","body":"Обычно через год после похорон.","read":false}])")));
        served.on(u"GET"_qs, u"/api/training/scenarios"_qs, FakeReply::json(Json::parse(R"([
                {"id":"widow-call","title":"Звонок после похорон","goal":"Записать на замер, не называя цену"},
                {"id":"bargain","title":"Торг о скидке","goal":"Удержать цену по договору"},
                {"id":"late","title":"Опоздание установки","goal":""}])")));
        served.on(u"GET"_qs, u"/api/training/results"_qs, FakeReply::json(Json::parse(R"([
                {"kind":"test","passed":true,"score":7,"total":8},
                {"kind":"drill","passed":false,"score":2,"total":5}])")));
        // In q3 the number stands at index 1. The page builder below still looks for the last
        // option as "test-q3-2", so options are named by their place in the served list, counting
        // the one left out.
        served.on(u"POST"_qs, u"/api/training/test/start"_qs,
            FakeReply::json(Json::parse(R"({"attemptId":"t1","mode":"practice","questions":[
                {"id":"q1","question":"С чего начать первый разговор с клиентом?","options":["С цены самого дешёвого памятника","Представиться и спросить, как обращаться","С рассказа о скидках"]},
                {"id":"q2","question":"Какие камни не боятся мороза?","options":["Гранит","Мрамор","Габбро-диабаз"]},
                {"id":"q3","question":"Когда ставят тяжёлый памятник?","options":["Сразу после похорон",12,"После усадки грунта, обычно через год"]}]})")));
        // A fixed verdict that does not depend on the boxes ticked, which is why it can say 6 of 8
        // for a test of three questions.
        served.on(u"POST"_qs, u"/api/training/test/submit"_qs,
            FakeReply::json(
                Json::parse(R"({"score":6,"total":8,"blockingErrors":1,"passed":false})")));
        // Three parts answer 503 while the next two answer with empty lists, so one picture holds
        // both kinds of part. The test routes are not registered here; the test page uses the
        // other backend.
        broken.on(u"GET"_qs, QRegularExpression(u"^/api/training/(me|lessons|results)$"_qs),
            FakeReply::json(Json { { "message", "Сервер недоступен" } }, 503));
        broken.on(u"GET"_qs, QRegularExpression(u"^/api/training/(assignments|scenarios)$"_qs),
            FakeReply::json(Json::array()));
        return true;
    }();
    (void)ready;
    return failing ? broken : served;
}

// Each call makes a new clock, secret store, client and host; the backend is all that pictures
// share. The token is stored before the client is made.
inline std::unique_ptr<GalleryHost> galleryTrainingHost(bool failing)
{
    auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 12));
    auto secrets = std::make_shared<FakeSecureStore>();
    secrets->set(storagekeys::backendAccessToken, QStringLiteral("gallery-token"));
    auto client = std::make_shared<BackendApiClient>(
        galleryTrainingBackend(failing).baseUrl(), secrets, clock);
    return std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("MANAGER"))); }),
        trainingStoreProvider.overrideWithValue(std::make_shared<TrainingStore>(client)),
    });
}

// The training page; with lessonOpen the dialog of an unread lesson over it. failing shows
// failed parts beside empty ones.
inline std::unique_ptr<QWidget> galleryTraining(bool failing, bool lessonOpen)
{
    auto host = galleryTrainingHost(failing);
    TrainingPages pages;
    // A blank widget stands in for the attestations page, so these pictures need no replies for
    // it.
    pages.attestations = [](ProviderContainer &) { return new QWidget; };
    auto *screen = new TrainingScreen(*host->container, pages);
    host->hold(screen);
    // The page is ready when its results part has either failed or filled, depending on the
    // backend, so the awaited name depends on failing too.
    waitUntil(
        [screen, failing] {
            return screen->findChild<QWidget *>(
                failing ? QStringLiteral("training-results-error") : QStringLiteral("result-1"));
        },
        3000);
    if (lessonOpen) {
        // The click is posted, not made here: it runs once events are processed again, when the
        // host has been returned and the gallery has shown it. The lesson is also the context
        // object, so the call is dropped if the lesson is destroyed first.
        if (auto *lesson = screen->findChild<QWidget *>(QStringLiteral("lesson-plot-survey")))
            QMetaObject::invokeMethod(
                lesson, [lesson] { QTest::mouseClick(lesson, Qt::LeftButton); },
                Qt::QueuedConnection);
    }
    return host;
}

// The test page with two questions answered; with verdict, after the answers were sent.
inline std::unique_ptr<QWidget> galleryTrainingTest(bool verdict)
{
    auto host = galleryTrainingHost(false);
    auto *screen = new TrainingTestScreen(*host->container);
    host->hold(screen);
    // The last option of the last question, so the questions before it can be expected to be in
    // place.
    waitUntil(
        [screen] { return screen->findChild<QCheckBox *>(QStringLiteral("test-q3-2")); });
    // Names are question id and option index: "test-q1-1" is the second option of q1. q2 gets two
    // ticks, options 0 and 2, to show a question with several answers, and q3 stays unanswered.
    for (const char *name : { "test-q1-1", "test-q2-0", "test-q2-2" }) {
        if (auto *box = screen->findChild<QCheckBox *>(QString::fromLatin1(name)))
            box->setChecked(true);
    }
    if (verdict) {
        if (auto *submit = screen->findChild<QPushButton *>(QStringLiteral("test-submit")))
            submit->click();
        // The result arrives only after the submit request is answered, hence a second wait.
        waitUntil(
            [screen] { return screen->findChild<QWidget *>(QStringLiteral("test-result")); });
    }
    return host;
}

// The first two arguments differ per entry: failing picks the backend, lessonOpen the posted click
// on the lesson.
inline QList<GalleryScreen> trainingGalleryScreens()
{
    return {
        { QStringLiteral("training"), [] { return galleryTraining(false, false); } },
        { QStringLiteral("training-failing"), [] { return galleryTraining(true, false); } },
        { QStringLiteral("training-lesson"), [] { return galleryTraining(false, true); } },
        { QStringLiteral("training-test"), [] { return galleryTrainingTest(false); } },
        { QStringLiteral("training-test-verdict"), [] { return galleryTrainingTest(true); } },
    };
}

} // namespace lapidor::test
