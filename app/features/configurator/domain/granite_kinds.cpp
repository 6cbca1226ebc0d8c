/*
 * Holds the fixed table of granites and resolves the design's choice, which is stored as a
 * position in that table and not as an id. chosenGranite turns the stored index into a kind,
 * selectGranite changes it, and graniteIndexOf maps an id back to an index. Since the index is
 * what the design keeps, the order of the table is part of its meaning.
 */
#include "features/configurator/domain/granite_kinds.h"

#include "features/configurator/domain/configurator_state.h"

namespace lapidor {

const QList<GraniteKind> &graniteKinds()
{
    // Built once, on the first call, and kept until the program ends, so references to the list
    // and its elements stay valid. Inserting or moving an entry makes an index that is already
    // held in a design point to another granite.
    static const QList<GraniteKind> kinds{
        {QStringLiteral("gabbro"), QStringLiteral("Габбро диабаз"), QStringLiteral("#383838"), 1.0},
        {QStringLiteral("labrador"), QStringLiteral("Лабрадорит"), QStringLiteral("#2f2f2f"), 1.5},
        {QStringLiteral("pokost"), QStringLiteral("Покостовский"), QStringLiteral("#c4c3c5"), 0.9},
        {QStringLiteral("kuru"), QStringLiteral("Куру Грей"), QStringLiteral("#adb0ae"), 1.05},
        {QStringLiteral("mansur"), QStringLiteral("Мансуровский"), QStringLiteral("#c9c6b4"), 1.1},
        {QStringLiteral("silver_perl"), QStringLiteral("Сильвер Перл"), QStringLiteral("#757774"), 1.2},
        {QStringLiteral("blue_perl"), QStringLiteral("Блю Перл"), QStringLiteral("#606976"), 1.45},
        {QStringLiteral("baltic_green"), QStringLiteral("Балтик Грин"), QStringLiteral("#434b3f"), 1.4},
        {QStringLiteral("maslav"), QStringLiteral("Маславский"), QStringLiteral("#4e5642"), 1.3},
        {QStringLiteral("baltic_brown"), QStringLiteral("Балтик Браун"), QStringLiteral("#76634f"), 1.2},
        {QStringLiteral("aurora"), QStringLiteral("Аврора"), QStringLiteral("#5a4d47"), 1.35},
        {QStringLiteral("vasiliev"), QStringLiteral("Васильевка"), QStringLiteral("#5d5346"), 1.15},
        {QStringLiteral("eliz"), QStringLiteral("Елизовский"), QStringLiteral("#574943"), 1.15},
        {QStringLiteral("mezhrich"), QStringLiteral("Межеричка"), QStringLiteral("#a3846a"), 1.15},
        {QStringLiteral("kapust"), QStringLiteral("Капустинский"), QStringLiteral("#744d3f"), 1.2},
        {QStringLiteral("tokov"), QStringLiteral("Токовский"), QStringLiteral("#957267"), 1.25},
        {QStringLiteral("leznik"), QStringLiteral("Лезниковский"), QStringLiteral("#80493e"), 1.3},
        {QStringLiteral("baltic_red"), QStringLiteral("Балтик Ред"), QStringLiteral("#885b4d"), 1.3},
        {QStringLiteral("amfibolit"), QStringLiteral("Гранат. амфиболит"), QStringLiteral("#737071"), 1.1},
    };
    return kinds;
}

const GraniteKind &chosenGranite(const ConfiguratorState &state)
{
    const QList<GraniteKind> &kinds = graniteKinds();
    const int index = state.monument.graniteIndex;
    // Falling back to the first entry relies on the table never being empty.
    return index >= 0 && index < kinds.size() ? kinds[index] : kinds.front();
}

void selectGranite(ConfiguratorState &state, int index)
{
    // A rejected index leaves the earlier choice in place, so the -1 that graniteIndexOf returns
    // for an unknown id can be passed here without effect.
    if (index >= 0 && index < graniteKinds().size())
        state.monument.graniteIndex = index;
}

int graniteIndexOf(const QString &id)
{
    const QList<GraniteKind> &kinds = graniteKinds();
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        // The match is exact, including letter case: "labrador" gives 1, "Labrador" gives -1.
        if (kinds[i].id == id)
            return int(i);
    }
    return -1;
}

} // namespace lapidor
