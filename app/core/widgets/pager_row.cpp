/*
 * Lays out two arrow buttons around a page label and keeps them in step with the page on show.
 * Clicks go straight out as signals and change nothing here; label, button states and visibility
 * change together when showPage is called. The label holds its whole text apart from the cut one
 * on screen, so each resize cuts afresh from the whole.
 */
#include "core/widgets/pager_row.h"

#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace lapidor {

namespace {

// Shows its whole text when there is room and cuts it with an ellipsis when not.
class PagerLabel : public ThemedLabel
{
public:
    explicit PagerLabel(QWidget *parent)
        : ThemedLabel(QString(), &ColorScheme::onSurface, 14, parent)
    {
        setAlignment(Qt::AlignCenter);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    void setFullText(const QString &text)
    {
        m_full = text;
        setAccessibleName(text);
        updateGeometry();
        fit();
    }
    QString fullText() const { return m_full; }

    // Measured from the whole text, not the cut one: a label once shortened would otherwise ask
    // only for its shortened width and not grow back. The 16 extra pixels leave some slack around
    // the text.
    QSize sizeHint() const override
    {
        return { fontMetrics().horizontalAdvance(m_full) + 16, ThemedLabel::sizeHint().height() };
    }
    // A minimum width of 0 lets the layout squeeze the label below its text, which fit() then
    // cuts.
    QSize minimumSizeHint() const override { return { 0, ThemedLabel::sizeHint().height() }; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ThemedLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(contentsRect().width(), 0)));
    }

    QString m_full;
};

} // namespace

PagerRow::PagerRow(const QString &previousTooltip, const QString &nextTooltip,
    const QString &namePrefix, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(namePrefix + QStringLiteral("-paging"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    m_previous = iconButton(QStringLiteral("chevron_left"), previousTooltip,
        namePrefix + QStringLiteral("-prev"), this);
    m_next = iconButton(QStringLiteral("chevron_right"), nextTooltip,
        namePrefix + QStringLiteral("-next"), this);
    m_label = new PagerLabel(this);
    m_label->setObjectName(namePrefix + QStringLiteral("-page-label"));
    row->addStretch(1);
    row->addWidget(m_previous);
    row->addWidget(m_label, 0);
    row->addWidget(m_next);
    row->addStretch(1);
    connect(m_previous, &QToolButton::clicked, this, &PagerRow::previousRequested);
    connect(m_next, &QToolButton::clicked, this, &PagerRow::nextRequested);
}

void PagerRow::showPage(qint64 page, qint64 pages, const QString &label)
{
    // The cast holds because the constructor makes m_label a PagerLabel.
    static_cast<PagerLabel *>(m_label)->setFullText(label);
    m_previous->setEnabled(page > 1);
    m_next->setEnabled(page < pages);
    setVisible(true);
}

QString PagerRow::labelText() const
{
    return static_cast<const PagerLabel *>(m_label)->fullText();
}

} // namespace lapidor
