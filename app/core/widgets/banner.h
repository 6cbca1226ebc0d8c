#pragma once

#include <QMargins>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace lapidor {

class ThemedLabel;

// A notice across the top of a page: an icon, a text of up to a few lines and up to two text
// buttons at its end. The info tone sits on the raised surface, the accent tone on the secondary
// container, the error tone on the error container, the warning tone on the surface tinted
// orange (kit::pendingColor) with an orange icon.
class Banner : public QWidget
{
    Q_OBJECT

public:
    enum class Tone { Info, Accent, Error, Warning };

    Banner(const QString &text, Tone tone = Tone::Info, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    void setIconName(const QString &materialName);
    // Recolours the banner (its buttons keep the tone they were made with).
    void setTone(Tone tone);
    // A text button at the end (at most two make sense); it is returned for connecting.
    QPushButton *addAction(const QString &text);
    Tone tone() const { return m_tone; }
    // Room left around the banner's shape within its own rectangle, for a banner laid across a
    // page edge to edge (between its header and its body).
    void setOuterMargins(const QMargins &margins);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tone m_tone;
    QString m_icon;
    ThemedLabel *m_text;
    QHBoxLayout *m_actions;
    QMargins m_outer;
};

} // namespace lapidor
