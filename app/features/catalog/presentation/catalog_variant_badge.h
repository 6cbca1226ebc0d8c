#pragma once

#include "core/widgets/pill.h"

#include <QPointer>

namespace lapidor {

class ProviderContainer;

// "3 вар." over a card's picture when the item's product family has more than one item. It
// follows only its own family's entry of the variant counts and asks for that entry once
// when there is none yet; shown only for a count above 1.
class CatalogVariantBadge : public Pill
{
    Q_OBJECT

public:
    CatalogVariantBadge(ProviderContainer &container, QWidget *parent = nullptr);

    // An empty code hides the badge and follows nothing.
    void setFamilyCode(const QString &code);
    QString familyCode() const { return m_code; }
    // The count shown; 0 while hidden.
    int count() const { return m_count; }

Q_SIGNALS:
    // Shown or hidden; the owner places it again.
    void visibilityChanged();

private:
    void showCount(int count);

    ProviderContainer &m_container;
    QString m_code;
    QPointer<QObject> m_scope; // the subscription of the current code
    int m_count = 0;
};

} // namespace lapidor
