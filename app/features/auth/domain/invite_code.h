#pragma once

#include <QString>

namespace lapidor {

// A new invite code "LP-XXXX-XXXX" whose 8 symbols are drawn uniformly, from the system's
// cryptographically secure source, out of "ABCDEFGHJKMNPQRSTUVWXYZ23456789" (no I, L, O, 0, 1,
// which are easily misread).
QString generateInviteCode();

// The code as typed, brought to its canonical form: upper case, only A-Z and 0-9 kept; ten
// such characters beginning with "LP" become "LP-XXXX-XXXX", anything else stays as cleaned.
QString normalizeInviteCode(const QString &text);

} // namespace lapidor
