/*
 * Lays out the placeholder page of a stock tab and keeps its block in proportion to the window.
 * The constructor builds the widgets once; afterwards setText changes the explanation and its
 * colour, and each resize recomputes the block's minimum height. The page loads nothing itself: a
 * click on the button leaves as refreshRequested, for the owner to act on.
 */
#include "features/inventory/presentation/inventory_empty_page.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int emptyPageIconSize = 64;
constexpr double emptyBlockShare = 0.6;
constexpr int emptyPageTextWidth = 480;

} // namespace

InventoryEmptyPage::InventoryEmptyPage(
    const QString &prefix, const QString &icon, const QString &title, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(prefix + QStringLiteral("-empty"));
    setFrameShape(QFrame::NoFrame);
    // Lets the page grow to the viewport. Without it the page would stay at its size hint and the
    // stretches around the block would have no spare height to share.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolls when the window is too low for the block; F5 stands in for pulling it down.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 0, 24, 0);
    // Paired with the equal stretch at the end of this layout, this keeps the block in the
    // vertical middle. The block's own layout has such a pair too, which centres the icon, texts
    // and button when the minimum height exceeds what they need.
    outer->addStretch(1);

    m_block = new QWidget(page);
    auto *block = new QVBoxLayout(m_block);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    block->addStretch(1);
    auto *picture = new QLabel(m_block);
    picture->setPixmap(materialIcon(icon, emptyPageIconSize, kit::colors().onSurfaceVariant)
                           .pixmap(emptyPageIconSize, emptyPageIconSize));
    picture->setAlignment(Qt::AlignHCenter);
    block->addWidget(picture);
    auto *heading = new ThemedLabel(title, &ColorScheme::onSurface, 20, m_block, QFont::Medium);
    heading->setObjectName(prefix + QStringLiteral("-empty-title"));
    heading->setAlignment(Qt::AlignHCenter);
    heading->setWordWrap(true);
    block->addWidget(heading);
    // Starts empty; the owner supplies the words through setText.
    m_text = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, m_block);
    m_text->setObjectName(prefix + QStringLiteral("-empty-text"));
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setWordWrap(true);
    // Full width of the block: a wrapped label placed by alignment would keep one line's width.
    block->addWidget(m_text);
    m_refresh = iconTextButton(QStringLiteral("Обновить"), QStringLiteral("refresh"),
        prefix + QStringLiteral("-empty-refresh"), QStringLiteral("tonal"), m_block);
    // Aligned, so the button keeps its own width instead of spreading across the block.
    block->addWidget(m_refresh, 0, Qt::AlignHCenter);
    block->addStretch(1);
    // A reading column at most 480 wide in the middle.
    m_block->setMaximumWidth(emptyPageTextWidth);
    m_block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *middle = new QHBoxLayout;
    middle->addStretch(1);
    // The factor of 100 gives the block nearly the whole row in a narrow window. In a row 952 wide
    // it stops at its maximum of 480, and the side stretches share the other 472, 236 each.
    middle->addWidget(m_block, 100);
    middle->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);
    // The scroll area takes ownership of page, which was created without a parent.
    setWidget(page);

    connect(m_refresh, &QPushButton::clicked, this, &InventoryEmptyPage::refreshRequested);
}

void InventoryEmptyPage::setText(const QString &text, bool muted)
{
    // Kept apart from the label's colour role so that isTextMuted can report it.
    m_muted = muted;
    m_text->setText(text);
    m_text->setRole(muted ? &ColorScheme::onSurfaceVariant : &ColorScheme::onSurface);
}

QString InventoryEmptyPage::text() const
{
    return m_text->text();
}

void InventoryEmptyPage::resizeEvent(QResizeEvent *event)
{
    // The base class goes first so that the viewport height read in fitBlock belongs to the new
    // size.
    QScrollArea::resizeEvent(event);
    fitBlock();
}

void InventoryEmptyPage::fitBlock()
{
    const int viewHeight = viewport()->height();
    // A viewport 500 high gives a minimum of 300. Being only a minimum, it lets a long text make
    // the block taller, and the page then scrolls.
    m_block->setMinimumHeight(int(viewHeight * emptyBlockShare));
}

} // namespace lapidor
