/*
 * Builds the editing controls for the back of the stela and keeps them in step with a shared
 * ConfiguratorModel. User actions go out as lambdas given to the model's update(), or to
 * editText() for typed text, and the model's changed signal comes back into refresh(), which
 * writes the state into the widgets. Text could circle between the two, so both directions compare
 * before they write. Picking a picture is a coroutine that may outlast the widget, so it checks a
 * guarded pointer before using the view again. The constructor has to create every row before its
 * first refresh(), which touches them all.
 */
#include "features/configurator/presentation/back_side_view.h"

#include "core/async/detached.h"
#include "core/platform/image_picker_provider.h"
#include "core/platform/platform_error.h"
#include "core/state/providers.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/configurator/domain/back_side.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/chips_row.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "features/configurator/presentation/widgets/picture_row.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// The picture as the picker hands it over: in memory, or in a file to read.
QByteArray backPictureBytes(const PickedFile &file)
{
    // Bytes already in memory win; the path is read only without them.
    if (file.bytes)
        return *file.bytes;
    QFile source(file.path);
    // The throw lands in the catch of pickBackImage(), which turns it into a notice.
    if (!source.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("Cannot read the picture %1: %2")
                                .arg(file.path, source.errorString()));
    return source.readAll();
}

} // namespace

BackSideView::BackSideView(ProviderContainer &container, ConfiguratorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_model(model)
{
    setObjectName(QStringLiteral("back-side"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_text = new FormTextArea(QStringLiteral("back-text"), this);
    m_text->setLabel(QStringLiteral("Текст (эпитафия, цитата, молитва)"));
    m_text->edit()->setPlaceholderText(QStringLiteral("Каждая строка — отдельной строкой на стеле"));
    m_text->edit()->installEventFilter(this);
    connect(m_text->edit(), &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_text->text();
        // refresh() also sets the text, which fires this signal; equal text means there is nothing
        // to send to the model.
        if (text == m_model.state().back.backText)
            return;
        // Set before the edit: should the model announce the change while editText() runs,
        // refresh() clears the flag again and it stays cleared.
        m_typedUntold = true;
        m_model.editText([text](ConfiguratorState &s) { s.back.backText = text; });
    });
    // The document's size changes as lines come and go, so the field's height is worked out again
    // each time.
    connect(m_text->edit()->document()->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitTextHeight(); });
    column->addWidget(m_text);

    const ChoiceRowSpec position = backTextPositionRow();
    m_position = new ChipsRow(position.label, ChipsRow::optionsOf(position.options),
        m_model.state().back.backTextPos, this);
    m_position->setObjectName(QStringLiteral("back-text-position"));
    connect(m_position, &ChipsRow::chosen, this, [this](const QString &key) {
        m_model.update([key](ConfiguratorState &s) { chooseBackTextPosition(s, key); });
    });
    column->addWidget(m_position);

    m_picture = new PictureRow(QSize(46, 46),
        { QStringLiteral("Добавить изображение (гравировка)"), QStringLiteral("image"),
            QStringLiteral("Изображение для гравировки на тыльной стороне"),
            QStringLiteral("Убрать изображение") },
        this);
    m_picture->setObjectName(QStringLiteral("back-picture"));
    connect(m_picture, &PictureRow::pickRequested, this,
        [this] { launchDetached(pickBackImage(), QStringLiteral("back picture pick")); });
    connect(m_picture, &PictureRow::removeRequested, this,
        [this] { m_model.update([](ConfiguratorState &s) { clearBackImage(s); }); });
    column->addWidget(m_picture);

    m_pictureNudge = new NudgeRow(QStringLiteral("Фото:"), this);
    m_pictureNudge->setObjectName(QStringLiteral("back-picture-nudge"));
    connect(m_pictureNudge, &NudgeRow::moved, this, [this](double dx, double dy) {
        // A move passes a size step of 0 and a resize passes offsets of 0, so each signal changes
        // one aspect only. The decor row below works the same way.
        m_model.update([dx, dy](ConfiguratorState &s) { nudgeBackImage(s, dx, dy, 0); });
    });
    connect(m_pictureNudge, &NudgeRow::resized, this, [this](double step) {
        m_model.update([step](ConfiguratorState &s) { nudgeBackImage(s, 0, 0, step); });
    });
    column->addWidget(m_pictureNudge);

    // Called before the decor's nudge row exists: the first call appends the chips at the end of
    // the column, which puts them above that row.
    refreshDecorChips();

    m_decorNudge = new NudgeRow(QStringLiteral("Декор:"), this);
    m_decorNudge->setObjectName(QStringLiteral("back-decor-nudge"));
    connect(m_decorNudge, &NudgeRow::moved, this, [this](double dx, double dy) {
        m_model.update([dx, dy](ConfiguratorState &s) { nudgeBackDecor(s, dx, dy, 0); });
    });
    connect(m_decorNudge, &NudgeRow::resized, this, [this](double step) {
        m_model.update([step](ConfiguratorState &s) { nudgeBackDecor(s, 0, 0, step); });
    });
    column->addWidget(m_decorNudge);

    connect(&m_model, &ConfiguratorModel::changed, this, &BackSideView::refresh);
    fitTextHeight();
    refresh();
}

BackSideView::~BackSideView() = default;

void BackSideView::refresh()
{
    const BackSideState &back = m_model.state().back;
    // Being called means the views have been told, so leaving the field has nothing left to flush.
    m_typedUntold = false;
    // Setting equal text again would throw away the cursor position in the middle of typing.
    if (m_text->text() != back.backText)
        m_text->setText(back.backText);
    m_position->setVisible(showsBackTextPosition(m_model.state()));
    m_position->setSelected(back.backTextPos);
    m_picture->setPicture(back.backImageBytes);
    m_pictureNudge->setVisible(!back.backImageBytes.isEmpty());
    refreshDecorChips();
    m_decorNudge->setVisible(back.backDecor != u"none");
}

void BackSideView::refreshDecorChips()
{
    // The decors offered follow the decor pictures the catalogue delivers: the row is made
    // again when they change. A decor chosen earlier and no longer offered selects no chip.
    const QList<ChipsRow::Option> options = ChipsRow::optionsOf(decorChoices(m_model.state()));
    const QString chosen = m_model.state().back.backDecor;
    // Options are compared by key and text. While they are equal the row stays and only its
    // selection moves, so an ordinary model change does not rebuild it.
    if (m_decor && options == m_decorOptions) {
        m_decor->setSelected(chosen);
        return;
    }
    m_decorOptions = options;
    auto *fresh = new ChipsRow(QStringLiteral("Декор:"), options, chosen, this);
    fresh->setObjectName(QStringLiteral("back-decor"));
    connect(fresh, &ChipsRow::chosen, this, [this](const QString &key) {
        m_model.update([key](ConfiguratorState &s) { chooseBackDecor(s, key); });
    });
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_decor) {
        // replaceWidget() puts the new row in the old one's place and hands back the old layout
        // item, which the caller owns. The delete frees that item, not the old row itself.
        delete column->replaceWidget(m_decor, fresh);
        // The old row may be the one whose chip is being clicked: it goes once that is over.
        m_decor->hide();
        // The old row lives on until the event loop deletes it; without its name, a lookup by
        // "back-decor" finds the new row only.
        m_decor->setObjectName(QString());
        m_decor->deleteLater();
    } else {
        column->addWidget(fresh);
    }
    fresh->show();
    m_decor = fresh;
}

bool BackSideView::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field ends the typing pause: the design is priced and drawn at once. Enter
    // starts a new line here, as the text is a few lines of the stone.
    if (watched == m_text->edit() && event->type() == QEvent::FocusOut && m_typedUntold)
        m_model.flushText();
    // The event is passed on, so the editor still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

void BackSideView::fitTextHeight()
{
    // Two lines at least, four at most; more text scrolls.
    QPlainTextEdit *edit = m_text->edit();
    // For example, 1 line gives 2, 3 lines give 3 and 7 lines give 4.
    const int lines = std::clamp(edit->document()->lineCount(), 2, 4);
    const QMargins margins = edit->contentsMargins();
    // Line heights plus the document margin above and below, the frame and the contents margins.
    // With a spacing of 16, a document margin of 4 and no frame or contents margins, 3 lines give
    // 48 + 8 = 56.
    const int height = lines * edit->fontMetrics().lineSpacing()
        + int(std::ceil(2 * edit->document()->documentMargin())) + 2 * edit->frameWidth()
        + margins.top() + margins.bottom();
    edit->setMinimumHeight(0);
    edit->setFixedHeight(height);
}

QCoro::Task<void> BackSideView::pickBackImage()
{
    // Taken before the first wait: the view may be destroyed while the picker is open, and this
    // pointer then turns null.
    QPointer<BackSideView> self(this);
    const std::shared_ptr<ImagePicker> picker = m_container.read(imagePickerProvider);
    QByteArray bytes;
    QString name;
    try {
        // 900 px wide at most, any height.
        const std::optional<PickedFile> file
            = co_await picker->pickImage(ImageSource::Gallery, QSize(900, QWIDGETSIZE_MAX), 85);
        // No file means nothing was picked, so the present picture stays and no notice appears.
        if (!file)
            co_return;
        // Read inside the try, so an unreadable file is reported like a failed pick.
        bytes = backPictureBytes(*file);
        name = file->name;
    } catch (...) {
        if (self)
            self->showNotice(backImagePickFailedText(userErrorText(std::current_exception())));
        co_return;
    }
    // An empty picture ends here without a notice, before the refusal check.
    if (!self || bytes.isEmpty())
        co_return;
    // The check comes before storing, so a refused picture leaves the design as it was.
    if (const std::optional<QString> refusal = backImageRefusal(bytes)) {
        self->showNotice(*refusal);
        co_return;
    }
    // The lambda borrows bytes and name from this coroutine's frame, so it must run before
    // update() returns and must not be kept for later.
    self->m_model.update([&bytes, &name](ConfiguratorState &s) { storeBackImage(s, bytes, name); });
}

void BackSideView::showNotice(const QString &text)
{
    // Shown on the top-level window rather than inside this section.
    SnackBar::show(window(), text, *m_container.read(clockProvider));
}

} // namespace lapidor
