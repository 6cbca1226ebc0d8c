/*
 * Builds the preview in the constructor from one item, from the photo down to the details button,
 * leaving out the article, facts and photo count when the item has nothing for them. What was
 * shown is also kept in members, so the getters answer without searching the widgets. The static
 * show() creates the dialog and waits on showInWindow(). The details button first accepts the
 * dialog and then opens the item's page.
 */
#include "features/catalog/presentation/quick_preview_dialog.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/themed_label.h"
#include "core/utils/numbers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/catalog/domain/catalog_value_text.h"
#include "core/widgets/flow_layout.h"
#include "features/catalog/presentation/catalog_navigation.h"
#include "core/widgets/pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// Keeps a chip from asking for an icon that hasMaterialIcon() does not know; the fallback itself
// is not checked.
QString firstKnownIcon(const QString &wanted, const QString &fallback)
{
    return hasMaterialIcon(wanted) ? wanted : fallback;
}

// Joins width and height, so values with the texts 600 and 1200 give "600x1200 мм". If the
// dimensions are absent, are not an object, or lack either side or hold null for it, the result is
// empty and the caller adds no chip.
QString stelaSize(const std::optional<Json> &dimensions)
{
    if (!dimensions || !dimensions->is_object())
        return {};
    const auto w = dimensions->find("stelaW");
    const auto h = dimensions->find("stelaH");
    if (w == dimensions->end() || h == dimensions->end() || w->is_null() || h->is_null())
        return {};
    return catalogValueText(*w) + QStringLiteral("x") + catalogValueText(*h) + QStringLiteral(" мм");
}

// The colours go in as a function that reads the current scheme when called, not as values fixed
// here. All fact chips share one object name, so a lookup by that name finds the whole group.
Pill *factChip(const QString &icon, const QString &text, QWidget *parent)
{
    auto *chip = new Pill(
        [] {
            const ColorScheme &c = kit::colors();
            return Pill::Colors { c.surfaceVariant, c.onSurfaceVariant };
        },
        parent);
    chip->setIconName(icon);
    chip->setFontPixelSize(12);
    chip->setRadius(8);
    chip->setPadding(8, 4);
    chip->setText(text);
    chip->setObjectName(QStringLiteral("preview-fact"));
    return chip;
}

} // namespace

// A window 400 wide gives 340; one of 300 would give 255 and is raised to 300, one of 600 would
// give 510 and is cut to 400.
int QuickPreviewDialog::panelWidth(int windowWidth)
{
    return std::clamp(qRound(windowWidth * 0.85), 300, 400);
}

QuickPreviewDialog::QuickPreviewDialog(
    ProviderContainer &container, const CatalogItem &item, QWidget *anchor)
    : InWindowDialog(anchor)
{
    setObjectName(QStringLiteral("quick-preview"));
    setAccessibleName(item.name);
    setPanelShape([](int windowWidth) { return panelWidth(windowWidth); }, 20, 0);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Photo.
    auto *photo = new NetworkImageView(container, content);
    photo->setObjectName(QStringLiteral("preview-photo"));
    photo->setFixedHeight(200);
    photo->setFit(NetworkImageView::Fit::Contain);
    photo->setCornerRadius(20);
    photo->setPlaceholders(QStringLiteral("photo_camera"), QStringLiteral("image"),
        QStringLiteral("photo_camera"), QString(), 40);
    // first() must not be called on an empty list, so an item without photos passes an empty
    // source.
    photo->setSource(item.images.isEmpty() ? QString() : item.images.first());
    column->addWidget(photo);
    // The count is shown from two photos on; a single photo needs none.
    if (item.images.size() > 1) {
        auto *count = new Pill([] { return Pill::overPhoto(0.6); }, photo);
        count->setObjectName(QStringLiteral("preview-photo-count"));
        count->setIconName(QStringLiteral("photo_library"));
        count->setFontPixelSize(12);
        count->setRadius(12);
        count->setPadding(8, 4);
        count->setText(QString::number(item.images.size()));
        m_hasPhotoCount = true;
        // The size is settled first because the position is worked out from it: on a photo 340 by
        // 200, a badge of 40 by 20 goes to 292, 172, which leaves 8 px to the right and bottom
        // edges.
        auto placeCount = [photo, count] {
            count->adjustSize();
            count->move(photo->width() - 8 - count->width(), photo->height() - 8 - count->height());
            count->raise();
        };
        // Follows the photo, which gets its width when the dialog is placed.
        class Follower : public QObject
        {
        public:
            Follower(QWidget *photo, std::function<void()> place)
                : QObject(photo), m_place(std::move(place))
            {
                photo->installEventFilter(this);
            }
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
                    m_place();
                // Returning false lets the photo handle the event as usual.
                return false;
            }

        private:
            std::function<void()> m_place;
        };
        // Owned by the photo through its QObject parent, so it needs no delete and no pointer
        // here.
        new Follower(photo, placeCount);
    }

    auto *body = new QWidget(content);
    auto *texts = new QVBoxLayout(body);
    texts->setContentsMargins(16, 16, 16, 16);
    texts->setSpacing(8);

    auto *name = new ThemedLabel(item.name, &ColorScheme::onSurface, 18, body, QFont::Bold);
    name->setObjectName(QStringLiteral("preview-name"));
    name->setWordWrap(true);
    // Caps a long name at two lines: a line spacing of 22 gives 46 px.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(name);

    if (!item.code.isEmpty()) {
        auto *article = new ThemedLabel(QStringLiteral("Артикул: ") + item.code,
            &ColorScheme::onSurfaceVariant, 12, body);
        article->setObjectName(QStringLiteral("preview-article"));
        texts->addWidget(article);
        m_hasArticle = true;
    }

    // Kept in the member so that priceText() returns exactly what the label shows.
    m_price = formatItemPrice(item.priceFrom, item.priceTo, item.priceUnknown(), item.basePrice);
    auto *price = new ThemedLabel(m_price, &ColorScheme::primary, 22, body, QFont::Bold);
    price->setObjectName(QStringLiteral("preview-price"));
    price->setWordWrap(true);
    texts->addWidget(price);

    // Facts, only those the item has.
    struct Fact
    {
        QString icon;
        QString text;
    };
    // Filled in the fixed order material, stone, size, weight, which is also the order factTexts()
    // returns.
    QList<Fact> facts;
    if (item.material && !item.material->isEmpty())
        facts.append({ QStringLiteral("terrain"), *item.material });
    if (item.stoneName && !item.stoneName->isEmpty())
        facts.append({ firstKnownIcon(QStringLiteral("diamond"), QStringLiteral("grain")), *item.stoneName });
    if (const QString size = stelaSize(item.dimensions); !size.isEmpty())
        facts.append({ QStringLiteral("straighten"), size });
    // A weight that is not finite has no valid conversion to qint64, so it is dropped before the
    // rounding to whole kilograms.
    if (item.weight && std::isfinite(*item.weight))
        facts.append({ firstKnownIcon(QStringLiteral("scale"), QStringLiteral("fitness_center")),
            QString::number(qint64(roundHalfAwayFromZero(*item.weight))) + QStringLiteral(" кг") });
    // Without facts no container is added, which would otherwise leave an extra gap in the column.
    if (!facts.isEmpty()) {
        auto *chips = new QWidget(body);
        auto *flow = new FlowLayout(chips, 6, 6);
        for (const Fact &fact : facts) {
            flow->addWidget(factChip(fact.icon, fact.text, chips));
            m_facts.append(fact.text);
        }
        texts->addWidget(chips);
    }

    // Availability.
    auto *availability = new QWidget(body);
    auto *availabilityRow = new QHBoxLayout(availability);
    availabilityRow->setContentsMargins(0, 0, 0, 0);
    availabilityRow->setSpacing(6);
    // One answer picks both the colour and the icon, so the two cannot disagree.
    const bool inStock = item.confirmedInStock();
    const QColor tone = inStock ? kit::positiveColor() : kit::pendingColor();
    auto *icon = new QLabel(availability);
    icon->setPixmap(materialIcon(inStock ? QStringLiteral("check_circle") : QStringLiteral("schedule"),
        18, tone).pixmap(18, 18));
    auto *label = new QLabel(item.availabilityLabel(), availability);
    label->setObjectName(QStringLiteral("preview-availability"));
    // QLabel otherwise guesses the format and could read markup in the label's text.
    label->setTextFormat(Qt::PlainText);
    // Changed on a copy, because palette() returns a constant reference; only the text colour
    // differs from the label's own palette.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tone);
    label->setPalette(palette);
    availabilityRow->addWidget(icon);
    availabilityRow->addWidget(label, 1);
    texts->addWidget(availability);

    texts->addSpacing(4);
    m_details = new QPushButton(QStringLiteral("Подробнее"), body);
    m_details->setObjectName(QStringLiteral("preview-details"));
    m_details->setProperty("kitFullWidthButtons", true);
    m_details->setProperty("variant", QStringLiteral("filled"));
    texts->addWidget(m_details);
    column->addWidget(body);
    setContent(content);

    // The click comes long after the constructor returns, so the lambda keeps a copy of the id
    // instead of the item reference. The container is held by address and must outlive the dialog.
    ProviderContainer *containerPtr = &container;
    const QString id = item.id;
    connect(m_details, &QPushButton::clicked, this, [this, containerPtr, id] {
        accept();
        openCatalogItemPage(*containerPtr, id);
    });
}

// The item is taken by value, so the coroutine has its own copy and does not depend on the
// caller's. The container is only referenced and must stay alive while the preview is open.
QCoro::Task<void> QuickPreviewDialog::show(ProviderContainer &container, CatalogItem item,
    QWidget *anchor)
{
    auto *dialog = new QuickPreviewDialog(container, item, anchor);
    co_await showInWindow(dialog);
}

} // namespace lapidor
