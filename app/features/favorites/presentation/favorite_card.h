#pragma once

#include "features/favorites/domain/favorite.h"

#include "core/widgets/pressable_card.h"

#include <QStringList>

class QPushButton;

namespace lapidor {

class NetworkImageView;
class ProviderContainer;

// One favourite as a row: its picture (or the placeholder of its type), its name on at most two
// lines, the type badge and the date it was added, and a red heart that removes it. A click,
// Enter or Space opens the position.
//
// Object names: "favorite-card", "favorite-picture", "favorite-heart".
class FavoriteCard : public PressableCard
{
    Q_OBJECT

public:
    FavoriteCard(ProviderContainer &container, Favorite favorite, QWidget *parent = nullptr);

    const Favorite &favorite() const { return m_favorite; }
    NetworkImageView *picture() const { return m_picture; }
    QPushButton *heartButton() const { return m_heart; }
    // As shown: the lines of the name, the badge's label and the date.
    QStringList nameLines() const;
    QString badgeText() const;
    QString dateText() const;

    // The type's placeholder icon (a Material name) and badge label.
    static QString typeIcon(FavoriteItemType type);
    static QString typeLabel(FavoriteItemType type);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textRect() const;
    QFont nameFont() const;
    QFont badgeFont() const;
    QFont dateFont() const;

    Favorite m_favorite;
    NetworkImageView *m_picture;
    QPushButton *m_heart;
};

} // namespace lapidor
