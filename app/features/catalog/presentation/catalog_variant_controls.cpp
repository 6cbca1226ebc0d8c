/*
 * Turns the variants of one product family into three ways of choosing among them: by stone, by
 * stela size and by price. Free functions filter or sort the variants, and an empty result hides
 * the section concerned. A click only passes an id to the shared CatalogVariantSelection; its
 * changed() signal leads to refresh(), which calls showFamily on the sections with the new state.
 * Each section rebuilds its items only when its own list differs from the one last shown, and
 * otherwise just moves the mark of the current variant.
 */
#include "features/catalog/presentation/catalog_variant_controls.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/chip.h"
#include "core/widgets/horizontal_strip.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/domain/catalog_price.h"
#include "core/widgets/flow_layout.h"
#include "features/catalog/presentation/catalog_variant_selection.h"
#include "features/catalog/presentation/stone_swatch_circle.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

constexpr int swatchRowHeight = 70;
constexpr int swatchGap = 12;
constexpr int stripHeight = 132;
constexpr int tileWidth = 100;
constexpr int tileGap = 12;
constexpr int tilePhotoHeight = 100;

// Numbers as the JSON writer writes them (integers plain, reals in their shortest form),
// texts as they are.
QString sizeValueText(const Json &value)
{
    // A JSON dump would put quotes around a string, so strings are taken out directly.
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : jsonDumpString(value);
}

ThemedLabel *variantHeading(const QString &text, QWidget *parent)
{
    return new ThemedLabel(text, &ColorScheme::onSurface, 16, parent, QFont::DemiBold);
}

// One variant of the strip: photo and price; a click, Enter or Space asks to choose it.
class VariantTile final : public QWidget
{
public:
    VariantTile(ProviderContainer &container, const CatalogItem &variant, bool current,
        std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_variantId(variant.id)
        , m_onTap(std::move(onTap))
        , m_photo(new NetworkImageView(container, this))
        , m_price(new ThemedLabel(&ColorScheme::onSurface, this))
    {
        setObjectName(QStringLiteral("variant-tile"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(tileWidth, stripHeight);
        setProperty("kitShapeRadius", 8);
        const QString price = formatItemPrice(
            variant.priceFrom, variant.priceTo, variant.priceUnknown(), variant.basePrice);
        setAccessibleName(variant.name + u", "_s + price);
        // The photo covers most of the tile; letting mouse events through it leaves clicks to the
        // tile's own handler.
        m_photo->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_photo->setFit(NetworkImageView::Fit::Cover);
        m_photo->setCornerRadius(6);
        m_photo->setPlaceholders(QStringLiteral("image"), QString(),
            QStringLiteral("broken_image"), QString(), 28);
        // value(0) yields an empty default for a variant without images, where an index access
        // would be out of range.
        m_photo->setSource(variant.images.value(0));
        m_photo->setGeometry(2, 2, tileWidth - 4, tilePhotoHeight);
        m_price->setObjectName(QStringLiteral("variant-tile-price"));
        m_fullPrice = price;
        m_price->setAlignment(Qt::AlignCenter);
        // Leaves the price a box 100 - 8 = 92 wide and 132 - 100 - 8 = 24 high, below the photo.
        // It must be set before setCurrent, which elides to the label's width.
        m_price->setGeometry(4, tilePhotoHeight + 4, tileWidth - 8, stripHeight - tilePhotoHeight - 8);
        setCurrent(current);
    }

    QString variantId() const { return m_variantId; }

    // Marks the tile by price colour, font weight and, through m_current, the border drawn in
    // paintEvent. Calling it again with the same value does no harm beyond a repaint.
    void setCurrent(bool current)
    {
        m_current = current;
        m_price->setRole(current ? &ColorScheme::primary : &ColorScheme::onSurface);
        QFont font = m_price->font();
        font.setPixelSize(12);
        font.setWeight(current ? QFont::Bold : QFont::Medium);
        m_price->setFont(font);
        // Bold text is wider than medium, so the cut is made anew with the font just set. It
        // starts from m_fullPrice, because cutting the label's own text again would lose
        // characters for good.
        m_price->setText(QFontMetrics(font).elidedText(m_fullPrice, Qt::ElideRight, m_price->width()));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = kit::colors();
        const qreal width = m_current ? 2.0 : 1.0;
        painter.setPen(QPen(m_current ? c.primary : c.outlineVariant, width));
        painter.setBrush(c.surface);
        // A pen is centred on its path, so half its width would fall outside the widget and be
        // clipped. Moving the outline in by 1 for the 2 px border, or 0.5 for the 1 px one, keeps
        // all of it visible.
        const qreal inset = width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The widget that took the press also gets the release, wherever the pointer is by then,
        // so dragging off the tile before letting go cancels the choice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            m_onTap();
            return;
        }
        // Other keys go to the base class, which leaves them to the parent, so that Tab and the
        // like keep working.
        QWidget::keyPressEvent(event);
    }

private:
    QString m_variantId;
    std::function<void()> m_onTap;
    NetworkImageView *m_photo;
    ThemedLabel *m_price;
    // The uncut price, source of each elision in setCurrent.
    QString m_fullPrice;
    bool m_current = false;
};

} // namespace

// Absent and null sides are skipped without a gap: stelaW 100 and stelaD 8 with no stelaH give
// "100x8". Dimensions that are missing or not an object give the dash as well.
QString formatSizeLabel(const std::optional<Json> &dimensions)
{
    QStringList parts;
    if (dimensions && dimensions->is_object()) {
        for (const char *key : { "stelaW", "stelaH", "stelaD" }) {
            const auto found = dimensions->find(key);
            if (found != dimensions->end() && !found->is_null())
                parts << sizeValueText(*found);
        }
    }
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(u'x');
}

// Stones A, A, B and one unnamed keep the first A and B, in the order given. A, A and one unnamed
// leave a single entry, which is no choice, so the result is empty.
QList<CatalogItem> graniteSwatchVariants(const QList<CatalogItem> &variants)
{
    QList<CatalogItem> kept;
    QSet<QString> names;
    for (const CatalogItem &variant : variants) {
        const QString name = variant.stoneName.value_or(QString());
        if (name.isEmpty() || names.contains(name))
            continue;
        names.insert(name);
        kept << variant;
    }
    return kept.size() > 1 ? kept : QList<CatalogItem> {};
}

QList<CatalogItem> sizeChipVariants(const QList<CatalogItem> &variants, const CatalogItem &routeItem)
{
    QList<CatalogItem> kept;
    for (const CatalogItem &variant : variants) {
        // The optionals themselves are compared, so a missing name matches a missing one but not
        // an empty one. Only the presence of dimensions counts here; if they hold none of the
        // three sides, the chip is labelled with the dash.
        if (variant.stoneName == routeItem.stoneName && variant.dimensions)
            kept << variant;
    }
    return kept.size() >= 2 ? kept : QList<CatalogItem> {};
}

QList<CatalogItem> executionVariantsByPrice(const QList<CatalogItem> &variants)
{
    if (variants.size() <= 1)
        return {};
    QList<CatalogItem> sorted = variants;
    // A stable sort keeps items of equal price in their incoming order, so the strip does not
    // shuffle between refreshes. An item with a price from of 90 and a base price of 120 sorts as
    // 90; one without a price from sorts by its base price.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CatalogItem &a, const CatalogItem &b) {
        return a.priceFrom.value_or(a.basePrice) < b.priceFrom.value_or(b.basePrice);
    });
    return sorted;
}

namespace detail {

// One of the three controls: shows itself for the family's variants as they stand.
class VariantSection : public QWidget
{
public:
    VariantSection(CatalogVariantSelection &selection, const QString &name, QWidget *parent)
        : QWidget(parent), m_selection(selection), m_layout(new QVBoxLayout(this))
    {
        setObjectName(name);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(8);
    }

    // Called on every refresh that has a family, also when only the current id has changed. An
    // implementation must set its own visibility each time, because refresh() reads it right after
    // the call to decide whether the whole block shows.
    virtual void showFamily(const AsyncValue<QList<CatalogItem>> &variants,
        const CatalogItem &routeItem, const QString &currentId)
        = 0;

protected:
    ProviderContainer &container() const { return m_selection.container(); }
    // Only asks for the change; the marks on the items follow when the selection reports it and
    // showFamily runs again.
    void select(const QString &id) { m_selection.selectVariant(id); }

    CatalogVariantSelection &m_selection;
    QVBoxLayout *m_layout;
};

} // namespace detail

namespace {

class GraniteSection final : public detail::VariantSection
{
public:
    GraniteSection(CatalogVariantSelection &selection, QWidget *parent)
        : VariantSection(selection, QStringLiteral("variant-granite"), parent)
        , m_progress(new QProgressBar(this))
        , m_title(variantHeading(QStringLiteral("Выберите гранит:"), this))
        , m_row(new HorizontalStrip(swatchRowHeight, swatchGap, this))
        , m_stone(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 13, this))
    {
        // An empty range makes the bar a busy indicator without a percentage.
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(4);
        m_stone->setObjectName(QStringLiteral("variant-stone"));
        m_layout->addWidget(m_progress);
        m_layout->addWidget(m_title);
        m_layout->addWidget(m_row);
        m_layout->addWidget(m_stone);
    }

    void showFamily(const AsyncValue<QList<CatalogItem>> &variants, const CatalogItem &routeItem,
        const QString &currentId) override
    {
        // Loading means neither a value nor an error. This is the only section visible in that
        // state, showing just its progress bar; after an error it hides like the others.
        const bool loading = !variants.hasError() && !variants.hasValue();
        const QList<CatalogItem> kept = variants.hasError() || loading
            ? QList<CatalogItem> {}
            : graniteSwatchVariants(*variants.valueOrNull());
        setVisible(loading || !kept.isEmpty());
        m_progress->setVisible(loading);
        m_title->setVisible(!kept.isEmpty());
        m_row->setVisible(!kept.isEmpty());
        // Swatches are rebuilt only for a different list. A change of the current id alone keeps
        // the existing widgets, and with them the keyboard focus, and is handled by the loop
        // below.
        if (kept != m_kept) {
            m_kept = kept;
            m_row->clear();
            for (const CatalogItem &variant : kept) {
                auto *swatch = new StoneSwatchCircle(container(), variant, variant.id == currentId);
                // Copied into the handler, since the loop variable is gone by the time of a tap.
                const QString id = variant.id;
                QObject::connect(swatch, &StoneSwatchCircle::tapped, this, [this, id] { select(id); });
                m_row->addItem(swatch);
            }
        }
        // The row is filled only with StoneSwatchCircle items above, which is what the casts rely
        // on. Any other kind of widget added to it would break them.
        for (QWidget *item : m_row->items())
            static_cast<StoneSwatchCircle *>(item)->setCurrent(
                static_cast<StoneSwatchCircle *>(item)->variantId() == currentId);
        // The caption describes the route item, not the variant currently marked. A missing or
        // empty stone name falls back to the stone colour, and if that is empty too the caption is
        // hidden.
        const QString stone = !routeItem.stoneName.value_or(QString()).isEmpty()
            ? *routeItem.stoneName
            : routeItem.stoneColor.value_or(QString());
        m_stone->setText(stone);
        m_stone->setVisible(!kept.isEmpty() && !stone.isEmpty());
    }

private:
    QProgressBar *m_progress;
    ThemedLabel *m_title;
    HorizontalStrip *m_row;
    ThemedLabel *m_stone;
    // The variants the present swatches were built from, compared on the next showFamily.
    QList<CatalogItem> m_kept;
};

class SizeSection final : public detail::VariantSection
{
public:
    SizeSection(CatalogVariantSelection &selection, QWidget *parent)
        : VariantSection(selection, QStringLiteral("variant-sizes"), parent)
        , m_chips(new QWidget(this))
        , m_flow(new FlowLayout(m_chips, 8, 8))
    {
        m_layout->addWidget(variantHeading(QStringLiteral("Размер стелы:"), this));
        m_layout->addWidget(m_chips);
    }

    void showFamily(const AsyncValue<QList<CatalogItem>> &variants, const CatalogItem &routeItem,
        const QString &currentId) override
    {
        // Both loading and an error give an empty list, so the section stays hidden until there
        // are at least two sizes to offer.
        const QList<CatalogItem> kept = variants.hasError() || !variants.hasValue()
            ? QList<CatalogItem> {}
            : sizeChipVariants(*variants.valueOrNull(), routeItem);
        setVisible(!kept.isEmpty());
        if (kept != m_kept) {
            m_kept = kept;
            // Removes the old chips before the new ones join the same layout; m_chips and m_flow
            // themselves stay.
            qDeleteAll(m_chips->findChildren<Chip *>(Qt::FindDirectChildrenOnly));
            for (const CatalogItem &variant : kept) {
                auto *chip = new Chip(formatSizeLabel(variant.dimensions), Chip::Kind::Choice, m_chips);
                chip->setObjectName(QStringLiteral("variant-size-chip"));
                // Lets syncChecks match a chip to its variant without a separate list of ids.
                chip->setProperty("variantId", variant.id);
                const QString id = variant.id;
                // The chip shows the current id, which changes only once the choice takes effect.
                QObject::connect(chip, &Chip::clicked, this, [this, id] {
                    // The click has already toggled the chip, so the check is first put back to
                    // the variant still current. The id is read at the time of the click, because
                    // chips outlive changes of the current id.
                    syncChecks(m_selection.currentId());
                    select(id);
                });
                // The section sees a chip's key presses before the chip does, which is how Enter
                // reaches eventFilter.
                chip->installEventFilter(this);
                m_flow->addWidget(chip);
            }
        }
        syncChecks(currentId);
    }

protected:
    // A chip clicks with Space by itself; Enter chooses too.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                static_cast<Chip *>(watched)->click();
                // Marks the key as handled, so that it goes no further after the click.
                return true;
            }
        }
        return VariantSection::eventFilter(watched, event);
    }

private:
    // Sets every chip rather than just the new one, which also clears the check of the previous
    // variant. If the current id has no chip, none stays checked.
    void syncChecks(const QString &currentId)
    {
        for (Chip *chip : m_chips->findChildren<Chip *>(Qt::FindDirectChildrenOnly))
            chip->setChecked(chip->property("variantId").toString() == currentId);
    }

    QWidget *m_chips;
    FlowLayout *m_flow;
    QList<CatalogItem> m_kept;
};

class StripSection final : public detail::VariantSection
{
public:
    StripSection(CatalogVariantSelection &selection, QWidget *parent)
        : VariantSection(selection, QStringLiteral("variant-strip"), parent)
        , m_title(variantHeading(QString(), this))
        , m_row(new HorizontalStrip(stripHeight, tileGap, this))
    {
        m_title->setObjectName(QStringLiteral("variant-strip-title"));
        m_layout->addWidget(m_title);
        m_layout->addWidget(m_row);
    }

    // The route item is not needed here, as the strip offers the whole family whatever the stone
    // or size.
    void showFamily(const AsyncValue<QList<CatalogItem>> &variants, const CatalogItem &,
        const QString &currentId) override
    {
        const QList<CatalogItem> sorted = variants.hasError() || !variants.hasValue()
            ? QList<CatalogItem> {}
            : executionVariantsByPrice(*variants.valueOrNull());
        setVisible(!sorted.isEmpty());
        // The comparison covers order too, so a price change that only moves a tile also rebuilds
        // the strip.
        if (sorted != m_sorted) {
            m_sorted = sorted;
            // The number counts all variants, the current one included.
            m_title->setText(u"Варианты исполнения ("_s + QString::number(sorted.size()) + u"):"_s);
            m_row->clear();
            for (const CatalogItem &variant : sorted) {
                const QString id = variant.id;
                m_row->addItem(new VariantTile(container(), variant, id == currentId,
                    [this, id] { select(id); }, nullptr));
            }
        }
        // Runs after a rebuild as well as without one, so the mark is right in both cases. The
        // casts hold because this strip receives only VariantTile items.
        for (QWidget *item : m_row->items()) {
            auto *tile = static_cast<VariantTile *>(item);
            tile->setCurrent(tile->variantId() == currentId);
        }
    }

private:
    ThemedLabel *m_title;
    HorizontalStrip *m_row;
    QList<CatalogItem> m_sorted;
};

} // namespace

CatalogVariantControls::CatalogVariantControls(CatalogVariantSelection &selection, QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("variant-controls"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // This order is also the order from top to bottom. The sections are children of this widget
    // and are deleted with it.
    m_sections = { new GraniteSection(selection, this), new SizeSection(selection, this),
        new StripSection(selection, this) };
    for (detail::VariantSection *section : m_sections)
        layout->addWidget(section);
    connect(&selection, &CatalogVariantSelection::changed, this, &CatalogVariantControls::refresh);
    // The signal reports only later changes, so the state already present is shown by a direct
    // call.
    refresh();
}

void CatalogVariantControls::refresh()
{
    const std::optional<CatalogItem> &routeItem = m_selection.routeItem();
    // No route item, a missing family and an empty family all count as no family. The sections are
    // then left as they were, out of sight under the hidden parent.
    const bool family = routeItem && !routeItem->productFamily.value_or(QString()).isEmpty();
    bool any = false;
    if (family) {
        for (detail::VariantSection *section : m_sections) {
            section->showFamily(m_selection.variants(), *routeItem, m_selection.currentId());
            // isHidden() tells whether the section itself was hidden. isVisible() would also be
            // false while this widget is hidden, and the controls could then never come back once
            // they had disappeared.
            any = any || !section->isHidden();
        }
    }
    setVisible(family && any);
}

} // namespace lapidor
