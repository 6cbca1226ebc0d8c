#pragma once

#include "core/async/clock.h"
#include "features/orders/domain/order.h"
#include "features/tasks/domain/installation.h"

#include <QDate>
#include <QTime>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace lapidor {

class BottomSheet;
class BusyButton;
class FormTextArea;
class FormTextField;
class ProviderContainer;
class SegmentedButton;

// The form that plans an installation or a measurement, in a bottom sheet that cannot be
// dragged away: the type, the day (within the scheduler's range) and the time, an optional
// order and notes. It counts as changed once an order is chosen, notes are typed, the time is
// not 09:00 or the day is not the one handed over (the type alone changes nothing); then
// Escape and the scrim ask "Отменить запись?" first, and while it saves they do nothing.
// Saving waits at most saveLimit; a record the server stored but answered unreadably counts
// as saved (the list reloads rather than inviting a second one).
//
// Object names: "add-installation" (the form), "add-installation-type",
// "add-installation-date", "add-installation-time", "add-installation-order",
// "add-installation-notes", "add-installation-save", and the leave dialog
// "add-installation-leave-dialog" with "add-installation-leave-stay" and
// "add-installation-leave-confirm".
class AddInstallationSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds saveLimit { 15000 };

    AddInstallationSheet(ProviderContainer &container, const QDate &day, QWidget *parent = nullptr);
    ~AddInstallationSheet() override;

    bool isDirty() const;
    bool isSaving() const { return m_saving; }
    QDate date() const { return m_date; }
    QTime time() const { return m_time; }
    InstallationType type() const;

    // Opens the form in a sheet over the anchor's window.
    static BottomSheet *open(QWidget *anchor, ProviderContainer &container, const QDate &day);

Q_SIGNALS:
    // Stored: the sheet closes after it.
    void saved();

private:
    // Whether the sheet may close now; else asks (once at a time) and closes it on "leave".
    bool mayClose();
    QCoro::Task<void> confirmLeave();
    QCoro::Task<void> pickDate();
    QCoro::Task<void> pickTime();
    QCoro::Task<void> pickOrder();
    QCoro::Task<void> save();
    void handleNotesChanged();
    void setSaving(bool saving);
    void showDate();
    void showTime();
    void showOrder();
    void notify(const QString &text);
    BottomSheet *sheet() const;

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    const QDate m_initialDay;
    QDate m_date;
    QTime m_time { 9, 0 };
    std::optional<Order> m_order;
    bool m_saving = false;
    bool m_leaveConfirmed = false;
    bool m_asking = false;
    bool m_picking = false;
    bool m_lastDirty = false;

    SegmentedButton *m_type;
    QPushButton *m_dateButton;
    QPushButton *m_timeButton;
    FormTextField *m_orderField;
    FormTextArea *m_notes;
    BusyButton *m_save;
};

// Opens the form over the anchor's window and waits until the sheet closes: true when the
// event was stored.
QCoro::Task<bool> showAddInstallationSheet(
    QWidget *anchor, ProviderContainer &container, QDate day);

} // namespace lapidor
