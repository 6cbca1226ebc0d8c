#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace lapidor::test {

// An environment variable holds the value given while one lives; what it held before (or its
// absence) comes back after it.
class EnvironmentScope
{
public:
    EnvironmentScope(const char *name, const QByteArray &value)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_before = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvironmentScope()
    {
        if (m_before)
            qputenv(m_name, *m_before);
        else
            qunsetenv(m_name);
    }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_before;
};

} // namespace lapidor::test
