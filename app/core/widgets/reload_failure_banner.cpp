#include "core/widgets/reload_failure_banner.h"

#include "core/widgets/user_error_text.h"

#include <QPushButton>

namespace lapidor {

ReloadFailureBanner::ReloadFailureBanner(QWidget *parent)
    : Banner(QString(), Tone::Error, parent)
    , m_retry(addAction(QStringLiteral("Повторить")))
{
    setIconName(QStringLiteral("error_outline"));
    connect(m_retry, &QPushButton::clicked, this, &ReloadFailureBanner::retryRequested);
    hide();
}

void ReloadFailureBanner::showFailure(const QString &title, const std::exception_ptr &error)
{
    const QString reason = userErrorText(error);
    setIconName(unreachableReason(error).isEmpty() ? QStringLiteral("error_outline")
                                                   : QStringLiteral("cloud_off"));
    setText(title.isEmpty() ? reason : title + QStringLiteral(": ") + reason);
    show();
}

} // namespace lapidor
