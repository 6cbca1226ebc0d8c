#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QPushButton;
class QStackedWidget;

namespace lapidor {

class FormTextField;
class ProviderContainer;
class ThemedLabel;
struct Deceased;

// "Name (1950 – 2020)": the name with the known years of birth and death.
QString orderDeceasedLabel(const Deceased &person);

// The deceased block of the order form: the chosen customer's deceased persons to choose from
// ("Не указан" for none) and "Добавить усопшего", which asks for a new person in a dialog. A
// chosen person that the customer's loaded list no longer holds is let go with a notice.
//
// Object names: "order-form-deceased" (the choice), "order-form-deceased-add" (either add
// button), "order-form-deceased-loading", "order-form-deceased-error", "order-form-deceased-empty";
// the dialog "order-deceased-dialog" with "order-deceased-name", "order-deceased-birth",
// "order-deceased-death", "order-deceased-cemetery".
class OrderFormDeceasedField : public QWidget
{
    Q_OBJECT

public:
    OrderFormDeceasedField(ProviderContainer &container, QWidget *parent = nullptr);
    ~OrderFormDeceasedField() override;

    // The form's cemetery field: the dialog starts from it and a new person's cemetery fills it
    // when it is blank.
    void setCemeteryField(FormTextField *cemetery) { m_cemetery = cemetery; }
    // Shows the block for this customer (hidden without one).
    void setCustomerId(const std::optional<QString> &customerId);
    std::optional<QString> deceasedId() const { return m_deceasedId; }
    void setDeceasedId(const std::optional<QString> &deceasedId);
    QComboBox *choice() const { return m_choice; }

Q_SIGNALS:
    // The choice changed (by the user, a new person or a stale one let go).
    void edited();

private:
    void showList();
    void checkStaleSelection();
    QCoro::Task<void> createDeceased();

    ProviderContainer &m_container;
    FormTextField *m_cemetery = nullptr;
    QObject *m_watch = nullptr;
    QStackedWidget *m_pages;
    QWidget *m_loading;
    ThemedLabel *m_error;
    QWidget *m_empty;
    QWidget *m_listPage;
    QComboBox *m_choice;
    std::optional<QString> m_customerId;
    std::optional<QString> m_deceasedId;
    QList<Deceased> m_people;
    bool m_listLoaded = false;
    bool m_listReloading = false;
    bool m_staleCheckQueued = false;
    bool m_adding = false;
};

} // namespace lapidor
