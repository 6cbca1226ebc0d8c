/*
 * Builds the read-only part of an item's page, from the price down to the free attributes. The
 * constructor of CatalogDetailSections calls one builder per block in page order; a builder that
 * finds nothing to show returns null, and its block is left out together with the gap before it.
 * Nothing here updates later: another item or owner flag needs a new CatalogDetailSections.
 * Painted widgets read the colour scheme on each paint, while signal labels and small icons keep
 * the colour they were built with.
 */
#include "features/catalog/presentation/catalog_detail_sections.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/numbers.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_manufacturer.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/catalog/domain/catalog_value_text.h"
#include "core/widgets/flow_layout.h"
#include "features/catalog/presentation/manufacturer_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <set>
#include <string>

namespace lapidor {

namespace {

// The fallback is returned unchecked, so callers have to pass a name the icon set contains.
QString knownIcon(const QString &wanted, const QString &fallback)
{
    return hasMaterialIcon(wanted) ? wanted : fallback;
}

ThemedLabel *title(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurface, 18, parent, QFont::Bold);
    label->setWordWrap(true);
    return label;
}

// A label in a signal colour (not a theme role).
QLabel *toneLabel(const QString &text, const QColor &tone, int size, QFont::Weight weight,
    QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set before the text, so that catalogue data containing something like "<b>" appears as
    // written and is not taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    // A fixed colour in the label's own palette: it changes only when the label is built again.
    palette.setColor(QPalette::WindowText, tone);
    label->setPalette(palette);
    return label;
}

QLabel *iconLabel(const QString &icon, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Drawn once in the given colour; the fixed size below keeps a layout from stretching the
    // label around it.
    label->setPixmap(materialIcon(icon, size, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// The owner's tinted box: secondary container at 40 %, an outline, 10 px corners.
class TintedBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = kit::colors();
        painter.setBrush(kit::withAlpha(c.secondaryContainer, 0.4));
        painter.setPen(QPen(c.outline, 1));
        // The 1 px pen is centred on the path. Moved in by half a pixel, the outline of a 100 px
        // wide box runs from 0.5 to 99.5 and fills the outermost pixels exactly; on the bare edge
        // half of it would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// A component: its icon over its name, centred, at most two lines.
class ComponentTile : public Card
{
public:
    ComponentTile(const QString &name, QWidget *parent)
        : Card(parent)
        , m_name(name)
    {
        setObjectName(QStringLiteral("detail-component"));
        // The name is painted and not held by a label, so assistive tools can learn it only from
        // here.
        setAccessibleName(name);
        setContentsMargins(8, 12, 8, 12);
        // At 96 px the margins of 12 leave 72: 28 for the icon, a gap of 8 and 36 for two lines of
        // 12 px text.
        setMinimumHeight(96);
        // With the width hint ignored, the row's stretch alone sets the width, and a long name
        // cannot widen its tile at its neighbours' cost.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The card paints first, since the icon and the name are laid over it.
        Card::paintEvent(event);
        QPainter painter(this);
        const ColorScheme &c = kit::colors();
        const QRect inner = contentsRect();
        const QString icon = knownIcon(componentIcon(m_name), QStringLiteral("extension"));
        materialIcon(icon, 28, c.primary)
            .paint(&painter, QRect(inner.center().x() - 14, inner.top(), 28, 28));
        QFont font = this->font();
        font.setPixelSize(12);
        painter.setPen(c.onSurface);
        const QRect textRect(inner.left(), inner.top() + 36, inner.width(), inner.height() - 36);
        // Measured with the same font that is set on the painter below; a different one would
        // break or shorten the lines at the wrong place.
        const QStringList lines = elidedLines(m_name, font, textRect.width(), 2);
        painter.setFont(font);
        const int lineHeight = QFontMetrics(font).lineSpacing();
        for (int i = 0; i < lines.size(); ++i) {
            painter.drawText(QRect(textRect.left(), textRect.top() + i * lineHeight,
                                 textRect.width(), lineHeight),
                Qt::AlignHCenter | Qt::AlignVCenter, lines.at(i));
        }
    }

private:
    QString m_name;
};

QWidget *priceSection(const CatalogItem &item, QWidget *parent)
{
    // Gives a widget for any item, an unknown price included: the wording is left to
    // formatItemPrice, so the constructor adds this block without a null check.
    auto *price = new ThemedLabel(
        formatItemPrice(item.priceFrom, item.priceTo, item.priceUnknown(), item.basePrice),
        &ColorScheme::primary, 26, parent, QFont::Bold);
    price->setObjectName(QStringLiteral("detail-price"));
    price->setWordWrap(true);
    return price;
}

QWidget *ownerMargin(const CatalogItem &item, bool owner, QWidget *parent)
{
    const std::optional<double> cost = item.costPrice();
    // Both are needed: the box is for the owner alone, and without a cost price there is nothing
    // to compare. The null makes the constructor skip the block.
    if (!owner || !cost)
        return nullptr;
    // A margin or percentage the item cannot supply counts as zero, which the test further down
    // puts in the positive colour.
    const double margin = item.margin().value_or(0.0);
    const double percent = item.marginPercent().value_or(0.0);
    auto *box = new TintedBox(parent);
    box->setObjectName(QStringLiteral("detail-margin-box"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    // Aligned to the top, so the lock stays beside the first line when the margin moves below the
    // cost.
    row->addWidget(iconLabel(QStringLiteral("lock"), 15, kit::colors().onSurfaceVariant, box), 0,
        Qt::AlignTop);
    auto *texts = new QWidget(box);
    auto *flow = new FlowLayout(texts, 16, 4);
    auto *costLabel = new ThemedLabel(
        QStringLiteral("Себестоимость: ") + formatPrice(*cost) + QStringLiteral(" BYN"),
        &ColorScheme::onSurface, 14, texts);
    costLabel->setObjectName(QStringLiteral("detail-cost"));
    // Converting infinity or NaN to an integer is undefined, so such a percentage is caught here
    // and shown as 0. A finite one is rounded to a whole number first: 33.6 reads 34%.
    const std::optional<double> roundedPercent = std::isfinite(percent)
        ? std::optional<double>(roundHalfAwayFromZero(percent))
        : std::nullopt;
    auto *marginLabel = toneLabel(QStringLiteral("Маржа: ") + formatPrice(margin)
            + QStringLiteral(" BYN (")
            + (roundedPercent ? QString::number(qint64(*roundedPercent)) : QStringLiteral("0"))
            + QStringLiteral("%)"),
        margin >= 0 ? kit::positiveColor() : kit::negativeColor(), 14, QFont::DemiBold, texts);
    // toneLabel turns wrapping on. Here the label keeps to one line, and the flow layout moves it
    // down as a whole when the width runs short.
    marginLabel->setWordWrap(false);
    marginLabel->setObjectName(QStringLiteral("detail-margin"));
    flow->addWidget(costLabel);
    flow->addWidget(marginLabel);
    row->addWidget(texts, 1);
    return box;
}

QWidget *stockBadge(const CatalogItem &item, QWidget *parent)
{
    // There are just two looks: confirmed stock gets the check mark in the positive colour, and
    // any other state gets the clock in the pending colour, whatever its label says.
    const bool inStock = item.confirmedInStock();
    const QColor tone = inStock ? kit::positiveColor() : kit::pendingColor();
    auto *badge = new QWidget(parent);
    badge->setObjectName(QStringLiteral("detail-stock"));
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(iconLabel(
        inStock ? QStringLiteral("check_circle") : QStringLiteral("schedule"), 18, tone, badge));
    row->addWidget(toneLabel(item.availabilityLabel(), tone, 14, QFont::DemiBold, badge), 1);
    return badge;
}

// Collects the facts the item has and then lays them out three to a row, so a missing one leaves
// no hole: the later facts move up.
QWidget *infoGrid(const CatalogItem &item, QWidget *parent)
{
    struct Fact
    {
        QString icon;
        QString label;
        QString value;
    };
    QList<Fact> facts;
    // The finiteness test has to come before the conversion to qint64, which is undefined for NaN
    // and infinity.
    if (item.weight && std::isfinite(*item.weight)) {
        facts.append({ QStringLiteral("fitness_center"), QStringLiteral("Вес"),
            QString::number(qint64(roundHalfAwayFromZero(*item.weight))) + QStringLiteral(" кг") });
    }
    if (item.productionDays) {
        facts.append({ QStringLiteral("schedule"), QStringLiteral("Срок"),
            QString::number(*item.productionDays) + QStringLiteral(" дн.") });
    }
    if (item.warrantyYears) {
        facts.append({ QStringLiteral("verified_user"), QStringLiteral("Гарантия"),
            QString::number(*item.warrantyYears) + QStringLiteral(" лет") });
    }
    // An empty string counts as missing, just like an absent value; otherwise a tile would show a
    // label with nothing under it.
    if (item.material && !item.material->isEmpty())
        facts.append({ QStringLiteral("terrain"), QStringLiteral("Материал"), *item.material });
    if (item.stoneName && !item.stoneName->isEmpty()) {
        facts.append({ knownIcon(QStringLiteral("diamond"), QStringLiteral("grain")),
            QStringLiteral("Камень"), *item.stoneName });
    }
    if (facts.isEmpty())
        return nullptr;
    auto *grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("detail-info-grid"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (int i = 0; i < facts.size(); ++i) {
        const Fact &fact = facts.at(i);
        // Fills row by row: the fifth fact has index 4 and goes to row 1, column 1.
        layout->addWidget(new InfoTile(fact.icon, fact.label, fact.value, grid), i / 3, i % 3);
    }
    // All three columns get a stretch even when fewer are filled, so a single fact takes a third
    // of the width and not the whole row.
    for (int column = 0; column < 3; ++column)
        layout->setColumnStretch(column, 1);
    return grid;
}

QWidget *componentsSection(const CatalogItem &item, QWidget *parent)
{
    if (item.components.isEmpty())
        return nullptr;
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("detail-components"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(title(QStringLiteral("Комплектация"), section));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // All components share one row in equal parts, however many there are. In 400 px four tiles
    // get (400 - 3 * 8) / 4 = 94 px each, and names that do not fit are shortened.
    for (const QString &component : item.components)
        row->addWidget(new ComponentTile(component, section), 1);
    column->addLayout(row);
    return section;
}

QWidget *dimensionsSection(const CatalogItem &item, QWidget *parent)
{
    // The type is tested before the content, because a JSON value that is not an object has no
    // keys to look up.
    if (!item.dimensions || !item.dimensions->is_object() || item.dimensions->empty())
        return nullptr;
    const QList<DimensionRow> rows = dimensionRows(*item.dimensions);
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("detail-dimensions"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(title(QStringLiteral("Размеры (Ш × В × Г)"), section));
    auto *card = new Card(section);
    // The grid brings its own margins; those of the card would be added to them.
    card->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 80);
    for (int i = 0; i < rows.size(); ++i) {
        auto *label = new ThemedLabel(rows.at(i).label, &ColorScheme::onSurfaceVariant, 14, card);
        auto *value = new ThemedLabel(rows.at(i).text, &ColorScheme::onSurface, 14, card);
        value->setObjectName(QStringLiteral("detail-dimension-row"));
        grid->addWidget(label, i, 0);
        grid->addWidget(value, i, 1);
    }
    // Spare width goes to the values, so the labels keep their narrow column and the values start
    // at one common edge.
    grid->setColumnStretch(1, 1);
    column->addWidget(card);
    return section;
}

QWidget *descriptionSection(const CatalogItem &item, QWidget *parent)
{
    if (!item.description || item.description->isEmpty())
        return nullptr;
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("detail-description"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(title(QStringLiteral("Описание"), section));
    auto *text = new ThemedLabel(*item.description, &ColorScheme::onSurface, 15, section);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    return section;
}

// The attributes written for people. The cost price has the owner's box above; the stock and
// price flags show as the badge and the price; material norms and other nested or "_" values
// are the program's own bookkeeping.
QList<std::pair<QString, QString>> peopleAttributes(const std::optional<Json> &attributes)
{
    static const std::set<std::string> internal { "costPrice", "materialNorms", "availability",
        "priceStatus" };
    QList<std::pair<QString, QString>> shown;
    // The shared filter runs first; the loop below then drops what this page shows elsewhere or
    // not at all.
    const Json visible = visibleCatalogAttributes(attributes, false);
    for (auto it = visible.begin(); it != visible.end(); ++it) {
        // A plain string or number under an ordinary key passes. A key such as "_note" is dropped,
        // and so is an array, an object or a null under any key.
        if (internal.count(it.key()) || it.key().starts_with('_') || it.value().is_structured()
            || it.value().is_null())
            continue;
        shown.append({ QString::fromStdString(it.key()), catalogValueText(it.value()) });
    }
    return shown;
}

QWidget *attributesSection(const CatalogItem &item, QWidget *parent)
{
    const QList<std::pair<QString, QString>> visible = peopleAttributes(item.attributes);
    // Tested after the filtering, so an item with nothing but internal values gets no heading over
    // an empty card.
    if (visible.isEmpty())
        return nullptr;
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("detail-attributes"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(title(QStringLiteral("Характеристики"), section));
    auto *card = new Card(section);
    card->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    int row = 0;
    for (const auto &[name, text] : visible) {
        auto *key = new ThemedLabel(name, &ColorScheme::onSurfaceVariant, 14, card);
        key->setObjectName(QStringLiteral("detail-attribute-key"));
        key->setWordWrap(true);
        auto *value = new ThemedLabel(text, &ColorScheme::onSurface, 14, card, QFont::DemiBold);
        value->setObjectName(QStringLiteral("detail-attribute-value"));
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(key, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    // Equal stretch gives name and value half the width each; since both wrap, a long text on one
    // side grows downwards and does not squeeze the other.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addWidget(card);
    return section;
}

} // namespace

QString componentIcon(const QString &componentName)
{
    // Lower case first, so that "Стела" and "СТЕЛА" match alike. The tests below look for word
    // stems, which also finds inflected forms such as "стелы".
    const QString name = componentName.toLower();
    // The first match wins, so the order matters: "Плита под стелу" contains two of the stems and
    // gets the icon of this one.
    if (name.contains(QStringLiteral("стел")))
        return QStringLiteral("view_column");
    if (name.contains(QStringLiteral("тумб")))
        return QStringLiteral("table_bar");
    if (name.contains(QStringLiteral("цветник")))
        return QStringLiteral("local_florist");
    if (name.contains(QStringLiteral("оград")))
        return QStringLiteral("fence");
    if (name.contains(QStringLiteral("плит")))
        return QStringLiteral("crop_landscape");
    // The same icon ComponentTile falls back to when a name is missing from the icon set.
    return QStringLiteral("extension");
}

// Turns the flat keys of the JSON into one line per part. A part appears as soon as one of its
// three values has a text.
QList<DimensionRow> dimensionRows(const Json &dimensions)
{
    struct Part
    {
        const char *label;
        const char *keys[3];
    };
    // Rows come out in the order of this table, and the keys of a part run width, height, depth to
    // match the section's heading. A key not listed here is not shown.
    static const Part parts[] = {
        { "Стела", { "stelaW", "stelaH", "stelaD" } },
        { "Тумба", { "tumbaW", "tumbaH", "tumbaD" } },
        { "Цветник", { "tsvetnikW", "tsvetnikH", "tsvetnikD" } },
    };
    QList<DimensionRow> rows;
    // Checked here as well as in dimensionsSection, so other callers may pass any JSON value and
    // get an empty list.
    if (!dimensions.is_object())
        return rows;
    for (const Part &part : parts) {
        QStringList values;
        bool any = false;
        for (const char *key : part.keys) {
            const auto it = dimensions.find(key);
            const QString text = it == dimensions.end() ? QString() : catalogValueText(*it);
            any = any || !text.isEmpty();
            // The dash holds the place of a missing value, so the others keep their meaning: with
            // "60" for width, "8" for depth and no height the row reads "60 × — × 8 мм".
            values << (text.isEmpty() ? QStringLiteral("—") : text);
        }
        if (any) {
            // The labels are plain char strings with Cyrillic text, so they have to be decoded as
            // UTF-8.
            rows.append({ QString::fromUtf8(part.label),
                values.join(QStringLiteral(" × ")) + QStringLiteral(" мм") });
        }
    }
    return rows;
}

InfoTile::InfoTile(const QString &icon, const QString &label, const QString &value, QWidget *parent)
    : Card(parent)
    , m_icon(icon)
    , m_label(label)
    , m_value(value)
{
    setObjectName(QStringLiteral("detail-info-tile"));
    // Label and value are only painted, so this is where assistive tools get them.
    setAccessibleName(label + QStringLiteral(": ") + value);
    // Leaves 58 - 2 * 8 = 42 px for the two lines of text. The width hint is ignored below, so the
    // grid's column stretch decides how wide the tile gets.
    setFixedHeight(58);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setContentsMargins(10, 8, 10, 8);
}

void InfoTile::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
    QPainter painter(this);
    const ColorScheme &c = kit::colors();
    const QRect inner = contentsRect();
    materialIcon(m_icon, 18, c.primary)
        .paint(&painter, QRect(inner.left(), inner.center().y() - 9, 18, 18));
    const int left = inner.left() + 18 + 8;
    // In a 120 px tile the content runs from 10 to 109 and the text starts at 36, which leaves 73
    // px. A very narrow tile would give a negative width; it is held at 0.
    const int width = std::max(0, inner.right() - left);
    QFont small = font();
    small.setPixelSize(11);
    QFont strong = font();
    strong.setPixelSize(14);
    strong.setWeight(QFont::DemiBold);
    const int smallHeight = QFontMetrics(small).height();
    const int strongHeight = QFontMetrics(strong).height();
    // Centres the two lines as one block: with heights of 13 and 17 it begins 15 px above the
    // middle.
    const int top = inner.center().y() - (smallHeight + strongHeight) / 2;
    // The font changes between the two lines, and each text is shortened with the metrics of its
    // own font; sharing one would cut the value too late or the label too early.
    painter.setFont(small);
    painter.setPen(c.onSurfaceVariant);
    painter.drawText(QRect(left, top, width, smallHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(small).elidedText(m_label, Qt::ElideRight, width));
    painter.setFont(strong);
    painter.setPen(c.onSurface);
    painter.drawText(QRect(left, top + smallHeight, width, strongHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(strong).elidedText(m_value, Qt::ElideRight, width));
}

CatalogDetailSections::CatalogDetailSections(
    ProviderContainer &container, const CatalogItem &item, bool owner, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail-sections"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(0);
    // Skips the gap together with a missing block, so absent sections do not leave their spacings
    // piled up.
    const auto add = [column](QWidget *section, int gapBefore) {
        if (!section)
            return;
        column->addSpacing(gapBefore);
        column->addWidget(section);
    };
    column->addWidget(priceSection(item, this));
    // The small gap keeps the owner's box close to the price it explains; the main blocks further
    // down are 24 px apart.
    add(ownerMargin(item, owner, this), 8);
    add(stockBadge(item, this), 16);
    add(infoGrid(item, this), 24);
    add(componentsSection(item, this), 24);
    add(dimensionsSection(item, this), 24);
    add(descriptionSection(item, this), 24);
    // The lookup by key needs an object, so both the optional and the JSON type are tested before
    // it.
    if (item.attributes && item.attributes->is_object()) {
        const auto found = item.attributes->find("manufacturer");
        if (found != item.attributes->end()) {
            // A value that fromJson cannot turn into a manufacturer gives no card, and the page
            // goes on without it.
            if (const auto manufacturer = CatalogManufacturer::fromJson(*found))
                add(new ManufacturerCard(container, *manufacturer, this), 24);
        }
    }
    // A manufacturer stored as an object is not repeated here, since peopleAttributes leaves out
    // nested values.
    add(attributesSection(item, this), 24);
}

} // namespace lapidor
