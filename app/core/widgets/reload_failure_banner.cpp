/*
 * Shows why a reload failed, with a button to try again. It starts hidden, showFailure() fills and
 * reveals it, and the owner reacts to retryRequested(); nothing here hides it again.
 */
#include "core/widgets/reload_failure_banner.h"

#include "core/network/network_exception.h"
#include "core/widgets/user_error_text.h"

#include <QPushButton>

namespace lapidor {

ReloadFailureBanner::ReloadFailureBanner(QWidget *parent)
    : Banner(QString(), Tone::Error, parent)
    , m_retry(addAction(QStringLiteral("Повторить")))
{
    setIconName(QStringLiteral("error_outline"));
    // Laid across the page under its header: the kit's 16 at the sides, 8 from the header.
    setOuterMargins(QMargins(16, 8, 16, 0));
    connect(m_retry, &QPushButton::clicked, this, &ReloadFailureBanner::retryRequested);
    hide();
}

void ReloadFailureBanner::showFailure(const QString &title, const std::exception_ptr &error)
{
    const QString reason = userErrorText(error);
    // Chosen anew for each failure, since the last one may have left the other icon.
    setIconName(isBackendUnreachable(error) ? QStringLiteral("cloud_off")
                                            : QStringLiteral("error_outline"));
    setText(title.isEmpty() ? reason : title + QStringLiteral(": ") + reason);
    show();
}

} // namespace lapidor
