#pragma once

#include "core/async/clock.h"
#include "core/widgets/state_view.h"

#include <memory>

namespace lapidor {

class ListTile;

// The loading, empty and error states of the documents page. Its retry button ("Повторить",
// outlined) ignores taps for 2 seconds after one it accepted: retryAccepted is emitted once per
// accepted tap.
class DocumentsStateView : public StateView
{
    Q_OBJECT

public:
    static constexpr Milliseconds retryPause { 2000 };

    DocumentsStateView(std::shared_ptr<Clock> clock, const QString &retryText, QWidget *parent);

    void showSpinner() { showLoading(QString()); }

Q_SIGNALS:
    void retryAccepted();

private:
    void onRetry();

    std::shared_ptr<Clock> m_clock;
    TimerHandle m_pause;
};

// A card holding one list row that runs to its edges.
QWidget *documentsTileCard(ListTile *tile, QWidget *parent);

} // namespace lapidor
