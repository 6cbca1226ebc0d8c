#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtTest>

#include <array>
#include <atomic>
#include <cstdlib>
#include <latch>
#include <thread>

#include <unistd.h>

namespace tst_image_codec_threads {

// The sanitizer set-up of the suite against thread-local storage of libraries loaded at run
// time. The JPEG plugin's libjpeg keeps thread-local data; each thread that encodes gets a
// small block of it from glibc. Each thread here first takes a different number of blocks of
// the same size, so that over all threads the block lands at every position in a page, among
// them the one where the runtime, when it intercepts __tls_get_addr, takes its allocator's
// chunk header for the block's bounds; with such threads alive at exit the leak check dies
// reading a wild range ("Tracer caught signal 11"). The sanitizer build runs the tests with
// that interception off (tests/CMakeLists.txt): then this program ends cleanly.
class TestImageCodecThreads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jpegEncodersInThreadsAliveAtExit()
    {
        constexpr int threads = 256; // two turns of the 128 places of a small block in a page
        // Static: the threads outlive this function.
        static std::latch encoded(threads);
        static std::atomic<int> failures = 0;
        for (int i = 0; i < threads; ++i) {
            // Left running on purpose: the leak check at exit must scan these threads.
            std::thread([i] {
                std::array<void *, 128> shift {};
                for (int k = 0; k < i % int(shift.size()); ++k)
                    shift[k] = std::malloc(8);
                QImage image(8, 8, QImage::Format_RGB32);
                image.fill(Qt::gray);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "jpeg");
                if (!writer.write(image) || bytes.isEmpty())
                    ++failures;
                for (void *block : shift)
                    std::free(block);
                encoded.count_down();
                for (;;)
                    pause();
            }).detach();
        }
        encoded.wait();
        QCOMPARE(failures.load(), 0);
    }
};

LAPIDOR_TEST_MAIN(TestImageCodecThreads)
} // namespace tst_image_codec_threads
#include "tst_image_codec_threads.moc"
