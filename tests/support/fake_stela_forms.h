#pragma once

#include "features/configurator/data/shared_stela_forms.h"

#include <QMap>
#include <QString>

#include <memory>

namespace lapidor::test {

// The device's stela forms in memory: a JSON object of code → entry.
class MemoryLocalStelaForms final : public LocalStelaForms
{
public:
    explicit MemoryLocalStelaForms(Json forms = Json::object())
        : m_forms(std::move(forms))
    {
    }
    QCoro::Task<Json> load() override { co_return Json(m_forms); }
    QCoro::Task<void> save(QString code, Json entry) override
    {
        m_forms[code.toStdString()] = std::move(entry);
        co_return;
    }
    QCoro::Task<void> remove(QString code, std::optional<Json> onlyIf) override
    {
        const auto it = m_forms.find(code.toStdString());
        if (it != m_forms.end() && (!onlyIf || *it == *onlyIf))
            m_forms.erase(it);
        co_return;
    }
    const Json &forms() const { return m_forms; }

private:
    Json m_forms;
};

// The organisation's forms as the server would give them; saves and removals are kept.
class FixedSharedStelaFormStore final : public SharedStelaFormStore
{
public:
    explicit FixedSharedStelaFormStore(QMap<QString, Json> forms = {})
        : m_forms(std::move(forms))
    {
    }
    QCoro::Task<QMap<QString, Json>> loadAll() override { co_return QMap<QString, Json>(m_forms); }
    QCoro::Task<Json> save(QString code, Json entry) override
    {
        m_forms.insert(code, StelaFormsSync::clean(entry));
        co_return Json::object();
    }
    QCoro::Task<Json> remove(QString code) override
    {
        m_forms.remove(code);
        co_return Json::object();
    }
    const QMap<QString, Json> &forms() const { return m_forms; }

private:
    QMap<QString, Json> m_forms;
};

// A synchroniser over these two, in organisation t-1, on the system clock.
inline std::shared_ptr<StelaFormsSync> memoryStelaFormsSync(
    std::shared_ptr<LocalStelaForms> local, std::shared_ptr<SharedStelaFormStore> shared,
    std::shared_ptr<Clock> clock = Clock::system())
{
    return std::make_shared<StelaFormsSync>(
        std::move(local), std::move(shared), QStringLiteral("t-1"), std::move(clock));
}

} // namespace lapidor::test
