/*
 * Serves three kinds of dialog from one queue: a call is recorded, then takes the oldest answer.
 * Because the queue is shared, answers must be queued in the order the dialogs will open.
 * Single-path dialogs drop all but the first path.
 */
#include "support/fake_file_picker.h"

namespace lapidor::test {

namespace {
// An empty list, meaning cancelled, becomes nullopt; [a, b] gives a.
std::optional<QString> first(const QStringList &paths)
{
    if (paths.isEmpty())
        return std::nullopt;
    return paths.first();
}
} // namespace

QCoro::Task<std::optional<QString>> FakeFilePicker::openFile(QString title, QStringList nameFilters)
{
    m_calls.append({ Kind::OpenFile, title, nameFilters, QString() });
    co_return first(nextAnswer());
}

QCoro::Task<QStringList> FakeFilePicker::openFiles(QString title, QStringList nameFilters)
{
    m_calls.append({ Kind::OpenFiles, title, nameFilters, QString() });
    co_return nextAnswer();
}

QCoro::Task<std::optional<QString>> FakeFilePicker::saveFileName(
    QString title, QString suggestedName, QStringList nameFilters)
{
    m_calls.append({ Kind::SaveFileName, title, nameFilters, suggestedName });
    co_return first(nextAnswer());
}

QStringList FakeFilePicker::nextAnswer()
{
    return m_answers.isEmpty() ? QStringList() : m_answers.takeFirst();
}

} // namespace lapidor::test
