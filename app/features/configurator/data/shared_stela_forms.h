#pragma once

// Stela forms shared in the organisation: saved on this device first, then pushed to the
// server; the overlay is what the contours provider lays over the shipped contours.

#include "core/async/clock.h"
#include "core/state/providers.h"
#include "core/utils/json.h"

#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

namespace lapidor {

// The organisation-wide store of stela forms on the server.
class SharedStelaFormStore
{
public:
    virtual ~SharedStelaFormStore() = default;
    // code → form entry of the signed-in user's organisation.
    virtual QCoro::Task<QMap<QString, Json>> loadAll() = 0;
    virtual QCoro::Task<Json> save(QString code, Json entry) = 0;
    virtual QCoro::Task<Json> remove(QString code) = 0;
};

// One item of the server's list as (code, form): the code a non-empty text, the form a text
// holding a JSON object with a "pts" list; none for anything else.
std::optional<std::pair<QString, Json>> decodeSharedStelaForm(const Json &item);

// The forms kept on this device.
class LocalStelaForms
{
public:
    virtual ~LocalStelaForms() = default;
    // code → entry in file order (a JSON object); never fails.
    virtual QCoro::Task<Json> load() = 0;
    virtual QCoro::Task<void> save(QString code, Json entry) = 0;
    // With onlyIf, removes the entry only while it still equals onlyIf.
    virtual QCoro::Task<void> remove(QString code, std::optional<Json> onlyIf = std::nullopt) = 0;
};

// The device file of StelaFormStore.
class FileLocalStelaForms final : public LocalStelaForms
{
public:
    QCoro::Task<Json> load() override;
    QCoro::Task<void> save(QString code, Json entry) override;
    QCoro::Task<void> remove(QString code, std::optional<Json> onlyIf = std::nullopt) override;
};

enum class StelaFormSaveOutcome {
    shared, // the server has the form
    deviceOnly, // kept on this device for now; pushed again with the next overlay
};

class StelaFormsSync : public std::enable_shared_from_this<StelaFormsSync>
{
public:
    static constexpr Milliseconds timeout { 8000 };

    // sharedStore null: no user is signed in.
    StelaFormsSync(std::shared_ptr<LocalStelaForms> localStore,
        std::shared_ptr<SharedStelaFormStore> sharedStore, std::optional<QString> tenantId,
        std::shared_ptr<Clock> clock);

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    bool hasSharedStore() const { return bool(m_sharedStore); }

    // The server's forms with this organisation's pending local forms over them; starts a push
    // of every pending form without waiting. Never fails because of the server.
    QCoro::Task<QMap<QString, Json>> overlay();
    // Saves locally (tagged with the organisation), then pushes. Fails only when the local
    // save or the local removal after a push fails.
    QCoro::Task<StelaFormSaveOutcome> save(QString code, Json entry);
    // Removes locally, then on the server; true when the server copy went or there is none.
    QCoro::Task<bool> remove(QString code);
    // Whether a stored form exists, locally or on the server.
    QCoro::Task<bool> has(QString code);

    // The local forms of this organisation (decision: only those tagged with it), file order.
    QCoro::Task<Json> pending();
    // Whether the server took the form; on success the local entry goes while it still equals
    // entry.
    QCoro::Task<bool> push(QString code, Json entry);
    // A copy of the entry without its tenantId.
    static Json clean(const Json &entry);

private:
    static QCoro::Task<QMap<QString, Json>> overlayOf(std::shared_ptr<StelaFormsSync> self);
    static QCoro::Task<StelaFormSaveOutcome> saveOf(
        std::shared_ptr<StelaFormsSync> self, QString code, Json entry);
    static QCoro::Task<bool> removeOf(std::shared_ptr<StelaFormsSync> self, QString code);
    static QCoro::Task<bool> hasOf(std::shared_ptr<StelaFormsSync> self, QString code);
    static QCoro::Task<Json> pendingOf(std::shared_ptr<StelaFormsSync> self);
    static QCoro::Task<bool> pushOf(std::shared_ptr<StelaFormsSync> self, QString code, Json entry);

    std::shared_ptr<LocalStelaForms> m_localStore;
    std::shared_ptr<SharedStelaFormStore> m_sharedStore;
    std::optional<QString> m_tenantId;
    std::shared_ptr<Clock> m_clock;
};

extern const Provider<std::shared_ptr<LocalStelaForms>> localStelaFormsProvider;
// Null while no user is signed in.
extern const Provider<std::shared_ptr<SharedStelaFormStore>> sharedStelaFormStoreProvider;
extern const Provider<std::shared_ptr<StelaFormsSync>> stelaFormsSyncProvider;

} // namespace lapidor
