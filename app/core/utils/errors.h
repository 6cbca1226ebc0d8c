#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace lapidor {

// The exception kinds shared by the whole application. Messages are stored as UTF-8, so what()
// gives UTF-8 bytes and message() gives the text back as a QString.

// A caller broke a function's contract (a bad argument). A programming fault; English text.
class ArgumentError : public std::logic_error
{
public:
    explicit ArgumentError(const QString &message);
    ~ArgumentError() override;
    QString message() const { return QString::fromUtf8(what()); }
};

// An operation was asked for in a state that does not allow it. The text is meant for the user
// and is in Russian.
class StateError : public std::logic_error
{
public:
    explicit StateError(const QString &message);
    ~StateError() override;
    QString message() const { return QString::fromUtf8(what()); }
};

// A value of the wrong type where a typed read expected another (a JSON key holding a text
// where a number belongs, a missing required key). Like a failed cast, it is a logic error;
// readers of outside data catch it and treat the record as unreadable. English text.
class TypeError : public std::logic_error
{
public:
    explicit TypeError(const QString &message);
    ~TypeError() override;
    QString message() const { return QString::fromUtf8(what()); }
};

// Text that does not follow its format (malformed JSON, an unreadable date). Outside data can
// always be malformed, so this is a runtime error, not a programming fault. English text.
class FormatException : public std::runtime_error
{
public:
    explicit FormatException(const QString &message);
    ~FormatException() override;
    QString message() const { return QString::fromUtf8(what()); }
};

// An argument error that names the argument (or key) and keeps the value it refused, for the
// log; message() is the bare message.
class NamedArgumentError : public ArgumentError
{
public:
    NamedArgumentError(QString name, nlohmann::ordered_json invalidValue, const QString &message);
    ~NamedArgumentError() override;

    const QString &name() const { return m_name; }
    const nlohmann::ordered_json &invalidValue() const { return m_invalidValue; }

private:
    QString m_name;
    nlohmann::ordered_json m_invalidValue;
};

} // namespace lapidor
