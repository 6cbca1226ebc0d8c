#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace lapidor {

class ProviderContainer;

// Run after a completed print or share of the document; it reports its own failures.
using OrderPdfSharedAction = std::function<QCoro::Task<void>()>;

// The name an order document is printed and shared under: the title with the characters a
// file name cannot hold replaced by "_" (a number such as 12/2025 would name a folder), and
// ".pdf".
QString orderPdfFileName(const QString &title);

// An order document built on this device: the title in the bar, the pages below with print
// and share. It has no route; it is opened over a page (showOrderPdfView).
class OrderPdfViewScreen : public QWidget
{
    Q_OBJECT

public:
    OrderPdfViewScreen(ProviderContainer &container, const QString &title, QByteArray bytes,
        OrderPdfSharedAction onShared = {}, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void runOnShared();

    OrderPdfSharedAction m_onShared;
};

// Opens the document over host and finishes when the view has been closed.
QCoro::Task<void> showOrderPdfView(QWidget *host, ProviderContainer &container, QString title,
    QByteArray bytes, OrderPdfSharedAction onShared = {});

} // namespace lapidor
