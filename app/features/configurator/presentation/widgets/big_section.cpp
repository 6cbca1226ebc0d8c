/*
 * A card whose heading checkbox shows or hides a body and a total. The checkbox holds the on/off
 * state itself; a user's click and setOn() both end in showOn(), but only the click emits toggled.
 */
#include "features/configurator/presentation/widgets/big_section.h"

#include "core/widgets/themed_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lapidor {

BigSection::BigSection(const QString &title, QWidget *parent)
    : Card(parent)
    , m_check(new QCheckBox(title, this))
    , m_total(new ThemedLabel(QString(), &ColorScheme::onSurface, 14, this, QFont::DemiBold))
{
    setContentsMargins(12, 8, 16, 12);
    QFont bold = m_check->font();
    bold.setPixelSize(16);
    bold.setWeight(QFont::Bold);
    m_check->setFont(bold);
    m_check->setMinimumHeight(40);
    m_check->setChecked(true);
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_check);
    row->addStretch(1);
    row->addWidget(m_total);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(row);

    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        showOn(on);
        Q_EMIT toggled(on);
    });
}

// The section owns its body: the old one is deleted, and null just clears it. The current state is
// applied to the new body, so one set while off stays hidden.
void BigSection::setBody(QWidget *body)
{
    if (m_body == body)
        return;
    delete m_body;
    m_body = body;
    if (body) {
        body->setParent(this);
        static_cast<QVBoxLayout *>(layout())->addWidget(body);
    }
    showOn(isOn());
}

void BigSection::setOn(bool on)
{
    if (on == isOn())
        return;
    // Blocking keeps a change made in code from emitting toggled. It silences the constructor's
    // handler too, hence the direct showOn().
    const QSignalBlocker blocker(m_check);
    m_check->setChecked(on);
    showOn(on);
}

bool BigSection::isOn() const
{
    return m_check->isChecked();
}

void BigSection::setTotalText(const QString &text)
{
    m_total->setText(text);
}

QString BigSection::totalText() const
{
    return m_total->text();
}

void BigSection::showOn(bool on)
{
    m_total->setVisible(on);
    if (m_body)
        m_body->setVisible(on);
}

} // namespace lapidor
