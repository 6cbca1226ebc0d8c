#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/platform/audio_recorder_provider.h"
#include "core/platform/image_picker_provider.h"
#include "core/platform/platform_error.h"
#include "core/state/providers.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/media/data/media_upload_exception.h"
#include "features/tasks/presentation/route_media_rules.h"
#include "features/tasks/presentation/route_stop_media.h"
#include "support/fake_audio_recorder.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_image_picker.h"
#include "support/fake_secure_store.h"
#include "support/qtest_json.h"
#include "support/widget_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_route_media {

namespace {

const QString uploadPath = u"/api/media/upload"_s;

std::exception_ptr failureOf(auto error)
{
    return std::make_exception_ptr(error);
}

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
    QStringList parts;
    for (const RecordedPart &part : request.parts)
        parts.append(part.name + u'=' + part.fileName + u' ' + QString::fromUtf8(part.content));
    return parts;
}

// The part of the route page the media actions lean on: busy stops, a position and words.
class RoutePage : public QWidget, public RouteMediaHost
{
public:
    QSet<QString> busy;
    std::optional<RouteMediaPosition> position;
    int recordingChanges = 0;

    bool acquirePoint(const QString &taskId) override
    {
        if (busy.contains(taskId))
            return false;
        busy.insert(taskId);
        return true;
    }
    void releasePoint(const QString &taskId) override { busy.remove(taskId); }
    QCoro::Task<std::optional<RouteMediaPosition>> resolvePosition() override
    {
        co_return position;
    }
    QString errorMessage(const std::exception_ptr &, const QString &fallback) override
    {
        return fallback;
    }
    void recordingChanged() override { ++recordingChanges; }
};

} // namespace

class TestRouteMedia : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeImagePicker> m_picker;
    std::shared_ptr<FakeAudioRecorders> m_recorders;
    std::shared_ptr<FakeTemporaryFolder> m_folder;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<RoutePage> m_page;
    RouteStopMedia *m_media = nullptr;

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
        const QString path = m_folder->path() + u'/' + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("\xFF\xD8\xFF\xE0 photo");
        file.close();
        m_picker->queueAnswer(PickedFile::onDisk(path, u"image/jpeg"_s));
        return path;
    }

    QString snack() const { return shownSnackText(m_page.get()); }
    QPushButton *snackAction() const
    {
        SnackBar *bar = SnackBar::current(m_page.get());
        return bar ? bar->actionButton() : nullptr;
    }
    void dismissSnack()
    {
        if (SnackBar *bar = SnackBar::current(m_page.get()))
            bar->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    InWindowDialog *voiceDialog() const
    {
        return m_page->findChild<InWindowDialog *>(u"route-voice-dialog"_s);
    }
    void pressInDialog(const QString &text)
    {
        InWindowDialog *dialog = voiceDialog();
        QVERIFY(dialog);
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        QFAIL(qPrintable(u"no button "_s + text));
    }

    // Waits for the flows to settle: uploads reach the loopback server and come back.
    void settle(const std::function<bool()> &done) { QVERIFY(waitUntil(done, 10000)); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir(m_dir->path()).mkpath(u"tmp"_s);
        m_backend = std::make_unique<FakeBackend>();
        m_backend->on(u"POST"_s, uploadPath, FakeReply::json({ { "id", "m1" } }));
        m_clock = std::make_shared<FakeClock>(DateTime::utc(2026, 6, 1, 8, 0, 0).toLocal());
        m_picker = std::make_shared<FakeImagePicker>();
        m_recorders = std::make_shared<FakeAudioRecorders>();
        m_folder = std::make_shared<FakeTemporaryFolder>(m_dir->filePath(u"tmp"_s));
        auto store = std::make_shared<FakeSecureStore>();
        store->set(u"backend_access_token"_s, u"token-1"_s);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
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

    void cleanup()
    {
        m_page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(waitUntil([] { return runningTasks().isEmpty(); }, 10000));
        m_container.reset();
        m_backend.reset();
        m_dir.reset();
    }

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
        QTest::newRow("refused by 413") << uploadFailure(
            MediaUploadException::backendFailed, failureOf(BackendApiException(413, u"big"_s)))
                                        << false;
        QTest::newRow("server 500") << uploadFailure(
            MediaUploadException::backendFailed, failureOf(BackendApiException(500, u"x"_s)))
                                    << true;
        QTest::newRow("no cause") << uploadFailure(MediaUploadException::backendFailed) << false;
        for (const int status : { 400, 401, 403, 404, 413, 415, 422 })
            QTest::addRow("refusal %d", status)
                << failureOf(BackendApiException(status, u"x"_s)) << false;
        for (const int status : { 408, 409, 429, 502 })
            QTest::addRow("status %d", status)
                << failureOf(BackendApiException(status, u"x"_s)) << true;
        QTest::newRow("time limit")
            << failureOf(NetworkException(NetworkException::Kind::Timeout, u"x"_s)) << true;
        QTest::newRow("closed client")
            << failureOf(NetworkException(NetworkException::Kind::Client, u"x"_s)) << false;
        QTest::newRow("busy stop") << failureOf(RoutePointBusyException()) << true;
        QTest::newRow("anything else") << failureOf(std::runtime_error("x")) << false;
        QTest::newRow("none") << std::exception_ptr() << false;
    }

    void retryRule()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(bool, retryable);
        QCOMPARE(isRetryableUploadError(failure), retryable);
    }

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
        QCOMPARE(recordingElapsedText(75999), u"01:15"_s);
        QCOMPARE(recordingElapsedText(61 * 60000), u"01:00"_s);
    }

    void photoUpload_data()
    {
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
            m_page->position = RouteMediaPosition { 53.9, 27.56 };
        if (how == u"down"_s)
            m_backend->stopListening();
        else if (how != u"200"_s)
            m_backend->on(u"POST"_s, uploadPath, FakeReply::text("no", how.toInt()));
        const QString photo = queuePhoto();

        m_media->addPhoto(stop(u"T7"_s));
        settle([&] { return !m_page->busy.contains(u"T7"_s); });

        QCOMPARE(snack(), notice);
        QCOMPARE(snackAction() != nullptr, retry);
        QCOMPARE(QFileInfo::exists(photo), retry);
        if (how != u"down"_s) {
            const QList<RecordedRequest> sent = m_backend->requests(u"POST"_s, uploadPath);
            QCOMPARE(sent.size(), 1);
            QCOMPARE(fieldOf(sent[0], u"objectId"_s), u"T7"_s);
            QCOMPARE(fieldOf(sent[0], u"type"_s), u"PHOTO"_s);
            QCOMPARE(fieldOf(sent[0], u"file"_s), u"shot.jpg"_s);
            QCOMPARE(fieldOf(sent[0], u"latitude"_s), withPosition ? u"53.9"_s : u"<none>"_s);
            QCOMPARE(fieldOf(sent[0], u"longitude"_s), withPosition ? u"27.56"_s : u"<none>"_s);
        }
        dismissSnack();
        QVERIFY(!QFileInfo::exists(photo));
        if (how == u"down"_s)
            m_backend->startListening();
    }

    void cancelledCameraLeavesNoNoticeAndFreesTheStop()
    {
        m_picker->queueCancel();
        m_media->addPhoto(stop());
        settle([&] { return m_page->busy.isEmpty(); });
        QCOMPARE(snack(), QString());
        QCOMPARE(m_picker->calls().size(), 1);
        QCOMPARE(m_backend->requestCount(), 0);
    }

    // Only the program's own files are deleted: a picture picked from elsewhere stays.
    void pickedFileOfTheUserIsNeverDeleted()
    {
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
        m_backend->onSequence(u"POST"_s, uploadPath,
            { FakeReply::text("down", 503), FakeReply::json({ { "id", "m2" } }) });
        const QString photo = queuePhoto();
        m_media->addPhoto(stop());
        settle([&] { return m_page->busy.isEmpty(); });
        QVERIFY(snackAction());

        m_page->busy.insert(u"T1"_s); // another action on the same stop
        snackAction()->click();
        QCOMPARE(snack(), u"Загрузка по этой точке уже идёт — повторите через несколько секунд"_s);
        QVERIFY(snackAction());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(QFileInfo::exists(photo));
        QCOMPARE(m_backend->requests(u"POST"_s, uploadPath).size(), 1);

        m_page->busy.remove(u"T1"_s);
        snackAction()->click();
        settle([&] { return snack() == u"Фото добавлено"_s && m_page->busy.isEmpty(); });
        const QList<RecordedRequest> sent = m_backend->requests(u"POST"_s, uploadPath);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(partsOf(sent[1]), partsOf(sent[0]));
        QVERIFY(!QFileInfo::exists(photo));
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
        m_recorders->script().permitted = script != u"refused"_s;
        m_recorders->script().permissionFails = script == u"check fails"_s;
        m_recorders->script().createFails = script == u"no recorder"_s;

        m_media->addVoiceNote(stop());
        settle([&] { return !m_media->isRecording(); });

        QCOMPARE(snack(), notice);
        QVERIFY(m_page->busy.isEmpty());
        QCOMPARE(m_recorders->alive(), 0);
        QVERIFY(m_folder->files().isEmpty());
        QVERIFY(!voiceDialog());
        QCOMPARE(m_page->recordingChanges, 2); // the voice buttons went off and on again
    }

    // The dialog counts on the clock; "Остановить" uploads the one recorded file, named after
    // the stop's task with the path characters of its id replaced.
    void stopAfterSeventyFiveSecondsUploadsOneFile()
    {
        m_media->addVoiceNote(stop(u"../T 9"_s));
        settle([&] { return voiceDialog() != nullptr; });
        const auto *elapsed = voiceDialog()->findChild<QLabel *>(u"route-voice-elapsed"_s);
        QVERIFY(elapsed);
        QCOMPARE(elapsed->text(), u"00:00"_s);
        const QString expected
            = u"voice____T_9_%1.m4a"_s.arg(m_clock->nowUtc().millisecondsSinceEpoch());
        QCOMPARE(m_folder->files(), QStringList { expected });
        QCOMPARE(m_recorders->configs().value(0), AudioRecordConfig {});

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
        m_media->addVoiceNote(stop(u"B"_s));
        QVERIFY(!m_page->busy.contains(u"B"_s));
        QCOMPARE(m_recorders->calls().count(u"create"_s), 1);

        queuePhoto();
        m_media->addPhoto(stop(u"B"_s));
        settle([&] { return snack() == u"Фото добавлено"_s; });

        pressInDialog(u"Отмена"_s);
        settle([&] { return !m_media->isRecording(); });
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

        m_page.reset();
        QVERIFY(waitUntil([] { return runningTasks().isEmpty(); }, 10000));

        QCOMPARE(m_recorders->alive(), 0);
        QVERIFY(m_recorders->calls().contains(u"cancel"_s));
        QVERIFY(m_folder->files().isEmpty());
        QCOMPARE(m_backend->requestCount(), 0);
    }
};

LAPIDOR_TEST_MAIN(TestRouteMedia)

} // namespace tst_route_media

#include "tst_route_media.moc"
