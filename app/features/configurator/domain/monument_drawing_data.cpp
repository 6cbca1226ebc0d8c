/*
 * Gathers the record that the production drawing prints. buildDrawingData copies the sizes, turns
 * ids into display names, collects the texts person by person and asks the pricing functions for
 * the section sums and the total, so their formulas are not repeated here. The build time and the
 * images come in as parameters, and the state is only read. The record holds its own values, so
 * later edits of the design don't reach it.
 */
#include "features/configurator/domain/monument_drawing_data.h"

#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/domain/auto_works.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/granite_kinds.h"
#include "features/configurator/domain/landscaping_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/monument_section.h"
#include "features/configurator/domain/persons.h"

namespace lapidor {

QString drawingShapeName(const QString &stelaShape)
{
    // Built on the first call and then kept. A new shape needs its pair here, or the drawing names
    // it as the straight one.
    static const QList<std::pair<QString, QString>> names {
        { QStringLiteral("model"), QStringLiteral("По модели") },
        { QStringLiteral("arch"), QStringLiteral("Арка") },
        { QStringLiteral("round"), QStringLiteral("Полукруг") },
        { QStringLiteral("wave"), QStringLiteral("Волна") },
        { QStringLiteral("slant"), QStringLiteral("Скос") },
    };
    for (const auto &[id, name] : names) {
        if (id == stelaShape)
            return name;
    }
    return QStringLiteral("Прямой");
}

QString drawingLetterStyleName(const QString &letterStyle)
{
    // A new style needs its pair here, or the drawing prints the bare id.
    static const QList<std::pair<QString, QString>> labels {
        { QStringLiteral("engrave"), QStringLiteral("Гравировка") },
        { QStringLiteral("engrave_white"), QStringLiteral("Гравировка, белые") },
        { QStringLiteral("engrave_black"), QStringLiteral("Гравировка, чёрные") },
        { QStringLiteral("engrave_gold"), QStringLiteral("Гравировка, позолота") },
        { QStringLiteral("metal_gold"), QStringLiteral("Накладные, бронза") },
        { QStringLiteral("metal_steel"), QStringLiteral("Накладные, сталь") },
    };
    for (const auto &[id, label] : labels) {
        if (id == letterStyle)
            return label;
    }
    return letterStyle;
}

// The remainder of a negative number is negative in C++, so it is shifted by 100000 and reduced
// again: -1 gives 99999, while 1700000004821 gives 4821. The numbers come round again every 100
// seconds, so the code is a label and not a unique key.
QString drawingDraftCode(const DateTime &now)
{
    // A clock before 1970 still gives 0…99999.
    const qint64 number = ((now.millisecondsSinceEpoch() % 100000) + 100000) % 100000;
    return QStringLiteral("черновик ") + QString::number(number);
}

MonumentDrawingData buildDrawingData(const ConfiguratorState &state,
    std::optional<QByteArray> screenshot, std::optional<QByteArray> logo, const QString &orgName,
    const DateTime &now)
{
    const MonumentState &m = state.monument;
    MonumentDrawingData d;
    d.orgName = orgName;
    // A real order number wins; the draft code stands in only while there is none.
    d.code = state.output.lastOrderNumber.isEmpty() ? drawingDraftCode(now)
                                                    : state.output.lastOrderNumber;
    d.date = now.toLocal();
    d.graniteName = chosenGranite(state).name;
    // Both line-break characters are removed to keep the name on one line. Nothing is put in their
    // place, so a name broken between two words has them joined.
    d.graniteName.remove(u'\r');
    d.graniteName.remove(u'\n');
    d.shapeName = drawingShapeName(m.stelaShape);
    d.bevelMm = m.bevelMm;
    d.stelaWidthCm = m.stelaWidthCm;
    d.stelaHeightCm = m.stelaHeightCm;
    d.stelaThicknessCm = m.stelaThicknessCm;
    // For any other shape contourPts stays unset, even if the state still holds an outline.
    if (m.stelaShape == QStringLiteral("model"))
        d.contourPts = m.contourPts;
    d.tumbaOn = m.tumbaOn;
    d.tumbaWidthCm = m.tumbaWidthCm;
    d.tumbaHeightCm = m.tumbaHeightCm;
    d.tumbaDepthCm = m.tumbaDepthCm;
    d.cvetnikOn = m.cvetnikOn;
    d.cvetnikType = m.cvetnikType;
    d.cvetnikWidthCm = m.cvetnikWidthCm;
    d.cvetnikLengthCm = m.cvetnikLengthCm;
    // True for "закрытый" and "плита" while the bed is on, the same condition under which
    // platePrice charges for a plate. The plate's sizes are copied either way, so readers have to
    // look at this flag.
    d.plateOn = m.cvetnikOn && m.cvetnikType != QStringLiteral("открытый");
    d.plateWidthCm = m.plateWidthCm;
    d.plateLengthCm = m.plateLengthCm;
    d.plateThicknessCm = m.plateThicknessCm;

    const int count = state.persons.personCount;
    d.isDouble = count >= 2;
    // Both lists grow in the same pass, so one index means the same person in personLines and
    // portraits. A person that personAt can't find gets false, which keeps the lists equally long.
    for (int i = 0; i < count; ++i) {
        d.personLines.append(linesFor(state, i));
        const MonumentPerson *person = personAt(state, i);
        d.portraits.append(person && person->hasPortrait());
    }
    d.epitaph = state.engraving.epitaph.trimmed();
    d.fontName = engraveFont(state.engraving.textFont).label;
    d.letterStyleName = drawingLetterStyleName(state.engraving.letterStyle);
    // Stays in place when the chosen type is not among the choices offered for this design.
    d.decorName = QStringLiteral("Нет");
    for (const ChoiceOption &decor : decorChoices(state)) {
        if (decor.key == state.engraving.decorType) {
            d.decorName = decor.text;
            break;
        }
    }
    d.plateLines = plateTextLines(m.plateText);

    // The hand-over's selection: the derived works that count, in their order.
    if (state.sections.worksOn) {
        for (const AutoWork &work : autoWorks(state)) {
            // The work's own default goes along with its code, and works that turn out disabled
            // get no row.
            if (!workEnabled(state, work.item.code, work.defaultOn))
                continue;
            // The row keeps both the unit price and the product: 150 BYN for 2 units gives a total
            // of 300.
            const double unit = catalogUnitPrice(work.item);
            d.works.append({ work.item.name, work.qty, work.item.uom, unit, unit * work.qty });
        }
    }

    // The order here is the order of the rows. The price of the plate is already inside the bed's
    // line, as cvetnikPrice adds it, so it must not get a row of its own.
    d.prices = {
        { QStringLiteral("Стела"), stelaPrice(state) },
        { QStringLiteral("Тумба"), tumbaPrice(state) },
        { QStringLiteral("Цветник / плита"), cvetnikPrice(state) },
        { QStringLiteral("Гравировка"), engravingTotal(state) },
        { QStringLiteral("Ограда"), fenceTotal(state) },
        { QStringLiteral("Благоустройство"), landscapeTotal(state) },
        { QStringLiteral("Монтаж и работы"), worksTotal(state) },
        { QStringLiteral("Установка"), installPrice(state) },
        { QStringLiteral("Доставка"), deliveryPrice(state) },
    };
    d.total = total(state);
    d.screenshot = std::move(screenshot);
    d.logo = std::move(logo);
    return d;
}

} // namespace lapidor
