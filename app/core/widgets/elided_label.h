#pragma once

#include "core/widgets/themed_label.h"

namespace lapidor {

// A one-line themed label that shows its whole text when there is room and cuts it with an
// ellipsis when not. The whole text is also its accessible name.
class ElidedLabel : public ThemedLabel
{
    Q_OBJECT

public:
    ElidedLabel(Role role, int pixelSize, QWidget *parent, QFont::Weight weight = QFont::Normal);

    void setFullText(const QString &text);
    QString fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QString m_full;
};

// A themed label that wraps its text between words over as many lines as it needs, so a card
// grows rather than cutting a name; only a word wider than the label (a long number, a link)
// is cut with an ellipsis, the whole text then in its tooltip. The whole text is also its
// accessible name.
class WrappedLabel : public ThemedLabel
{
    Q_OBJECT

public:
    WrappedLabel(Role role, int pixelSize, QWidget *parent, QFont::Weight weight = QFont::Normal);

    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    // The width of the widest word, which no wrapping can make narrower.
    int widestWord() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QString m_full;
};

} // namespace lapidor
