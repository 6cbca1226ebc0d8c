/*
 * Shows one engraving template by its id and lets the user edit, delete or leave it. The
 * constructor subscribes to the template's provider entry, and what arrives goes through
 * showTemplate, which switches the frame between loading, error and a body. The body is built
 * afresh from the record each time, so no widget in it is updated in place. A retry only
 * invalidates the entry; its result comes back through the same subscription. The container and
 * the router are held by reference and must outlive the screen.
 */
#include "features/templates/presentation/template_detail_screen.h"

#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/detail_page_frame.h"
#include "core/widgets/detail_parts.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/pill.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "features/templates/data/template_providers.h"
#include "features/templates/presentation/template_delete_dialog.h"
#include "features/templates/presentation/template_previews.h"
#include "features/templates/presentation/template_screen_texts.h"

#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Only the sections are inset by this; the visual area above them runs from edge to edge.
constexpr int bodyMargin = 24;

QColor errorTone()
{
    return kit::colors().error;
}

QColor starTone()
{
    return kit::pendingColor();
}

// A light grey ground: a full-width block, a quotation's frame (thin grey border, rounded
// corners) or a chip's.
class GroundBlock final : public QWidget
{
public:
    // Block fills the whole rectangle with square corners, Framed has corners of radius 12 and a
    // border one pixel wide, and Chip has corners of radius 8 and no border.
    enum class Shape { Block, Framed, Chip };

    GroundBlock(Shape shape, QWidget *parent)
        : QWidget(parent)
        , m_shape(shape)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colours are looked up at each paint and not stored, so a repaint is enough to pick
        // up a changed scheme.
        const ColorScheme &c = kit::colors();
        if (m_shape == Shape::Block) {
            painter.fillRect(rect(), c.surfaceVariant);
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_shape == Shape::Framed ? QPen(c.outlineVariant, 1) : QPen(Qt::NoPen));
        painter.setBrush(c.surfaceVariant);
        const qreal radius = m_shape == Shape::Framed ? 12 : 8;
        // A pen one pixel wide is centred on its path. On a block 100 pixels wide the path runs
        // from 0.5 to 99.5, so the border covers 0 to 100 and is not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    Shape m_shape;
};

// A grey quotation mark over the text, centred, italic, lines 1.6 times the letters' size.
QWidget *quoteBlock(const QString &text, int pixelSize, bool framed, QWidget *parent)
{
    auto *block
        = new GroundBlock(framed ? GroundBlock::Shape::Framed : GroundBlock::Shape::Block, parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    // Mark and words in the middle of a block taller than they are.
    column->addStretch(1);
    column->addWidget(new MutedIcon(QStringLiteral("format_quote"), framed ? 32 : 48, block), 0,
        Qt::AlignHCenter);
    auto *words = new TemplateQuoteText(pixelSize, 1.6, 0, block);
    // Both quotations of an epitaph's page, the one at the top and the framed one in the text
    // section, contain a label with this name. A lookup by name has to start from the surrounding
    // block to find the right one.
    words->setObjectName(QStringLiteral("template-quote-text"));
    words->setText(text);
    column->addWidget(words);
    column->addStretch(1);
    return block;
}

// Wraps content under a heading. The object name goes to the outer box, so finding a section by
// name gives heading and content together.
QWidget *section(const QString &name, const QString &heading, QWidget *content, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    column->addWidget(detailHeading(heading, box));
    // Callers create the content under another parent; from here on the box owns it and deletes
    // it.
    content->setParent(box);
    column->addWidget(content);
    return box;
}

} // namespace

// The id parameter is moved from in the initializer list, so the constructor's body has to read
// m_templateId.
TemplateDetailScreen::TemplateDetailScreen(
    ProviderContainer &container, AppRouter &router, QString templateId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_templateId(std::move(templateId))
    , m_frame(
          new DetailPageFrame(templatetexts::detailTitle, QStringLiteral("template-detail"), this))
{
    setObjectName(QStringLiteral("template-detail-screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);
    connect(m_frame, &DetailPageFrame::backRequested, this, [this] { back(); });
    connect(m_frame, &DetailPageFrame::menuRequested, this, [this] { openMenu(); });
    // Drops the template's entry, so that it is fetched again.
    connect(m_frame, &DetailPageFrame::retryRequested, this,
        [this] { m_container.invalidate(templateProvider(m_templateId)); });

    // Subscribed after the frame exists, because showTemplate draws everything through m_frame.
    observe(this, m_container, templateProvider(m_templateId),
        [this](const AsyncValue<EngravingTemplate> &value) { showTemplate(value); });
}

TemplateDetailScreen::~TemplateDetailScreen() = default;

StateView *TemplateDetailScreen::stateView() const
{
    return m_frame->stateView();
}

QToolButton *TemplateDetailScreen::menuButton() const
{
    return m_frame->menuButton();
}

QWidget *TemplateDetailScreen::body() const
{
    return m_frame->body();
}

// Maps the provider's state to one of three displays. A value without an error builds the body; an
// error wins over a value that comes along with it, so old data is not shown as if it were
// current; with neither, the loading state shows.
void TemplateDetailScreen::showTemplate(const AsyncValue<EngravingTemplate> &value)
{
    if (value.hasValue() && !value.hasError())
        buildBody(value.value());
    else if (value.hasError())
        m_frame->showError(templateLoadFailureText(value.error()));
    else
        m_frame->showLoading();
}

// Chooses the block across the top in a fixed order: the words for an epitaph, otherwise the
// picture when there is an address, otherwise the category's icon. An address of nothing but
// spaces is trimmed to empty and so ends at the icon.
QWidget *TemplateDetailScreen::visualArea(const EngravingTemplate &shown, QWidget *parent)
{
    const QString imageUrl = shown.imageUrl.value_or(QString()).trimmed();
    if (shown.category == TemplateCategory::epitaph) {
        // An epitaph shows its words here, even when it names a picture too.
        QWidget *quote = quoteBlock(shown.text.value_or(QString()), 20, false, parent);
        quote->setObjectName(QStringLiteral("template-detail-quote"));
        // A minimum and not a fixed height: a short epitaph is centred in 200 pixels by the
        // stretches in quoteBlock, and a long one can make the block grow.
        quote->setMinimumHeight(200);
        return quote;
    }
    if (!imageUrl.isEmpty()) {
        auto *image = new NetworkImageView(m_container, parent);
        image->setObjectName(QStringLiteral("template-detail-image"));
        image->setFit(NetworkImageView::Fit::Contain);
        image->setPlaceholders(QStringLiteral("image"), QStringLiteral("hourglass_empty"),
            QStringLiteral("broken_image"), QString(), 64);
        image->setSource(imageUrl);
        // The fixed height keeps the sections below in place whatever the size of the picture that
        // arrives.
        image->setFixedHeight(300);
        return image;
    }
    auto *block = new GroundBlock(GroundBlock::Shape::Block, parent);
    block->setObjectName(QStringLiteral("template-detail-icon"));
    block->setFixedHeight(200);
    auto *center = new QVBoxLayout(block);
    center->addWidget(
        new MutedIcon(templateCategoryIcon(shown.category), 72, block), 0, Qt::AlignCenter);
    return block;
}

// Builds the whole page from the record and hands it to the frame as the last step. Optional parts
// are left out entirely when their data is missing, heading included, while the category, the sort
// order and the status are there for each template.
void TemplateDetailScreen::buildBody(const EngravingTemplate &shown)
{
    // Created without a parent; it belongs to nobody until showBody passes the finished tree to
    // the frame.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(visualArea(shown, body));

    auto *content = new QWidget(body);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(bodyMargin, bodyMargin, bodyMargin, bodyMargin);
    sections->setSpacing(12);

    auto *name = new ThemedLabel(shown.name, &ColorScheme::onSurface, 24, content, QFont::Bold);
    name->setObjectName(QStringLiteral("template-detail-name"));
    // Stored data again: the name is shown literally, not read as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    sections->addWidget(name);

    // The category's chip is added unconditionally, so the row is never empty even when the
    // template is not popular.
    QList<QWidget *> chips { detailChip(
        templateCategoryIcon(shown.category), templateCategoryLabel(shown.category), content) };
    if (shown.popular) {
        // The chip's ground with an amber star and the word on it.
        auto *popular = new GroundBlock(GroundBlock::Shape::Chip, content);
        popular->setObjectName(QStringLiteral("template-detail-popular"));
        auto *popularRow = new QHBoxLayout(popular);
        popularRow->setContentsMargins(10, 6, 12, 6);
        popularRow->setSpacing(4);
        popularRow->addWidget(new ToneIcon(QStringLiteral("star"), 16, &starTone, popular));
        popularRow->addWidget(new ThemedLabel(
            templatetexts::popular, &ColorScheme::onSurfaceVariant, 13, popular, QFont::DemiBold));
        chips.append(popular);
    }
    QWidget *chipsRow = detailChipRow(chips, content);
    chipsRow->setObjectName(QStringLiteral("template-detail-chips"));
    sections->addWidget(chipsRow);

    // A shared prefix for both cards' object names; the caption completes it, so two cards with
    // the same caption could not be told apart by name.
    const QString infoName = QStringLiteral("template-info-");
    sections->addWidget(detailInfoCard(templateCategoryIcon(shown.category),
        QStringLiteral("Категория"), templateCategoryLabel(shown.category), infoName, content));
    sections->addWidget(detailInfoCard(QStringLiteral("sort"), QStringLiteral("Порядок сортировки"),
        QString::number(shown.sortOrder), infoName, content));

    // An epitaph's words appear twice on the page, at 20 pixels in the top block and at 16 in this
    // frame. For the other categories this section is the only place that shows the text.
    if (shown.text && !shown.text->isEmpty()) {
        sections->addWidget(section(QStringLiteral("template-detail-text"), QStringLiteral("Текст"),
            quoteBlock(*shown.text, 16, true, content), content));
    }
    if (!shown.tags.isEmpty()) {
        QList<QWidget *> tagChips;
        for (const QString &tag : shown.tags)
            tagChips.append(detailChip(QString(), tag, content));
        sections->addWidget(section(QStringLiteral("template-detail-tags"), QStringLiteral("Теги"),
            detailChipRow(tagChips, content), content));
    }

    // Shown for active and inactive templates alike. The inactive mark takes the error colour
    // here, whereas the list tile draws it in the outline colour.
    auto *status = new QWidget(content);
    status->setObjectName(QStringLiteral("template-detail-status"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 8, 0, 0);
    statusRow->setSpacing(8);
    statusRow->addWidget(shown.active
            ? new ToneIcon(QStringLiteral("check_circle"), 20, &kit::positiveColor, status)
            : new ToneIcon(QStringLiteral("cancel"), 20, &errorTone, status));
    auto *statusText
        = new ThemedLabel(shown.active ? templatetexts::active : templatetexts::inactive,
            &ColorScheme::onSurface, 14, status);
    statusText->setObjectName(QStringLiteral("template-detail-status-text"));
    statusRow->addWidget(statusText);
    statusRow->addStretch(1);
    sections->addWidget(status);

    column->addWidget(content);
    // Takes the spare height, so a short page stays at the top instead of being spread out.
    column->addStretch(1);
    m_frame->showBody(body);
}

// Returns to the previous page if there is one. A screen opened straight from its address has
// nothing to pop, so it goes to the library instead.
void TemplateDetailScreen::back()
{
    if (m_router.canPop())
        m_router.pop();
    else
        m_router.go(QStringLiteral("/templates"));
}

// Opens the popup at the frame's menu button and acts on the chosen entry's value. The strings
// compared in the handler have to match those in the entries above it.
void TemplateDetailScreen::openMenu()
{
    PopupMenu *menu = PopupMenu::open(menuButton(),
        { PopupMenuEntry {
              QStringLiteral("edit"), QStringLiteral("Редактировать"), QStringLiteral("edit") },
            PopupMenuEntry { QStringLiteral("delete"), QStringLiteral("Удалить"),
                QStringLiteral("delete"), true } },
        QStringLiteral("template-detail-actions"));
    // With this screen as the context, a choice reported after the screen has been destroyed runs
    // nothing.
    connect(menu, &PopupMenu::chosen, this, [this](const QString &value) {
        if (value == QLatin1String("edit")) {
            // The id is encoded so that a slash or another reserved character in it cannot split
            // the route into more segments.
            m_router.push(QStringLiteral("/templates/") + encodePathSegment(m_templateId)
                + QStringLiteral("/edit"));
        } else if (value == QLatin1String("delete")) {
            // This returns at once: the dialog opens on a later turn of the event loop, after the
            // menu. A successful deletion leaves this screen by itself, so nothing has to follow
            // here.
            showTemplateDeleteDialog(this, m_container, m_router, m_templateId);
        }
    });
}

} // namespace lapidor
