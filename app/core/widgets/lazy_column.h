#pragma once

#include <QScrollArea>

#include <functional>

class QVBoxLayout;

namespace lapidor {

// A scrolling column of reading width (a leading widget, then items) that makes its items only
// as they come near the view: a batch at first and another whenever the user scrolls close to
// the end, so a list of hundreds costs no more than the screenful shown.
class LazyColumn : public QScrollArea
{
    Q_OBJECT

public:
    using ItemFactory = std::function<QWidget *(int index)>;

    static constexpr int batchSize = 12;
    static constexpr int aheadDistance = 600; // px below the view still worth building

    explicit LazyColumn(QWidget *parent = nullptr);

    // Replaces what the column holds: leading (may be null) on top, then count items made by
    // factory in index order.
    void setContent(QWidget *leading, int count, ItemFactory factory);

    // The room between items (12 px unless set); takes effect with the next setContent.
    void setSpacing(int spacing) { m_spacing = spacing; }
    // The room left and right of the items (16 px unless set), at once.
    void setSideMargin(int margin);
    // Paced: the column makes its items one at a time over the next turns of the event loop,
    // sharing a millisecond a turn with every other paced column, so that a screen of several
    // long columns never holds the UI thread for a frame; scrolled to the end of what is made, it
    // makes a batch at once. Off unless set; takes effect with the next setContent.
    void setPaced(bool paced) { m_paced = paced; }

    int itemCount() const { return m_count; }
    int builtCount() const { return m_built; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildAhead();
    void buildBatch();
    void buildItem();
    // Paced: whether the items made so far stop short of the view and the distance ahead.
    bool wantsMore() const;
    // Paced: whether the view stands at the end of the items made so far, more to come.
    bool atBuiltEnd() const;
    void buildPaced();

    QWidget *m_column = nullptr;
    QVBoxLayout *m_layout = nullptr;
    ItemFactory m_factory;
    int m_count = 0;
    int m_built = 0;
    int m_spacing = 12;
    int m_sideMargin = 16;
    bool m_paced = false;
    bool m_pacedPending = false;
};

} // namespace lapidor
