/*
 * Keeps the persons of the design in step with their number and edits their portraits.
 * applyPersonCount is the centre: it moves persons 3 and 4 between the shown list and the
 * snapshots, then adjusts widths, plot and plate. The portrait functions reach a person through
 * personAt and do nothing when it gives null. buildPersons finally turns the shown persons into
 * JSON for the 3D scene.
 */
#include "features/configurator/domain/persons.h"

#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/monument_section.h"

#include <algorithm>

namespace lapidor {

MonumentPerson *personAt(ConfiguratorState &state, int index)
{
    return const_cast<MonumentPerson *>(personAt(std::as_const(state), index));
}

// Index 1 answers even while the count is 1, because person 2 is always kept; callers that care
// must check personCount themselves. Indexes 2 and 3 map to entries 0 and 1 of extraPersons, and a
// negative index ends at null. A pointer to an extra person is good only until that list changes,
// so don't hold it across applyPersonCount.
const MonumentPerson *personAt(const ConfiguratorState &state, int index)
{
    const PersonsState &persons = state.persons;
    if (index == 0)
        return &persons.person1;
    if (index == 1)
        return &persons.person2;
    if (index >= 2 && index - 2 < persons.extraPersons.size())
        return &persons.extraPersons.at(index - 2);
    return nullptr;
}

// Three persons give 180 cm everywhere; four give 240, cut to 200 for the stela and 220 for the
// other two. A count below 1 still gives 60.
PersonWidths personWidthsFor(int count)
{
    const double perPersons = 60.0 * count;
    return { std::clamp(perPersons, 60.0, 200.0), std::clamp(perPersons, 60.0, 220.0),
        std::clamp(perPersons, 60.0, 220.0) };
}

void applyPersonCount(ConfiguratorState &state, int count)
{
    PersonsState &persons = state.persons;
    persons.personCount = std::clamp(count, 1, 4);
    // Counts 1 and 2 both need no extra persons, since persons 1 and 2 have fields of their own.
    const int wantedExtras = std::clamp(persons.personCount - 2, 0, 2);
    while (persons.extraPersons.size() > wantedExtras) {
        // Persons leave from the back: with two extras the last is number 4, with one it is number
        // 3. The number is worked out before takeLast shortens the list.
        const int number = int(persons.extraPersons.size()) + 2;
        persons.personSnapshots.insert(number, persons.extraPersons.takeLast());
    }
    while (persons.extraPersons.size() < wantedExtras) {
        // The next free place is person 3 for an empty list and 4 after one entry, so the order
        // left to right is restored. take also removes the snapshot, which keeps the map to hidden
        // persons only; without a snapshot it gives a blank person.
        const int number = int(persons.extraPersons.size()) + 3;
        persons.extraPersons.append(persons.personSnapshots.take(number));
    }

    const PersonWidths widths = personWidthsFor(persons.personCount);
    state.monument.stelaWidthCm = widths.stelaCm;
    state.monument.tumbaWidthCm = widths.tumbaCm;
    state.monument.cvetnikWidthCm = widths.cvetnikCm;
    // A standard plot follows the number of persons; a custom one keeps its size.
    if (state.plot.plotType != PlotType::custom)
        state.plot.plotType = plotTypeForPersonCount(persons.personCount);
    resetWorksOverrides(state);
    // Comes after the new widths are written, because the plate follows the flower bed.
    syncPlate(state);
}

std::optional<PersonReductionQuestion> personReductionQuestion(
    const ConfiguratorState &state, int newCount)
{
    const int count = state.persons.personCount;
    newCount = std::clamp(newCount, 1, 4); // as applyPersonCount will take it
    if (newCount >= count)
        return std::nullopt;
    // Going from 4 to 3 names "4"; going from 4 to 2 names "3…4".
    const QString numbers = newCount + 1 == count
        ? QString::number(count)
        : QString::number(newCount + 1) + u'…' + QString::number(count);
    return PersonReductionQuestion { QStringLiteral("Уменьшить число персон?"),
        QStringLiteral("Данные персон ") + numbers
            + QStringLiteral(" (ФИО, даты, портрет, эпитафия) исчезнут из формы. Продолжить?"),
        QStringLiteral("Отмена"), QStringLiteral("Продолжить") };
}

void nudgePlacement(double &dx, double &dy, double &scale, double stepDx, double stepDy,
    double stepScale, const PlacementBounds &bounds)
{
    // The sum is clamped, not the step: 0.44 plus 0.03 stops at 0.45. All three values are clamped
    // on each call, so one that was stored outside the bounds is pulled in even by a zero step.
    dx = std::clamp(dx + stepDx, bounds.dxMin, bounds.dxMax);
    dy = std::clamp(dy + stepDy, bounds.dyMin, bounds.dyMax);
    scale = std::clamp(scale + stepScale, bounds.scaleMin, bounds.scaleMax);
}

void nudgePersonPortrait(
    ConfiguratorState &state, int index, double stepDx, double stepDy, double stepScale)
{
    MonumentPerson *person = personAt(state, index);
    if (!person)
        return;
    nudgePlacement(
        person->dx, person->dy, person->scale, stepDx, stepDy, stepScale, portraitPlacementBounds);
}

void setPersonOffset(ConfiguratorState &state, int index, double dx, double dy, double scale)
{
    if (MonumentPerson *person = personAt(state, index)) {
        person->dx = dx;
        person->dy = dy;
        person->scale = scale;
    }
}

QString portraitPlacementCaption(const ConfiguratorState &state, int index)
{
    if (index == 0 && state.persons.personCount == 1)
        return QStringLiteral("Портрет:");
    return QStringLiteral("Портрет %1:").arg(index + 1);
}

QString pictureMediaType(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
        ? QStringLiteral("image/png")
        : QStringLiteral("image/jpeg");
}

QString dataUrlOf(const QString &mediaType, const QByteArray &bytes)
{
    return QStringLiteral("data:") + mediaType + QStringLiteral(";base64,")
        + QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> portraitRefusal(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("Не удалось прочитать фото");
    // Exactly maxPictureBytes is still accepted.
    if (bytes.size() > maxPictureBytes)
        return QStringLiteral("Фото слишком большое, выберите < 1 МБ");
    return std::nullopt;
}

QString portraitPickFailedText(const QString &reason)
{
    return QStringLiteral("Не удалось выбрать фото: ") + reason;
}

bool storePortrait(
    ConfiguratorState &state, int index, const QByteArray &bytes, const QString &fileName)
{
    MonumentPerson *person = personAt(state, index);
    if (!person || portraitRefusal(bytes))
        return false;
    // Both forms must change together: hasPortrait looks at the bytes, while buildPersons sends
    // the data URL.
    person->portraitBytes = bytes;
    person->portraitData = dataUrlOf(pictureMediaType(fileName), bytes);
    return true;
}

void clearPortrait(ConfiguratorState &state, int index)
{
    if (MonumentPerson *person = personAt(state, index)) {
        person->portraitBytes.clear();
        person->portraitData.clear();
    }
}

Json buildPersons(const ConfiguratorState &state)
{
    Json list = Json::array();
    for (int i = 0; i < state.persons.personCount; ++i) {
        const MonumentPerson *person = personAt(state, i);
        Json entry = Json::object();
        entry["portrait"] = person && person->hasPortrait()
            ? Json(person->portraitData.toStdString())
            : Json(nullptr);
        Json lines = Json::array();
        for (const QString &line : linesFor(state, i))
            lines.push_back(line.toStdString());
        entry["lines"] = std::move(lines);
        // A missing extra person stands at the standard place.
        const MonumentPerson standard;
        const MonumentPerson &placed = person ? *person : standard;
        entry["off"] = Json { { "dx", placed.dx }, { "dy", placed.dy }, { "scale", placed.scale } };
        list.push_back(std::move(entry));
    }
    return list;
}

QStringList person2Lines(const ConfiguratorState &state)
{
    // Person 2 stays filled while hidden, so the count decides here and not the texts.
    if (state.persons.personCount < 2)
        return {};
    return linesFor(state, 1);
}

} // namespace lapidor
