#pragma once

#include "features/site_visits/domain/surveyor_availability.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lapidor {
class Clock;
class FormTextField;
class ProviderContainer;
} // namespace lapidor

namespace lapidor::site_visits {

class SiteVisitsStore;

// The week being edited: a window per weekday (1 = Monday … 7 = Sunday), none on a day off.
using EditedWeek = std::array<std::optional<DayWindow>, 7>;

// Why the week may not be saved, or none: no working day at all, or the first working day,
// Monday first, whose start is not before its end.
std::optional<QString> weeklyError(const EditedWeek &week);

// The times a picker offers: 06:00 to 22:00 every half hour, with `current` among them when it
// is off that grid; in minutes from midnight, ascending.
QList<int> halfHourChoices(int current);

// "График замерщика": one surveyor's weekly hours and the window of one date. Saves always go
// to the surveyor last opened.
//
// Object names: "schedule-surveyor", "schedule-open", "schedule-week" (shown once loaded),
// per weekday "schedule-day-<1..7>-switch", "-start", "-end", "-off"; "schedule-save-week",
// "schedule-day-heading", "schedule-day-start", "schedule-day-end", "schedule-day-window",
// "schedule-day-off", "schedule-day-as-week".
class SurveyorScheduleScreen : public QWidget
{
    Q_OBJECT

public:
    SurveyorScheduleScreen(ProviderContainer &container, std::shared_ptr<SiteVisitsStore> store,
        QDate day, QWidget *parent = nullptr);
    ~SurveyorScheduleScreen() override;

    const std::optional<QString> &loadedName() const { return m_loadedName; }
    const EditedWeek &week() const { return m_week; }
    // Opens the surveyor typed in the name input.
    QCoro::Task<void> load();

private:
    DateTime dayTime() const;
    void showLoaded();
    void fillWeek();
    void fillDay();
    QComboBox *timePicker(int value, const QString &name, QWidget *parent);
    void notify(const QString &text);
    QCoro::Task<void> refresh();
    QCoro::Task<void> saveWeek();
    QCoro::Task<void> saveDay(std::optional<DayWindow> window, bool clear);

    std::shared_ptr<SiteVisitsStore> m_store;
    std::shared_ptr<Clock> m_clock;
    QDate m_day;
    FormTextField *m_name;
    QWidget *m_loadedPart;
    QVBoxLayout *m_weekRows;
    QLabel *m_dayHeading;
    QWidget *m_dayPickers;
    QPushButton *m_asWeek;

    std::optional<QString> m_loadedName;
    std::optional<SurveyorAvailability> m_availability;
    EditedWeek m_week;
    DayWindow m_dayWindow { 540, 1080 };
};

} // namespace lapidor::site_visits
