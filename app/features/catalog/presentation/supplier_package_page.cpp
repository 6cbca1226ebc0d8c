/*
 * Keeps a state view and a list under one header and shows one of the two at a time. The page
 * starts out loading, and its owner then calls showFailure or showList. Each of the three show
 * methods sets the visibility of both widgets, so they can follow one another in any order.
 */
#include "features/catalog/presentation/supplier_package_page.h"

#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace lapidor {

SupplierPackagePage::SupplierPackagePage(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_header(new PageHeader(title, true, this))
    , m_state(new StateView(this))
    , m_list(new LazyColumn(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_state, 1);
    layout->addWidget(m_list, 1);
    m_list->hide();
    connect(m_header, &PageHeader::backRequested, this, &SupplierPackagePage::backRequested);
    showLoading();
}

void SupplierPackagePage::showLoading()
{
    m_state->showLoading(QString());
    m_state->setVisible(true);
    m_list->hide();
}

void SupplierPackagePage::showFailure(const QString &text)
{
    // No icon and no retry: the package is read once and would fail the same way again.
    m_state->showEmpty(text, QString(), QString());
    m_state->setVisible(true);
    m_list->hide();
}

// The list builds its items lazily, so the factory can be called after this returns; whatever it
// refers to must live as long as the list uses it.
void SupplierPackagePage::showList(QWidget *notice, int count, LazyColumn::ItemFactory factory)
{
    m_state->hide();
    m_list->show();
    m_list->setContent(notice, count, std::move(factory));
}

void SupplierPackagePage::keyPressEvent(QKeyEvent *event)
{
    // Returning without the base call leaves the event accepted, so Escape does not travel on to
    // the parent widget as well.
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT backRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The label has no parent; ownership goes to whoever takes it, as showList's notice does.
QWidget *supplierPackageNotice(const QString &text)
{
    auto *notice = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, nullptr);
    notice->setObjectName(QStringLiteral("supplier-package-notice"));
    notice->setWordWrap(true);
    return notice;
}

} // namespace lapidor
