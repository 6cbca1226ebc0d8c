#pragma once

#include "features/site_visits/domain/site_visit.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace lapidor::site_visits {

// Why a visit failed, as the user gave it.
struct VisitFailChoice
{
    QString note; // as typed
    VisitFailReason reason = VisitFailReason::other;

    friend bool operator==(const VisitFailChoice &, const VisitFailChoice &) = default;
};

// "Почему выезд сорвался": one reason of the list and a comment, checked by the status rules
// before the dialog closes; none when it is cancelled. With send, the dialog sends the choice
// itself and stays open with the reason while that fails.
//
// Object names: "visit-fail-dialog", "visit-fail-<reason code>", "visit-fail-comment",
// "visit-fail-save".
QCoro::Task<std::optional<VisitFailChoice>> showVisitFailDialog(
    QWidget *context, std::function<QCoro::Task<void>(VisitFailChoice choice)> send = {});

} // namespace lapidor::site_visits
