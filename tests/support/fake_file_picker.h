#pragma once

#include "core/platform/file_picker.h"

#include <QList>

namespace lapidor::test {

// FilePicker that answers from a queue the test fills; with nothing queued a dialog counts as
// cancelled. Every call is recorded.
class FakeFilePicker : public FilePicker
{
public:
    enum class Kind { OpenFile, OpenFiles, SaveFileName };

    struct Call
    {
        Kind kind;
        QString title;
        QStringList nameFilters;
        QString suggestedName;
    };

    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList nameFilters) override;
    QCoro::Task<QStringList> openFiles(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> saveFileName(
        QString title, QString suggestedName, QStringList nameFilters) override;

    // The next dialog's choice, whatever its kind.
    void queueAnswer(const QString &path) { m_answers.append(QStringList { path }); }
    void queueAnswer(const QStringList &paths) { m_answers.append(paths); }
    void queueCancel() { m_answers.append(QStringList()); }

    QList<Call> calls() const { return m_calls; }

private:
    QStringList nextAnswer();

    QList<QStringList> m_answers;
    QList<Call> m_calls;
};

} // namespace lapidor::test
