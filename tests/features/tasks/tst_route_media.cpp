/*
 * Tests how photos and voice notes are added to a stop of a route. Before each test, init builds a
 * scripted backend on the loopback, a fake clock, picker, recorders and temporary folder, and a
 * small host page, and hands them to RouteStopMedia. A test starts an action, waits until the
 * stop's busy mark or the recording flag clears, then checks the notice, the requests sent and the
 * files left in the temporary folder. Table tests cover the retry rule, the names of voice files
 * and the elapsed time. The last test drives the same actions through the real routes screen with
 * its own backend.
 */
#include "core/app/feature_entries.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/platform/audio_recorder_provider.h"
#include "core/platform/image_picker_provider.h"
#include "core/platform/location_service_provider.h"
#include "core/platform/platform_error.h"
#include "core/state/providers.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/media/data/media_upload_exception.h"
#include "features/tasks/presentation/installation_routes_screen.h"
#include "features/tasks/presentation/route_media_rules.h"
#include "features/tasks/presentation/route_stop_card.h"
#include "features/tasks/presentation/route_stop_media.h"
#include "support/app_screen_fixture.h"
#include "support/fake_audio_recorder.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_image_picker.h"
#include "support/fake_location_service.h"
#include "support/fake_secure_store.h"
#include "support/qtest_json.h"
#include "support/widget_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_route_media {

namespace {

// Photos and voice notes are posted to the same address; the "type" part, PHOTO or VOICE, tells
// them apart.
const QString uploadPath = u"/api/media/upload"_s;

// Taking the error by value with its own type matters: make_exception_ptr stores the static type,
// so passing it as a base class would slice off the status or kind that the retry rule reads.
std::exception_ptr failureOf(auto error)
{
    return std::make_exception_ptr(error);
}

// The cause is the nested failure beneath the upload's own code; leaving it out gives the "no
// cause" row of the retry table.
std::exception_ptr uploadFailure(const QString &code, std::exception_ptr cause = nullptr)
{
    return std::make_exception_ptr(MediaUploadException(code, u"a.m4a"_s, std::move(cause)));
}

QString fieldOf(const RecordedRequest &request, const QString &name)
{
    for (const RecordedPart &part : request.parts) {
        if (part.name == name)
            return part.fileName.isEmpty() ? QString::fromUtf8(part.content) : part.fileName;
    }
    return u"<none>"_s;
}

// "name=content" of every part, the file's name and bytes for the file.
QStringList partsOf(const RecordedRequest &request)
{
    // The parts stay in the order they were sent, so comparing two lists also catches a changed
    // order. A plain field has no file name and reads like "type= PHOTO".
    QStringList parts;
    for (const RecordedPart &part : request.parts)
        parts.append(part.name + u'=' + part.fileName + u' ' + QString::fromUtf8(part.content));
    return parts;
}

// The part of the route page the media actions lean on: busy stops, a position and words.
class RoutePage : public QWidget, public RouteMediaHost
{
public:
    // Ids of the stops held by a running action. Tests wait for a mark to go as the sign that a
    // photo is finished, and insert one themselves to play another action on the same stop.
    QSet<QString> busy;
    // Left empty, it stands for a page without a position, and the upload must then carry no
    // latitude or longitude at all.
    std::optional<GeoPosition> position;
    // Counts the signals that recording began or ended; one attempt gives two, even when the
    // microphone is refused.
    int recordingChanges = 0;

    // Taking a held stop fails and changes nothing. A caller that gets false must not release the
    // stop, because releasePoint removes the mark whoever set it.
    bool acquirePoint(const QString &taskId) override
    {
        if (busy.contains(taskId))
            return false;
        busy.insert(taskId);
        return true;
    }
    void releasePoint(const QString &taskId) override { busy.remove(taskId); }
    // Waits for nothing, so the answer is whatever the test put in position before starting the
    // action.
    QCoro::Task<std::optional<GeoPosition>> resolvePosition() override { co_return position; }
    // Hands back the fallback unchanged, so the failure texts compared in the tests are those the
    // media actions pass in, free of any wording for the error itself.
    QString errorMessage(const std::exception_ptr &, const QString &fallback) override
    {
        return fallback;
    }
    void recordingChanged() override { ++recordingChanges; }
};

} // namespace

// The test keeps its own pointers to the fakes that the container also holds, to script them
// beforehand and inspect them afterwards. Helpers look up notices and dialogs afresh on each call,
// since both come and go during a test.
class TestRouteMedia : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeImagePicker> m_picker;
    std::shared_ptr<FakeAudioRecorders> m_recorders;
    // Its files() list shows what is still on disk; most voice tests end by checking that it is
    // empty.
    std::shared_ptr<FakeTemporaryFolder> m_folder;
    // RouteStopMedia gets this by reference, so it has to outlive the page and every task still
    // running.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<RoutePage> m_page;
    // Created with the page as its last argument and deleted nowhere here, so treat it as gone
    // once m_page is reset.
    RouteStopMedia *m_media = nullptr;

    // The default id T1 is relied on by the retry test, which marks "T1" busy by hand to block
    // this very stop.
    RoutePoint stop(const QString &taskId = u"T1"_s)
    {
        RoutePoint point;
        point.taskId = taskId;
        point.orderNumber = u"З-1"_s;
        return point;
    }

    // A photo as the camera leaves it: a file in the program's temporary folder.
    QString queuePhoto(const QString &name = u"shot.jpg"_s)
    {
        // The path lies inside the fake temporary folder, which makes the file one of the
        // program's own, to be deleted after use. If the file can't be opened, no answer is queued
        // and the path comes back empty.
        const QString path = m_folder->path() + u'/' + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("\xFF\xD8\xFF\xE0 photo");
        file.close();
        m_picker->queueAnswer(PickedFile::onDisk(path, u"image/jpeg"_s));
        return path;
    }

    QString snack() const { return latestSnackText(m_page.get()); }
    // Null means either no notice or a notice without a button, so the tests also compare the
    // notice's text.
    QPushButton *snackAction() const
    {
        SnackBar *bar = latestSnack(m_page.get());
        return bar ? bar->actionButton() : nullptr;
    }
    void dismissSnack()
    {
        if (SnackBar *bar = SnackBar::current(m_page.get()))
            bar->dismiss();
        // Deferred deletions normally wait for the event loop. Running them here lets a test check
        // right after the call that the file went with its notice.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Null while no dialog is open, which is what the voice tests poll to learn that recording has
    // begun.
    InWindowDialog *voiceDialog() const
    {
        return m_page->findChild<InWindowDialog *>(u"route-voice-dialog"_s);
    }
    // A failed check here marks the test as failed but returns from this helper alone; the calling
    // test runs on.
    void pressInDialog(const QString &text)
    {
        InWindowDialog *dialog = voiceDialog();
        QVERIFY(dialog);
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == text) {
                // Leaves the loop at once: the click may close the dialog, and the list being
                // walked holds plain pointers to its buttons.
                button->click();
                return;
            }
        }
        QFAIL(qPrintable(u"no button "_s + text));
    }

    // Waits for the flows to settle: uploads reach the loopback server and come back.
    void settle(const std::function<bool()> &done) { QVERIFY(waitUntil(done)); }

private Q_SLOTS:
    // Runs before every test and every data row, so no queued answer, reply or recorder call
    // carries over from one row to the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir(m_dir->path()).mkpath(u"tmp"_s);
        m_backend = std::make_unique<FakeBackend>();
        // Uploads succeed unless a test sets another reply, so failure tests replace this one and
        // the others rely on it.
        m_backend->on(u"POST"_s, uploadPath, FakeReply::json({ { "id", "m1" } }));
        // The time stands still until a test advances it, which makes the milliseconds in a voice
        // file's name predictable.
        m_clock = std::make_shared<FakeClock>(DateTime::utc(2026, 6, 1, 8, 0, 0).toLocal());
        m_picker = std::make_shared<FakeImagePicker>();
        m_recorders = std::make_shared<FakeAudioRecorders>();
        // The folder is a subdirectory, so a file placed directly in m_dir counts as belonging to
        // the user and not to the program.
        m_folder = std::make_shared<FakeTemporaryFolder>(m_dir->filePath(u"tmp"_s));
        auto store = std::make_shared<FakeSecureStore>();
        store->set(u"backend_access_token"_s, u"token-1"_s);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        // Each fake is converted to a pointer to its interface, the type under which the providers
        // hand it out.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            backendApiClientProvider.overrideWithValue(client),
            imagePickerProvider.overrideWithValue(std::shared_ptr<ImagePicker>(m_picker)),
            audioRecorderFactoryProvider.overrideWithValue(
                std::shared_ptr<AudioRecorderFactory>(m_recorders)),
            temporaryFolderProvider.overrideWithValue(std::shared_ptr<TemporaryFolder>(m_folder)),
        });
        m_page = std::make_unique<RoutePage>();
        m_page->resize(800, 600);
        m_page->show();
        m_media = new RouteStopMedia(*m_container, *m_page, m_page.get());
    }

    // The order matters. The page goes first and ends its dialogs, notices and recording; deferred
    // deletions then run, and the tasks still under way get to finish. Those tasks may use the
    // container and the backend, so these are dropped after the wait, and the directory last.
    void cleanup()
    {
        m_page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(waitUntil([] { return runningTasks().isEmpty(); }));
        m_container.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // Rows come in two groups: failures wrapped in a MediaUploadException, where the code and
    // sometimes the cause decide, and bare errors judged directly.
    void retryRule_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<bool>("retryable");
        const auto socket = failureOf(NetworkException(NetworkException::Kind::Socket, u"x"_s));
        QTest::newRow("cancelled upload") << uploadFailure(u"media.upload.canceled"_s) << false;
        QTest::newRow("upload time-out") << uploadFailure(MediaUploadException::timeout) << true;
        QTest::newRow("dropped connection")
            << uploadFailure(MediaUploadException::networkFailed, socket) << true;
        QTest::newRow("unreadable file")
            << uploadFailure(MediaUploadException::readFailed, failureOf(PlatformError(u"x"_s)))
            << false;
        // This row and "server 500" share the code backendFailed and differ in the cause: 413 is
        // final, 500 may pass. The code alone can't give the answer.
        QTest::newRow("refused by 413") << uploadFailure(
            MediaUploadException::backendFailed, failureOf(BackendApiException(413, u"big"_s)))
                                        << false;
        QTest::newRow("server 500") << uploadFailure(
            MediaUploadException::backendFailed, failureOf(BackendApiException(500, u"x"_s)))
                                    << true;
        // With backendFailed there is nothing but the cause to judge by, so its absence counts as
        // not retryable.
        QTest::newRow("no cause") << uploadFailure(MediaUploadException::backendFailed) << false;
        // These statuses would come back the same for the same file, so a retry isn't offered.
        for (const int status : { 400, 401, 403, 404, 413, 415, 422 })
            QTest::addRow("refusal %d", status)
                << failureOf(BackendApiException(status, u"x"_s)) << false;
        // Three of these are also in the 400 range, so the rule can't simply be "500 and above":
        // 422 gives false, yet 408, 409 and 429 give true.
        for (const int status : { 408, 409, 429, 502 })
            QTest::addRow("status %d", status)
                << failureOf(BackendApiException(status, u"x"_s)) << true;
        QTest::newRow("time limit")
            << failureOf(NetworkException(NetworkException::Kind::Timeout, u"x"_s)) << true;
        QTest::newRow("closed client")
            << failureOf(NetworkException(NetworkException::Kind::Client, u"x"_s)) << false;
        // Another action holding the stop will end by itself, so trying again makes sense; the
        // retry test shows the notice this leads to.
        QTest::newRow("busy stop") << failureOf(RoutePointBusyException()) << true;
        QTest::newRow("anything else") << failureOf(std::runtime_error("x")) << false;
        // A null pointer must be accepted and give false. It has to be caught before any rethrow,
        // since std::rethrow_exception on null is undefined.
        QTest::newRow("none") << std::exception_ptr() << false;
    }

    void retryRule()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(bool, retryable);
        QCOMPARE(isRetryableUploadError(failure), retryable);
    }

    // Latin letters, digits, "-" and "_" in the id stay; other characters become "_" one for one.
    // In "../../etc/x" the six leading characters turn into six underscores, which follow the one
    // after "voice". An empty id leaves two underscores in a row.
    void voiceNoteNamesAndClock_data()
    {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << u"T-1_a"_s << u"voice_T-1_a_1700000000000.m4a"_s;
        QTest::newRow("path in the id")
            << u"../../etc/x"_s << u"voice_______etc_x_1700000000000.m4a"_s;
        QTest::newRow("spaces and letters") << u"a b/ц"_s << u"voice_a_b___1700000000000.m4a"_s;
        QTest::newRow("empty") << QString() << u"voice__1700000000000.m4a"_s;
    }

    void voiceNoteNamesAndClock()
    {
        QFETCH(QString, taskId);
        QFETCH(QString, fileName);
        QCOMPARE(voiceNoteFileName(taskId, 1700000000000), fileName);
        QCOMPARE(recordingElapsedText(0), u"00:00"_s);
        // Part seconds are dropped, not rounded: 75999 ms is 75 whole seconds, so 01:15 and not
        // 01:16.
        QCOMPARE(recordingElapsedText(75999), u"01:15"_s);
        // There is no hour field and the minutes start again after sixty: 61 minutes leaves 1,
        // shown as 01:00.
        QCOMPARE(recordingElapsedText(61 * 60000), u"01:00"_s);
    }

    void photoUpload_data()
    {
        // "200" keeps the reply set in init, another number is the status to answer with, and
        // "down" means the server doesn't listen at all.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("withPosition");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("retry");
        QTest::newRow("stored, with position") << u"200"_s << true << u"Фото добавлено"_s << false;
        QTest::newRow("stored, no fix") << u"200"_s << false << u"Фото добавлено"_s << false;
        QTest::newRow("too large") << u"413"_s << true << u"Не удалось загрузить данные"_s << false;
        QTest::newRow("server failure")
            << u"500"_s << true << u"Не удалось загрузить данные"_s << true;
        QTest::newRow("connection dropped")
            << u"down"_s << false << u"Не удалось загрузить данные"_s << true;
    }

    // The notice says how it went; the file stays only while "Повторить" is on offer, and
    // goes when that notice is dismissed.
    void photoUpload()
    {
        QFETCH(QString, how);
        QFETCH(bool, withPosition);
        QFETCH(QString, notice);
        QFETCH(bool, retry);
        if (withPosition)
            m_page->position = GeoPosition { 53.9, 27.56 };
        if (how == u"down"_s)
            m_backend->stopListening();
        else if (how != u"200"_s)
            m_backend->on(u"POST"_s, uploadPath, FakeReply::text("no", how.toInt()));
        // The picker answers from its queue, so the photo has to be queued before the action asks
        // for it.
        const QString photo = queuePhoto();

        m_media->addPhoto(stop(u"T7"_s));
        // The stop's mark is the signal for the end of the whole action; the notice and the file
        // are compared straight after it without further waiting.
        settle([&] { return !m_page->busy.contains(u"T7"_s); });

        QCOMPARE(snack(), notice);
        QCOMPARE(snackAction() != nullptr, retry);
        // One flag drives both checks on purpose: a button without a file would have nothing to
        // send, and a file without a button would be left behind.
        QCOMPARE(QFileInfo::exists(photo), retry);
        // With the server down no request was recorded, so there are no parts to look at.
        if (how != u"down"_s) {
            const QList<RecordedRequest> sent = m_backend->requests(u"POST"_s, uploadPath);
            QCOMPARE(sent.size(), 1);
            QCOMPARE(fieldOf(sent[0], u"objectId"_s), u"T7"_s);
            QCOMPARE(fieldOf(sent[0], u"type"_s), u"PHOTO"_s);
            QCOMPARE(fieldOf(sent[0], u"file"_s), u"shot.jpg"_s);
            // Without a position the part must be missing, not sent as 0, which would be a real
            // place on the map.
            QCOMPARE(fieldOf(sent[0], u"latitude"_s), withPosition ? u"53.9"_s : u"<none>"_s);
            QCOMPARE(fieldOf(sent[0], u"longitude"_s), withPosition ? u"27.56"_s : u"<none>"_s);
        }
        dismissSnack();
        // Holds for every row: either the file went with the finished upload or it goes now with
        // the dismissed notice.
        QVERIFY(!QFileInfo::exists(photo));
        if (how == u"down"_s)
            m_backend->startListening();
    }

    // Cancelling the picker is an ordinary end and not a failure, so nothing is shown and nothing
    // is sent.
    void cancelledCameraLeavesNoNoticeAndFreesTheStop()
    {
        m_picker->queueCancel();
        m_media->addPhoto(stop());
        settle([&] { return m_page->busy.isEmpty(); });
        QCOMPARE(snack(), QString());
        // Shows that the picker was really asked, so the quiet result isn't just an action that
        // never started.
        QCOMPARE(m_picker->calls().size(), 1);
        QCOMPARE(m_backend->requestCount(), 0);
    }

    // Only the program's own files are deleted: a picture picked from elsewhere stays.
    void pickedFileOfTheUserIsNeverDeleted()
    {
        // Lies beside the "tmp" folder and not in it; that location is what separates it from the
        // photos made by queuePhoto.
        const QString own = m_dir->filePath(u"mine.jpg"_s);
        QFile file(own);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
        file.close();
        m_picker->queueAnswer(PickedFile::onDisk(own));
        m_media->addPhoto(stop());
        settle([&] { return m_page->busy.isEmpty(); });
        QCOMPARE(snack(), u"Фото добавлено"_s);
        QVERIFY(QFileInfo::exists(own));
    }

    // "Повторить" sends the same file again; on a busy stop it offers itself again and the
    // file stays; once through, the file goes.
    void retryKeepsTheFileUntilItIsThrough()
    {
        // The first answer, 503, is a failure that may pass and so brings up the button; the
        // second accepts the repeated upload.
        m_backend->onSequence(u"POST"_s, uploadPath,
            { FakeReply::text("down", 503), FakeReply::json({ { "id", "m2" } }) });
        const QString photo = queuePhoto();
        m_media->addPhoto(stop());
        settle([&] { return m_page->busy.isEmpty(); });
        QVERIFY(snackAction());

        m_page->busy.insert(u"T1"_s); // another action on the same stop
        snackAction()->click();
        // Compared without waiting, so the refusal has to be shown within the click itself.
        QCOMPARE(snack(), u"Загрузка по этой точке уже идёт — повторите через несколько секунд"_s);
        QVERIFY(snackAction());
        // Clears away the first notice for good, so the next check would notice if its end had
        // taken the file along.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(QFileInfo::exists(photo));
        QCOMPARE(m_backend->requests(u"POST"_s, uploadPath).size(), 1);

        m_page->busy.remove(u"T1"_s);
        // The button is looked up again because the refusal put up a new notice; a pointer kept
        // from the first one may no longer be valid.
        snackAction()->click();
        settle([&] { return snack() == u"Фото добавлено"_s && m_page->busy.isEmpty(); });
        const QList<RecordedRequest> sent = m_backend->requests(u"POST"_s, uploadPath);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(partsOf(sent[1]), partsOf(sent[0]));
        // The same file again is the same upload: a lost answer before the retry makes one photo.
        QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
        QVERIFY(!QFileInfo::exists(photo));

        // The next photo is another upload with a key of its own.
        queuePhoto(u"next.jpg"_s);
        m_media->addPhoto(stop());
        // Waits for the third request because the words of the previous success may still be
        // showing and would prove nothing.
        settle([&] { return m_backend->requests(u"POST"_s, uploadPath).size() == 3 && m_page->busy.isEmpty(); });
        QVERIFY(m_backend->requests(u"POST"_s, uploadPath)[2].header("Idempotency-Key")
            != sent[0].header("Idempotency-Key"));
    }

    void microphoneRefusals_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused") << u"refused"_s << u"Нет доступа к микрофону"_s;
        QTest::newRow("check failed")
            << u"check fails"_s << u"Не удалось получить доступ к микрофону"_s;
        QTest::newRow("no recorder")
            << u"no recorder"_s << u"Не удалось получить доступ к микрофону"_s;
    }

    void microphoneRefusals()
    {
        QFETCH(QString, script);
        QFETCH(QString, notice);
        // Each script sets one obstacle and leaves the others out. For "check fails" permission
        // stays granted and creation works, so the failure can come from the check alone.
        m_recorders->script().permitted = script != u"refused"_s;
        m_recorders->script().permissionFails = script == u"check fails"_s;
        m_recorders->script().createFails = script == u"no recorder"_s;

        m_media->addVoiceNote(stop());
        settle([&] { return !m_media->isRecording(); });

        QCOMPARE(snack(), notice);
        QVERIFY(m_page->busy.isEmpty());
        // The recorder is created before permission is asked, so a refusal still has one to
        // dispose of.
        QCOMPARE(m_recorders->alive(), 0);
        QVERIFY(m_folder->files().isEmpty());
        QVERIFY(!voiceDialog());
        QCOMPARE(m_page->recordingChanges, 2); // the voice buttons went off and on again
    }

    // The dialog counts on the clock; "Остановить" uploads the one recorded file, named after
    // the stop's task with the path characters of its id replaced.
    void stopAfterSeventyFiveSecondsUploadsOneFile()
    {
        // The id has characters unfit for a file name: "../T 9" becomes "___T_9" in the name,
        // while objectId must reach the server unchanged.
        m_media->addVoiceNote(stop(u"../T 9"_s));
        settle([&] { return voiceDialog() != nullptr; });
        const auto *elapsed = voiceDialog()->findChild<QLabel *>(u"route-voice-elapsed"_s);
        QVERIFY(elapsed);
        QCOMPARE(elapsed->text(), u"00:00"_s);
        // The clock hasn't moved since the recording began, so reading it now gives the same
        // milliseconds the file was named with.
        const QString expected
            = u"voice____T_9_%1.m4a"_s.arg(m_clock->nowUtc().millisecondsSinceEpoch());
        QCOMPARE(m_folder->files(), QStringList { expected });
        QCOMPARE(m_recorders->configs().value(0), AudioRecordConfig {});

        // No real time passes: advancing the fake clock runs the ticks that are due, and the label
        // can be read at once.
        m_clock->advance(75s);
        QCOMPARE(elapsed->text(), u"01:15"_s);
        pressInDialog(u"Остановить"_s);
        settle([&] { return !m_media->isRecording(); });

        QCOMPARE(snack(), u"Голосовая заметка добавлена"_s);
        const QList<RecordedRequest> sent = m_backend->requests(u"POST"_s, uploadPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(fieldOf(sent[0], u"type"_s), u"VOICE"_s);
        QCOMPARE(fieldOf(sent[0], u"objectId"_s), u"../T 9"_s);
        QCOMPARE(fieldOf(sent[0], u"file"_s), expected);
        QVERIFY(m_folder->files().isEmpty());
        // Fixes the whole life of a recorder: permission comes before start, stop before dispose,
        // with nothing between or after.
        QCOMPARE(m_recorders->calls(),
            QStringList({ u"create"_s, u"permission"_s,
                u"start "_s + m_folder->path() + u'/' + expected, u"stop"_s, u"dispose"_s }));
        QCOMPARE(m_clock->pendingTimers(1000ms), 0); // the ticker stopped with the dialog
    }

    void cancelUploadsNothing()
    {
        m_media->addVoiceNote(stop());
        settle([&] { return voiceDialog() != nullptr; });
        pressInDialog(u"Отмена"_s);
        // Waits for the recorder's release as well as the flag, so the checks don't depend on
        // which of them comes first.
        settle([&] { return !m_media->isRecording() && m_recorders->alive() == 0; });
        QCOMPARE(m_backend->requestCount(), 0);
        QVERIFY(m_folder->files().isEmpty());
        QVERIFY(m_recorders->calls().contains(u"cancel"_s));
        QVERIFY(m_page->busy.isEmpty());
    }

    void voiceUploadFailures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("retry");
        QTest::newRow("refused 415") << u"415"_s << false;
        QTest::newRow("server 500") << u"500"_s << true;
        QTest::newRow("connection dropped") << u"down"_s << true;
        QTest::newRow("recording broke down") << u"stop fails"_s << false;
        QTest::newRow("nothing recorded") << u"nothing"_s << false;
    }

    // A recorded note survives a failure that may pass: a dropped connection included.
    void voiceUploadFailures()
    {
        QFETCH(QString, how);
        QFETCH(bool, retry);
        // The two recorder rows begin with a letter and keep the successful reply from init, so
        // their failure comes from the recorder and not from the upload.
        if (how == u"down"_s)
            m_backend->stopListening();
        else if (how.front().isDigit())
            m_backend->on(u"POST"_s, uploadPath, FakeReply::text("no", how.toInt()));
        m_recorders->script().stopFails = how == u"stop fails"_s;
        m_recorders->script().stopGivesNothing = how == u"nothing"_s;

        m_media->addVoiceNote(stop());
        settle([&] { return voiceDialog() != nullptr; });
        pressInDialog(u"Остановить"_s);
        settle([&] { return !m_media->isRecording(); });

        QCOMPARE(snackAction() != nullptr, retry);
        // The recorded file waits as long as a retry is offered; where none is, it has to be gone
        // already.
        QCOMPARE(m_folder->files().size(), retry ? 1 : 0);
        if (how != u"nothing"_s)
            QCOMPARE(snack(), u"Не удалось сохранить запись"_s);
        QCOMPARE(m_recorders->alive(), 0);
        dismissSnack();
        QVERIFY(m_folder->files().isEmpty());
        if (how == u"down"_s)
            m_backend->startListening();
    }

    // One recording at a time: a second stop's voice note does nothing while one runs, and
    // photos of other stops go on.
    void oneRecordingAtATime()
    {
        m_media->addVoiceNote(stop(u"A"_s));
        settle([&] { return voiceDialog() != nullptr; });
        // The second call is turned down before it takes stop B or creates a recorder, so B stays
        // free for the photo below.
        m_media->addVoiceNote(stop(u"B"_s));
        QVERIFY(!m_page->busy.contains(u"B"_s));
        QCOMPARE(m_recorders->calls().count(u"create"_s), 1);

        queuePhoto();
        m_media->addPhoto(stop(u"B"_s));
        settle([&] { return snack() == u"Фото добавлено"_s; });

        pressInDialog(u"Отмена"_s);
        settle([&] { return !m_media->isRecording(); });
        // After the first recording has ended the same stop is accepted; the count rises to 2, one
        // for each recording that really started.
        m_media->addVoiceNote(stop(u"B"_s));
        settle([&] { return voiceDialog() != nullptr; });
        QCOMPARE(m_recorders->calls().count(u"create"_s), 2);
        pressInDialog(u"Отмена"_s);
        settle([&] { return !m_media->isRecording(); });
    }

    // Leaving the page closes the dialog and cancels the recording; its file goes.
    void leavingThePageCancelsTheRecording()
    {
        m_media->addVoiceNote(stop());
        settle([&] { return voiceDialog() != nullptr; });
        QCOMPARE(m_folder->files().size(), 1);

        // m_media must not be touched from here on, so the test waits for the running tasks to end
        // instead of asking isRecording.
        m_page.reset();
        QVERIFY(waitUntil([] { return runningTasks().isEmpty(); }));

        QCOMPARE(m_recorders->alive(), 0);
        QVERIFY(m_recorders->calls().contains(u"cancel"_s));
        QVERIFY(m_folder->files().isEmpty());
        QCOMPARE(m_backend->requestCount(), 0);
    }

    // The route page itself: its cards' buttons run the actions, with the page's position,
    // busy marks and words; leaving it cancels a recording.
    void throughTheRoutesScreen()
    {
        // The page and media object made in init stay idle here. The picker, recorders and folder
        // are shared with the app, while requests go to the app's own backend.
        AppScreenFixture app;
        app.init(DateTime::local(2026, 6, 1, 9, 0));
        const Json route { { "tasks",
            Json::array({ Json { { "taskId", "t1" }, { "orderNumber", "ORD-1" } },
                Json { { "taskId", "t2" }, { "orderNumber", "ORD-2" },
                    { "status", "COMPLETED" } } }) } };
        app.backend->on(u"GET"_s, u"/api/production/installation-routes"_s, FakeReply::json(route));
        // The answers are used in order, so the first photo is stored and the second fails;
        // swapping the two uploads below would break the checks.
        app.backend->onSequence(u"POST"_s, uploadPath,
            { FakeReply::json({ { "id", "m1" } }), FakeReply::text("down", 500) });
        auto location = std::make_shared<FakeLocationService>();
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"tasks"_s });
        options.overrides = {
            locationServiceProvider.overrideWithValue(std::shared_ptr<LocationService>(location)),
            featureEntriesProvider.overrideWithValue(
                std::shared_ptr<const FeatureEntries>(std::make_shared<FeatureEntries>())),
            imagePickerProvider.overrideWithValue(std::shared_ptr<ImagePicker>(m_picker)),
            audioRecorderFactoryProvider.overrideWithValue(
                std::shared_ptr<AudioRecorderFactory>(m_recorders)),
            temporaryFolderProvider.overrideWithValue(std::shared_ptr<TemporaryFolder>(m_folder)),
        };
        app.start(u"/tasks/routes"_s, options);
        // These look up the widget on each call and give null while the screen or card doesn't
        // exist. That allows polling them during loading and after leaving, where a stored pointer
        // could dangle.
        const auto screen = [&app] { return app.view->findChild<InstallationRoutesScreen *>(); };
        const auto card = [&](const QString &name) {
            return screen() ? screen()->findChild<RouteStopCard *>(name) : nullptr;
        };
        const auto button = [&](const QString &cardName, const QString &name) {
            RouteStopCard *found = card(cardName);
            return found ? found->findChild<QToolButton *>(name) : nullptr;
        };
        QVERIFY(waitUntil([&] { return card(u"route-stop-2"_s) != nullptr; }));
        const auto screenSnack = [&] { return latestSnackText(screen()); };

        // A photo goes with the page's position fix.
        const QString first = queuePhoto(u"one.jpg"_s);
        QTest::mouseClick(button(u"route-stop-1"_s, u"route-stop-photo"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return screenSnack() == u"Фото добавлено"_s; }));
        const QList<RecordedRequest> sent = app.requests(u"POST"_s, uploadPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(fieldOf(sent[0], u"objectId"_s), u"t1"_s);
        // The test sets no position, so this value comes from the fake location service and shows
        // that the screen asked it.
        QCOMPARE(fieldOf(sent[0], u"latitude"_s), u"53.9023"_s);
        QVERIFY(!QFileInfo::exists(first));

        // A server failure offers "Повторить" in the page's words (a media upload error has
        // none of its own: the fallback); the file waits for it.
        const QString second = queuePhoto(u"two.jpg"_s);
        QTest::mouseClick(button(u"route-stop-2"_s, u"route-stop-photo"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return screenSnack() == u"Не удалось загрузить данные"_s; }));
        QVERIFY(latestSnack(screen())->actionButton());
        QVERIFY(QFileInfo::exists(second));

        // While a recording runs every voice button is off, and the recording stop's photo.
        QTest::mouseClick(button(u"route-stop-1"_s, u"route-stop-voice"_s), Qt::LeftButton);
        // The dialog is searched from the window, as it need not be a child of the routes screen.
        QVERIFY(waitUntil([&] {
            return app.view->window()->findChild<InWindowDialog *>(u"route-voice-dialog"_s);
        }));
        QVERIFY(!button(u"route-stop-1"_s, u"route-stop-voice"_s)->isEnabled());
        QVERIFY(!button(u"route-stop-2"_s, u"route-stop-voice"_s)->isEnabled());
        QVERIFY(!button(u"route-stop-1"_s, u"route-stop-photo"_s)->isEnabled());
        QVERIFY(button(u"route-stop-2"_s, u"route-stop-photo"_s)->isEnabled());
        QCOMPARE(m_folder->files().size(), 2); // the waiting photo and the recording

        app.router->go(u"/tasks"_s);
        QVERIFY(waitUntil([&] {
            // Runs within the polling because the screen can still be found until its deferred
            // deletion has been carried out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !screen() && m_recorders->alive() == 0;
        }));
        QVERIFY(waitUntil([] { return runningTasks().isEmpty(); }));
        QVERIFY(m_recorders->calls().contains(u"cancel"_s));
        QVERIFY(m_folder->files().isEmpty()); // the retry notice went with the page
        // Just the two photos: the cancelled recording sent nothing and the retry was never
        // pressed.
        QCOMPARE(app.requests(u"POST"_s, uploadPath).size(), 2);
        app.stop();
    }
};

LAPIDOR_TEST_MAIN(TestRouteMedia)

} // namespace tst_route_media

#include "tst_route_media.moc"
