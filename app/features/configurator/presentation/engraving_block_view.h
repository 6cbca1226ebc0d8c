#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

class ChipsRow;
class ConfiguratorModel;
class FontRow;
class FormTextField;
class GrTextField;
class NudgeRow;
class PersonBlock;
class PersonTexts;
class PortraitRow;
class PriceField;
class ScaleRow;
class ThemedLabel;
enum class EngravingChoice;

// The engraving of the front: person 1 with the portrait options and the decor, the further
// persons, the letters and fonts, the epitaph and the manual price. Built once; refresh()
// updates the rows in place, so a field being typed in keeps its cursor.
class EngravingBlockView : public QWidget
{
    Q_OBJECT

public:
    explicit EngravingBlockView(ConfiguratorModel &model, QWidget *parent = nullptr);
    ~EngravingBlockView() override;

    void refresh();

Q_SIGNALS:
    // "Усопшие из заказа": the screen takes the persons from an order.
    void personsFromOrderRequested();

private:
    struct ChoiceRow
    {
        EngravingChoice choice;
        ChipsRow *row;
        QStringList keys; // the options it was made with
    };

    ChipsRow *addChoice(QVBoxLayout *column, EngravingChoice choice);
    ChipsRow *makeChoiceRow(EngravingChoice choice, QWidget *parent);
    void refreshChoices();
    QWidget *buildPortraitOptions();
    QCoro::Task<void> pickFont(bool epitaph);

    ConfiguratorModel &m_model;
    QList<ChoiceRow> m_choices;
    ThemedLabel *m_firstPersonCaption = nullptr;
    PortraitRow *m_portrait = nullptr;
    QWidget *m_portraitOptions = nullptr;
    FormTextField *m_portraitSize = nullptr;
    NudgeRow *m_portraitNudge = nullptr;
    ThemedLabel *m_medallion = nullptr;
    NudgeRow *m_decorNudge = nullptr;
    PersonTexts *m_person1 = nullptr;
    QVBoxLayout *m_personsSlot = nullptr;
    QList<PersonBlock *> m_persons; // persons 2.. as far as the count has reached
    FontRow *m_textFont = nullptr;
    ScaleRow *m_scale = nullptr;
    ThemedLabel *m_letters = nullptr;
    GrTextField *m_epitaph = nullptr;
    FontRow *m_epitaphFont = nullptr;
    NudgeRow *m_epitaphNudge = nullptr;
    PriceField *m_price = nullptr;
};

} // namespace lapidor
