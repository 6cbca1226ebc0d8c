#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;

namespace lapidor {

class ThemedLabel;

// A font of the inscriptions: its caption in small grey text, then a button that names the
// font in the font itself (cut short when it does not fit) and opens the picker.
class FontRow : public QWidget
{
    Q_OBJECT

public:
    explicit FontRow(const QString &caption, QWidget *parent = nullptr);

    // previewFamilies empty: the label in the default style.
    void setFontLabel(const QString &label, const QStringList &previewFamilies);
    QString fontLabel() const { return m_label; }
    QPushButton *button() const { return m_button; }

Q_SIGNALS:
    void pickRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitLabel();

    QPushButton *m_button;
    QString m_label;
};

} // namespace lapidor
