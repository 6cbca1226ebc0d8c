#pragma once

#include "features/configurator/domain/landscaping_estimate.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QComboBox;
class QPushButton;
class QToolButton;

namespace lapidor {

class Clock;
class ConfiguratorModel;
class DimSlider;
class ThemedLabel;
class TintedNotice;

// The plot's landscaping choice over the works of the section "Монтаж и работы (авто)":
// foundation, border, base (with the screed's thickness), cover, benches and tables. Each
// change reports the whole new choice; the panel shows what it is given.
//
// Object names: "ls-title", the drop-downs "ls-Фундамент", "ls-Обрамление",
// "ls-Основание покрытия", "ls-Покрытие", the slider "ls-screed", the steppers' buttons
// "ls-Балок-minus"/"-plus", "ls-Скамейка-…", "ls-Стол-…" and their texts without the suffix.
class LandscapingWorksPanel : public QWidget
{
    Q_OBJECT

public:
    using OnChanged = std::function<void(const LandscapingChoice &)>;

    LandscapingWorksPanel(std::shared_ptr<Clock> clock, OnChanged onChanged,
        QWidget *parent = nullptr);

    void setValue(const LandscapingChoice &value, double coverAreaM2);
    LandscapingChoice value() const { return m_value; }

private:
    struct Stepper
    {
        QWidget *row = nullptr;
        ThemedLabel *text = nullptr;
        QToolButton *minus = nullptr;
        QToolButton *plus = nullptr;
    };
    QComboBox *addPick(const QString &title, const QStringList &labels,
        std::function<LandscapingChoiceChange(int)> change);
    Stepper addStepper(const QString &title, std::function<LandscapingChoiceChange(int)> change,
        std::function<int(const LandscapingChoice &)> read);
    void report(const LandscapingChoiceChange &change);
    static void showStepper(const Stepper &stepper, const QString &title, int n);

    OnChanged m_onChanged;
    LandscapingChoice m_value;
    ThemedLabel *m_title;
    QComboBox *m_foundation;
    QComboBox *m_border;
    QComboBox *m_base;
    QComboBox *m_cover;
    Stepper m_beams;
    Stepper m_benches;
    Stepper m_tables;
    QWidget *m_screedRow;
    DimSlider *m_screed;
};

// The body of the section "Благоустройство": the services added by hand with their quantities,
// "Добавить услугу" and a note. Object names: "ls-lines-empty" (the notice without lines),
// "ls-line-<n>" per row with "ls-line-minus", "ls-line-plus", "ls-line-remove",
// "ls-line-total" inside, "ls-add".
class LandscapingSectionView : public QWidget
{
    Q_OBJECT

public:
    LandscapingSectionView(ConfiguratorModel &model, QWidget *parent = nullptr);

    void refresh();
    // Picks a landscaping service and adds it as a line of quantity 1; a service without a
    // price adds nothing and says so.
    QCoro::Task<void> addLandscaping();

    QPushButton *addButton() const { return m_add; }
    int rowCount() const { return int(m_rows.size()); }

    static QString noPriceText(); // the notice for a service without a price

private:
    struct LineRow
    {
        QWidget *row = nullptr;
        ThemedLabel *title = nullptr;
        ThemedLabel *subtitle = nullptr;
        ThemedLabel *total = nullptr;
    };
    LineRow makeRow(int index);

    ConfiguratorModel &m_model;
    TintedNotice *m_empty;
    QWidget *m_rowsBox;
    QList<LineRow> m_rows;
    QPushButton *m_add;
};

} // namespace lapidor
