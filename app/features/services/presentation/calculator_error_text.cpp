#include "features/services/presentation/calculator_error_text.h"

#include "features/services/presentation/service_screen_texts.h"

namespace lapidor {

QString calculatorFailureText(const std::exception_ptr &error, const CalculatorFailureTexts &texts)
{
    return serviceFailureText(
        error, ServiceFailureTexts { texts.forbidden, texts.other, texts.timeout });
}

} // namespace lapidor
