#pragma once

#include <QString>

#include <exception>
#include <optional>

class QWidget;

namespace lapidor {

class ProviderContainer;

// The message of a refusal (a rule of the feature or the server's rejection, both written for
// the user); none for any other failure, which userErrorText words.
std::optional<QString> customFieldsRefusal(const std::exception_ptr &error);

// "Не сохранено: " and what went wrong, for a failure that is not a refusal.
QString notSavedText(const std::exception_ptr &error);

// A snack bar over the anchor's whole window, so it shows above an open dialog too.
void showCustomFieldsNotice(QWidget *anchor, ProviderContainer &container, const QString &text);

} // namespace lapidor
