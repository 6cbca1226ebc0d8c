#pragma once

#include "core/widgets/pressable_card.h"
#include "features/templates/domain/template_records.h"

namespace lapidor {

class ElidedLabel;
class ProviderContainer;
class TemplateQuoteText;

// One template in the library's grid: the epitaph's text or the motif's picture above, the name
// on one line with a star when popular, and the category's chip. Activating it asks to open the
// template.
//
// Object names: "template-card-<id>", inside it "template-card-name", "template-card-star".
class TemplateCard : public PressableCard
{
    Q_OBJECT

public:
    TemplateCard(ProviderContainer &container, const EngravingTemplate &engravingTemplate,
        QWidget *parent = nullptr);

    const EngravingTemplate &engravingTemplate() const { return m_template; }
    // The preview shown: a TemplateEpitaphPreview or a TemplateImagePreview.
    QWidget *preview() const { return m_preview; }

Q_SIGNALS:
    void openRequested(const QString &id);

private:
    EngravingTemplate m_template;
    QWidget *m_preview;
};

// One template in the library's list: the category's badge, the name, the category and, for an
// epitaph, its first two lines; at the end a star when popular and the active mark.
//
// Object names: "template-tile-<id>", inside it "template-tile-name", "template-tile-category",
// "template-tile-text", "template-tile-star", "template-tile-status".
class TemplateListTile : public PressableCard
{
    Q_OBJECT

public:
    explicit TemplateListTile(
        const EngravingTemplate &engravingTemplate, QWidget *parent = nullptr);

    const EngravingTemplate &engravingTemplate() const { return m_template; }

Q_SIGNALS:
    void openRequested(const QString &id);

private:
    EngravingTemplate m_template;
};

} // namespace lapidor
