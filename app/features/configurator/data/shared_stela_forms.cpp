/*
 * Keeps stela forms in step between a file on the device and the organisation's server store. A
 * save writes the entry locally, tagged with the organisation, before it tries the server, and the
 * entry leaves the file once the server has taken it, so the file works as a queue of forms still
 * to push. Building the overlay reads the server's forms, lays the queued ones over them and
 * starts their pushes again. The asynchronous methods of StelaFormsSync hand over to static
 * coroutines that share ownership of the object, and the providers at the end supply the stores,
 * the organisation and the clock.
 */
#include "features/configurator/data/shared_stela_forms.h"

#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/configurator/data/backend_shared_stela_forms.h"
#include "features/configurator/data/stela_form_store.h"

#include <QLoggingCategory>

#include <stdexcept>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcStelaFormsSync, "lapidor.configurator.stela_forms", QtInfoMsg)

class StelaFormsTimeout : public std::runtime_error
{
public:
    // The text repeats StelaFormsSync::timeout (8000 ms) by hand, so the two have to change
    // together.
    StelaFormsTimeout()
        : std::runtime_error("the server did not answer within 8 s")
    {
    }
};

// Carries a task's value or its exception into the completer, so a caller can wait on the
// completer alone. T cannot be void, because the awaited value is passed on as an argument.
template<typename T>
QCoro::Task<void> forwardResult(QCoro::Task<T> task, Completer<T> done)
{
    try {
        done.complete(co_await std::move(task));
    } catch (...) {
        done.completeError(std::current_exception());
    }
}

// The task's result, or StelaFormsTimeout once the limit has passed on the clock; the task
// then runs on unheard.
template<typename T>
QCoro::Task<T> withinLimit(std::shared_ptr<Clock> clock, Milliseconds limit, QCoro::Task<T> task)
{
    Completer<T> done;
    // The timer and the forwarded task hold copies of the same completer, and whichever finishes
    // first decides what the wait below sees.
    TimerHandle timer = clock->singleShot(limit,
        [done]() mutable { done.completeError(std::make_exception_ptr(StelaFormsTimeout())); });
    // Not awaited: waiting here would last until the task itself ended, and the limit would have
    // no effect.
    forwardResult(std::move(task), done);
    const SharedFuture<T> result = done.future();
    co_return co_await result;
}

bool sameTenant(const Json &entry, const std::optional<QString> &tenantId)
{
    // A missing or null tag matches only a sync without an organisation. With the id "t1", the tag
    // "t1" matches, while "t2", no tag at all and the number 1 do not.
    const auto tag = entry.find("tenantId");
    if (tag == entry.end() || tag->is_null())
        return !tenantId.has_value();
    return tenantId && tag->is_string() && QString::fromStdString(tag->get<std::string>()) == *tenantId;
}

} // namespace

std::optional<std::pair<QString, Json>> decodeSharedStelaForm(const Json &item)
{
    if (!item.is_object())
        return std::nullopt;
    const auto code = item.find("code");
    const auto form = item.find("form");
    if (code == item.end() || form == item.end() || !code->is_string() || !form->is_string())
        return std::nullopt;
    const QString codeText = QString::fromStdString(code->get<std::string>());
    if (codeText.isEmpty())
        return std::nullopt;
    try {
        // The form is JSON held inside a text, so it needs a parse of its own; a parse error gives
        // none, like the other rejections. {"code":"A","form":"{\"pts\":[]}"} becomes ("A",
        // {"pts":[]}), so an empty list passes.
        Json decoded = jsonParse(QByteArray::fromStdString(form->get<std::string>()));
        const auto pts = decoded.find("pts");
        if (!decoded.is_object() || pts == decoded.end() || !pts->is_array())
            return std::nullopt;
        return std::make_pair(codeText, std::move(decoded));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// These three methods hold no state: the StelaFormStore functions are static, so separate
// instances work on the same file.
QCoro::Task<Json> FileLocalStelaForms::load()
{
    return StelaFormStore::load();
}

QCoro::Task<void> FileLocalStelaForms::save(QString code, Json entry)
{
    return StelaFormStore::save(std::move(code), std::move(entry));
}

QCoro::Task<void> FileLocalStelaForms::remove(QString code, std::optional<Json> onlyIf)
{
    return StelaFormStore::remove(std::move(code), std::move(onlyIf));
}

StelaFormsSync::StelaFormsSync(std::shared_ptr<LocalStelaForms> localStore,
    std::shared_ptr<SharedStelaFormStore> sharedStore, std::optional<QString> tenantId,
    std::shared_ptr<Clock> clock)
    : m_localStore(std::move(localStore))
    , m_sharedStore(std::move(sharedStore))
    , m_tenantId(std::move(tenantId))
    , m_clock(std::move(clock))
{
}

Json StelaFormsSync::clean(const Json &entry)
{
    Json copy = entry;
    // Erasing by key throws on a JSON value that is not an object, so such a value is copied
    // unchanged.
    if (copy.is_object())
        copy.erase("tenantId");
    return copy;
}

// Passing shared_from_this() keeps the object alive until the coroutine ends, even if the provider
// has replaced it meanwhile. The object must therefore be owned by a shared_ptr, or the call
// throws std::bad_weak_ptr. The methods below do the same.
QCoro::Task<QMap<QString, Json>> StelaFormsSync::overlay()
{
    return overlayOf(shared_from_this());
}

QCoro::Task<StelaFormSaveOutcome> StelaFormsSync::save(QString code, Json entry)
{
    return saveOf(shared_from_this(), std::move(code), std::move(entry));
}

QCoro::Task<bool> StelaFormsSync::remove(QString code)
{
    return removeOf(shared_from_this(), std::move(code));
}

QCoro::Task<bool> StelaFormsSync::has(QString code)
{
    return hasOf(shared_from_this(), std::move(code));
}

QCoro::Task<Json> StelaFormsSync::pending()
{
    return pendingOf(shared_from_this());
}

QCoro::Task<bool> StelaFormsSync::push(QString code, Json entry)
{
    return pushOf(shared_from_this(), std::move(code), std::move(entry));
}

QCoro::Task<Json> StelaFormsSync::pendingOf(std::shared_ptr<StelaFormsSync> self)
{
    const Json local = co_await self->m_localStore->load();
    Json forms = Json::object();
    for (auto it = local.begin(); it != local.end(); ++it) {
        // An untagged form or one of another organisation stays in the file unused, so that
        // no form crosses from one organisation to another.
        if (it.value().is_object() && sameTenant(it.value(), self->m_tenantId))
            forms[it.key()] = it.value();
    }
    co_return forms;
}

QCoro::Task<bool> StelaFormsSync::pushOf(std::shared_ptr<StelaFormsSync> self, QString code, Json entry)
{
    if (!self->m_sharedStore)
        co_return false;
    try {
        // The server gets the entry without its tag, but the removal below compares with the
        // tagged one, which is what the file holds. After a timeout the form stays in the file,
        // although the request may still reach the server.
        co_await withinLimit(
            self->m_clock, timeout, self->m_sharedStore->save(code, clean(entry)));
    } catch (...) {
        qCWarning(lcStelaFormsSync).noquote() << QStringLiteral("stela_forms.push_failed ") + code
                + QStringLiteral(": ") + describeError(std::current_exception());
        co_return false;
    }
    // Only while the file still holds this very form: one saved again meanwhile is pushed later.
    co_await self->m_localStore->remove(code, entry);
    // The local removal stands outside the try block, so its failure reaches the caller instead of
    // counting as a failed push.
    co_return true;
}

QCoro::Task<StelaFormSaveOutcome> StelaFormsSync::saveOf(
    std::shared_ptr<StelaFormsSync> self, QString code, Json entry)
{
    // A tag passed in by the caller is dropped first, so the stored tag is this sync's own, or
    // none without an organisation.
    Json copy = clean(entry);
    if (self->m_tenantId)
        copy["tenantId"] = self->m_tenantId->toStdString();
    // The same copy goes to the file and to push, whose removal afterwards works only while the
    // two are equal. An exception here ends the save before anything is sent.
    co_await self->m_localStore->save(code, copy);
    const bool shared = co_await self->push(code, copy);
    co_return shared ? StelaFormSaveOutcome::shared : StelaFormSaveOutcome::deviceOnly;
}

QCoro::Task<bool> StelaFormsSync::removeOf(std::shared_ptr<StelaFormsSync> self, QString code)
{
    // The local entry goes first: left in the file, it could be pushed again by the next overlay.
    // It stays gone when the server call then fails.
    co_await self->m_localStore->remove(code);
    if (!self->m_sharedStore)
        co_return true;
    try {
        co_await withinLimit(self->m_clock, timeout, self->m_sharedStore->remove(code));
    } catch (...) {
        qCWarning(lcStelaFormsSync).noquote() << QStringLiteral("stela_forms.remove_failed ")
                + code + QStringLiteral(": ") + describeError(std::current_exception());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> StelaFormsSync::hasOf(std::shared_ptr<StelaFormsSync> self, QString code)
{
    // A queued form settles the answer without a server request.
    const Json pending = co_await self->pending();
    if (pending.contains(code.toStdString()))
        co_return true;
    if (!self->m_sharedStore)
        co_return false;
    try {
        const QMap<QString, Json> shared = co_await self->m_sharedStore->loadAll();
        co_return shared.contains(code);
    } catch (...) {
        // A failed load gives the same answer as a code the server does not have.
        co_return false;
    }
}

QCoro::Task<QMap<QString, Json>> StelaFormsSync::overlayOf(std::shared_ptr<StelaFormsSync> self)
{
    QMap<QString, Json> forms;
    if (self->m_sharedStore) {
        try {
            forms = co_await self->m_sharedStore->loadAll();
        } catch (...) {
            qCWarning(lcStelaFormsSync).noquote() << QStringLiteral("stela_forms.load_shared_failed: ")
                    + describeError(std::current_exception());
            forms.clear();
        }
    }
    const Json pending = co_await self->pending();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        const QString code = QString::fromStdString(it.key());
        // push takes its arguments by value and holds the sync itself, so it can outlast this
        // coroutine and its pending object.
        if (self->m_sharedStore)
            launchDetached(self->push(code, it.value()),
                QStringLiteral("stela form push ") + code);
        // Replaces the server's entry of the same code. With A and B on the server and B and C
        // queued, the result is the server's A and the local B and C.
        forms.insert(code, clean(it.value()));
    }
    co_return forms;
}

const Provider<std::shared_ptr<LocalStelaForms>> localStelaFormsProvider {
    [](Ref &) -> std::shared_ptr<LocalStelaForms> { return std::make_shared<FileLocalStelaForms>(); },
    "localStelaFormsProvider"
};

const Provider<std::shared_ptr<SharedStelaFormStore>> sharedStelaFormStoreProvider {
    [](Ref &ref) -> std::shared_ptr<SharedStelaFormStore> {
        // Watches just the user id picked out of the auth state, with an empty text standing for
        // nobody signed in.
        const QString userId = ref.watch(authProvider.select(
            [](const AuthState &s) { return s.user ? s.user->id : QString(); }));
        if (userId.isEmpty())
            return nullptr;
        return std::make_shared<BackendSharedStelaFormStore>(
            ref.watch(backendApiClientProvider), userId);
    },
    "sharedStelaFormStoreProvider"
};

const Provider<std::shared_ptr<StelaFormsSync>> stelaFormsSyncProvider {
    [](Ref &ref) {
        // A change of store or organisation builds a new sync; work already running keeps the old
        // one and its organisation. The clock is read, not watched.
        return std::make_shared<StelaFormsSync>(ref.watch(localStelaFormsProvider),
            ref.watch(sharedStelaFormStoreProvider), ref.watch(currentTenantIdProvider),
            ref.read(clockProvider));
    },
    "stelaFormsSyncProvider"
};

} // namespace lapidor
