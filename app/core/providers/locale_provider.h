#pragma once

#include "core/state/providers.h"
#include "l10n/s.h"

#include <QLocale>

#include <memory>

namespace lapidor {

// The application's locale. It starts as Russian and nothing changes it or saves it, so the
// application runs with Russian texts; the other languages show when a container is given
// another locale (new LocaleNotifier(locale) as an override).
class LocaleNotifier : public Notifier<QLocale>
{
public:
    explicit LocaleNotifier(QLocale initial = QLocale(QLocale::Russian))
        : m_initial(std::move(initial))
    { }

    QLocale build(Ref &) override { return m_initial; }

private:
    QLocale m_initial;
};

extern const NotifierProvider<LocaleNotifier> localeProvider;

// The texts of the current locale (S::of). The instances are shared and live for the whole
// process.
extern const Provider<const S *> sProvider;

} // namespace lapidor
