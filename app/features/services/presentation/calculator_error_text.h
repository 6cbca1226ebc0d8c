#pragma once

#include <QString>

#include <exception>

namespace lapidor {

// The calculator's failure texts that differ by place; the others are shared.
struct CalculatorFailureTexts
{
    QString timeout;
    QString forbidden; // HTTP 403
    QString other; // any other status, any other failure
};

// A failure worded by cause: a time-out, a backend refusal by status (401, 403, 502 to 504,
// other), a socket error, anything else. The technical detail goes to the log.
QString calculatorFailureText(const std::exception_ptr &error, const CalculatorFailureTexts &texts);

} // namespace lapidor
