/*
 * Draws one epitaph as a pressable card: its text clamped to a few lines, the category below and,
 * beside a non-empty text, a copy button. The clamped text is a widget of its own that breaks the
 * text anew for each width asked of it, so layout height, painting and shownLines() rest on the
 * same font and line limit. The card neither opens nor copies anything itself: it signals the
 * stored JSON or text and leaves the action to the receiver.
 */
#include "features/templates/presentation/epitaph_card.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/templates/domain/epitaph_records.h"
#include "features/templates/presentation/epitaph_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A text in at most a few lines of the card's width, the last cut with "…".
class ClampedText final : public QWidget
{
public:
    ClampedText(const QString &text, int maxLines, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_maxLines(maxLines)
    {
        setFont(sizedFont(font(), 16));
        // The height follows from the width: a narrower card breaks the text into more lines, up
        // to the limit, and the layout asks heightForWidth() for the result.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Presses on the text go through to the card, so it is activated there as well.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QStringList lines(int width) const { return elidedLines(m_text, font(), width, m_maxLines); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // An empty text still keeps one line, so the card does not collapse.
        const qsizetype count = std::max<qsizetype>(1, lines(width).size());
        return int(count) * fontMetrics().height();
    }
    // A widget without a width yet is measured as if it were 400 pixels wide.
    QSize sizeHint() const override { return { 200, heightForWidth(width() > 0 ? width() : 400) }; }
    QSize minimumSizeHint() const override { return { 40, fontMetrics().height() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(kit::colors().onSurface);
        drawElidedText(painter, rect(), m_text, font(), m_maxLines);
    }

private:
    QString m_text;
    int m_maxLines;
};

} // namespace

// The JSON is moved into m_epitaph first, so the later initialisers read the member, not the
// emptied parameter. This relies on m_epitaph being declared before m_text, m_lines and
// m_category.
EpitaphCard::EpitaphCard(const S &texts, Json epitaph, QWidget *parent)
    : PressableCard(parent)
    , m_epitaph(std::move(epitaph))
    , m_text(epitaphText(m_epitaph))
    , m_lines(new ClampedText(m_text, textLines, this))
    , m_category(
          new ThemedLabel(epitaphCategory(m_epitaph), &ColorScheme::onSurfaceVariant, 12, this))
{
    setObjectName(QStringLiteral("epitaph-card"));
    // As high as its content: a short list leaves room below, not in its cards.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The whole text, since the painted one may be cut.
    setAccessibleName(m_text);
    m_category->setObjectName(QStringLiteral("epitaph-card-category"));
    m_category->setTextFormat(Qt::PlainText);
    m_category->setWordWrap(true);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_lines);
    column->addWidget(m_category);
    column->addStretch(1);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addLayout(column, 1);
    if (!m_text.isEmpty()) {
        m_copy = iconButton(QStringLiteral("content_copy"), epitaphtexts::copyTooltip(texts),
            QStringLiteral("epitaph-card-copy"), this);
        row->addWidget(m_copy, 0, Qt::AlignTop);
        // Copies the full text, not the clamped lines.
        connect(m_copy, &QToolButton::clicked, this, [this] { Q_EMIT copyRequested(m_text); });
    }
    connect(this, &PressableCard::activated, this, [this] { Q_EMIT openRequested(m_epitaph); });
}

QStringList EpitaphCard::shownLines() const
{
    // The cast holds because the constructor puts a ClampedText in m_lines and nothing replaces
    // it; the header knows it only as a QWidget.
    return static_cast<const ClampedText *>(m_lines)->lines(m_lines->width());
}

QString EpitaphCard::categoryText() const
{
    return m_category->text();
}

} // namespace lapidor
