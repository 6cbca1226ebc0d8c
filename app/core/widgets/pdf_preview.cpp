#include "core/widgets/pdf_preview.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace lapidor {

class PdfPreview::Private
{
public:
    QBuffer buffer;
    QPdfDocument document;
    QPdfView *view = nullptr;
};

PdfPreview::PdfPreview(ProviderContainer &container, QByteArray bytes, QString fileName,
    QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_bytes(std::move(bytes))
    , m_fileName(std::move(fileName))
    , d(new Private)
{
    d->buffer.setData(m_bytes);
    d->buffer.open(QIODevice::ReadOnly);
    d->document.load(&d->buffer);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->view = new QPdfView(this);
    d->view->setDocument(&d->document);
    d->view->setPageMode(QPdfView::PageMode::MultiPage);
    d->view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    layout->addWidget(d->view);
}

PdfPreview::~PdfPreview()
{
    // The view must let go of the document before it goes.
    delete d->view;
    delete d;
}

int PdfPreview::pageCount() const
{
    return d->document.pageCount();
}

} // namespace lapidor
