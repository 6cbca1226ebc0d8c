#include "features/payroll/presentation/xlsx_export_action.h"

#include "core/async/worker.h"
#include "core/state/container.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/payroll/data/xlsx_export.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <memory>

namespace lapidor {

XlsxExportAction::XlsxExportAction(QWidget *page, const QString &toolTip, const QString &busyText,
    const QString &name, QWidget *parent)
    : QStackedWidget(parent)
    , m_page(page)
    , m_button(iconButton(QStringLiteral("download"), toolTip, name, this))
    , m_busyPlace(new QWidget(this))
{
    m_busyPlace->setObjectName(name + QStringLiteral("-busy"));
    m_busyPlace->setToolTip(busyText);
    m_busyPlace->setAccessibleName(busyText);
    auto *centre = new QHBoxLayout(m_busyPlace);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new ProgressRing(20, 2, m_busyPlace), 0, Qt::AlignCenter);
    setFixedSize(m_button->size());
    addWidget(m_button);
    addWidget(m_busyPlace);
    m_button->setEnabled(false);
}

void XlsxExportAction::setAvailable(bool available)
{
    m_available = available;
    m_button->setEnabled(m_available && !m_busy);
}

void XlsxExportAction::setBusy(bool busy)
{
    m_busy = busy;
    m_button->setEnabled(m_available && !m_busy);
    setCurrentWidget(busy ? m_busyPlace : static_cast<QWidget *>(m_button));
}

QCoro::Task<void> XlsxExportAction::run(
    ProviderContainer &container, XlsxBuild build, QString fileName, QString failurePrefix)
{
    if (m_busy)
        co_return;
    const QPointer<XlsxExportAction> self(this);
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const XlsxShare share = container.read(xlsxShareProvider);
    setBusy(true);
    std::exception_ptr failure;
    try {
        const QString orgName = co_await exportOrgName(container);
        if (!self)
            co_return;
        QByteArray bytes
            = co_await onWorker([build = std::move(build), orgName] { return build(orgName); });
        if (!self)
            co_return;
        co_await share(std::move(bytes), fileName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->setBusy(false);
    if (failure && self->m_page)
        SnackBar::show(self->m_page, failurePrefix + userErrorText(failure), *clock);
}

} // namespace lapidor
