#pragma once

#include "core/widgets/banner.h"

#include <exception>

class QPushButton;

namespace lapidor {

// Above a list that stays on screen after its reload failed: the page's failure title, why
// (userErrorText) and "Повторить". Hidden until a failure; the page hides it again when a load
// succeeds. Laid between the page's header and its body, edge to edge: it keeps the kit's side
// margins itself (listLoadReady in list_load_state.h drives it).
class ReloadFailureBanner : public Banner
{
    Q_OBJECT

public:
    explicit ReloadFailureBanner(QWidget *parent = nullptr);

    void showFailure(const QString &title, const std::exception_ptr &error);
    QPushButton *retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryRequested();

private:
    QPushButton *m_retry;
};

} // namespace lapidor
