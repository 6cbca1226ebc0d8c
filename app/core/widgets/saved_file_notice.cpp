/*
 * Confirms a saved file with a snack bar whose action opens the folder in the file manager. The
 * action starts a detached coroutine, and when the folder cannot be shown, a second snack bar
 * names it instead. The host is held through a guarded pointer there, since it may be gone by the
 * time of the click, while the clock and the opener are shared to live as long as the action.
 */
#include "core/widgets/saved_file_notice.h"

#include "core/async/detached.h"
#include "core/platform/folder_opener.h"
#include "core/widgets/snack_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <chrono>

namespace lapidor {

namespace {

// Long enough to read a file name and reach the button.
constexpr std::chrono::milliseconds savedNoticeDuration = std::chrono::seconds(8);

QCoro::Task<void> openSavedFolder(QPointer<QWidget> host, QString savedPath,
    std::shared_ptr<Clock> clock, std::shared_ptr<FolderOpener> opener)
{
    bool opened = false;
    // A missing opener, a refusal and an exception all count as not opened.
    try {
        opened = opener && co_await opener->showInFolder(savedPath);
    } catch (...) {
        opened = false;
    }
    if (opened || !host || !clock)
        co_return;
    SnackBar::show(host,
        QStringLiteral("Не удалось открыть папку: на компьютере нет файлового менеджера. Файл "
                       "лежит в %1")
            .arg(QDir::toNativeSeparators(QFileInfo(savedPath).absolutePath())),
        *clock, SnackBar::Options { .duration = savedNoticeDuration });
}

} // namespace

// With the lead "Готово" and the path "/tmp/a.pdf" the text is "Готово. Файл сохранён: a.pdf".
QString savedFileNoticeText(const QString &savedPath, const QString &lead)
{
    const QString saved = QStringLiteral("Файл сохранён: ") + QFileInfo(savedPath).fileName();
    return lead.isEmpty() ? saved : lead + QStringLiteral(". ") + saved;
}

SnackBar *showSavedFileNotice(QWidget *host, const QString &savedPath,
    std::shared_ptr<Clock> clock, std::shared_ptr<FolderOpener> opener, const QString &lead)
{
    if (!host || !clock)
        return nullptr;
    const QPointer<QWidget> guard(host);
    SnackBar::Options options;
    options.duration = savedNoticeDuration;
    options.actionText = QStringLiteral("Открыть папку");
    options.onAction = [guard, savedPath, clock, opener] {
        launchDetached(openSavedFolder(guard, savedPath, clock, opener),
            QStringLiteral("open saved folder"));
    };
    SnackBar *bar = SnackBar::show(host, savedFileNoticeText(savedPath, lead), *clock, options);
    bar->setToolTip(QDir::toNativeSeparators(savedPath));
    return bar;
}

} // namespace lapidor
