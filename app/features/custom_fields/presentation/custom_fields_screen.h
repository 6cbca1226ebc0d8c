#pragma once

#include "features/custom_fields/domain/custom_field.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

template <typename T> class AsyncValue;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;

// Where the owner keeps the organisation's custom field definitions of customers and orders:
// adds them, switches them on and off, renames them, gives them options, a document code and
// the personal-data mark, moves and deletes them. Every change is saved on the server and the
// list read again; every failure is reported.
class CustomFieldsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit CustomFieldsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~CustomFieldsScreen() override;

Q_SIGNALS:
    // The app bar's back arrow: whoever pushed the page takes it away.
    void backRequested();

private:
    void showFields(const AsyncValue<QList<CustomField>> &fields);
    void fillList(const QList<CustomField> &fields);
    QWidget *sectionHeader(CustomFieldEntity entity, QWidget *parent);
    QWidget *fieldRow(const CustomField &field, QWidget *parent);
    void reload();

    QCoro::Task<void> add(CustomFieldEntity entity);
    QCoro::Task<void> toggle(CustomField field, bool active);
    QCoro::Task<void> editDoc(CustomField field);
    QCoro::Task<void> edit(CustomField field);
    QCoro::Task<void> move(CustomField field, int step);
    QCoro::Task<void> remove(CustomField field);
    // Saves what a dialog gave, if anything, while the screen is still shown.
    // Saves a definition from its dialog, which keeps the input while that fails.
    std::function<QCoro::Task<void>(CustomField)> saver();
    QCoro::Task<void> saveAnswer(QCoro::Task<std::optional<CustomField>> dialog);
    // Runs a save, reports its failure and reads the list again.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);

    ProviderContainer &m_container;
    QList<CustomField> m_fields; // the last list read
    std::optional<QList<CustomField>> m_shown; // the list on screen, once one came
    QStackedWidget *m_body;
    StateView *m_loading;
    StateView *m_failed;
    ReloadFailureBanner *m_reloadFailed;
    QScrollArea *m_scroll;
    QWidget *m_list = nullptr;
};

} // namespace lapidor
