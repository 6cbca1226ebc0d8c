#include "core/widgets/content_width.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QWidget>

namespace lapidor {

namespace {

// Keeps its content at most maxWidth wide by growing its side margins.
class ContentColumn final : public QWidget
{
public:
    ContentColumn(QWidget *content, int maxWidth, QWidget *parent)
        : QWidget(parent)
        , m_maxWidth(maxWidth)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content);
    }

    // The side margins only fill room: they must not hold the column wide once the window
    // narrows, or a page shown wide once could never be made narrow again.
    QSize sizeHint() const override { return withoutSides(layout()->sizeHint()); }
    QSize minimumSizeHint() const override { return withoutSides(layout()->minimumSize()); }

protected:
    // As a scroll area's page it is never pressed below the height it asks for: rows whose own
    // minimum is smaller would be drawn over each other instead of scrolling.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange) {
            const QWidget *viewport = parentWidget();
            const auto *scroll
                = viewport ? qobject_cast<const QScrollArea *>(viewport->parentWidget()) : nullptr;
            setSizePolicy(sizePolicy().horizontalPolicy(),
                scroll && scroll->viewport() == viewport ? QSizePolicy::Minimum : QSizePolicy::Preferred);
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        const int side = std::max(0, (width() - m_maxWidth) / 2);
        // Only the sides: room kept below the content (see FloatingRoom) stays.
        const QMargins margins = layout()->contentsMargins();
        layout()->setContentsMargins(
            side, margins.top(), std::max(0, width() - m_maxWidth - side), margins.bottom());
        QWidget::resizeEvent(event);
    }

private:
    QSize withoutSides(QSize size) const
    {
        const QMargins margins = layout()->contentsMargins();
        size.rwidth() -= margins.left() + margins.right();
        return size;
    }

    int m_maxWidth;
};

} // namespace

QWidget *contentColumn(QWidget *content, ContentWidth width, QWidget *parent)
{
    return new ContentColumn(content, int(width), parent);
}

} // namespace lapidor
