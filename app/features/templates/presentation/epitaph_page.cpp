/*
 * Shows one epitaph in full: the category in the header, the text in a scrolling column below.
 * Both are read from the JSON at construction, and nothing of it is kept but the label and the
 * copied text. Copying is only signalled, for the opener to carry out, while the header's back
 * action and Escape both end in close().
 */
#include "features/templates/presentation/epitaph_page.h"

#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/templates/domain/epitaph_records.h"
#include "features/templates/presentation/epitaph_texts.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

EpitaphPage::EpitaphPage(const S &texts, const Json &epitaph, QWidget *parent)
    : QWidget(parent)
    , m_header(new PageHeader(epitaphCategory(epitaph), true, this))
    , m_text(new ThemedLabel(epitaphText(epitaph), &ColorScheme::onSurface, 18, nullptr))
{
    setObjectName(QStringLiteral("epitaph-page"));
    connect(m_header, &PageHeader::backRequested, this, &QWidget::close);
    const QString text = epitaphText(epitaph);
    if (!text.isEmpty()) {
        m_copy = iconButton(QStringLiteral("content_copy"), epitaphtexts::copyTooltip(texts),
            QStringLiteral("epitaph-page-copy"), m_header);
        m_header->addAction(m_copy);
        // The text is captured by value, because the epitaph is only borrowed for the constructor.
        connect(m_copy, &QToolButton::clicked, this, [this, text] { Q_EMIT copyRequested(text); });
    }

    m_text->setObjectName(QStringLiteral("epitaph-page-text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Has to follow the interaction flags: QLabel sets a focus policy of its own when they change,
    // and StrongFocus is what lets Tab reach the text too.
    m_text->setFocusPolicy(Qt::StrongFocus);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *content = new QWidget;
    auto *contentColumnLayout = new QVBoxLayout(content);
    contentColumnLayout->setContentsMargins(24, 16, 24, 24);
    // The label was made without a parent; this hands it to content.
    contentColumnLayout->addWidget(m_text);
    contentColumnLayout->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(pageScrollArea(contentColumn(content, ContentWidth::Text),
                          QStringLiteral("epitaph-page-scroll"), this),
        1);
    // Focus given to the page lands on the text, ready for keyboard selection; keys the label
    // leaves alone travel up to keyPressEvent().
    setFocusProxy(m_text);
}

void EpitaphPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lapidor
