/*
 * Reads and edits the back of the stela kept in state.back: its text lines, picture and decor.
 * Choices are checked against the same option lists the user is offered, so an unknown key leaves
 * the state as it was. The picture is held twice, as bytes and as a data URL, and the two change
 * together.
 */
#include "features/configurator/domain/back_side.h"

#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/domain/persons.h"

#include <algorithm>

namespace lapidor {

QStringList backLines(const ConfiguratorState &state)
{
    QStringList lines;
    // A text of "A", a blank line and " B " gives the two lines "A" and "B".
    for (const QString &piece : state.back.backText.split(u'\n')) {
        const QString line = piece.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

ChoiceRowSpec backTextPositionRow()
{
    return { QStringLiteral("Положение:"),
        { { QStringLiteral("top"), QStringLiteral("Сверху") },
            { QStringLiteral("center"), QStringLiteral("По центру") },
            { QStringLiteral("bottom"), QStringLiteral("Снизу") } } };
}

bool showsBackTextPosition(const ConfiguratorState &state)
{
    return !backLines(state).isEmpty();
}

void chooseBackTextPosition(ConfiguratorState &state, const QString &position)
{
    const QList<ChoiceOption> options = backTextPositionRow().options;
    if (std::any_of(options.cbegin(), options.cend(),
            [&position](const ChoiceOption &o) { return o.key == position; }))
        state.back.backTextPos = position;
}

std::optional<QString> backImageRefusal(const QByteArray &bytes)
{
    // A picture of exactly maxPictureBytes passes. Empty bytes pass as well, which is why
    // storeBackImage tests for them itself.
    if (bytes.size() > maxPictureBytes)
        return QStringLiteral("Изображение слишком большое, выберите < 1 МБ");
    return std::nullopt;
}

QString backImagePickFailedText(const QString &reason)
{
    return QStringLiteral("Не удалось выбрать изображение: ") + reason;
}

bool storeBackImage(ConfiguratorState &state, const QByteArray &bytes, const QString &fileName)
{
    if (bytes.isEmpty() || backImageRefusal(bytes))
        return false;
    // Both forms are written only after the checks, so a refused picture leaves the earlier one in
    // place.
    state.back.backImageBytes = bytes;
    state.back.backImageData = dataUrlOf(pictureMediaType(fileName), bytes);
    return true;
}

void clearBackImage(ConfiguratorState &state)
{
    state.back.backImageBytes.clear();
    state.back.backImageData.clear();
}

void chooseBackDecor(ConfiguratorState &state, const QString &decor)
{
    // The offered decor depends on the state, so the list is built afresh for each check.
    const QList<ChoiceOption> options = decorChoices(state);
    if (!std::any_of(options.cbegin(), options.cend(),
            [&decor](const ChoiceOption &o) { return o.key == decor; }))
        return;
    state.back.backDecor = decor;
    state.back.backDecorDx = 0.0;
    state.back.backDecorDy = 0.0;
}

void nudgeBackImage(ConfiguratorState &state, double stepDx, double stepDy, double stepScale)
{
    // The limits are pairs of lowest and highest value for dx, dy and scale, in that order.
    nudgePlacement(state.back.backImageDx, state.back.backImageDy, state.back.backImageScale,
        stepDx, stepDy, stepScale, { -0.45, 0.45, -0.1, 0.9, 0.4, 1.5 });
}

void nudgeBackDecor(ConfiguratorState &state, double stepDx, double stepDy, double stepScale)
{
    nudgePlacement(state.back.backDecorDx, state.back.backDecorDy, state.back.backDecorScale,
        stepDx, stepDy, stepScale, { -0.45, 0.45, -0.1, 0.9, 0.4, 2.0 });
}

} // namespace lapidor
