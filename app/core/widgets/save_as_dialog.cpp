/*
 * Asks for a save path in a dialog inside the application's window, and leaves opening files and
 * picking folders to the system's picker. A save request finds an anchor widget, builds the dialog
 * around a form with the name and the folder, and awaits the answer. The dialog's accept guard
 * runs the form's check and stores the path in a shared optional, which the waiting coroutine
 * reads after acceptance. A file that already exists makes the check fail once and arms a
 * replacement; an edited name or another folder disarms it.
 */
#include "core/widgets/save_as_dialog.h"

#include "core/async/detached.h"
#include "core/platform/save_folder.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Windows refuses these characters in a file name; a slash would also turn the name into a path.
const QString saveAsForbiddenSigns = QStringLiteral("/\\:*?\"<>|");

// Gives the message for the user, or nothing for a usable name. It judges the trimmed text, as
// check() does when it builds the path.
std::optional<QString> saveAsNameProblem(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Введите имя файла");
    for (const QChar ch : name) {
        // Codes below 0x20 are control characters, such as a tab in the middle of a name.
        if (ch.unicode() < 0x20 || saveAsForbiddenSigns.contains(ch))
            return QStringLiteral("Имя файла не может содержать символы / \\ : * ? \" < > |");
    }
    // These two stand for the folder itself and its parent, not for a file.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Такое имя файла недопустимо");
    return std::nullopt;
}

// The file name, a folder path and the choice of another folder; checks them on "Сохранить".
class SaveAsForm : public QWidget
{
public:
    // The suffix is taken once from the suggested name: "report.pdf" gives "pdf", "archive.tar.gz"
    // only "gz". A name without a dot gives an empty one, and check() then adds nothing.
    SaveAsForm(const QString &folder, const QString &fileName, bool canChoose)
        : m_folder(folder)
        , m_suffix(QFileInfo(fileName).suffix())
    {
        setObjectName(QStringLiteral("save-as-form"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_name = new FormTextField(
            QStringLiteral("save-as-name"), QStringLiteral("description"), this);
        m_name->setLabel(QStringLiteral("Имя файла"));
        m_name->setText(fileName);
        m_name->setRule(saveAsNameProblem);
        column->addWidget(m_name);

        auto *caption = new ThemedLabel(
            QStringLiteral("Папка"), &ColorScheme::onSurfaceVariant, 12, this, QFont::Medium);
        column->addWidget(caption);
        m_path = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, this);
        m_path->setObjectName(QStringLiteral("save-as-folder"));
        m_path->setTextFormat(Qt::PlainText);
        m_path->setWordWrap(true);
        column->addWidget(m_path);
        if (canChoose) {
            m_choose
                = iconTextButton(QStringLiteral("Выбрать папку…"), QStringLiteral("folder_open"),
                    QStringLiteral("save-as-choose-folder"), QStringLiteral("outlined"), this);
            column->addWidget(m_choose, 0, Qt::AlignLeft);
        }
        m_problem = new ThemedLabel(QString(), &ColorScheme::error, 12, this);
        m_problem->setObjectName(QStringLiteral("save-as-problem"));
        m_problem->setTextFormat(Qt::PlainText);
        m_problem->setWordWrap(true);
        m_problem->hide();
        column->addWidget(m_problem);
        showFolder();
        // textEdited follows the user's own edits, not setText().
        connect(m_name->edit(), &QLineEdit::textEdited, this, [this] { disarm(); });
    }

    QPushButton *chooseButton() const { return m_choose; }
    QString folder() const { return m_folder; }
    void setConfirmButton(QPushButton *button) { m_confirm = button; }

    void setFolder(const QString &folder)
    {
        m_folder = folder;
        showFolder();
        disarm();
    }

    // The path to write to; none while the name or the folder will not do, or while an
    // existing file waits for its replacement to be confirmed.
    std::optional<QString> check()
    {
        if (!m_name->validate())
            return std::nullopt;
        QString fileName = m_name->text().trimmed();
        // Case is ignored, so "Report.PDF" stays as typed, while "report" becomes "report.pdf" and
        // "report.txt" becomes "report.txt.pdf".
        if (!m_suffix.isEmpty() && !fileName.endsWith(u'.' + m_suffix, Qt::CaseInsensitive))
            fileName += u'.' + m_suffix;
        // Tested at the press, because setFolder() takes a folder without testing it.
        if (!isWritableFolder(m_folder)) {
            showProblem(QStringLiteral("Папка недоступна для записи. Выберите другую."));
            return std::nullopt;
        }
        const QFileInfo target(QDir(m_folder).filePath(fileName));
        // A folder cannot be written over, so it is refused before the question about replacing,
        // which a second press would answer with yes.
        if (target.isDir()) {
            showProblem(
                QStringLiteral("В папке уже есть папка «%1». Введите другое имя.").arg(fileName));
            return std::nullopt;
        }
        // The first press finds the file, arms m_replace and refuses. The second gets past this
        // test, unless disarm() ran in between.
        if (target.exists() && !m_replace) {
            m_replace = true;
            showProblem(QStringLiteral("Файл «%1» уже есть в этой папке. Нажмите «Заменить», "
                                       "чтобы записать поверх него.")
                            .arg(fileName));
            setConfirmLabel(QStringLiteral("Заменить"));
            return std::nullopt;
        }
        return target.absoluteFilePath();
    }

private:
    void setConfirmLabel(const QString &label)
    {
        // Until setConfirmButton() has run the button is null, the cast gives null too, and
        // neither branch is taken.
        if (auto *busy = qobject_cast<BusyButton *>(m_confirm))
            busy->setLabel(label);
        else if (m_confirm)
            m_confirm->setText(label);
    }

    void showFolder() { m_path->setText(QDir::toNativeSeparators(m_folder)); }

    void showProblem(const QString &text)
    {
        m_problem->setText(text);
        m_problem->show();
    }

    // Another name or folder: an earlier question about replacing no longer stands.
    void disarm()
    {
        // Without this reset a replacement confirmed for one file would carry over to another.
        m_replace = false;
        m_problem->hide();
        setConfirmLabel(QStringLiteral("Сохранить"));
    }

    QString m_folder;
    QString m_suffix;
    FormTextField *m_name = nullptr;
    ThemedLabel *m_path = nullptr;
    ThemedLabel *m_problem = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_confirm = nullptr;
    bool m_replace = false;
};

// The arguments are taken by value: they live in the coroutine while the chooser is open, long
// after the click handler has returned.
QCoro::Task<void> chooseSaveFolder(QPointer<SaveAsForm> form, FolderChooser choose)
{
    if (!form)
        co_return;
    const std::optional<QString> picked = co_await choose(form->folder());
    // The form may have been deleted during the wait. A cancelled or empty choice leaves the
    // folder as it was.
    if (form && picked && !picked->isEmpty())
        form->setFolder(*picked);
}

// The default anchor of InWindowSavePicker. QApplication::activeWindow() is null while no window
// of the application is active; a null result here sends saveFileName() to the system's dialog.
QWidget *activeAnchor()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && !(window->windowFlags() & Qt::Popup))
            return window;
    }
    return nullptr;
}

} // namespace

// Builds and wires the dialog without opening it. The guard and the returned struct share chosen,
// so the path can still be read once the form is gone.
SaveAsDialog makeSaveAsDialog(
    QWidget *anchor, const QString &suggestedPath, FolderChooser chooseFolder)
{
    const QFileInfo suggested(suggestedPath);
    // A bare name such as "report.pdf" would otherwise resolve against the process's working
    // folder.
    const bool bareName = !suggestedPath.contains(u'/') && !suggestedPath.contains(u'\\');
    const QString folder = bareName ? startingSaveFolder() : suggested.absolutePath();

    auto *dialog = new InWindowDialog(anchor);
    dialog->setTitle(QStringLiteral("Сохранить как…"));
    auto *form = new SaveAsForm(folder, suggested.fileName(), bool(chooseFolder));
    dialog->setContent(form);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    form->setConfirmButton(
        dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm));
    if (QPushButton *choose = form->chooseButton()) {
        QObject::connect(choose, &QPushButton::clicked, form, [form, chooseFolder] {
            launchDetached(chooseSaveFolder(form, chooseFolder), QStringLiteral("save-as folder"));
        });
    }
    auto chosen = std::make_shared<std::optional<QString>>();
    const QPointer<SaveAsForm> checked(form);
    // A refused check assigns its empty result over any earlier path, so a stale one never lets
    // the dialog through.
    dialog->setAcceptGuard([checked, chosen] {
        if (checked)
            *chosen = checked->check();
        return chosen->has_value();
    });
    return { dialog, chosen };
}

QCoro::Task<std::optional<QString>> askSavePathInWindow(
    QWidget *anchor, QString suggestedPath, FolderChooser chooseFolder)
{
    const SaveAsDialog saveAs = makeSaveAsDialog(anchor, suggestedPath, std::move(chooseFolder));
    if (!co_await showInWindow(saveAs.dialog))
        co_return std::nullopt;
    co_return *saveAs.chosen;
}

// An empty anchor function becomes activeAnchor, so m_anchor can be called without a test.
InWindowSavePicker::InWindowSavePicker(
    std::shared_ptr<FilePicker> system, std::function<QWidget *()> anchor)
    : m_system(std::move(system))
    , m_anchor(anchor ? std::move(anchor) : std::function<QWidget *()>(activeAnchor))
{ }

QCoro::Task<std::optional<QString>> InWindowSavePicker::openFile(
    QString title, QStringList nameFilters)
{
    co_return co_await m_system->openFile(title, nameFilters);
}

QCoro::Task<QStringList> InWindowSavePicker::openFiles(QString title, QStringList nameFilters)
{
    co_return co_await m_system->openFiles(title, nameFilters);
}

// The title and the filters reach only the system's dialog; the question in the window has its own
// title and takes the extension from the suggested name.
QCoro::Task<std::optional<QString>> InWindowSavePicker::saveFileName(
    QString title, QString suggestedName, QStringList nameFilters)
{
    QWidget *anchor = m_anchor();
    // Without a window to ask in, the system's dialog asks.
    if (!anchor)
        co_return co_await m_system->saveFileName(title, suggestedName, nameFilters);
    // The chooser holds its own share of the system's picker instead of this object.
    const std::shared_ptr<FilePicker> system = m_system;
    FolderChooser choose = [system](QString start) {
        return system->pickFolder(QStringLiteral("Выбрать папку"), start);
    };
    co_return co_await askSavePathInWindow(anchor, suggestedName, std::move(choose));
}

QCoro::Task<std::optional<QString>> InWindowSavePicker::pickFolder(QString title, QString start)
{
    co_return co_await m_system->pickFolder(title, start);
}

} // namespace lapidor
