#pragma once

#include "core/async/clock.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QAction;

namespace lapidor {

class FormTextField;
class OrderFormCustomerCreate;
class ProviderContainer;
class SuggestionPopup;
class ThemedLabel;
struct Customer;
struct OrderCustomerSearchWaiter;

// The customer block of the order form: a type-ahead search by name (one search for the last
// of a burst of keys, 300 ms after it, on the clock) and the inline new-customer form. It
// holds the chosen customer; the form reacts to the signals.
//
// Object names: "order-form-customer" (the search line), "order-form-customer-clear" (its
// clear action),
// "order-form-customer-error", "order-form-customer-toggle", and the inline form's
// ("order-customer-new", see OrderFormCustomerCreate). The options list is the kit's
// SuggestionPopup.
class OrderFormCustomerField : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDebounce { 300 };
    static constexpr int searchPageSize = 30;

    OrderFormCustomerField(ProviderContainer &container, QWidget *parent = nullptr);
    ~OrderFormCustomerField() override;

    std::optional<QString> customerId() const { return m_customerId; }
    QString searchText() const;
    QLineEdit *searchEdit() const;
    FormTextField *searchField() const { return m_search; }
    // Chooses a customer without a search (a preset or a loaded order); none with an empty
    // name clears the field.
    void setCustomer(std::optional<QString> id, const QString &name);
    bool isCreateFormOpen() const { return m_createForm != nullptr; }
    OrderFormCustomerCreate *createForm() const { return m_createForm; }
    SuggestionPopup *options() const { return m_popup; }
    QString searchError() const { return m_searchError; }
    void setEnabled(bool enabled);

Q_SIGNALS:
    // The user took an option; changed: it is another customer than the one chosen before.
    void customerPicked(const Customer &customer, bool changed);
    // A customer made inline is chosen.
    void customerCreated(const Customer &customer);
    // Typing or the clear button dropped the chosen customer.
    void customerDropped();
    // The text or the choice changed.
    void edited();

private:
    QCoro::Task<bool> awaitSearchDebounce();
    QCoro::Task<void> computeOptions(QString text);
    void answerWaiter(bool answer);
    void showSearchError(const QString &error);
    void choose(int index);
    void toggleCreateForm();
    void closeCreateForm();
    void onCreated(const Customer &customer);
    void updateClear();

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    FormTextField *m_search;
    QAction *m_clear;
    ThemedLabel *m_error;
    QPushButton *m_toggle;
    QPointer<SuggestionPopup> m_popup;
    OrderFormCustomerCreate *m_createForm = nullptr;
    QList<Customer> m_options;
    std::optional<QString> m_customerId;
    QString m_searchError;
    TimerHandle m_debounce;
    std::shared_ptr<OrderCustomerSearchWaiter> m_waiter;
    bool m_settingText = false;
};

} // namespace lapidor
