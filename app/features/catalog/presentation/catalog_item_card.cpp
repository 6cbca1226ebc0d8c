/*
 * Paints one catalogue item as a card and lays child widgets over its picture. setItem feeds it:
 * it stores the item, refreshes the overlays and, when the id changes, replaces the favourite
 * subscription, while the comparison subscription from the constructor lasts as long as the card.
 * The texts are not widgets: setItem and resizeEvent clear m_linesValid, and the next paintEvent
 * has layoutTexts build the lines again. A tap on the compare button goes to the provider's
 * notifier, and its new look comes back through the subscription, not from the tap handler.
 */
#include "features/catalog/presentation/catalog_item_card.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/catalog/domain/catalog_family.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/catalog/presentation/card_round_button.h"
#include "features/catalog/presentation/catalog_card_price.h"
#include "features/catalog/presentation/catalog_order_line.h"
#include "core/widgets/pill.h"
#include "features/catalog/presentation/catalog_variant_badge.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/favorites/data/favorites_providers.h"
#include "features/favorites/presentation/favorite_toggle.h"
#include "features/orders/domain/add_order_item_dto.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace lapidor {

namespace {

const QString compareAddText = QStringLiteral("Добавить к сравнению");
const QString compareRemoveText = QStringLiteral("Убрать из сравнения");
const QString compareFullText = QStringLiteral("Можно сравнивать не более 4 позиций");
const QString orderText = QStringLiteral("Добавить в заказ");
const QString favoriteAddText = QStringLiteral("В избранное");
const QString favoriteRemoveText = QStringLiteral("Убрать из избранного");

// Free space to the left, right and bottom of the text block under the picture.
constexpr int textPadding = 10;

// The rounded face with its outline, drawn once per size and colours and shared by all cards:
// a blit costs only the area repainted, where a path is rasterised whole for every update of
// an overlay.
QPixmap cardFace(QSize size, qreal dpr, const QColor &fill, const QColor &outline)
{
    // The key holds everything the drawing depends on, so a new size, screen scale or theme colour
    // gets its own pixmap instead of a stale one.
    const QString key = QStringLiteral("catalog-card-face:%1x%2@%3:%4:%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr)
                            .arg(fill.rgba(), 0, 16)
                            .arg(outline.rgba(), 0, 16);
    QPixmap face;
    if (QPixmapCache::find(key, &face))
        return face;
    // The pixmap is allocated in device pixels, while the painting below uses logical ones:
    // 200x300 at a ratio of 2 gives 400x600. The ratio has to be set before the painter is opened.
    face = QPixmap(size * dpr);
    face.setDevicePixelRatio(dpr);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    painter.setPen(QPen(outline, 1));
    // The half-pixel inset centres the 1 px pen on the outermost pixels, so the outline is neither
    // cut off nor smeared over two.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Painting ends before the pixmap is copied into the cache, so it is not shared while a
    // painter is still open on it.
    painter.end();
    QPixmapCache::insert(key, face);
    return face;
}

} // namespace

// A new card holds no item yet: the in-stock label is hidden and the favourite button disabled
// until setItem and the favourite subscription supply their values.
CatalogItemCard::CatalogItemCard(ProviderContainer &container, QWidget *parent)
    : CatalogItemPressable(container.read(clockProvider), parent)
    , m_container(container)
    , m_picture(new NetworkImageView(container, this))
    , m_inStock(new Pill([] { return Pill::positive(); }, this))
    , m_favoriteButton(new CardRoundButton(this))
    , m_orderButton(new CardRoundButton(this))
    , m_compareButton(new CardRoundButton(this))
    , m_badge(new CatalogVariantBadge(container, this))
{
    setObjectName(QStringLiteral("catalog-item-card"));
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the card when the pointer enters or leaves, which the underMouse() tint in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setProperty("kitShapeRadius", 12);

    // Presses on the picture fall through to the card, so the whole face acts as one target.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->setFit(NetworkImageView::Fit::Contain);
    m_picture->setPlaceholders(QStringLiteral("photo_camera"), QStringLiteral("image"),
        QStringLiteral("broken_image"), QStringLiteral("Ошибка загрузки"), 40);
    m_inStock->setText(QStringLiteral("В наличии"));
    m_inStock->hide();

    m_favoriteButton->setObjectName(QStringLiteral("card-favorite"));
    m_favoriteButton->setIconName(QStringLiteral("favorite_border"), 18);
    m_favoriteButton->setLabel(favoriteAddText);
    m_favoriteButton->setEnabled(false);
    m_orderButton->setObjectName(QStringLiteral("card-order"));
    m_orderButton->setIconName(QStringLiteral("add_shopping_cart"));
    m_orderButton->setLabel(orderText);
    m_compareButton->setObjectName(QStringLiteral("card-compare"));
    m_compareButton->setIconName(QStringLiteral("compare_arrows"));
    m_compareButton->setLabel(compareAddText);

    // The add-to-order flow belongs to the orders feature; without it the button stays away.
    const auto entries = container.read(featureEntriesProvider);
    m_orderButton->setVisible(entries && entries->addToOrder);

    connect(m_favoriteButton, &QAbstractButton::clicked, this, [this] { tapFavorite(); });
    connect(m_compareButton, &QAbstractButton::clicked, this, [this] { tapCompare(); });
    connect(m_orderButton, &QAbstractButton::clicked, this, [this] { tapOrder(); });
    // The badge is anchored by its bottom edge, so its position has to be worked out again when it
    // appears or disappears.
    connect(m_badge, &CatalogVariantBadge::visibilityChanged, this, [this] { place(); });

    // This subscription belongs to the card, not to the item. The callback looks at m_item when it
    // runs, so it stays right after setItem without being renewed.
    observe(this, m_container, comparisonProvider, [this](const QStringList &ids) {
        showCompared(!m_item.id.isEmpty() && ids.contains(m_item.id));
    });
}

CatalogItemCard::~CatalogItemCard() = default;

void CatalogItemCard::setItem(const CatalogItem &item)
{
    // Compared before holdItem replaces the held item. The scope is null on the first call, so
    // even an item with an empty id gets its subscription then.
    const bool sameId = item.id == m_item.id && m_itemScope;
    holdItem(item);
    m_priceText = formatCardPrice(item.priceFrom, item.priceUnknown(), item.basePrice);
    m_picture->setSource(item.images.isEmpty() ? QString() : item.images.first());
    m_inStock->setVisible(item.confirmedInStock());
    setAccessibleName(item.name + QStringLiteral(", ") + m_priceText);
    m_badge->setFamilyCode(catalogFamilyCode(item));
    // Read directly, because a change of item does not change the comparison list and so brings no
    // notification.
    showCompared(m_container.read(comparisonProvider).contains(item.id));
    if (!sameId) {
        // Deleting the scope ends the former item's subscription, so a late answer for that item
        // cannot show up on this one. Clearing m_favorite then keeps tapFavorite inert until the
        // new flag arrives.
        delete m_itemScope;
        m_itemScope = new QObject(this);
        m_favorite.reset();
        observe(m_itemScope, m_container, isFavoriteProvider(item.id),
            [this](const AsyncValue<bool> &value) { showFavorite(value); });
    }
    // The overlays keep their places (the badge moves itself when its text changes).
    m_linesValid = false;
    update();
}

void CatalogItemCard::showFavorite(const AsyncValue<bool> &value)
{
    // While the flag is read again the last known one stays on screen.
    const bool known = value.valueOrNull() && !value.hasError();
    // valueOrNull gives a pointer, so a flag of false still counts as known. An error makes the
    // flag unknown even if an older value is still there, and that disables the button.
    m_favorite = known ? std::optional<bool>(*value.valueOrNull()) : std::nullopt;
    const bool on = m_favorite.value_or(false);
    m_favoriteButton->setEnabled(known);
    m_favoriteButton->setIconName(
        on ? QStringLiteral("favorite") : QStringLiteral("favorite_border"), 18);
    m_favoriteButton->setIconColor(on ? kit::colors().error : QColor());
    m_favoriteButton->setLabel(on ? favoriteRemoveText : favoriteAddText);
}

void CatalogItemCard::showCompared(bool compared)
{
    m_compareButton->setActive(compared);
    m_compareButton->setLabel(compared ? compareRemoveText : compareAddText);
    // The button is brought up to date in any case; the card itself is repainted just when the
    // frame has to appear or go.
    if (compared == m_compared)
        return;
    m_compared = compared;
    update();
}

void CatalogItemCard::tapFavorite()
{
    if (!m_favorite || m_item.id.isEmpty())
        return;
    const std::optional<QString> image
        = m_item.images.isEmpty() ? std::nullopt : std::optional<QString>(m_item.images.first());
    launchDetached(runFavoriteToggle(m_item.id, image, m_item.name), QStringLiteral("favourite toggle"));
}

// The arguments are taken by value and live in the coroutine, so the card may be given another
// item while the request runs. Whatever comes from the card is read before the co_await and
// nothing touches it afterwards, so the card may also be deleted meanwhile.
QCoro::Task<void> CatalogItemCard::runFavoriteToggle(QString itemId, std::optional<QString> image,
    QString name)
{
    // The toggle reports its own failures on the window; the container outlives the card.
    ProviderContainer &container = m_container;
    // Becomes null if the window is destroyed while the toggle is under way.
    QPointer<QWidget> messenger = window();
    co_await toggleFavorite(container, std::move(itemId), std::move(image), std::move(name),
        messenger);
}

void CatalogItemCard::tapCompare()
{
    if (m_item.id.isEmpty())
        return;
    const bool accepted = m_container.read(comparisonProvider.notifier())->toggleItem(m_item.id);
    if (!accepted)
        showNotice(compareFullText);
}

void CatalogItemCard::tapOrder()
{
    addCatalogItemToOrder(m_container, window(), m_item);
}

void CatalogItemCard::showNotice(const QString &text)
{
    SnackBar::Options options;
    options.duration = std::chrono::seconds(4);
    SnackBar::show(window(), text, *m_clock, options);
}

QRect CatalogItemCard::pictureRect() const
{
    // The picture is inset by 1 px to leave the outline visible and takes 60% of the inner height.
    // A 200x300 card gives 198x179, since 298 * 0.6 is rounded to 179.
    return QRect(1, 1, width() - 2, qRound((height() - 2) * 0.6));
}

void CatalogItemCard::place()
{
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 in the moves below: a
    // button ends exactly 4 px short of the picture's edge, the badge 6 px.
    const QRect picture = pictureRect();
    m_picture->setGeometry(picture);
    // One less than the card's radius of 12, matching the 1 px inset of the picture.
    m_picture->setCornerRadius(11);
    const int d = CardRoundButton::diameter;
    m_inStock->adjustSize();
    m_inStock->move(picture.left() + 6, picture.top() + 6);
    m_favoriteButton->move(picture.right() - 4 - d + 1, picture.top() + 4);
    m_orderButton->move(picture.right() - 4 - d + 1, picture.top() + 38);
    m_compareButton->move(picture.right() - 4 - d + 1, picture.bottom() - 4 - d + 1);
    // The size comes first, because the badge's top is derived from its height.
    m_badge->adjustSize();
    m_badge->move(picture.left() + 6, picture.bottom() - 6 - m_badge->height() + 1);
    // The overlays are siblings of the picture, so it has to stay at the bottom of the stack or it
    // would cover them.
    m_picture->lower();
}

void CatalogItemCard::resizeEvent(QResizeEvent *)
{
    m_linesValid = false;
    place();
}

void CatalogItemCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawPixmap(0, 0, cardFace(size(), devicePixelRatioF(), c.surface, c.outlineVariant));
    if (underMouse() || isPressed()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withAlpha(c.onSurface, isPressed() ? kit::pressedOpacity : kit::hoverOpacity));
        painter.drawRoundedRect(shape, 12, 12);
    }

    // Comparing the font here catches a font change, for which no event handler clears
    // m_linesValid.
    if (!m_linesValid || m_linesFont != font())
        layoutTexts();
    for (const PaintedLine &line : std::as_const(m_lines)) {
        painter.setFont(line.font);
        // The line stores which colour of the scheme it uses, not the colour, so a change of theme
        // needs a repaint but no new layout.
        painter.setPen(c.*line.color);
        painter.drawStaticText(line.topLeft, line.text);
    }

    // Drawn last so that it covers the thin outline; the inset of 1 keeps the 2 px pen inside the
    // widget.
    if (m_compared) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.primary, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
}

void CatalogItemCard::layoutTexts()
{
    m_lines.clear();
    m_linesValid = true;
    m_linesFont = font();
    const QRect picture = pictureRect();
    // On a 200x300 card the picture ends at pixel 179, so the text starts at 188, is 180 wide and
    // ends 10 px above the lower edge.
    const QRect text(textPadding, picture.bottom() + 1 + 8, width() - 2 * textPadding,
        height() - picture.bottom() - 1 - 8 - textPadding);
    QFont nameFont = font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::DemiBold);
    QFont smallFont = font();
    smallFont.setPixelSize(12);
    int y = text.top();
    const auto add = [&](const QString &value, const QFont &f, int maxLines,
                         QColor ColorScheme::*color) {
        const int lineHeight = QFontMetrics(f).height();
        for (const QString &line : elidedLines(value, f, text.width(), maxLines)) {
            QStaticText staticText(line);
            // By default QStaticText guesses the format, and a name containing angle brackets
            // could be taken for markup.
            staticText.setTextFormat(Qt::PlainText);
            // Shapes the text now, for an untransformed painter and this font, so that repaints
            // while scrolling can skip it.
            staticText.prepare(QTransform(), f);
            m_lines.append({ QPoint(text.left(), y), staticText, f, color });
            y += lineHeight;
        }
    };
    add(m_item.name, nameFont, 2, &ColorScheme::onSurface);
    const QString material = m_item.material.value_or(QString());
    // The extra 2 px belong to the material line, so an item without a material leaves no gap
    // above the price.
    if (!material.isEmpty()) {
        y += 2;
        add(material, smallFont, 1, &ColorScheme::onSurfaceVariant);
    }
    y += 4;
    add(m_priceText, nameFont, 1, &ColorScheme::primary);
}

void CatalogItemCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void CatalogItemCard::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace lapidor
