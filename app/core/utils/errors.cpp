#include "core/utils/errors.h"

namespace lapidor {

// The destructors are defined here so that each class has one home for its type information:
// an exception thrown in the library is then caught by its exact type anywhere.

ArgumentError::ArgumentError(const QString &message)
    : std::logic_error(message.toStdString())
{ }
ArgumentError::~ArgumentError() = default;

StateError::StateError(const QString &message)
    : std::logic_error(message.toStdString())
{ }
StateError::~StateError() = default;

TypeError::TypeError(const QString &message)
    : std::logic_error(message.toStdString())
{ }
TypeError::~TypeError() = default;

FormatException::FormatException(const QString &message)
    : std::runtime_error(message.toStdString())
{ }
FormatException::~FormatException() = default;

NamedArgumentError::NamedArgumentError(
    QString name, nlohmann::ordered_json invalidValue, const QString &message)
    : ArgumentError(message)
    , m_name(std::move(name))
    , m_invalidValue(std::move(invalidValue))
{ }

NamedArgumentError::~NamedArgumentError() = default;

} // namespace lapidor
