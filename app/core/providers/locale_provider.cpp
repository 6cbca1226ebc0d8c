/*
 * Derives the current texts from the current locale: sProvider watches localeProvider and yields
 * the address of what S::of picks.
 */
#include "core/providers/locale_provider.h"

namespace lapidor {

const NotifierProvider<LocaleNotifier> localeProvider {
    [] { return std::make_shared<LocaleNotifier>(); }, "localeProvider"
};

const Provider<const S *> sProvider {
    [](Ref &ref) { return &S::of(ref.watch(localeProvider)); }, "sProvider"
};

} // namespace lapidor
