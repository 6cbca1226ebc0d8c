#pragma once

#include <QScrollArea>

class QPushButton;

namespace lapidor {

class ThemedLabel;

// What a stock tab shows without items: a scrolling page with a block of at least 60 % of its
// height in its middle holding a large icon, a title, one explanatory text and the
// button "Обновить".
//
// Object names (prefix given): "<prefix>-empty" (the page), "-empty-title", "-empty-text",
// "-empty-refresh".
class InventoryEmptyPage : public QScrollArea
{
    Q_OBJECT

public:
    InventoryEmptyPage(const QString &prefix, const QString &icon, const QString &title,
        QWidget *parent = nullptr);

    // The explanation; muted: in grey rather than in the text colour.
    void setText(const QString &text, bool muted);
    QString text() const;
    bool isTextMuted() const { return m_muted; }
    QPushButton *refreshButton() const { return m_refresh; }

Q_SIGNALS:
    void refreshRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitBlock();

    QWidget *m_block;
    ThemedLabel *m_text;
    QPushButton *m_refresh;
    bool m_muted = false;
};

} // namespace lapidor
