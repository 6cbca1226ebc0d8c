/*
 * Fetches the release feed and picks the release to offer. UpdateService::check and checkForUpdate
 * both start runCheck, which sends one request under a deadline, lets readFeed collect the body,
 * then parses it and passes it to selectUpdate. The deadline callback and readFeed share a
 * CheckState, through which a time-out both aborts the reply and is told apart from other
 * failures. Having no release to offer is an empty result, while a bad answer or feed is an
 * exception.
 */
#include "core/updates/update_service.h"

#include "core/network/reply_reader.h"
#include "core/config/build_config.h"
#include "core/network/network_exception.h"
#include "core/network/reply_failure.h"
#include "core/utils/errors.h"
#include "core/utils/utf8.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSysInfo>

namespace lapidor {

namespace {

struct LaterDeleter
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

bool isFeedPlatform(const QString &platform)
{
    return platform == u"ios" || platform == u"macos" || platform == u"android"
        || platform == u"windows";
}

// Shared by the deadline callback and the reading coroutine. The QPointer turns null when the
// reply is destroyed, so a late callback has nothing to abort.
struct CheckState
{
    QPointer<QNetworkReply> reply;
    bool timedOut = false;
};

// The body of a 200 answer, read piece by piece and never beyond maxUpdateFeedBytes.
QCoro::Task<QByteArray> readFeed(
    QNetworkReply *reply, std::shared_ptr<CheckState> state, Milliseconds timeout)
{
    QByteArray body;
    bool statusSeen = false;
    for (;;) {
        // Tested first on each round: a reply aborted by the deadline also counts as finished, and
        // would otherwise be reported as a plain network failure.
        if (state->timedOut)
            throw NetworkException(NetworkException::Kind::Timeout,
                QStringLiteral("Update check timed out after %1 ms").arg(timeout.count()));
        if (!statusSeen) {
            // The attribute is invalid until the response headers have arrived. No body is read
            // before the status is known to be 200, so an error page is never collected.
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) {
                if (status.toInt() != 200)
                    throw FormatException(QStringLiteral("Update feed unavailable"));
                statusSeen = true;
            }
        }
        if (statusSeen) {
            const qint64 available = reply->bytesAvailable();
            if (available > 0) {
                // Tested before reading, so the buffer never exceeds the limit: 65,000 bytes held
                // and 600 waiting make 65,600, above 65,536, and the check fails. Exactly 65,536
                // bytes still pass.
                if (body.size() + available > maxUpdateFeedBytes) {
                    reply->abort();
                    throw FormatException(QStringLiteral("Update feed too large"));
                }
                body += reply->read(available);
                // Goes round again before looking at isFinished, because a finished reply can
                // still hold unread bytes.
                continue;
            }
        }
        if (reply->isFinished()) {
            if (!replyHasHttpAnswer(*reply))
                throw networkFailureOf(*reply);
            if (!statusSeen)
                throw FormatException(QStringLiteral("Update feed unavailable"));
            co_return body;
        }
        // Each wake-up repeats the tests from the top, whatever event caused it.
        co_await nextReplyEvent(reply);
    }
}

// Takes the settings by value, so the coroutine owns them across its suspensions.
QCoro::Task<std::optional<UpdateRelease>> runCheck(UpdateServiceSettings settings)
{
    // Leaves before a client exists, so nothing is sent for such a platform.
    if (!isFeedPlatform(settings.platform))
        co_return std::nullopt;

    // One client per check, gone with it (later: it may be inside one of its own signals).
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> client(settings.httpClientFactory
            ? settings.httpClientFactory().release()
            : new QNetworkAccessManager());

    auto state = std::make_shared<CheckState>();
    const TimerHandle deadline = settings.clock->singleShot(settings.timeout, [state] {
        // Set before abort, which can emit the reply's signals at once; code resumed by them must
        // already see the time-out.
        state->timedOut = true;
        if (state->reply)
            state->reply->abort();
    });

    const AppVersionInfo running
        = settings.versionSource ? settings.versionSource() : runningAppVersion();

    QNetworkRequest request(settings.feedUrl);
    // A redirect comes back as its own 3xx status, which readFeed refuses because it is not 200.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = client->get(request);
    state->reply = reply;

    const QByteArray body = co_await readFeed(reply, state, settings.timeout);

    // The result is dropped: the call is there to fail on malformed UTF-8 before the raw bytes are
    // parsed.
    decodeUtf8Strict(body, QStringLiteral("Update feed"));
    const Json feed = jsonParse(body);
    co_return selectUpdate(
        feed, running.buildNumber, settings.platform, running.version, settings.channel);
}

} // namespace

bool updateChecksRunOn(const QString &platform)
{
    return isFeedPlatform(platform);
}

QUrl releaseFeedUrl(const QString &siteOrigin)
{
    // The origin must not end in a slash, or the path would begin with two.
    return QUrl(siteOrigin + QStringLiteral("/releases/update-feed.json"));
}

QString productSiteOrigin()
{
    return QStringLiteral("https://") + QString::fromUtf8(buildconfig::releaseFeedHost);
}

AppVersionInfo runningAppVersion()
{
    // The build number is empty, so with this version source isNewerThan decides by version alone.
    return AppVersionInfo { QString::fromUtf8(buildconfig::version), QString() };
}

QString currentUpdatePlatform()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QSysInfo::kernelType().toLower();
#endif
}

// Every entry is parsed and checked before the platform filter applies, so a bad entry for another
// platform also fails the feed. The result is empty when nothing newer fits.
std::optional<UpdateRelease> selectUpdate(const Json &feed, const QString &currentBuildNumber,
    const QString &platform, const QString &currentVersion, const QString &channel)
{
    if (!feed.is_object())
        throw FormatException(QStringLiteral("Unsupported update feed"));
    const auto schema = feed.find("schemaVersion");
    const auto releases = feed.find("releases");
    if (schema == feed.end() || !schema->is_number() || *schema != Json(1) || releases == feed.end()
        || !releases->is_array() || releases->size() > std::size_t(maxUpdateFeedReleases))
        throw FormatException(QStringLiteral("Unsupported update feed"));

    std::optional<UpdateRelease> candidate;
    QSet<QString> seen;
    for (const Json &entry : *releases) {
        if (!entry.is_object())
            throw FormatException(QStringLiteral("Invalid release"));
        UpdateRelease release = UpdateRelease::fromJson(entry);
        // One release per platform and channel: "windows/stable" and "windows/beta" can stand side
        // by side, but a second "windows/stable" fails the feed even on android.
        const QString slot = release.platform + u'/' + release.channel;
        if (seen.contains(slot))
            throw FormatException(QStringLiteral("Ambiguous platform/channel"));
        seen.insert(slot);
        // As slots are unique, at most one entry can match, so the order of the feed does not
        // matter.
        if (release.platform == platform && release.channel == channel
            && release.isNewerThan(currentVersion, currentBuildNumber))
            candidate = std::move(release);
    }
    return candidate;
}

UpdateService::UpdateService(UpdateServiceSettings settings)
    : m_settings(std::move(settings))
{ }

QCoro::Task<std::optional<UpdateRelease>> UpdateService::check() const
{
    // The settings are copied into the task, so the service need not outlive it.
    return runCheck(m_settings);
}

QCoro::Task<std::optional<UpdateRelease>> checkForUpdate(UpdateServiceSettings settings)
{
    return runCheck(std::move(settings));
}

} // namespace lapidor
