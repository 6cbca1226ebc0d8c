#pragma once

#include "core/widgets/user_error_text.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QWidget;

namespace lapidor {

class ThemedLabel;

// The failure line at the top of a training page: red, wrapped, 12 px above what follows.
ThemedLabel *pageErrorLabel(const QString &name, QWidget *parent);

QPushButton *filledButton(const QString &text, const QString &name, QWidget *parent);

// Escape that no control of the page took closes the page.
void closeOnEscape(QWidget *page);

// Awaits a request of a page: its answer, or none when it failed, its text then left in error
// while the page is still there.
template <typename T>
QCoro::Task<std::optional<T>> answerOrError(
    QCoro::Task<T> call, QPointer<QObject> page, std::optional<QString> *error)
{
    try {
        co_return co_await std::move(call);
    } catch (...) {
        const QString text = userErrorText(std::current_exception());
        if (page)
            *error = text;
    }
    co_return std::nullopt;
}

} // namespace lapidor
