/*
 * Lists the stela models, shows for each whether it has a contour, and opens the form editor for
 * those that have a photo. Two observed providers fill m_models and m_contours; each delivery
 * stores its value and calls rebuild(), which picks one of the three pages of m_body: loading,
 * error or list. showContent() works out the chip counts, the filter and the rows from both values
 * together. The chips only change m_onlyMissing and rebuild from the stored values, so switching
 * the filter starts no load of its own.
 */
#include "features/configurator/presentation/stela_forms_screen.h"

#include "core/app/feature_entries.h"
#include "core/state/consumer.h"
#include "core/theme/color_scheme.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/chip.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "core/widgets/user_error_text.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/domain/stela_contours.h"
#include "features/configurator/presentation/stela_form_editor_screen.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A row's leading icon, coloured from the theme when it paints.
class StelaFormRowIcon final : public QWidget
{
public:
    StelaFormRowIcon(QString name, bool marked, QWidget *parent)
        : QWidget(parent)
        , m_name(std::move(name))
        , m_marked(marked)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &scheme = kit::colors();
        // An unmarked row takes the tertiary colour, or the secondary one where the scheme leaves
        // tertiary as an invalid QColor.
        QColor color = m_marked ? kit::positiveColor()
                                : (scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary);
        QPainter painter(this);
        painter.drawPixmap(0, 0, materialIcon(m_name, 24, color).pixmap(24, 24));
    }

private:
    QString m_name;
    bool m_marked;
};

} // namespace

StelaFormsScreen::StelaFormsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_models(AsyncValue<QList<CatalogItem>>::loading())
    , m_contours(AsyncValue<QMap<QString, Json>>::loading())
    , m_body(new QStackedWidget(this))
    , m_state(new StateView)
    , m_list(new LazyColumn)
    , m_listHeader(new QWidget(this))
{
    setObjectName(QStringLiteral("stela-forms-screen"));
    auto *header = new PageHeader(QStringLiteral("Формы памятников"), true, this);
    connect(header, &PageHeader::backRequested, this, &QWidget::close);

    m_state->setObjectName(QStringLiteral("stela-forms-state"));
    m_state->setParent(m_body);
    // The pages are added in a fixed order: state view 0, message box 1, list 2. rebuild() selects
    // the message box by its index, so a page inserted before it would shift what the error case
    // shows.
    m_body->addWidget(m_state);

    auto *messageBox = new QWidget(m_body);
    auto *messageLayout = new QVBoxLayout(messageBox);
    messageLayout->setContentsMargins(24, 24, 24, 24);
    m_message = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 16, messageBox);
    m_message->setObjectName(QStringLiteral("stela-forms-error"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    messageLayout->addWidget(m_message);
    m_body->addWidget(messageBox);

    auto *top = new QVBoxLayout(m_listHeader);
    top->setContentsMargins(0, 8, 0, 8);
    top->setSpacing(12);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_missingChip = new Chip(QString(), Chip::Kind::Choice, m_listHeader);
    m_missingChip->setObjectName(QStringLiteral("stela-forms-missing"));
    m_allChip = new Chip(QString(), Chip::Kind::Choice, m_listHeader);
    m_allChip->setObjectName(QStringLiteral("stela-forms-all"));
    // Exclusive, so a click on the chip that is already checked leaves it checked and one of the
    // two filters stays in force.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (Chip *chip : { m_missingChip, m_allChip }) {
        chip->setCheckable(true);
        group->addButton(chip);
        chips->addWidget(chip);
    }
    chips->addStretch();
    m_missingChip->setChecked(true);
    // Bound to clicked rather than toggled: showContent() calls setChecked() on both chips, which
    // does not emit clicked and so cannot lead back into rebuild().
    connect(m_missingChip, &Chip::clicked, this, [this] {
        m_onlyMissing = true;
        rebuild();
    });
    connect(m_allChip, &Chip::clicked, this, [this] {
        m_onlyMissing = false;
        rebuild();
    });
    top->addLayout(chips);
    auto *note = new ThemedLabel(QStringLiteral("Без формы модель показывается в 3D прямой стелой. "
                                                "Разметка сохраняется на этом устройстве."),
        &ColorScheme::onSurfaceVariant, 12, m_listHeader);
    note->setWordWrap(true);
    top->addWidget(note);
    auto *empty = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 16, m_listHeader);
    // showContent() finds the label again by this name and uses the result at once, so the two
    // strings must stay the same.
    empty->setObjectName(QStringLiteral("stela-forms-message"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setContentsMargins(0, 48, 0, 0);
    top->addWidget(empty);

    m_list->setObjectName(QStringLiteral("stela-forms-list"));
    m_list->setParent(m_body);
    m_body->addWidget(m_list);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_body, 1);

    // The subscriptions come last because their callbacks reach rebuild(), which uses the message
    // label, both chips and the list header built above.
    observe(this, m_container, configuratorModelsProvider,
        [this](const AsyncValue<QList<CatalogItem>> &models) {
            m_models = models;
            rebuild();
        });
    observe(this, m_container, stelaContoursProvider,
        [this](const AsyncValue<QMap<QString, Json>> &contours) {
            m_contours = contours;
            rebuild();
        });
}

StelaFormsScreen::~StelaFormsScreen() = default;

// Chooses the page from the two stored values. The list needs both values with neither still
// loading; failing that, an error in either one shows at once, even while the other is loading;
// what remains is the loading page. With the models there and the contours still on their way, the
// loading page shows.
void StelaFormsScreen::rebuild()
{
    const QList<CatalogItem> *models = m_models.valueOrNull();
    const QMap<QString, Json> *contours = m_contours.valueOrNull();
    // Tested before the errors, so two settled values show the list without hasError() being
    // asked. A value that is present but loading again does not count.
    if (models && contours && !m_models.isLoading() && !m_contours.isLoading()) {
        showContent(*models, *contours);
        return;
    }
    if (m_models.hasError() || m_contours.hasError()) {
        // When both have failed, only the models' failure is reported.
        m_message->setText(m_models.hasError()
                ? failureNotice(QStringLiteral("Не удалось загрузить модели каталога"),
                      m_models.error(), QStringLiteral("Не удалось загрузить модели каталога."))
                : failureNotice(QStringLiteral("Не удалось прочитать формы стел"),
                      m_contours.error(), QStringLiteral("Не удалось прочитать формы стел.")));
        m_body->setCurrentIndex(1);
        return;
    }
    m_state->showLoading();
    m_body->setCurrentWidget(m_state);
}

void StelaFormsScreen::showContent(const QList<CatalogItem> &models, const QMap<QString, Json> &contours)
{
    QList<CatalogItem> unmarked;
    // Runs parallel to models: flag i belongs to model i. With three models of which the second
    // has a contour, the flags are false, true, false; the chips then read 2 and 3, and the
    // missing filter keeps the models at 0 and 2.
    QList<bool> markedFlags;
    for (const CatalogItem &model : models) {
        const bool marked = stelaContourPts(contours, model).has_value();
        markedFlags << marked;
        if (!marked)
            unmarked << model;
    }
    m_missingChip->setText(QStringLiteral("Не размечены: ") + QString::number(unmarked.size()));
    m_allChip->setText(QStringLiteral("Все модели: ") + QString::number(models.size()));
    // m_onlyMissing is the source of truth; the chips are set from it on each rebuild.
    m_missingChip->setChecked(m_onlyMissing);
    m_allChip->setChecked(!m_onlyMissing);

    // Filled in step, so one row index serves both lists after filtering.
    QList<CatalogItem> shown;
    QList<bool> shownUnmarked;
    for (int i = 0; i < models.size(); ++i) {
        if (m_onlyMissing && markedFlags.at(i))
            continue;
        shown << models.at(i);
        shownUnmarked << !markedFlags.at(i);
    }
    auto *empty = m_listHeader->findChild<ThemedLabel *>(QStringLiteral("stela-forms-message"));
    empty->setText(m_onlyMissing ? QStringLiteral("Все модели размечены.")
                                 : QStringLiteral("В каталоге нет моделей памятников."));
    empty->setVisible(shown.isEmpty());

    // The column takes the header anew each time; keep it out of the old content's deletion.
    m_listHeader->setParent(nullptr);
    // The callback captures both lists by value because it is kept for after this call, when the
    // locals and the referenced arguments may be gone.
    m_list->setContent(m_listHeader, int(shown.size()),
        [this, shown, shownUnmarked](int index) { return row(shown.at(index), shownUnmarked.at(index)); });
    // setParent() hides a widget, so the header has to be shown again. This must follow
    // setContent(): shown while it has no parent, it would open as a window of its own.
    m_listHeader->show();
    m_body->setCurrentWidget(m_list);
}

// Builds one tile, returned without a parent for the list to place. The button depends on the
// photo alone: a marked model without images still reads as marked but cannot be edited.
QWidget *StelaFormsScreen::row(const CatalogItem &model, bool unmarked)
{
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("stela-form-") + model.id);
    tile->setMinimumHeight(72);
    auto *layout = new QHBoxLayout(tile);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->setSpacing(16);
    layout->addWidget(new StelaFormRowIcon(unmarked ? QStringLiteral("crop_portrait")
                                                    : QStringLiteral("check_circle_outline"),
                          !unmarked, tile),
        0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ThemedLabel(model.code + QStringLiteral(" · ") + model.name,
        &ColorScheme::onSurface, 16, tile);
    // Plain text, so that markup characters in a catalogue code or name appear literally instead
    // of being detected as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    const bool hasPhoto = !model.images.isEmpty();
    const QString subtitle = !unmarked ? QStringLiteral("Форма размечена")
        : hasPhoto                     ? QStringLiteral("Форма не размечена")
                                       : QStringLiteral("Форма не размечена, нет фото");
    auto *sub = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 14, tile);
    sub->setObjectName(QStringLiteral("stela-form-subtitle"));
    texts->addWidget(title);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    if (hasPhoto) {
        QPushButton *edit = textButton(unmarked ? QStringLiteral("Разметить") : QStringLiteral("Поправить"),
            QStringLiteral("stela-form-edit-") + model.id, tile);
        // The click comes long after this call, so the handler keeps its own copy of the item and
        // not a reference into the list.
        const CatalogItem item = model;
        connect(edit, &QPushButton::clicked, this, [this, item] { openEditor(item); });
        layout->addWidget(edit, 0, Qt::AlignVCenter);
    }
    return tile;
}

// Opens the editor on the model's code and its first image. row() already leaves out the button
// when there are no images, and the check here keeps first() from being called on an empty list.
void StelaFormsScreen::openEditor(const CatalogItem &model)
{
    if (model.images.isEmpty())
        return;
    // No result is awaited from the editor; the rows change when an observed provider delivers
    // again or a chip is clicked.
    openPageOver(this, new StelaFormEditorScreen(m_container, model.code, model.images.first()));
}

// Escape closes the page just as the header's back does and goes no further; other keys go to
// QWidget, which leaves them for the parent.
void StelaFormsScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lapidor
