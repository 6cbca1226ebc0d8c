#pragma once

#include <QList>
#include <QString>

namespace lapidor {

struct ConfiguratorState;

// One granite the workshop works in. The id names its texture
// "assets/web3d/tex/granite/<id>.jpg" and is the granite id of the 3D scene.
struct GraniteKind
{
    QString id;
    QString name; // Russian display name
    QString color; // "#rrggbb"
    double coef = 1.0; // price coefficient of the stela, pedestal, plate and flower bed
};

// The 19 kinds in the order of the selector's tiles; the first, gabbro, is the default.
const QList<GraniteKind> &graniteKinds();

// The chosen kind; an index out of range reads as the default.
const GraniteKind &chosenGranite(const ConfiguratorState &state);
// Picks the kind at `index` of graniteKinds(); an index out of range changes nothing.
void selectGranite(ConfiguratorState &state, int index);
// The index of the kind with this id, or -1.
int graniteIndexOf(const QString &id);

} // namespace lapidor
