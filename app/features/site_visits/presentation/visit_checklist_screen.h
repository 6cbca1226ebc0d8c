#pragma once

#include "features/site_visits/domain/site_visit.h"

#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace lapidor {

class Card;
class Chip;
class FormTextField;
class ProviderContainer;
class ThemedLabel;

namespace site_visits {

// The plot checklist of one visit as a form. It stores nothing: a save that passes the checks
// emits saved() with the checklist and closes the page; leaving it any other way closes it
// without a result. Opened over its caller with openPageOver.
class VisitChecklistScreen : public QWidget
{
    Q_OBJECT

public:
    VisitChecklistScreen(
        ProviderContainer &container, const SiteVisit &visit, QWidget *parent = nullptr);
    ~VisitChecklistScreen() override;

    // The checklist as the form holds it now: the chip answers and the typed inputs.
    VisitChecklist currentChecklist() const;
    // The first refusal of the typed sizes, or none.
    std::optional<QString> sizeError() const;

Q_SIGNALS:
    // Emitted once, right before the page closes after a save that passed the checks.
    void saved(const lapidor::site_visits::VisitChecklist &checklist);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct ChipState
    {
        Chip *chip;
        std::function<bool(const VisitChecklist &)> selected;
    };

    void buildForm(QVBoxLayout *column);
    FormTextField *addInput(
        QVBoxLayout *column, const QString &key, const QString &label, Qt::InputMethodHints hints);
    QWidget *pair(FormTextField *first, FormTextField *second);
    template <typename E>
    void addChoice(QVBoxLayout *column, const QString &caption, const QString &typeName, int count,
        std::optional<E> VisitChecklist::*answer);
    QWidget *addYesNo(
        QVBoxLayout *column, const QString &caption, std::optional<bool> VisitChecklist::*answer);
    // A chip for "none of them", then one per value, toggling its membership.
    template <typename E>
    QWidget *setChips(const QString &noneText, const QString &noneKey, const QString &typeName,
        int count, std::optional<QList<E>> VisitChecklist::*set);
    Chip *addChip(QWidget *row, const QString &text, const QString &key, bool filter,
        std::function<bool(const VisitChecklist &)> selected,
        std::function<void(VisitChecklist &)> change);
    QWidget *captioned(QVBoxLayout *column, const QString &caption, QWidget *chips);
    void refresh();
    void save();
    void leave();

    ProviderContainer &m_container;
    const SiteVisit m_visit;
    // The chip answers; the typed ones live in their inputs.
    VisitChecklist m_working;
    QList<ChipState> m_chips;

    Card *m_summary = nullptr;
    ThemedLabel *m_summaryText = nullptr;
    QVBoxLayout *m_notes = nullptr;
    FormTextField *m_account = nullptr;
    FormTextField *m_height = nullptr;
    FormTextField *m_rules = nullptr;
    FormTextField *m_length = nullptr;
    FormTextField *m_width = nullptr;
    FormTextField *m_diagonal1 = nullptr;
    FormTextField *m_diagonal2 = nullptr;
    FormTextField *m_slope = nullptr;
    FormTextField *m_fenceLength = nullptr;
    FormTextField *m_fenceWidth = nullptr;
    FormTextField *m_weight = nullptr;
    FormTextField *m_carry = nullptr;
    FormTextField *m_note = nullptr;
    QWidget *m_fenceRow = nullptr;
    QWidget *m_condition = nullptr;
    QWidget *m_waste = nullptr;
    bool m_built = false;
    bool m_closing = false;
};

} // namespace site_visits
} // namespace lapidor
