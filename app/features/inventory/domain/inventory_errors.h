#pragma once

#include <QString>

#include <stdexcept>

namespace lapidor {

// The server refused a guarded batch: another device changed the order's reserve since the
// application counted it. The batch was not written. The message is Russian.
class ReserveRaceError : public std::runtime_error
{
public:
    ReserveRaceError(QString materialId, double marked, double expected);
    ~ReserveRaceError() override;

    const QString &materialId() const { return m_materialId; }
    double marked() const { return m_marked; } // the reserve the server found
    double expected() const { return m_expected; } // the reserve the application counted
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_materialId;
    double m_marked;
    double m_expected;
};

// The server refused a batch that would take a stock figure below zero. The batch was not
// written. The message is Russian.
class InsufficientStockError : public std::runtime_error
{
public:
    InsufficientStockError(QString materialId, QString field, double current, double requested);
    ~InsufficientStockError() override;

    const QString &materialId() const { return m_materialId; }
    const QString &field() const { return m_field; } // the figure that was too small
    double current() const { return m_current; }
    double requested() const { return m_requested; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_materialId;
    QString m_field;
    double m_current;
    double m_requested;
};

} // namespace lapidor
