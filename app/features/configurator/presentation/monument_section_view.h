#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <map>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

class Chip;
class ChipsRow;
class ConfiguratorModel;
class DimSlider;
class ElidedLabel;
class NetworkImageView;
class NudgeRow;
class ProviderContainer;
class StagedBuild;
class Switch;
class ThemedLabel;
enum class MonumentChoice;
enum class MonumentDimension;

// The body of the section "Памятник": the model, the persons' count, the granite, the stela,
// the pedestal and the flower bed with its plate, the engraving and the back side. It is built
// once (what lies below the stela on the turns of a staged build, when one is given); every
// change of the design updates its controls in place, so a slider being dragged or a field being
// typed in keeps its state.
class MonumentSectionView : public QWidget
{
    Q_OBJECT

public:
    MonumentSectionView(ProviderContainer &container, ConfiguratorModel &model,
        StagedBuild *later = nullptr, QWidget *parent = nullptr);
    ~MonumentSectionView() override;

    void refresh();

Q_SIGNALS:
    void pickModelRequested();
    void personCountRequested(int count);
    // "Разметить форму" / "Поправить форму" for the chosen model.
    void formEditorRequested();
    // "Каталог форм…" of the top-shape row.
    void formCatalogRequested();
    // "Усопшие из заказа" of the engraving.
    void personsFromOrderRequested();

private:
    // A column appended to the section for one part below the stela.
    QWidget *addPart();
    void buildPedestalAndBed();
    void buildEngraving();
    void buildBackSide();
    void refreshPedestalAndBed();
    QWidget *buildModelCard();
    QWidget *buildGraniteSelector();
    QWidget *buildSwitchHeader(const QString &title, Switch **toggle, ThemedLabel **price);
    DimSlider *addSlider(QVBoxLayout *column, MonumentDimension dimension);
    ChipsRow *addChips(QVBoxLayout *column, MonumentChoice choice);
    QWidget *buildCvetnikGroup();
    QWidget *buildPlateBlock();
    // Puts "Каталог форм…" at the end of the top-shape row (again when the row is made anew).
    void addFormCatalogChip(ChipsRow *shapeRow);

    ProviderContainer &m_container;
    ConfiguratorModel &m_model;

    QPushButton *m_chooseModel = nullptr;
    QWidget *m_modelRow = nullptr;
    NetworkImageView *m_modelPicture = nullptr;
    ElidedLabel *m_modelName = nullptr;
    ThemedLabel *m_modelSubtitle = nullptr;
    QWidget *m_formHint = nullptr;
    QWidget *m_formHintIcon = nullptr;
    ThemedLabel *m_formHintText = nullptr;
    QPushButton *m_formEdit = nullptr;
    ChipsRow *m_persons = nullptr;
    ThemedLabel *m_graniteLabel = nullptr;
    QList<QPushButton *> m_graniteTiles;
    ThemedLabel *m_stelaLabel = nullptr;
    std::map<int, DimSlider *> m_sliders; // by MonumentDimension
    std::map<int, ChipsRow *> m_chips; // by MonumentChoice
    Chip *m_formCatalog = nullptr;
    Switch *m_tumbaSwitch = nullptr;
    ThemedLabel *m_tumbaPrice = nullptr;
    QWidget *m_tumbaGroup = nullptr;
    Switch *m_cvetnikSwitch = nullptr;
    ThemedLabel *m_cvetnikPrice = nullptr;
    QWidget *m_cvetnikGroup = nullptr;
    QWidget *m_cvetnikSizes = nullptr;
    QWidget *m_plateBlock = nullptr;
    QWidget *m_plateWave = nullptr;
    QWidget *m_splitRow = nullptr;
    Switch *m_splitSwitch = nullptr;
    ThemedLabel *m_accessoryNote = nullptr;
    ThemedLabel *m_plateTextLabel = nullptr;
    ThemedLabel *m_plate2TextLabel = nullptr;
    QWidget *m_plateText = nullptr;
    QWidget *m_plate2Text = nullptr;
    NudgeRow *m_plateNudge = nullptr;
    NudgeRow *m_plate2Nudge = nullptr;
    ThemedLabel *m_platePrice = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace lapidor
