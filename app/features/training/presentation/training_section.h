#pragma once

#include "core/state/async_value.h"
#include "core/widgets/user_error_text.h"

#include <QList>
#include <QWidget>

#include <functional>

class QProgressBar;
class QVBoxLayout;

namespace lapidor {

class ThemedLabel;

// The thin bar of a part still loading.
QProgressBar *thinLoadingBar(const QString &name, QWidget *parent);

// One part of the training page: a title, then the part's content; 20 px below. A part that
// loads shows a thin bar, a failed one "Не загрузилось: " and the failure. Object names:
// "<name>", "<name>-loading", "<name>-error", "<name>-empty".
class TrainingSection : public QWidget
{
    Q_OBJECT

public:
    TrainingSection(const QString &title, const QString &name, QWidget *parent = nullptr);

    void showLoading();
    void showError(const QString &errorText);
    void showEmpty(const QString &text);
    // Widgets laid out in order; the section takes them.
    void showWidgets(const QList<QWidget *> &widgets);

    // A list value in the section: loading, error, empty or its rows. Reloading keeps what
    // was shown until the new value comes.
    template <typename T>
    void show(const AsyncValue<QList<T>> &value, const QString &emptyText,
        const std::function<QWidget *(const T &)> &row)
    {
        if (const QList<T> *items = value.valueOrNull(); items && !value.hasError()) {
            if (items->isEmpty()) {
                showEmpty(emptyText);
                return;
            }
            QList<QWidget *> rows;
            for (const T &item : *items)
                rows.append(row(item));
            showWidgets(rows);
        } else if (value.hasError()) {
            showError(userErrorText(value.error()));
        } else {
            showLoading();
        }
    }

private:
    void clear();

    QString m_name;
    QVBoxLayout *m_content;
};

} // namespace lapidor
