/*
 * Stacks a label, a line edit, a help line and an error line, and keeps them in step with an
 * optional rule. A user's edit leads to validate(), which runs the rule and passes the outcome to
 * showError(), the one place that sets m_error and the invalid look. A secret field also has an
 * action that flips its echo mode through applyHidden().
 */
#include "features/auth/presentation/form_text_field.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/auth/presentation/auth_styles.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace lapidor {

FormTextField::FormTextField(const QString &key, const QString &iconName, QWidget *parent)
    : QWidget(parent)
    , m_label(plainLabel(this, 12))
    , m_edit(new QLineEdit(this))
    , m_helper(plainLabel(this, 12))
    , m_errorLabel(plainLabel(this, 12))
{
    const ThemeTokens &theme = AppTheme::current();
    const ColorScheme &c = theme.colors;

    m_edit->setObjectName(key);
    m_helper->setObjectName(key + QStringLiteral("-helper"));
    m_errorLabel->setObjectName(key + QStringLiteral("-error"));
    m_label->setWordWrap(false);
    m_label->hide();
    m_helper->hide();
    m_errorLabel->hide();

    auto setColor = [](QLabel *label, const QColor &color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    setColor(m_label, c.onSurfaceVariant);
    setColor(m_helper, c.onSurfaceVariant);
    setColor(m_errorLabel, c.error);

    m_edit->setMinimumHeight(48);
    // The first arg() call fills %1 to %5 at once, which leaves %6 for the radius. The invalid
    // selector matches the dynamic property that showError() sets.
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: %6px; padding: 0 8px; font-size: 16px; }"
                       "QLineEdit:focus { border: 2px solid %4; }"
                       "QLineEdit[invalid=\"true\"] { border: 2px solid %5; }")
            .arg(c.surfaceVariant.name(), c.onSurface.name(), c.outline.name(), c.primary.name(),
                c.error.name())
            .arg(int(theme.style.inputCornerRadius)));
    if (!iconName.isEmpty())
        m_edit->addAction(
            materialIcon(iconName, 24, c.onSurfaceVariant), QLineEdit::LeadingPosition);

    // textEdited comes from the user's edits and not from setText(), so filling the field in code
    // does not count as interaction.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        m_interacted = true;
        validate();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_helper);
    layout->addWidget(m_errorLabel);
}

QString FormTextField::text() const
{
    return m_edit->text();
}

void FormTextField::setText(const QString &text)
{
    m_edit->setText(text);
    // A field filled before the user has touched it is not checked, so it does not open with an
    // error.
    if (m_interacted)
        validate();
}

void FormTextField::setLabel(const QString &label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
}

void FormTextField::setHelperText(const QString &helper)
{
    m_helper->setText(helper);
    // While an error stands the new help text is stored but stays hidden; showError() brings it
    // back.
    m_helper->setVisible(!helper.isEmpty() && !m_error);
}

bool FormTextField::validate()
{
    // Without a rule any text is valid, and an earlier error is cleared.
    showError(m_rule ? m_rule(m_edit->text()) : std::nullopt);
    return !m_error;
}

void FormTextField::showError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    m_helper->setVisible(!error && !m_helper->text().isEmpty());
    const bool invalid = error.has_value();
    // Qt does not re-evaluate property selectors by itself, so the style is reapplied, but just
    // when the flag flips. An unset property reads as false.
    if (m_edit->property("invalid").toBool() != invalid) {
        m_edit->setProperty("invalid", invalid);
        m_edit->style()->unpolish(m_edit);
        m_edit->style()->polish(m_edit);
    }
}

void FormTextField::makeSecret(const QString &toggleName)
{
    // A repeated call reuses the action, so there is one eye button, and hides the text again.
    if (!m_toggle) {
        m_toggle = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_toggle->setObjectName(toggleName);
        connect(m_toggle, &QAction::triggered, this, [this] { applyHidden(!m_hidden); });
    }
    applyHidden(true);
}

// Needs m_toggle, which makeSecret() creates before calling this.
void FormTextField::applyHidden(bool hidden)
{
    m_hidden = hidden;
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // A crossed-out eye while the text is hidden.
    m_toggle->setIcon(
        materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), 24,
            AppTheme::current().colors.onSurfaceVariant));
}

} // namespace lapidor
