/*
 * Checks how the media datasource builds upload and delete requests, names and types files,
 * reports failures and asks the picker for a photo. A datasource built over a fake token store,
 * clock and picker sends real HTTP to a fake backend on the loopback, and the test then inspects
 * what the server recorded. Multipart order is checked against a second small server, because the
 * fake backend sorts its parts. Failures are caught as typed exceptions, and their causes are
 * flattened to text so that one table column can describe them. The fakes are rebuilt before each
 * row, so counts and queued answers do not carry over.
 */
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "features/media/data/media_backend_datasource.h"
#include "features/media/data/media_delete_exception.h"
#include "features/media/data/media_upload_exception.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_image_picker.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QTemporaryDir>
#include <QtTest>
#include <httplib.h>

#include <functional>
#include <thread>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// The macro specialises a Qt template, so it has to stand at global scope, outside the test's
// namespace. It lets a PickedFile travel through the data tables as a column.
Q_DECLARE_METATYPE(lapidor::PickedFile)

namespace tst_media_backend_datasource {

using Fields = QList<QPair<QString, QString>>;
using Upload = std::function<QCoro::Task<Json>(MediaBackendDatasource &, PickedFile)>;
} // namespace tst_media_backend_datasource
// The namespace is closed above and reopened below just for this line, which must be at global
// scope yet come after the alias it names.
Q_DECLARE_METATYPE(tst_media_backend_datasource::Upload)
namespace tst_media_backend_datasource {

namespace {

// Stored as the client's access token and demanded by the fake backend, so both sides must keep
// using this one constant.
const QString token = u"access-1"_s;
// These bytes are not valid UTF-8, so a body that passed through a text conversion would no longer
// compare equal. The space also ends the last hex escape, which would otherwise take in any hex
// digits that followed.
const QByteArray jpegBytes = "\xFF\xD8\xFF\xE0 photo";

// Carries no type of its own, so the upload has to derive one from the name: the default name
// leads to image/jpeg.
PickedFile photo(const QString &name = u"IMG_1.jpg"_s)
{
    return PickedFile::inMemory(jpegBytes, name);
}

// Text fields in the order they reached the server, then the file part as "name=filename
// (type)": read with httplib's streaming multipart parser, which keeps the wire order (the
// fake backend's recorded parts are sorted by name).
class WireOrderServer
{
public:
    // The order matters: the handler is registered before the port is bound, and the port is
    // stored before the thread starts, so baseUrl() is valid as soon as construction ends.
    WireOrderServer()
    {
        // The pattern matches any path, so the server need not know which endpoint the datasource
        // appends to the base URL.
        m_server.Post(".*",
            [this](const httplib::Request &, httplib::Response &response,
                const httplib::ContentReader &read) {
                httplib::MultipartFormDataItems parts;
                // The first callback runs once at the start of a part, the second for each chunk
                // of its body. A body may come in several chunks, so they are appended to the part
                // opened last.
                read(
                    [&](const httplib::MultipartFormData &part) {
                        parts.push_back(part);
                        return true;
                    },
                    [&](const char *data, size_t length) {
                        parts.back().content.append(data, length);
                        return true;
                    });
                // The handler runs on a server thread while order() is called from the test's
                // thread. The lock is taken only after the body has been read, so a slow upload
                // does not hold it.
                std::lock_guard lock(m_mutex);
                // A text field is recorded with its content and a file with its file name, giving
                // entries such as "object=task" and "file=IMG_1.jpg". The file's bytes are left
                // out.
                for (const auto &part : parts) {
                    m_order.append(QString::fromStdString(part.name) + u'='
                        + QString::fromStdString(
                            part.filename.empty() ? part.content : part.filename));
                }
                // The answer must be a JSON object, since the datasource turns a list into a
                // failure. It is set after the order is recorded, so once an upload has returned
                // the list is complete.
                response.set_content(R"({"id":"m1","url":"https://x/m1.jpg"})", "application/json");
            });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // Bound and listening already: connections wait in the backlog until it accepts.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~WireOrderServer()
    {
        // stop() makes the listening call return so that join() can finish. The join has to happen
        // here: the mutex and the list are declared after the thread and so are destroyed before
        // it.
        m_server.stop();
        m_thread.join();
    }

    QString baseUrl() const { return u"http://127.0.0.1:%1/api"_s.arg(m_port); }
    QStringList order() const
    {
        std::lock_guard lock(m_mutex);
        return m_order;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Mutable so that the const order() can lock it.
    mutable std::mutex m_mutex;
    QStringList m_order;
};

// Runs the task and returns a copy of the E it throws. An exception of another type passes
// straight through, and a task that succeeds ends in the runtime_error, thrown outside the try so
// that it cannot be mistaken for the expected failure.
template <typename E> E failureOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const E &e) {
        return e;
    }
    throw std::runtime_error("expected a failure");
}

// Lets a task with a result be handed to failureOf, which takes only tasks without one. The task
// is a by-value parameter and so lives in the coroutine's frame until it finishes; its exception
// passes on unchanged.
template <typename T> QCoro::Task<> drop(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Rethrowing is the way to get at the type behind an exception_ptr, which must not be null. The
// specific types are caught before std::exception, which would otherwise hide them. A refused
// connection reads "NetworkException 0", a time-out "NetworkException 1".
QString causeText(const std::exception_ptr &cause)
{
    try {
        std::rethrow_exception(cause);
    } catch (const BackendApiException &e) {
        return e.toString();
    } catch (const NetworkException &e) {
        return u"NetworkException %1"_s.arg(int(e.kind()));
    } catch (const std::exception &e) {
        // An unexpected type yields its compiler-dependent name, which shows up in the failed
        // comparison.
        return QString::fromUtf8(typeid(e).name());
    }
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows for the slot of
// the same name. init() and cleanup() run around each row, not just around each test.
class TestMediaBackendDatasource : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeSecureStore> m_store;
    // Shared by the client and the datasource, so one advance() moves time for both.
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeImagePicker> m_picker;

    // Builds a new client on each call but reuses the current fakes, so a test can aim two
    // datasources at different servers with the same token and clock. It relies on init() having
    // run.
    std::unique_ptr<MediaBackendDatasource> datasourceAt(const QString &baseUrl)
    {
        auto client = std::make_shared<BackendApiClient>(baseUrl, m_store, m_clock);
        return std::make_unique<MediaBackendDatasource>(client, m_clock, m_picker);
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        m_store = std::make_shared<FakeSecureStore>();
        m_store->set(storagekeys::backendAccessToken, token);
        m_clock = std::make_shared<FakeClock>();
        m_picker = std::make_shared<FakeImagePicker>();
    }

    // Without this the old server would still be running while init() builds the next one, because
    // the assignment there releases the old object only after the new one exists.
    void cleanup() { m_backend.reset(); }

    // Fields are listed in the order they must appear on the wire, because the test compares them
    // unsorted the second time. Reordering a row changes what it demands.
    void sendsTheForm_data()
    {
        QTest::addColumn<Upload>("upload");
        QTest::addColumn<Fields>("fields");

        QTest::newRow("photo without options")
            << Upload([](MediaBackendDatasource &m, PickedFile f) {
                   return m.uploadPhoto(f, u"catalog_item"_s, u"item-1"_s);
               })
            << Fields { { u"object"_s, u"catalog_item"_s }, { u"objectId"_s, u"item-1"_s },
                   { u"type"_s, u"PHOTO"_s } };
        // A whole number keeps a decimal part in the form: 53 is sent as "53.0". The optional
        // fields follow the three fixed ones, stage before the coordinates.
        QTest::newRow("photo with every option")
            << Upload([](MediaBackendDatasource &m, PickedFile f) {
                   return m.uploadPhoto(f, u"site_visit"_s, u"v-9"_s,
                       { .lat = 53, .lng = 27.5612, .stage = u"BEFORE"_s });
               })
            << Fields { { u"object"_s, u"site_visit"_s }, { u"objectId"_s, u"v-9"_s },
                   { u"type"_s, u"PHOTO"_s }, { u"stage"_s, u"BEFORE"_s },
                   { u"latitude"_s, u"53.0"_s }, { u"longitude"_s, u"27.5612"_s } };
        // The caller gives neither the object kind nor the stage; "task" and "PROGRESS" are filled
        // in by the datasource. The last argument is the idempotency key, which travels as a
        // header and so is not among the fields.
        QTest::newRow("task photo")
            << Upload([](MediaBackendDatasource &m, PickedFile f) {
                   return m.uploadPhotoForTask(f, 53.9004, -0.5, u"task-7"_s, u"key-7"_s);
               })
            << Fields { { u"object"_s, u"task"_s }, { u"objectId"_s, u"task-7"_s },
                   { u"type"_s, u"PHOTO"_s }, { u"stage"_s, u"PROGRESS"_s },
                   { u"latitude"_s, u"53.9004"_s }, { u"longitude"_s, u"-0.5"_s } };
        // Each coordinate is optional on its own: the latitude is sent although the longitude is
        // missing. A small value goes out in exponent form, 1e-5 as "1e-05".
        QTest::newRow("task photo without a longitude")
            << Upload([](MediaBackendDatasource &m, PickedFile f) {
                   return m.uploadPhotoForTask(f, 1e-5, std::nullopt, u"task-7"_s, u"key-7"_s);
               })
            << Fields { { u"object"_s, u"task"_s }, { u"objectId"_s, u"task-7"_s },
                   { u"type"_s, u"PHOTO"_s }, { u"stage"_s, u"PROGRESS"_s },
                   { u"latitude"_s, u"1e-05"_s } };
        // A voice note has no stage field. The test still passes it a .jpg and expects image/jpeg,
        // so the part's type follows from the file and not from the kind of upload.
        QTest::newRow("voice note")
            << Upload([](MediaBackendDatasource &m, PickedFile f) {
                   return m.uploadVoiceNoteForTask(f, std::nullopt, std::nullopt, u"task-7"_s, u"key-7"_s);
               })
            << Fields { { u"object"_s, u"task"_s }, { u"objectId"_s, u"task-7"_s },
                   { u"type"_s, u"VOICE"_s } };
    }

    // Parts as the fake backend's parser sees them, and their order on the wire.
    void sendsTheForm()
    {
        QFETCH(Upload, upload);
        QFETCH(Fields, fields);
        // Must come back from the upload unchanged, extra members included, and with 201 accepted
        // as success.
        const Json answer { { "id", "m1" }, { "url", "https://cdn/m1.jpg" }, { "size", 12 } };
        m_backend->on(u"POST"_s, "/api/media/upload", FakeReply::json(answer, 201));
        auto media = datasourceAt(m_backend->baseUrl());

        QCOMPARE(runTask(upload(*media, photo())), answer);

        const auto requests = m_backend->requests(u"POST"_s, u"/api/media/upload"_s);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(requests[0].header("accept"), "application/json");
        // A task's upload carries the key its retry repeats; the others one made for the call.
        const bool ofTask = std::any_of(fields.begin(), fields.end(),
            [](const auto &field) { return field.first == u"object"_s && field.second == u"task"_s; });
        if (ofTask)
            QCOMPARE(requests[0].header("Idempotency-Key"), QByteArray("key-7"));
        else
            QVERIFY(!requests[0].header("Idempotency-Key").isEmpty());
        // The file part is set aside because it is checked for name, type and bytes, while the
        // other parts are compared as plain name and text pairs.
        Fields received;
        std::optional<RecordedPart> file;
        for (const RecordedPart &part : requests[0].parts) {
            if (part.name == u"file")
                file = part;
            else
                received.append({ part.name, QString::fromUtf8(part.content) });
        }
        // Sorts a copy, since the fields themselves must keep their wire order for the last check.
        Fields expectedSorted = fields;
        std::sort(expectedSorted.begin(), expectedSorted.end());
        std::sort(received.begin(), received.end());
        QCOMPARE(received, expectedSorted);
        // Returns from the test when no file part came, so the lines below may dereference it.
        QVERIFY(file);
        QCOMPARE(file->fileName, u"IMG_1.jpg"_s);
        QCOMPARE(file->contentType, u"image/jpeg"_s);
        QCOMPARE(file->content, jpegBytes);

        // Sends the same form again to the server that keeps the order. For the first row the
        // expected list is object=catalog_item, objectId=item-1, type=PHOTO, file=IMG_1.jpg: the
        // file comes last.
        WireOrderServer wire;
        auto direct = datasourceAt(wire.baseUrl());
        runTask(upload(*direct, photo()));
        QStringList order;
        for (const auto &[name, value] : fields)
            order.append(name + u'=' + value);
        order.append(u"file=IMG_1.jpg"_s);
        QCOMPARE(wire.order(), order);
    }

    // The rows fix the precedence: a type given with the file, then the name's ending in either
    // letter case, then image/jpeg for anything unknown. So photo.heic without a type counts as
    // image/jpeg, while a given image/heic is kept.
    void choosesTheMimeType_data()
    {
        QTest::addColumn<PickedFile>("file");
        QTest::addColumn<QString>("mimeType");

        const auto named
            = [](const char *name) { return PickedFile::inMemory("x", QString::fromUtf8(name)); };
        QTest::newRow("IMG_1.PNG") << named("IMG_1.PNG") << u"image/png"_s;
        QTest::newRow("a.webp") << named("a.webp") << u"image/webp"_s;
        QTest::newRow("a.GIF") << named("a.GIF") << u"image/gif"_s;
        QTest::newRow("note.M4A") << named("note.M4A") << u"audio/mp4"_s;
        QTest::newRow("a.mp3") << named("a.mp3") << u"audio/mpeg"_s;
        QTest::newRow("a.wav") << named("a.wav") << u"audio/wav"_s;
        QTest::newRow("a.aac") << named("a.aac") << u"audio/aac"_s;
        QTest::newRow("a.ogg") << named("a.ogg") << u"audio/ogg"_s;
        QTest::newRow("photo.heic") << named("photo.heic") << u"image/jpeg"_s;
        QTest::newRow("a.jpeg") << named("a.jpeg") << u"image/jpeg"_s;
        QTest::newRow("no extension") << named("snapshot") << u"image/jpeg"_s;
        QTest::newRow("ending only counts at the end") << named("x.png.bak") << u"image/jpeg"_s;
        QTest::newRow("picker's type wins over the name")
            << PickedFile::inMemory("x", u"IMG_1.png"_s, u"image/heic"_s) << u"image/heic"_s;
        QTest::newRow("an empty type given counts as none")
            << PickedFile::inMemory("x", u"n.ogg"_s, u""_s) << u"audio/ogg"_s;
        // The test creates no such file, so the type has to come from the path's text alone.
        QTest::newRow("from the path on disk")
            << PickedFile::onDisk(u"/tmp/rec/Voice.WAV"_s) << u"audio/wav"_s;
    }

    void choosesTheMimeType()
    {
        QFETCH(PickedFile, file);
        QFETCH(QString, mimeType);
        QCOMPARE(mediaUploadMimeType(file), mimeType);
    }

    // The name ends up inside a quoted header value, where a quote or line break would end it
    // early; those are dropped and the rest is kept. Only a forward slash separates folders.
    void namesTheFile_data()
    {
        QTest::addColumn<PickedFile>("file");
        QTest::addColumn<QString>("name");

        QTest::newRow("on disk: base name only")
            << PickedFile::onDisk(u"/home/anna/Pictures/IMG 1.jpg"_s) << u"IMG 1.jpg"_s;
        QTest::newRow("a path given as the name")
            << PickedFile::inMemory("x", u"/var/tmp/cam/shot.jpg"_s) << u"shot.jpg"_s;
        QTest::newRow("quotes removed")
            << PickedFile::inMemory("x", u"my \"best\" photo.png"_s) << u"my best photo.png"_s;
        // Three characters vanish and nothing takes their place: a, CR, LF, b, LF, c.jpg becomes
        // abc.jpg.
        QTest::newRow("line breaks removed")
            << PickedFile::inMemory("x", u"a\r\nb\nc.jpg"_s) << u"abc.jpg"_s;
        QTest::newRow("a backslash is a name character here")
            << PickedFile::inMemory("x", u"C:\\DCIM\\p.jpg"_s) << u"C:\\DCIM\\p.jpg"_s;
        QTest::newRow("Cyrillic kept")
            << PickedFile::inMemory("x", u"Памятник №1.jpg"_s) << u"Памятник №1.jpg"_s;
    }

    void namesTheFile()
    {
        QFETCH(PickedFile, file);
        QFETCH(QString, name);
        QCOMPARE(mediaUploadFileName(file), name);
    }

    // The name and type reach the server's parser as they were chosen.
    void sendsNameAndTypeOfAFileOnDisk()
    {
        // Deletes the folder when it goes out of scope, so it has to outlive the upload.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Голос \"1\".M4A"_s);
        QFile disk(path);
        QVERIFY(disk.open(QIODevice::WriteOnly));
        disk.write("voice bytes");
        // Flushes the bytes to disk before the datasource opens the file by its path.
        disk.close();
        m_backend->on(u"POST"_s, "/api/media/upload", FakeReply::json(Json { { "id", "v" } }));
        auto media = datasourceAt(m_backend->baseUrl());

        runTask(media->uploadVoiceNoteForTask(
            PickedFile::onDisk(path), std::nullopt, std::nullopt, u"t"_s, u"key-1"_s));

        // The recorded parts are sorted by name, which puts "file" ahead of "object", "objectId"
        // and "type".
        const RecordedPart file = m_backend->requests().at(0).parts.at(0);
        QCOMPARE(file.name, u"file"_s);
        QCOMPARE(file.fileName, u"Голос 1.M4A"_s);
        QCOMPARE(file.contentType, u"audio/mp4"_s);
        QCOMPARE(file.content, QByteArray("voice bytes"));
    }

    // The folder exists but the file was never made. The count of zero shows that the file is read
    // before any request goes out.
    void fileGoneBeforeUploadSendsNothing()
    {
        QTemporaryDir dir;
        auto media = datasourceAt(m_backend->baseUrl());

        const auto e = failureOf<MediaUploadException>(drop(
            media->uploadPhoto(PickedFile::onDisk(dir.filePath(u"gone.jpg"_s)), u"o"_s, u"1"_s)));

        QCOMPARE(e.code(), u"media.upload.read_failed"_s);
        QCOMPARE(e.file(), u"gone.jpg"_s);
        // Only the start is compared; what follows "Cannot open" is not pinned down by this test.
        QVERIFY(e.toString().startsWith(
            u"MediaUploadException(media.upload.read_failed, file=gone.jpg, cause=Cannot open "_s));
        QCOMPARE(m_backend->requestCount(), 0);
    }

    // Two codes are told apart: the server answered but not usably, or it could not be reached.
    // The cause column keeps the detail that the code drops, such as the status and the body.
    void classifiesUploadFailures_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cause");

        QTest::newRow("500") << true << FakeReply::text("boom", 500)
                             << u"media.upload.backend_failed"_s
                             << u"BackendApiException(500): boom"_s;
        QTest::newRow("413") << true << FakeReply::text("too big", 413)
                             << u"media.upload.backend_failed"_s
                             << u"BackendApiException(413): too big"_s;
        // The server reports success here, yet the body is not an object, so the client raises its
        // own exception with status 500.
        QTest::newRow("2xx list")
            << true << FakeReply::json(Json::array({ 1 })) << u"media.upload.backend_failed"_s
            << u"BackendApiException(500): Backend response is not an object"_s;
        // The reply is a filler, since the request never gets to the fake backend.
        QTest::newRow("refused") << false << FakeReply() << u"media.upload.network_failed"_s
                                 << u"NetworkException 0"_s;
    }

    void classifiesUploadFailures()
    {
        QFETCH(bool, reachable);
        QFETCH(FakeReply, reply);
        QFETCH(QString, code);
        QFETCH(QString, cause);
        m_backend->on(u"POST"_s, "/api/media/upload", reply);
        // Nothing listens on port 1 of the loopback: the connection is refused.
        auto media = datasourceAt(reachable ? m_backend->baseUrl() : u"http://127.0.0.1:1/api"_s);

        const auto e = failureOf<MediaUploadException>(
            drop(media->uploadPhoto(photo(u"p.png"_s), u"catalog_item"_s, u"i"_s)));

        QCOMPARE(e.code(), code);
        QCOMPARE(e.file(), u"p.png"_s);
        QCOMPARE(causeText(e.cause()), cause);
        QVERIFY(
            e.toString().startsWith(u"MediaUploadException(%1, file=p.png, cause="_s.arg(code)));
    }

    // The time-out runs on the clock and covers the whole call; the request is not withdrawn.
    void uploadTimesOut_data()
    {
        // The column holds the exact moment at which the upload must give up; the test looks one
        // millisecond before it and again at it.
        QTest::addColumn<Upload>("upload");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("photo: 60 s") << Upload([](MediaBackendDatasource &m, PickedFile f) {
            return m.uploadPhoto(f, u"catalog_item"_s, u"i"_s);
        }) << 60'000;
        QTest::newRow("photo: own time-out") << Upload([](MediaBackendDatasource &m, PickedFile f) {
            return m.uploadPhoto(f, u"catalog_item"_s, u"i"_s, { .timeout = 5s });
        }) << 5'000;
        QTest::newRow("task photo: 120 s") << Upload([](MediaBackendDatasource &m, PickedFile f) {
            return m.uploadPhotoForTask(f, std::nullopt, std::nullopt, u"t"_s, QString());
        }) << 120'000;
        QTest::newRow("voice note: 120 s") << Upload([](MediaBackendDatasource &m, PickedFile f) {
            return m.uploadVoiceNoteForTask(f, std::nullopt, std::nullopt, u"t"_s, QString());
        }) << 120'000;
    }

    void uploadTimesOut()
    {
        QFETCH(Upload, upload);
        QFETCH(int, timeoutMs);
        // Holds back the reply, so that only the clock can end the upload.
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(u"POST"_s, "/api/media/upload",
            FakeReply::json(Json { { "id", "late" } }).heldBy(gate));
        auto media = datasourceAt(m_backend->baseUrl());

        // Keeps the running upload in a future instead of blocking on it, which leaves the test
        // free to move the clock meanwhile.
        const auto result = SharedFuture<Json>::fromTask(upload(*media, photo()));
        // Time may move only once the server holds the request, so that the time-out strikes an
        // upload already under way.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        // For 60 s the clock goes to 59,999 ms, where the upload must still be pending, and the
        // later step of 1 ms brings it to 60,000.
        m_clock->advance(Milliseconds(timeoutMs - 1));
        // Gives a time-out that fired too early the chance to complete the future before it is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(!result.isDone());
        m_clock->advance(1ms);
        QVERIFY(waitUntil([&] { return result.isDone(); }));

        const auto e = failureOf<MediaUploadException>(drop(result.wait()));
        QCOMPARE(e.code(), u"media.upload.timeout"_s);
        QCOMPARE(causeText(e.cause()), u"NetworkException 1"_s);
        // Releases the held reply before cleanup() destroys the backend. The count of one shows
        // that the time-out did not lead to a second attempt.
        gate->open();
        QCOMPARE(m_backend->requestCount(), 1);
    }

    void deletesMedia()
    {
        // A pattern route accepts whatever the id is encoded to, so a wrong encoding shows up in
        // the path comparison below and not as a failed delete.
        m_backend->on(u"DELETE"_s, QRegularExpression(u"/api/media/.*"_s), FakeReply::empty(204));
        auto media = datasourceAt(m_backend->baseUrl());

        runTask(media->deleteMedia(u"a/b c?"_s));

        const auto requests = m_backend->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, u"DELETE"_s);
        // The id has to stay a single path segment: a bare slash would split it and a bare
        // question mark would start the query. They become %2F and %3F, the space %20.
        QCOMPARE(requests[0].path, u"/api/media/a%2Fb%20c%3F"_s);
    }

    // A 404 is a failure like any other here, not a sign that the media is already gone. An empty
    // body leaves the cause text ending in a colon and a space.
    void classifiesDeleteFailures_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cause");

        QTest::newRow("404") << true << FakeReply::text("no such media", 404)
                             << u"media.delete.backend_failed"_s
                             << u"BackendApiException(404): no such media"_s;
        QTest::newRow("500") << true << FakeReply::empty(500) << u"media.delete.backend_failed"_s
                             << u"BackendApiException(500): "_s;
        QTest::newRow("refused") << false << FakeReply() << u"media.delete.network_failed"_s
                                 << u"NetworkException 0"_s;
    }

    void classifiesDeleteFailures()
    {
        QFETCH(bool, reachable);
        QFETCH(FakeReply, reply);
        QFETCH(QString, code);
        QFETCH(QString, cause);
        m_backend->on(u"DELETE"_s, "/api/media/m-1", reply);
        auto media = datasourceAt(reachable ? m_backend->baseUrl() : u"http://127.0.0.1:1/api"_s);

        // No drop() is needed, as this task has no result.
        const auto e = failureOf<MediaDeleteException>(media->deleteMedia(u"m-1"_s));

        QCOMPARE(e.code(), code);
        QCOMPARE(e.mediaId(), u"m-1"_s);
        QCOMPARE(causeText(e.cause()), cause);
        QVERIFY(
            e.toString().startsWith(u"MediaDeleteException(%1, mediaId=m-1, cause="_s.arg(code)));
    }

    // Queued answers are used up in order: the first pick returns the photo, the second is
    // cancelled and yields nullopt, not an exception.
    void picksACameraPhoto()
    {
        auto media = datasourceAt(m_backend->baseUrl());
        const PickedFile shot = PickedFile::inMemory(jpegBytes, u"cam.jpg"_s, u"image/jpeg"_s);
        m_picker->queueAnswer(shot);
        m_picker->queueCancel();

        QCOMPARE(runTask(media->pickImage()), std::optional(shot));
        QCOMPARE(runTask(media->pickImage()), std::nullopt);

        // The cancelled pick is recorded as well, hence two calls. pickImage() is called without
        // arguments, so the camera source, the 1920 by 1920 limit and quality 85 are the
        // datasource's own choice.
        const auto calls = m_picker->calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].source, ImageSource::Camera);
        QCOMPARE(calls[0].maxSize, QSize(1920, 1920));
        QCOMPARE(calls[0].quality, 85);
    }
};

// The test class uses Q_OBJECT inside a .cpp, so its moc output is included below, after the
// namespace has closed; without that include the program would not link.
LAPIDOR_TEST_GUILESS_MAIN(TestMediaBackendDatasource)
} // namespace tst_media_backend_datasource
#include "tst_media_backend_datasource.moc"
