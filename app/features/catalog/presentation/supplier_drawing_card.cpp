/*
 * Turns one drawing record into an expandable card. The two header lines are worked out at
 * construction, while the body is left to buildBody, which the base class calls through a lambda
 * holding its own copy of the drawing. buildBody fills one column from top to bottom and leaves
 * out the picture and the overall size when the drawing has none.
 */
#include "features/catalog/presentation/supplier_drawing_card.h"

#include "core/theme/color_scheme.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/presentation/supplier_asset_picture.h"

#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int previewHeight = 240;

// Makes the wrapped 14-size label used for all text of the body. An empty name leaves the object
// name unset.
ThemedLabel *paragraph(const QString &text, const QString &name, QWidget *parent,
    ThemedLabel::Role role = &ColorScheme::onSurface, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, role, 14, parent, weight);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QString pageText(qint64 page)
{
    return QStringLiteral("Страница ") + QString::number(page);
}

// Returns a widget without a parent, so the caller takes ownership; the labels and the picture
// belong to the widget.
QWidget *buildBody(const SupplierDrawingPreview &drawing)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    const ThemedLabel::Role muted = &ColorScheme::onSurfaceVariant;

    // The caption is tied to the picture, so a drawing without a preview gets neither.
    if (drawing.previewAsset) {
        column->addWidget(new SupplierAssetPicture(*drawing.previewAsset, previewHeight, body));
        column->addWidget(paragraph(
            QStringLiteral("Визуализация производителя. Материал и состав поставки уточняются."),
            QStringLiteral("drawing-preview-caption"), body, muted));
    }
    // Added outside the condition above, so the reservation also stands on drawings without a
    // picture.
    column->addWidget(
        paragraph(QStringLiteral("Цена, наличие и комплектация поставки требуют уточнения."),
            QStringLiteral("drawing-reservation"), body, muted));
    // With dimensions "600 × 400" on source page 2 the paragraph reads "Габариты: 600 × 400", then
    // on a new line "Страница 2. Неподписанные размеры требуют уточнения."
    if (drawing.overall) {
        column->addWidget(paragraph(QStringLiteral("Габариты: ") + drawing.overall->dimensionsText
                + QLatin1Char('\n') + pageText(drawing.overall->sourcePage)
                + QStringLiteral(". Неподписанные размеры требуют уточнения."),
            QStringLiteral("drawing-overall"), body));
    }
    // The heading appears even when the drawing lists no components.
    column->addWidget(paragraph(QStringLiteral("Детали на чертеже"),
        QStringLiteral("drawing-components-heading"), body, &ColorScheme::onSurface,
        QFont::DemiBold));
    // Object names take the position in the list, counted from 0, so two parts with the same name
    // stay distinct: "drawing-component-0" and "drawing-component-1".
    for (qsizetype i = 0; i < drawing.components.size(); ++i) {
        column->addWidget(paragraph(SupplierDrawingCard::componentText(drawing.components[i]),
            QStringLiteral("drawing-component-%1").arg(i), body));
    }
    for (qsizetype i = 0; i < drawing.notes.size(); ++i)
        column->addWidget(paragraph(drawing.notes[i], QStringLiteral("drawing-note-%1").arg(i), body));
    // Paths are only text to copy: nothing here opens a file.
    for (qsizetype i = 0; i < drawing.sourcePaths.size(); ++i) {
        ThemedLabel *source = paragraph(QStringLiteral("Источник: ") + drawing.sourcePaths[i],
            QStringLiteral("drawing-source-%1").arg(i), body, muted);
        source->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(source);
    }
    return body;
}

} // namespace

// The lambda captures the drawing and not this, because it is created while the base class is
// still being constructed and is used after the caller's reference may be gone. confirmationText
// can be called this early because it is static.
SupplierDrawingCard::SupplierDrawingCard(const SupplierDrawingPreview &drawing, QWidget *parent)
    : ExpansionCard(drawing.name, confirmationText(drawing.manufacturerConfirmed),
          [drawing] { return buildBody(drawing); }, parent)
    , m_sourceId(drawing.sourceId)
{
    setObjectName(QStringLiteral("drawing-card-") + drawing.sourceId);
}

QString SupplierDrawingCard::confirmationText(bool manufacturerConfirmed)
{
    return manufacturerConfirmed ? QStringLiteral("Завод указан в чертеже")
                                 : QStringLiteral("Связь изделия с заводом требует проверки");
}

// Only an absent quantity gives "количество не указано"; a quantity of 0 prints "0 шт.". A part
// "Стол" with quantity 2, dimensions "600 × 400" and page 3 gives "Стол — 2 шт.", "600 × 400" and
// "Страница 3" on separate lines.
QString SupplierDrawingCard::componentText(const SupplierComponentPreview &component)
{
    const QString quantity = component.quantity
        ? QString::number(*component.quantity) + QStringLiteral(" шт.")
        : QStringLiteral("количество не указано");
    return component.name + QStringLiteral(" — ") + quantity + QLatin1Char('\n')
        + component.dimensionsText + QLatin1Char('\n') + pageText(component.sourcePage);
}

} // namespace lapidor
