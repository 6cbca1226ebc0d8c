#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/orders/domain/add_order_item_dto.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QStackedWidget;

namespace lapidor {

class AppRouter;
class Banner;
class BusyButton;
class FormLeaveGuard;
class FormTextArea;
class FormTextField;
class FormValidation;
class OrderFormCustomerField;
class OrderFormDeceasedField;
class PageHeader;
class PickedDateField;
class ProviderContainer;
class StateView;
class ThemedLabel;
struct Customer;

// The note under the order form's currency field.
QString orderCurrencyNote(const QString &currency, bool hasPayments, bool paymentsCheckFailed);

// Creates an order ("/orders/create", optionally for a customer) with the lines parked by the
// add-to-order flow, or edits an order's header ("/orders/:id/edit"). The form never closes by
// itself: back attempts go through the router's leave guard, which asks before unsaved input or
// parked lines are lost (not while a save runs).
//
// Object names: "order-form-screen", "order-form-back", "order-form-state" (load failure),
// "order-form-loading", "order-form-pending" (the parked-lines notice), the customer and
// deceased blocks' own, "order-form-address", "order-form-cemetery", "order-form-date",
// "order-form-currency" with "order-form-currency-note", "order-form-notes",
// "order-form-submit" with "order-form-summary" under it; leave dialog "order-form-leave-dialog"
// with "order-form-leave-stay" and "order-form-leave-confirm".
class OrderFormScreen : public QWidget
{
    Q_OBJECT

public:
    // orderId: none creates an order. pageKey: the router's key of this page, for its guard.
    OrderFormScreen(ProviderContainer &container, AppRouter &router, std::optional<QString> orderId,
        std::optional<QString> customerId = std::nullopt, const QString &pageKey = QString(),
        QWidget *parent = nullptr);
    ~OrderFormScreen() override;

    bool isEditMode() const { return m_orderId.has_value(); }
    bool isSaving() const { return m_saving; }
    bool isLoadingOrder() const { return m_loadingOrder; }
    bool isDirty() const;
    std::optional<QString> customerId() const;
    std::optional<QString> deceasedId() const;
    QString currency() const { return m_currency; }
    const QList<AddOrderItemDto> &pendingLines() const { return m_pendingLines; }
    std::optional<QString> createdOrderId() const { return m_createdOrderId; }
    // The update body of an edit, as the save would send it now.
    Json updateBody() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildForm();
    void showBody();
    void updateCurrency();
    void updatePendingNotice();
    void updateSubmit();
    QString currentSignature() const;
    void takeSavedSignature();
    bool linesAtStake() const;
    QCoro::Task<void> prefillInitialCustomer(QString customerId);
    QCoro::Task<void> loadOrder();
    void retryLoadOrder();
    QCoro::Task<void> pickDesiredDate();
    void onCustomerPicked(const Customer &customer, bool changed);
    void onCustomerChanged();
    QCoro::Task<void> save();
    QCoro::Task<void> saveNew(QWidget *host);
    QCoro::Task<void> saveEdit(QWidget *host);

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::optional<QString> m_orderId;
    FormLeaveGuard *m_leaveGuard;

    PageHeader *m_header;
    QStackedWidget *m_pages;
    StateView *m_state;
    QWidget *m_loadingPage;
    QWidget *m_formPage;
    Banner *m_pending = nullptr;
    OrderFormCustomerField *m_customer = nullptr;
    OrderFormDeceasedField *m_deceased = nullptr;
    FormTextArea *m_address = nullptr;
    FormTextField *m_cemetery = nullptr;
    PickedDateField *m_date = nullptr;
    QComboBox *m_currencyBox = nullptr;
    ThemedLabel *m_currencyNote = nullptr;
    FormTextArea *m_notes = nullptr;
    BusyButton *m_submit = nullptr;
    FormValidation *m_validation = nullptr;

    std::optional<DateTime> m_desiredDate;
    QString m_currency = QStringLiteral("BYN");
    bool m_hasPayments = false;
    bool m_paymentsCheckFailed = false;
    bool m_saving = false;
    bool m_loadingOrder = false;
    std::optional<QString> m_loadError;
    QList<AddOrderItemDto> m_pendingLines;
    std::optional<QString> m_createdOrderId;
    std::optional<QString> m_loadedCustomerId;
    QString m_savedSignature;
    bool m_picking = false;
    bool m_focusPending = true;
};

} // namespace lapidor
