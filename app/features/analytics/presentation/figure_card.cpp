/*
 * Lays out one key figure as a card: an icon beside a title of up to two lines, a large value and
 * an optional small subtitle. The title label works out its line breaks from its current width,
 * while value and subtitle stay on one line and are elided. Only the value can be changed after
 * construction.
 */
#include "features/analytics/presentation/figure_card.h"

#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/elided_text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// Wraps to two lines at most; the second ends in an ellipsis when the text goes on.
class TwoLineLabel final : public ThemedLabel
{
public:
    TwoLineLabel(const QString &text, QWidget *parent)
        : ThemedLabel(&ColorScheme::onSurfaceVariant, parent)
        , m_full(text)
    {
        // Plain text keeps markup characters in a title from being interpreted.
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        setAccessibleName(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Lets the layout ask heightForWidth, so a narrow card gives the title a second line of
        // height instead of clipping it.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setText(text);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return int(lines(width).size()) * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override
    {
        // Asks for the full text on one line, with 4 px of slack; the title wraps only when it
        // gets less.
        return { fontMetrics().horizontalAdvance(m_full) + 4, fontMetrics().lineSpacing() };
    }
    // A minimum width of 0 lets the card shrink below the length of its title.
    QSize minimumSizeHint() const override { return { 0, fontMetrics().lineSpacing() }; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ThemedLabel::resizeEvent(event);
        // The breaks are computed from m_full and not from the displayed text, so a title cut on a
        // narrow card gets its words back when the card widens.
        setText(lines(width()).join(QLatin1Char('\n')));
    }

private:
    QStringList lines(int width) const
    {
        // Keeps the width at 1 or more, also before the label has been laid out.
        return elidedLines(m_full, font(), std::max(1, width), 2);
    }

    QString m_full;
};

} // namespace

FigureCard::FigureCard(const QString &icon, const QColor &color, const QString &title,
    const QString &value, const QString &subtitle, QWidget *parent)
    : Card(parent)
{
    setContentsMargins(12, 12, 12, 12);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *head = new QHBoxLayout;
    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(materialIcon(icon, 24, color).pixmap(24, 24));
    auto *titleLabel = new TwoLineLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("figure-title"));
    head->addWidget(iconLabel, 0, Qt::AlignTop);
    head->addWidget(titleLabel, 1);
    column->addLayout(head);

    // A long amount on a narrow card ends in an ellipsis; the whole of it is the tooltip.
    m_value = new ElidedLabel(&ColorScheme::onSurface, 24, this, QFont::Bold);
    m_value->setObjectName(QStringLiteral("figure-value"));
    setValue(value);
    column->addWidget(m_value);

    if (!subtitle.isEmpty()) {
        auto *subtitleLabel = new ElidedLabel(&ColorScheme::onSurfaceVariant, 12, this);
        subtitleLabel->setObjectName(QStringLiteral("figure-subtitle"));
        subtitleLabel->setFullText(subtitle);
        subtitleLabel->setToolTip(subtitle);
        column->addWidget(subtitleLabel);
    }
    column->addStretch();
}

// The tooltip is updated together with the text, or hovering would show the previous value.
void FigureCard::setValue(const QString &value)
{
    m_value->setFullText(value);
    m_value->setToolTip(value);
}

} // namespace lapidor
