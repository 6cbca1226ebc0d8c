#pragma once

#include <QString>

#include <stdexcept>

namespace lapidor {

// A platform service could not do what was asked (the system refused, a file could not be
// written). English text, for the log; callers show their own words to the user.
class PlatformError : public std::runtime_error
{
public:
    explicit PlatformError(const QString &message);
    ~PlatformError() override;
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace lapidor
