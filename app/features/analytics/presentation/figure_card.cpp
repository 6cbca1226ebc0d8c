#include "features/analytics/presentation/figure_card.h"

#include "core/theme/material_icons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lapidor {

FigureCard::FigureCard(const QString &icon, const QColor &color, const QString &title,
    const QString &value, const QString &subtitle, QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto *head = new QHBoxLayout;
    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(materialIcon(icon, 24, color).pixmap(24, 24));
    auto *titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("figure-title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setText(title);
    titleLabel->setToolTip(title);
    // Two lines at most.
    titleLabel->setMaximumHeight(QFontMetrics(titleLabel->font()).lineSpacing() * 2);
    head->addWidget(iconLabel, 0, Qt::AlignTop);
    head->addWidget(titleLabel, 1);
    column->addLayout(head);

    auto *valueLabel = new QLabel(this);
    valueLabel->setObjectName(QStringLiteral("figure-value"));
    valueLabel->setTextFormat(Qt::PlainText);
    valueLabel->setText(value);
    QFont big = valueLabel->font();
    big.setPixelSize(24);
    big.setBold(true);
    valueLabel->setFont(big);
    column->addWidget(valueLabel);

    if (!subtitle.isEmpty()) {
        auto *subtitleLabel = new QLabel(this);
        subtitleLabel->setObjectName(QStringLiteral("figure-subtitle"));
        subtitleLabel->setTextFormat(Qt::PlainText);
        subtitleLabel->setText(subtitle);
        QFont small = subtitleLabel->font();
        small.setPixelSize(12);
        subtitleLabel->setFont(small);
        column->addWidget(subtitleLabel);
    }
    column->addStretch();
}

} // namespace lapidor
