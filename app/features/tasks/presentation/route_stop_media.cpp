/*
 * Runs the photo and voice note flows of a route stop: pick or record, find the position, upload,
 * and offer a retry when the failure allows one. Each flow is a detached coroutine that first
 * acquires the stop from the host and releases it at its end. The page may close during any wait,
 * so flows look at a guarded pointer before touching this object again. upload() answers whether
 * the file must be kept; otherwise the calling flow deletes it. A kept file belongs to the retry
 * notice, which deletes it on closing or hands it to the next attempt.
 */
#include "features/tasks/presentation/route_stop_media.h"

#include "core/async/detached.h"
#include "core/network/network_exception.h"
#include "core/offline/providers/time_limit.h"
#include "core/platform/audio_recorder.h"
#include "core/platform/audio_recorder_provider.h"
#include "core/platform/temporary_folder.h"
#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "core/theme/app_theme.h"
#include "core/widgets/in_window_dialog.h"
#include "core/utils/uuid.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "features/media/data/media_providers.h"
#include "features/tasks/presentation/route_media_rules.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcRouteMedia, "lapidor.installation_routes", QtWarningMsg)

const QString photoFallback = QStringLiteral("Не удалось загрузить данные");
const QString voiceFallback = QStringLiteral("Не удалось сохранить запись");
const QString busyText
    = QStringLiteral("Загрузка по этой точке уже идёт — повторите через несколько секунд");

// Only files of the program's own temporary folder: a picker may hand over the user's file.
void deleteRouteTempFile(const std::shared_ptr<TemporaryFolder> &folder, const QString &path)
{
    if (path.isEmpty() || !folder)
        return;
    // This also runs from a destroyed() handler, through which no exception may pass, so failures
    // end in the log.
    try {
        // A file already gone is no error: the voice flow may pass the same path twice.
        if (!folder->contains(path) || !QFileInfo::exists(path))
            return;
        QFile file(path);
        if (!file.remove())
            qCWarning(lcRouteMedia).noquote()
                << QStringLiteral("installation temp media file delete failed: ")
                    + file.errorString();
    } catch (...) {
        qCWarning(lcRouteMedia).noquote()
            << QStringLiteral("installation temp media file delete failed: ")
                + describeError(std::current_exception());
    }
}

// Owns the recorder until it has let go of the microphone and removed its file.
QCoro::Task<void> cancelRecorder(std::shared_ptr<AudioRecorder> recorder)
{
    try {
        co_await recorder->cancel();
    } catch (...) {
        qCWarning(lcRouteMedia).noquote()
            << QStringLiteral("installation recorder.cancel cleanup failed: ")
                + describeError(std::current_exception());
    }
}

// The arguments are taken by value because the coroutine needs them after its caller has moved on.
QCoro::Task<Json> startUpload(std::shared_ptr<MediaBackendDatasource> media, PickedFile file,
    std::optional<GeoPosition> position, QString taskId, bool voice, QString key)
{
    // Without a position both coordinates stay empty and the upload goes ahead.
    const std::optional<double> lat
        = position ? std::optional<double>(position->latitude) : std::nullopt;
    const std::optional<double> lng
        = position ? std::optional<double>(position->longitude) : std::nullopt;
    if (voice)
        co_return co_await media->uploadVoiceNoteForTask(std::move(file), lat, lng, taskId, key);
    co_return co_await media->uploadPhotoForTask(std::move(file), lat, lng, taskId, key);
}

} // namespace

RouteStopMedia::RouteStopMedia(ProviderContainer &container, RouteMediaHost &host, QWidget *page)
    : QObject(page)
    , m_container(container)
    , m_host(host)
    , m_page(page)
    , m_clock(container.read(clockProvider))
    , m_folder(container.read(temporaryFolderProvider))
{ }

RouteStopMedia::~RouteStopMedia()
{
    // The page is going: nothing here may call it any more. The flow waiting on the dialog
    // hears of its end later and finds this gone.
    m_ticker.cancel();
    // Rejecting ends the wait in showRecordingDialog(), so the voice flow can finish and remove
    // its file.
    if (m_dialog)
        m_dialog->reject();
    closeRecorder();
}

void RouteStopMedia::addPhoto(const RoutePoint &stop)
{
    // A refusal means the stop is occupied, and the request is dropped. After a success runPhoto()
    // has to release the stop.
    if (!m_host.acquirePoint(stop.taskId))
        return;
    launchDetached(runPhoto(stop), QStringLiteral("route stop photo"));
}

void RouteStopMedia::addVoiceNote(const RoutePoint &stop)
{
    // One recording at a time for the whole page. Tested before acquiring, so that a refused
    // request does not leave a stop occupied.
    if (m_recording)
        return;
    if (!m_host.acquirePoint(stop.taskId))
        return;
    // Set before the flow starts, so a second request during the permission check is already
    // turned away.
    setRecording(true);
    launchDetached(runVoiceNote(stop), QStringLiteral("route stop voice note"));
}

QCoro::Task<void> RouteStopMedia::runPhoto(RoutePoint stop)
{
    // Becomes null when the page closes during a wait. The values needed for cleanup are copied to
    // locals, since members cannot be read then.
    const QPointer<RouteStopMedia> self(this);
    RouteMediaHost *host = &m_host;
    const std::shared_ptr<TemporaryFolder> folder = m_folder;
    std::optional<PickedFile> file;
    bool keep = false;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<MediaBackendDatasource> media
            = m_container.read(mediaBackendDatasourceProvider);
        file = co_await media->pickImage();
        // No file means the user picked none, and the flow ends quietly. The key is made once per
        // file and passed on through the retries, so repeated attempts carry the same one.
        if (file && self)
            keep = co_await self->upload(stop, *file, Kind::Photo, uuidV4());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        qCWarning(lcRouteMedia).noquote() << "photo failed:" << describeError(failure);
        self->notify(host->errorMessage(failure, photoFallback));
    }
    // The file goes after a success as well as after a final failure; keep is true only while a
    // retry notice holds it.
    if (file && !keep)
        deleteRouteTempFile(folder, file->path);
    // Released even when a retry notice is up, which is why a retry must acquire the stop anew.
    if (self)
        host->releasePoint(stop.taskId);
}

// Returns true only when a retry notice has taken over the file. Success, a final failure and a
// closed page all give false, and the caller deletes the file.
QCoro::Task<bool> RouteStopMedia::upload(RoutePoint stop, PickedFile file, Kind kind, QString key)
{
    const QPointer<RouteStopMedia> self(this);
    RouteMediaHost *host = &m_host;
    const std::shared_ptr<Clock> clock = m_clock;
    const std::shared_ptr<MediaBackendDatasource> media
        = m_container.read(mediaBackendDatasourceProvider);
    const bool voice = kind == Kind::Voice;

    // An empty result does not stop the upload; the media is then sent without coordinates.
    const std::optional<GeoPosition> position = co_await host->resolvePosition();
    if (!self)
        co_return false; // the page is gone before the upload: its file goes
    std::exception_ptr failure;
    try {
        const std::optional<Json> answer = co_await awaitWithin(
            clock, uploadLimit, startUpload(media, file, position, stop.taskId, voice, key));
        // awaitWithin() reports an expired limit as an empty answer. Turned into a Timeout
        // exception, it takes the common failure path and counts as retryable.
        if (!answer)
            throw NetworkException(NetworkException::Kind::Timeout,
                QStringLiteral("Upload did not finish within %1 ms").arg(uploadLimit.count()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (self)
            self->notify(voice ? QStringLiteral("Голосовая заметка добавлена")
                               : QStringLiteral("Фото добавлено"));
        co_return false;
    }
    // The upload may run on after the page has closed. With nobody left to press retry, the
    // failure is only logged.
    if (!self) {
        qCWarning(lcRouteMedia).noquote()
            << QStringLiteral("installation_routes: media upload failed (unmounted): ")
                + describeError(failure);
        co_return false;
    }
    qCWarning(lcRouteMedia).noquote() << "media upload failed:" << describeError(failure);
    co_return self->showUploadFailure(
        failure, voice ? voiceFallback : photoFallback, file, [self, stop, file, kind, key] {
            if (self)
                self->retryUpload(stop, file, kind, key);
        });
}

// Returns true when the notice now owns the file and false when the caller still does.
bool RouteStopMedia::showUploadFailure(const std::exception_ptr &failure, const QString &fallback,
    const PickedFile &file, std::function<void()> retry)
{
    const bool retryable = isRetryableUploadError(failure);
    if (!m_page) {
        qCWarning(lcRouteMedia).noquote()
            << QStringLiteral("installation_routes: media upload failed (unmounted): ")
                + describeError(failure);
        return false;
    }
    const QString text = m_host.errorMessage(failure, fallback);
    if (!retryable) {
        notify(text);
        return false;
    }
    SnackBar::Options options;
    options.duration = retryNoticeTime;
    options.untilClosed = true;
    options.actionText = QStringLiteral("Повторить");
    options.endsWith = this;
    // The action and the destroyed() handler share this flag, as the notice is destroyed after a
    // press too and the file must then survive for the retry.
    const auto retried = std::make_shared<bool>(false);
    // The flag is set before retry() runs, because a retry may at once show a new notice in place
    // of this one.
    options.onAction = [retried, retry] {
        *retried = true;
        retry();
    };
    SnackBar *bar = SnackBar::show(m_page, text, *m_clock, options);
    // Closed, timed out, replaced by another notice or gone with the page: the file goes.
    const std::shared_ptr<TemporaryFolder> folder = m_folder;
    const QString path = file.path;
    // Connected without a context object, so it still runs when this object has gone first. For
    // that reason it captures only the flag, the folder and the path.
    connect(bar, &QObject::destroyed, [retried, folder, path] {
        if (!*retried)
            deleteRouteTempFile(folder, path);
    });
    return true;
}

void RouteStopMedia::retryUpload(
    const RoutePoint &stop, const PickedFile &file, Kind kind, const QString &key)
{
    // The stop may have become busy while the notice was up. The exception made here counts as
    // retryable, so the same file and key move to a fresh notice instead of being lost.
    if (!m_host.acquirePoint(stop.taskId)) {
        const QPointer<RouteStopMedia> self(this);
        showUploadFailure(std::make_exception_ptr(RoutePointBusyException()), busyText, file,
            [self, stop, file, kind, key] {
                if (self)
                    self->retryUpload(stop, file, kind, key);
            });
        return;
    }
    // From here the stop is held, and runRetry() releases it.
    launchDetached(runRetry(stop, file, kind, key), QStringLiteral("route stop media retry"));
}

QCoro::Task<void> RouteStopMedia::runRetry(RoutePoint stop, PickedFile file, Kind kind, QString key)
{
    const QPointer<RouteStopMedia> self(this);
    RouteMediaHost *host = &m_host;
    const std::shared_ptr<TemporaryFolder> folder = m_folder;
    bool keep = false;
    try {
        // May show another retry notice; keep is then true and the file stays for the next round.
        keep = co_await upload(stop, file, kind, key);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            self->notify(
                host->errorMessage(failure, kind == Kind::Voice ? voiceFallback : photoFallback));
    }
    if (!keep)
        deleteRouteTempFile(folder, file.path);
    if (self)
        host->releasePoint(stop.taskId);
}

// Records to a temporary file and uploads it. The recorder is held both here and in m_recorder:
// the local pointer keeps it alive across the waits, the member lets the destructor cancel it.
QCoro::Task<void> RouteStopMedia::runVoiceNote(RoutePoint stop)
{
    const QPointer<RouteStopMedia> self(this);
    RouteMediaHost *host = &m_host;
    const std::shared_ptr<TemporaryFolder> folder = m_folder;
    const std::shared_ptr<Clock> clock = m_clock;
    QString planned;
    QString recordedPath;
    bool keep = false;
    std::exception_ptr failure;
    try {
        // Runs once; break skips the remaining steps and lands in the common cleanup below.
        do {
            std::shared_ptr<AudioRecorder> recorder;
            bool permitted = false;
            try {
                recorder = std::shared_ptr<AudioRecorder>(
                    m_container.read(audioRecorderFactoryProvider)->create());
                m_recorder = recorder;
                // Lowered for the new recorder, or closeRecorder() would take it for closed and do
                // nothing.
                m_recorderClosed = false;
                permitted = co_await recorder->hasPermission();
            } catch (...) {
                qCWarning(lcRouteMedia).noquote()
                    << "microphone check failed:" << describeError(std::current_exception());
                if (self) {
                    self->closeRecorder();
                    self->notify(QStringLiteral("Не удалось получить доступ к микрофону"));
                }
                break;
            }
            // If the page closed during the wait, the destructor has already closed the recorder.
            if (!self)
                break;
            if (!permitted) {
                self->closeRecorder();
                self->notify(QStringLiteral("Нет доступа к микрофону"));
                break;
            }
            // Noted before recording starts, so the cleanup can remove the file even when start()
            // throws halfway.
            planned = folder->path() + QLatin1Char('/')
                + voiceNoteFileName(stop.taskId, clock->nowUtc().millisecondsSinceEpoch());
            // Taken before start(), so the time shown includes the start of the recorder.
            const DateTime startedAt = clock->now();
            co_await recorder->start(AudioRecordConfig {}, planned);
            if (!self)
                break;
            const bool stopPressed = co_await self->showRecordingDialog(startedAt);
            if (!self)
                break;
            self->m_ticker.cancel();
            // Cancelled or dismissed: the recording is discarded without a notice.
            if (!stopPressed) {
                self->closeRecorder();
                break;
            }
            if (self->m_recorderClosed)
                break;
            // Ownership leaves the member before the wait, so that a page closing during stop()
            // does not cancel the same recorder.
            self->m_recorderClosed = true;
            self->m_recorder.reset();
            std::optional<QString> recorded;
            try {
                recorded = co_await recorder->stop();
            } catch (...) {
                recorder.reset(); // disposed of also when stopping failed
                throw;
            }
            // Let go before the upload, which can take long and needs only the file.
            recorder.reset();
            if (!recorded)
                break;
            // The recorder names the file itself. It may differ from the planned path, so the
            // cleanup handles both.
            recordedPath = *recorded;
            if (!self)
                break;
            keep = co_await self->upload(
                stop, PickedFile::onDisk(recordedPath, QStringLiteral("audio/mp4")), Kind::Voice, uuidV4());
        } while (false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        qCWarning(lcRouteMedia).noquote() << "voice note failed:" << describeError(failure);
        self->notify(host->errorMessage(failure, voiceFallback));
    }
    // Whichever way the flow ended, a file not waiting for its retry goes.
    if (!keep) {
        deleteRouteTempFile(folder, recordedPath);
        deleteRouteTempFile(folder, planned);
    }
    // Brings the shared state back after each outcome. Cancelling the ticker or closing the
    // recorder a second time changes nothing.
    if (self) {
        self->m_ticker.cancel();
        self->closeRecorder(); // one that failed to start is still open
        self->setRecording(false);
        host->releasePoint(stop.taskId);
    }
}

// Shows the elapsed time until the user decides; true means the stop button was pressed. The
// ticker keeps running afterwards, and runVoiceNote() cancels it.
QCoro::Task<bool> RouteStopMedia::showRecordingDialog(DateTime startedAt)
{
    auto *dialog = new InWindowDialog(m_page);
    dialog->setObjectName(QStringLiteral("route-voice-dialog"));
    dialog->setTitle(QStringLiteral("Голосовая заметка"));
    // A stray click beside the dialog must not throw away a recording in progress.
    dialog->setClosesOnScrimClick(false);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *dot = new ThemedLabel(QStringLiteral("●"), &ColorScheme::error, 14, content);
    dot->setObjectName(QStringLiteral("route-voice-dot"));
    auto *elapsed = new ThemedLabel(QString(), &ColorScheme::onSurface, 32, content);
    elapsed->setObjectName(QStringLiteral("route-voice-elapsed"));
    // Every figure as wide as the widest: the time does not jiggle as it counts.
    QFont font = elapsed->font();
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({ QStringLiteral("DejaVu Sans Mono"), font.family() });
    elapsed->setFont(font);
    row->addStretch(1);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addWidget(elapsed, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);
    auto *hint = new ThemedLabel(QStringLiteral("Нажмите Остановить когда закончите запись"),
        &ColorScheme::onSurfaceVariant, 14, content);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Остановить"), InWindowDialog::ActionRole::Confirm);
    // Remembered so that the destructor can reject a dialog that is still open.
    m_dialog = dialog;

    const std::shared_ptr<Clock> clock = m_clock;
    // The label goes with the dialog while the ticker may still fire once more, so the handler
    // checks it.
    const QPointer<ThemedLabel> label(elapsed);
    const auto tick = [label, clock, startedAt] {
        if (label)
            label->setText(recordingElapsedText(clock->now().differenceMilliseconds(startedAt)));
    };
    // Fills the label at once; otherwise it would stay empty for the first second.
    tick();
    m_ticker = m_clock->periodic(std::chrono::seconds(1), tick);
    co_return co_await showInWindow(dialog);
}

// Can be called repeatedly: the flag lets only the first call through for each recorder.
// Cancelling runs detached with its own hold on the recorder, so it finishes even when this object
// is being destroyed.
void RouteStopMedia::closeRecorder()
{
    if (m_recorderClosed)
        return;
    m_recorderClosed = true;
    std::shared_ptr<AudioRecorder> recorder = std::move(m_recorder);
    if (recorder)
        launchDetached(cancelRecorder(std::move(recorder)), QStringLiteral("route voice recorder"));
}

void RouteStopMedia::notify(const QString &text)
{
    if (m_page)
        SnackBar::show(m_page, text, *m_clock, SnackBar::Options { .duration = noticeTime });
}

void RouteStopMedia::setRecording(bool recording)
{
    // The host hears only of real changes, so a repeated reset is silent.
    if (m_recording == recording)
        return;
    m_recording = recording;
    m_host.recordingChanged();
}

} // namespace lapidor
