#pragma once

#include "core/app/feature_entries.h"
#include "core/widgets/popup_menu.h"
#include "features/tasks/domain/installation.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QToolButton;

namespace lapidor {

class ElidedLabel;
class PressTracker;
class ThemedLabel;

// The texts of the calendar's tiles and its day heading.

// "dd.MM.yyyy" of a day; "-" for an invalid one.
QString schedulerDayText(const QDate &day);
// The type's label, then " • " and the order number when the event has one.
QString installationTileTitle(const Installation &installation);
// Customer and address when not empty and the status label unless unknown, joined by " · ".
QString installationTileSubtitle(const Installation &installation);
// For an unknown status: its label with the raw text in « », or " (значение не указано)".
std::optional<QString> installationUnknownTag(const Installation &installation);
// "Открыть заказ" (with an order), then for a planned event "Отметить выполненным",
// "Перенести" and "Отменить", then "Удалить". Values: "order", "done", "move", "cancel",
// "delete".
QList<PopupMenuEntry> installationMenuEntries(const Installation &installation);
// "Выезд замерщика • HH:mm–HH:mm" in local time.
QString visitTileTitle(const CalendarVisit &visit);
// Contact, address (when known), "замерщик " and the surveyor, and the status label.
QString visitTileSubtitle(const CalendarVisit &visit);

// An installation or measurement of the day list: an avatar in the status colour, title,
// subtitle, the tag of an unknown status and a menu button, which gives way to a spinner
// ("Сохраняем…") while a change of the event runs.
//
// Object names: "installation-<id>" with "installation-menu-<id>" and "installation-busy-<id>",
// "installation-tag" and the menu "installation-actions-<id>".
class InstallationTile : public QWidget
{
    Q_OBJECT

public:
    InstallationTile(const Installation &installation, QWidget *parent = nullptr);

    const Installation &installation() const { return m_installation; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QToolButton *menuButton() const { return m_menu; }

Q_SIGNALS:
    // An entry of the menu (its value, see installationMenuEntries).
    void actionChosen(const QString &action);

private:
    void openMenu();

    Installation m_installation;
    bool m_busy = false;
    QToolButton *m_menu;
    QStackedWidget *m_trailing;
};

// A surveyor's visit of the day list: a teal avatar, the times, who and where; it opens the
// surveyor's day when it can (a chevron shows it then).
//
// Object name: "visit-<id>".
class VisitTile : public QWidget
{
    Q_OBJECT

public:
    VisitTile(const CalendarVisit &visit, bool opens, QWidget *parent = nullptr);

    const CalendarVisit &visit() const { return m_visit; }

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CalendarVisit m_visit;
    PressTracker *m_press = nullptr;
};

} // namespace lapidor
