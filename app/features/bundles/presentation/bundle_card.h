#pragma once

#include "core/widgets/pressable_card.h"
#include "features/bundles/domain/bundle_records.h"

#include <QStringList>

namespace lapidor {

class BundlePriceBlock;
class ElidedLabel;
class S;
class ThemedLabel;

// One bundle in the list grid: a box icon, the name on one line, a grey cross while inactive,
// the code, the number of lines, up to three tags and the price row at the bottom.
// Activating it asks to open the bundle.
//
// Object names: "bundle-card-<id>", inside it "bundle-card-name", "bundle-card-inactive",
// "bundle-card-code", "bundle-card-count", "bundle-card-tags".
class BundleCard : public PressableCard
{
    Q_OBJECT

public:
    static constexpr int shownTags = 3;

    BundleCard(const CatalogBundle &bundle, const S &texts, QWidget *parent = nullptr);

    const CatalogBundle &bundle() const { return m_bundle; }
    QString nameText() const;
    QString codeText() const;
    QString countText() const;
    QStringList tagTexts() const { return m_tags; }
    bool showsInactiveMark() const { return m_inactive != nullptr; }
    BundlePriceBlock *price() const { return m_price; }

Q_SIGNALS:
    void openRequested(const QString &id);

private:
    CatalogBundle m_bundle;
    ElidedLabel *m_name;
    QWidget *m_inactive = nullptr;
    ThemedLabel *m_code;
    ThemedLabel *m_count;
    QStringList m_tags;
    BundlePriceBlock *m_price;
};

} // namespace lapidor
