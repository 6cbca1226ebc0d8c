#pragma once

#include "core/state/async_value.h"
#include "features/catalog/domain/catalog_item.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;

namespace lapidor {

class PhotoPager;
class ProviderContainer;

// The collapsing top of an item's page: the shown item's photos in a pager (page dots when
// there are several, a dark gradient at the top, a click opens the zoom view) and a 56 px
// toolbar with back, title, favourite and menu that stays pinned over the scroll area's top
// while the photos scroll away. The photo area is as high as 4/3 of its width, at most 720.
//
// Object names: "detail-back", "detail-title", "detail-favorite", "detail-menu",
// "detail-toolbar", "detail-pager".
class CatalogDetailHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr int toolbarHeight = 56;
    static constexpr int maxExpandedHeight = 720;
    static int expandedHeight(int width);

    // The toolbar is laid over `scroll`, which must hold this header in its content.
    CatalogDetailHeader(ProviderContainer &container, QScrollArea *scroll, QWidget *parent = nullptr);
    ~CatalogDetailHeader() override;

    // Shows the item's name and photos; the photo shown stays while the photos are the same.
    void setItem(const CatalogItem &shown);
    // Back to the first photo (a variant was chosen or dropped).
    void showFirstPhoto();
    // Loading leaves a 48 px gap, a failure no button.
    void setFavorite(const AsyncValue<bool> &favorite);

    int currentIndex() const;
    void setCurrentIndex(int index);
    // The number of page dots shown (none for one photo).
    int pageDotCount() const;

    QWidget *toolbar() const { return m_toolbar; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *favoriteButton() const { return m_favorite; }
    QToolButton *menuButton() const { return m_menu; }
    QString title() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return expandedHeight(width); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void backRequested();
    void favoriteRequested();
    void editRequested();
    void deleteRequested();
    void zoomRequested(const QStringList &images, int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void openMenu();
    void placeToolbar();
    void restyleToolbar();

    QPointer<QScrollArea> m_scroll;
    const QObject *m_scrollObject; // compared only, never used
    PhotoPager *m_pager;
    QWidget *m_toolbar;
    QToolButton *m_back;
    QLabel *m_title;
    QWidget *m_favoriteGap;
    QToolButton *m_favorite;
    QToolButton *m_menu;
    QStringList m_photos;
    bool m_isFavorite = false;
    qreal m_collapse = -1;
};

} // namespace lapidor
