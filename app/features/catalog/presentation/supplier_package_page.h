#pragma once

#include "core/widgets/lazy_column.h"

#include <QWidget>

namespace lapidor {

class PageHeader;
class StateView;

// The frame of a page that shows one shipped supplier package: a header with a back arrow,
// then a progress ring, a failure text or the lazily built list. Back (the arrow or Escape)
// is reported, not acted on.
class SupplierPackagePage : public QWidget
{
    Q_OBJECT

public:
    explicit SupplierPackagePage(const QString &title, QWidget *parent = nullptr);

    void showLoading();
    void showFailure(const QString &text);
    void showList(QWidget *notice, int count, LazyColumn::ItemFactory factory);

    PageHeader *header() const { return m_header; }
    StateView *stateView() const { return m_state; }
    LazyColumn *list() const { return m_list; }

Q_SIGNALS:
    void backRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    PageHeader *m_header;
    StateView *m_state;
    LazyColumn *m_list;
};

// A notice at the head of a package's list, in plain text.
QWidget *supplierPackageNotice(const QString &text);

} // namespace lapidor
