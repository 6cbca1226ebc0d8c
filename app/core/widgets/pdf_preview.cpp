/*
 * Shows a PDF held in memory as a scrolling column of pages and hands the same bytes to the
 * platform's print or share service. The constructor loads the document through a buffer, gives
 * the page view a reference to it and builds the buttons the services allow. Page positions are
 * not stored: they are worked out from the width whenever the view paints or sets its scroll
 * range. A click starts the coroutine run, which keeps the buttons disabled while it waits and
 * checks that the preview still exists before touching it again.
 */
#include "core/widgets/pdf_preview.h"

#include "core/async/detached.h"
#include "core/platform/print_service_provider.h"
#include "core/platform/share_service_provider.h"
#include "core/providers/locale_provider.h"
#include "core/state/container.h"
#include "core/theme/kit_colors.h"
#include "core/theme/kit_style.h"
#include "core/utils/private_file.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/widget_helpers.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcPdfPreview, "lapidor.pdf.preview", QtWarningMsg)

constexpr int pdfPageGap = 16;
// Fit to width, but a page on a wide window stays readable without scrolling sideways.
constexpr int pdfPageMaxWidth = 1000;

// The pages one under another, rendered for the width they are shown at; only the pages in
// sight are rendered and kept.
class PdfPagesView final : public QAbstractScrollArea
{
public:
    PdfPagesView(QPdfDocument &document, QWidget *parent)
        : QAbstractScrollArea(parent)
        , m_document(document)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The view fills its page: a ring outside it would be cut off, so it draws its own.
        setProperty("kitFocusRing", false);
        verticalScrollBar()->setSingleStep(48);
    }

    // Where page (0-based) lies in the content, for the current width.
    QRect pageRect(int page) const
    {
        // In a viewport 832 px wide a page is 800 px wide, so one of 595 x 842 points becomes 1132
        // px high. Page 0 then starts at 16 and page 1 at 16 + 1132 + 16 = 1164.
        const int width = pageWidth();
        int top = pdfPageGap;
        for (int i = 0; i < page; ++i)
            top += pageHeight(i, width) + pdfPageGap;
        const int left = (viewport()->width() - width) / 2;
        return QRect(left, top, width, pageHeight(page, width));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        updateRange();
    }

    void showEvent(QShowEvent *event) override
    {
        QAbstractScrollArea::showEvent(event);
        updateRange();
    }

    // Nothing is shifted here: paintEvent reads the scroll bar's value afresh, so a repaint is all
    // that a scroll needs.
    void scrollContentsBy(int, int) override { viewport()->update(); }

    void keyPressEvent(QKeyEvent *event) override
    {
        QScrollBar *bar = verticalScrollBar();
        switch (event->key()) {
        case Qt::Key_Home:
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            return;
        case Qt::Key_End:
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            return;
        case Qt::Key_Space:
            // The page step is the viewport's height, set in updateRange, so Space moves on by one
            // view and Shift+Space goes back by one.
            bar->triggerAction(event->modifiers() & Qt::ShiftModifier
                                   ? QAbstractSlider::SliderPageStepSub
                                   : QAbstractSlider::SliderPageStepAdd);
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
        }
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // The earlier value goes in with the event, so m_ring carries the decision from one focus
        // change to the next.
        m_ring = KitStyle::showsOwnRing(event, m_ring);
        viewport()->update();
        QAbstractScrollArea::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        m_ring = KitStyle::showsOwnRing(event, m_ring);
        viewport()->update();
        QAbstractScrollArea::focusOutEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = kit::colors();
        QPainter painter(viewport());
        const QRect visible = viewport()->rect();
        painter.fillRect(visible, c.surfaceVariant);
        const int offset = verticalScrollBar()->value();
        const int width = pageWidth();
        const qreal ratio = devicePixelRatioF();
        // Cached images are keyed by page alone, so they hold for one width and one pixel ratio.
        // When either changes, as on a move to a denser screen, all are dropped before any is
        // drawn.
        if (width != m_renderedWidth || !qFuzzyCompare(ratio, m_renderedRatio)) {
            m_images.clear();
            m_renderedWidth = width;
            m_renderedRatio = ratio;
        }
        QSet<int> inSight;
        // The same layout as pageRect, shifted up by the scroll offset and summed along the way,
        // so that one pass serves all pages. The loop ends at the first page that starts below the
        // viewport.
        int top = pdfPageGap - offset;
        const int left = (visible.width() - width) / 2;
        for (int page = 0; page < m_document.pageCount() && top < visible.height(); ++page) {
            const QRect rect(left, top, width, pageHeight(page, width));
            // Moved on before the skip below, since pages above the viewport still push down those
            // after them.
            top += rect.height() + pdfPageGap;
            if (rect.bottom() < 0)
                continue;
            inSight.insert(page);
            painter.setPen(c.outlineVariant);
            painter.setBrush(Qt::NoBrush);
            // A one-pixel outline covers one column and row more than its rectangle, so this shift
            // puts it just outside the paper: for a page from x = 16 to 815 it runs at 15 and 816,
            // and the white fill does not cover it.
            painter.drawRect(rect.adjusted(-1, -1, 0, 0));
            // The paper of the document: white whatever the theme, like the print.
            painter.fillRect(rect, Qt::white);
            painter.drawImage(rect, image(page, rect.size(), ratio));
        }
        // Drops the images of pages that were not drawn this time, which bounds memory by what is
        // in sight and not by the length of the document. Scrolling back renders them again.
        for (auto it = m_images.begin(); it != m_images.end();)
            it = inSight.contains(it.key()) ? std::next(it) : m_images.erase(it);
        if (m_ring && hasFocus())
            KitStyle::drawOwnRing(painter, visible);
    }

private:
    int pageWidth() const
    {
        // The lower bound of 1 keeps the width positive in a very narrow view: 20 px less two gaps
        // would give -12.
        return std::max(1, std::min(viewport()->width() - 2 * pdfPageGap, pdfPageMaxWidth));
    }

    int pageHeight(int page, int width) const
    {
        // Scales the height by the page's own proportions, so pages of different sizes may stand
        // in one document. A page without a width is shown as a square, which also avoids dividing
        // by zero.
        const QSizeF points = m_document.pagePointSize(page);
        if (points.width() <= 0)
            return width;
        return qRound(width * points.height() / points.width());
    }

    QImage image(int page, QSize size, qreal ratio)
    {
        auto found = m_images.constFind(page);
        if (found != m_images.constEnd())
            return *found;
        // Rendered in device pixels to stay sharp: 800 x 1132 at a ratio of 1.5 makes an image of
        // 1200 x 1698, which the ratio set on it maps back to the page's rectangle.
        QImage rendered = m_document.render(page, (QSizeF(size) * ratio).toSize());
        rendered.setDevicePixelRatio(ratio);
        m_images.insert(page, rendered);
        return rendered;
    }

    void updateRange()
    {
        const int pages = m_document.pageCount();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. Two pages of 1132
        // px end at row 2295, so the total is 2296 + 16 = 2312, and a viewport 600 px high scrolls
        // from 0 to 1712.
        const int total = pages > 0 ? pageRect(pages - 1).bottom() + 1 + pdfPageGap : 0;
        QScrollBar *bar = verticalScrollBar();
        bar->setRange(0, std::max(0, total - viewport()->height()));
        bar->setPageStep(viewport()->height());
        viewport()->update();
    }

    QPdfDocument &m_document;
    QHash<int, QImage> m_images;
    int m_renderedWidth = 0;
    qreal m_renderedRatio = 0;
    bool m_ring = false;
};

bool fileNameForbidden(QChar ch)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    const char16_t code = ch.unicode();
    // Besides the listed signs this covers the control characters below 0x20 and those from 0x7f
    // to 0x9f.
    return code < 0x20 || (code >= 0x7f && code <= 0x9f) || forbidden.contains(ch);
}

} // namespace

QString fileNameSafe(const QString &name)
{
    QString safe = name;
    // Signs are replaced one for one, so the length stays the same: "a/b:c.pdf" becomes
    // "a_b_c.pdf". An empty name stays empty, and dots are kept.
    for (QChar &ch : safe) {
        if (fileNameForbidden(ch))
            ch = QLatin1Char('_');
    }
    return safe;
}

class PdfPreview::Private
{
public:
    enum class Action { Print, Share };
    static QCoro::Task<void> run(QPointer<PdfPreview> self, Action action);
    void setBusy(bool busy);
    QString writeForSharing(const QByteArray &bytes, const QString &fileName);

    // Declared before the document that reads from it: members are destroyed in reverse order, so
    // the buffer outlives the document.
    QBuffer buffer;
    QPdfDocument document;
    PdfPagesView *view = nullptr;
    QPushButton *print = nullptr;
    QPushButton *share = nullptr;
    std::shared_ptr<PrintService> printService;
    std::shared_ptr<ShareService> shareService;
    // Kept while the preview lives: a share may read the file after it has been handed on.
    std::shared_ptr<QTemporaryDir> shareDir;
};

void PdfPreview::Private::setBusy(bool busy)
{
    // One print or share at a time: each opens a dialog of the system.
    for (QPushButton *button : { print, share }) {
        // A button is null when the platform cannot do its action.
        if (button)
            button->setEnabled(!busy);
    }
}

QString PdfPreview::Private::writeForSharing(const QByteArray &bytes, const QString &fileName)
{
    // Made on the first share and reused after that, so a preview that is never shared leaves no
    // folder behind.
    if (!shareDir)
        shareDir = std::make_shared<QTemporaryDir>();
    // The exception is caught in run, which logs it and tells the user.
    if (!shareDir->isValid())
        throw std::runtime_error("no temporary folder: " + shareDir->errorString().toStdString());
    QString name = fileNameSafe(fileName);
    // "." and ".." pass through fileNameSafe unchanged but name folders, so they get the fallback
    // name just as an empty one does.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("document.pdf");
    const QString path = shareDir->filePath(name);
    writePrivateFile(path, bytes);
    return path;
}

// Static, with a QPointer held by value: the coroutine can outlive the preview, and the pointer
// turns null when the preview is destroyed. After a co_await, self must be checked before it is
// used.
QCoro::Task<void> PdfPreview::Private::run(QPointer<PdfPreview> self, Action action)
{
    // Copies: the preview may go while the system's dialog is open.
    const auto printService = self->d->printService;
    const auto shareService = self->d->shareService;
    const QString name = self->m_fileName;
    std::shared_ptr<QTemporaryDir> keepDir;
    // Set before the first wait, so a second click cannot start another run in between.
    self->d->setBusy(true);
    bool completed = false;
    bool failed = false;
    try {
        if (action == Action::Print) {
            completed = co_await printService->printPdf(self->m_bytes, name);
        } else {
            const QString path = self->d->writeForSharing(self->m_bytes, name);
            // The file stays until the share is done, even when the preview goes first.
            keepDir = self->d->shareDir;
            completed = co_await shareService->shareFile(path);
        }
    } catch (const std::exception &e) {
        // The log keeps why; the user is told below.
        qCCritical(lcPdfPreview) << (action == Action::Print ? "Printing" : "Sharing") << name
                                 << "failed:" << e.what();
        failed = true;
    }
    // Reached after success, cancelling and failure alike. Up to here, after the wait, only local
    // copies are used.
    if (!self)
        co_return;
    self->d->setBusy(false);
    // The detail is the log's; the user learns that it did not happen and what to check.
    if (failed)
        SnackBar::show(self,
            action == Action::Print
                ? QStringLiteral("Документ не напечатан: принтер или система печати недоступны")
                : QStringLiteral("Файл не сохранён: в выбранную папку нельзя записать"),
            *self->m_container.read(clockProvider));
    // An exception leaves completed false, so a failure emits no signal, and neither does a
    // service that returns false.
    if (completed && action == Action::Print)
        Q_EMIT self->printed();
    else if (completed)
        Q_EMIT self->shared();
}

PdfPreview::PdfPreview(ProviderContainer &container, QByteArray bytes, QString fileName,
    QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_bytes(std::move(bytes))
    , m_fileName(std::move(fileName))
    , d(new Private)
{
    setObjectName(QStringLiteral("pdf-preview"));
    d->buffer.setData(m_bytes);
    d->buffer.open(QIODevice::ReadOnly);
    // QtPdf keeps memory of a failed load for good: what is plainly no PDF is not tried.
    if (looksLikePdf(m_bytes))
        d->document.load(&d->buffer);
    // An unreadable document leaves the view without pages, but the actions are still offered,
    // since they work from the bytes.
    if (d->document.status() != QPdfDocument::Status::Ready)
        qCWarning(lcPdfPreview) << "The PDF to preview cannot be read:" << d->document.error();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    d->view = new PdfPagesView(d->document, this);
    d->view->setObjectName(QStringLiteral("pdf-preview-pages"));
    d->view->setAccessibleName(m_fileName);
    layout->addWidget(d->view, 1);

    d->printService = m_container.read(printServiceProvider);
    d->shareService = m_container.read(shareServiceProvider);
    const bool canPrint = d->printService && d->printService->canPrint();
    const bool canShare = d->shareService && d->shareService->canShare();
    // Without a bar, print and share stay null and the pages take the whole widget.
    if (!canPrint && !canShare)
        return;

    const S &texts = *m_container.read(sProvider);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pdf-preview-actions"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    row->addStretch();
    if (canPrint) {
        d->print = iconTextButton(
            texts.pick(QStringLiteral("Печать"), QStringLiteral("Afdrukken"), QStringLiteral("Print")),
            QStringLiteral("print"), QStringLiteral("pdf-preview-print"), QStringLiteral("tonal"),
            bar);
        connect(d->print, &QPushButton::clicked, this, [this] {
            launchDetached(Private::run(this, Private::Action::Print), QStringLiteral("pdf print"));
        });
        row->addWidget(d->print);
    }
    if (canShare) {
        d->share = iconTextButton(
            texts.pick(QStringLiteral("Поделиться"), QStringLiteral("Delen"), QStringLiteral("Share")),
            QStringLiteral("share"), QStringLiteral("pdf-preview-share"), QStringLiteral("tonal"),
            bar);
        connect(d->share, &QPushButton::clicked, this, [this] {
            launchDetached(Private::run(this, Private::Action::Share), QStringLiteral("pdf share"));
        });
        row->addWidget(d->share);
    }
    row->addStretch();
    layout->addWidget(bar);
}

PdfPreview::~PdfPreview()
{
    // The view refers to d->document, so it must go before d. Left to QWidget's destructor, which
    // deletes children later, it would outlive the document.
    delete d->view;
    delete d;
}

int PdfPreview::pageCount() const
{
    return d->document.pageCount();
}

} // namespace lapidor
