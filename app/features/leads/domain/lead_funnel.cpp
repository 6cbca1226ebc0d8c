/*
 * Judges a lead's move between stages and turns an accepted one into a history entry and a set of
 * document fields. leadMove joins the parts: it first compares the stage the user saw with the
 * stored one, then has leadTransitionFields build the fields, which itself calls
 * leadTransitionError and throws on a refusal, and last builds the log entry. The lead is only
 * read, so the caller has to store both halves of the returned pair. Both halves take the same now
 * and the same lead, so their dates and stages agree.
 */
#include "features/leads/domain/lead_funnel.h"

#include "core/utils/errors.h"
#include "features/leads/domain/lead_values.h"

namespace lapidor {

namespace {

// The forward moves of each open stage; won and lost are added by rule.
QList<LeadStage> forwardTargets(LeadStage stage)
{
    switch (stage) {
    case LeadStage::inquiry:
        return { LeadStage::contacted, LeadStage::qualified, LeadStage::deferred };
    case LeadStage::contacted:
        return { LeadStage::qualified, LeadStage::deferred };
    case LeadStage::qualified:
        return { LeadStage::siteSurvey, LeadStage::design, LeadStage::deferred };
    case LeadStage::siteSurvey:
        return { LeadStage::design, LeadStage::deferred };
    // Design has no open stage after it, so deferral is its one forward move; won and lost come
    // from allowedLeadTargets.
    case LeadStage::design:
        return { LeadStage::deferred };
    // A deferred lead may return to an open stage other than inquiry, whichever stage it was
    // deferred from. Deferred is not in its own list, so a new return date cannot be set by a move
    // from deferred to deferred.
    case LeadStage::deferred:
        return { LeadStage::contacted, LeadStage::qualified, LeadStage::siteSurvey,
            LeadStage::design };
    // Closed stages yield an empty list. Without a default label a compiler can warn when a new
    // stage is not handled here.
    case LeadStage::won:
    case LeadStage::lost:
        break;
    }
    return {};
}

QString quoted(LeadStage stage)
{
    return QStringLiteral("«") + leadStageLabel(stage) + QStringLiteral("»");
}

QString twoDigits(int value)
{
    // Pads with a zero to two places: 7 becomes "07", 12 stays "12".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QSet<LeadStage> allowedLeadTargets(LeadStage stage)
{
    // Closed stages are final. The empty set is what makes leadTransitionError refuse a move out
    // of them.
    if (isClosedLeadStage(stage))
        return {};
    QSet<LeadStage> targets;
    for (LeadStage target : forwardTargets(stage))
        targets.insert(target);
    // A deferred lead has to return to an open stage before it can be won, yet it can be lost
    // directly.
    if (stage != LeadStage::deferred)
        targets.insert(LeadStage::won);
    targets.insert(LeadStage::lost);
    return targets;
}

QList<LostReason> allowedLostReasons(LeadStage stage)
{
    // Only the stage being left counts: a lead deferred from inquiry is judged as deferred, so
    // notTarget is not offered for it.
    const bool beforeQualification = stage == LeadStage::inquiry || stage == LeadStage::contacted;
    QList<LostReason> reasons;
    for (LostReason reason : allLostReasons()) {
        if (reason != LostReason::notTarget || beforeQualification)
            reasons.append(reason);
    }
    return reasons;
}

std::optional<QString> leadTransitionError(
    LeadStage from, const LeadTransition &transition, const DateTime &now)
{
    // The checks run from the move itself to its details, and the first that fails supplies the
    // text. The target test comes first, so the later checks deal only with moves the funnel
    // permits.
    const LeadStage to = transition.to;
    if (!allowedLeadTargets(from).contains(to)) {
        if (isClosedLeadStage(from))
            return QStringLiteral("Обращение закрыто — этап не меняется.");
        return QStringLiteral("Из ") + quoted(from) + QStringLiteral(" нельзя перейти в ")
            + quoted(to) + QLatin1Char('.');
    }
    if (transition.sub && to != LeadStage::lost && to != LeadStage::deferred)
        return QStringLiteral("Подстадия — только для отсрочки и проигрыша.");
    if (to == LeadStage::lost) {
        // Must stay ahead of the next check, which dereferences the reason.
        if (!transition.lostReason)
            return QStringLiteral("Укажите причину проигрыша.");
        if (!allowedLostReasons(from).contains(*transition.lostReason))
            return QStringLiteral("Нецелевым обращение можно признать только до квалификации.");
        // A comment of spaces alone counts as missing.
        if (*transition.lostReason == LostReason::other
            && transition.comment.value_or(QString()).trimmed().isEmpty())
            return QStringLiteral("Для причины «Другое» нужен комментарий.");
    }
    if (to == LeadStage::deferred) {
        if (!transition.deferredUntil)
            return QStringLiteral("Укажите дату возврата к обращению.");
        // The comparison is strict: a return date equal to now is refused.
        if (!(*transition.deferredUntil > now))
            return QStringLiteral("Дата возврата должна быть в будущем.");
    }
    return std::nullopt;
}

Json leadTransitionFields(const Lead &lead, const LeadTransition &transition, const DateTime &now)
{
    const LeadStage from = lead.stage;
    const LeadStage to = transition.to;
    // Throws before any field is built. Passing it also guarantees the lost reason that is
    // dereferenced below.
    if (const std::optional<QString> refusal = leadTransitionError(from, transition, now))
        throw StateError(*refusal);
    const QString comment = transition.comment.value_or(QString()).trimmed();
    Json fields = Json::object();
    fields["stage"] = leadStageCode(to);
    fields["stageChangedAt"] = leadDateJson(now);
    // This block and the next never both run, because deferred is not a target of itself. Design
    // to deferred stores "design" as the stage before deferral; deferred to qualified, or to lost,
    // resets both fields to null.
    if (to == LeadStage::deferred) {
        fields["stageBeforeDeferral"] = leadStageCode(from);
        fields["deferredUntil"] = leadDateJson(transition.deferredUntil);
    }
    if (from == LeadStage::deferred) {
        fields["stageBeforeDeferral"] = nullptr;
        fields["deferredUntil"] = nullptr;
    }
    if (to == LeadStage::lost) {
        fields["lostReason"] = lostReasonCode(*transition.lostReason);
        fields["lostComment"] = comment.isEmpty() ? Json(nullptr) : toJson(comment);
    }
    if (isClosedLeadStage(to))
        fields["closedAt"] = leadDateJson(now);
    // Moving an inquiry on to an open stage, deferral included, counts as the first touch. Closing
    // it straight from inquiry does not, and an earlier touch is never overwritten.
    if (!lead.firstTouchAt && from == LeadStage::inquiry && !isClosedLeadStage(to))
        fields["firstTouchAt"] = leadDateJson(now);
    return fields;
}

std::optional<QString> leadStageConflict(const Lead &lead, LeadStage seen)
{
    if (seen == lead.stage)
        return std::nullopt;
    const QString current = leadStageCode(lead.stage);
    // Ends up at the last matching entry in list order, since a lead can reach a stage twice:
    // after contacted, deferred, contacted it is the second contacted entry. It points into
    // lead.history, so it is valid only as long as the lead is.
    const LeadLogEntry *last = nullptr;
    for (const LeadLogEntry &entry : lead.history) {
        if (entry.kind == LeadLogKind::stage && entry.to == current)
            last = &entry;
    }
    const QString stage = quoted(lead.stage);
    const QString tail = QStringLiteral(" — карточка обновлена, выберите этап заново");
    // The stage may have no entry in the history; the text then leaves out who moved the lead and
    // when.
    if (!last)
        return QStringLiteral("Обращение уже на этапе ") + stage + tail;
    const DateTime at = last->at.toLocal();
    return last->byName.value_or(QStringLiteral("Коллега"))
        + QStringLiteral(" уже перевёл обращение в ") + stage + QStringLiteral(" (")
        + twoDigits(at.day()) + QLatin1Char('.') + twoDigits(at.month()) + QLatin1Char(' ')
        + twoDigits(at.hour()) + QLatin1Char(':') + twoDigits(at.minute()) + QLatin1Char(')')
        + tail;
}

LeadLogEntry leadStageLogEntry(
    const Lead &lead, const LeadTransition &transition, const LeadActor &actor, const DateTime &now)
{
    // Does not check the move, hence the guards on optional parts below. It must get the lead as
    // it was before the move, because from is read from its stage.
    LeadLogEntry entry;
    entry.kind = LeadLogKind::stage;
    entry.at = now;
    entry.from = leadStageCode(lead.stage);
    entry.to = leadStageCode(transition.to);
    entry.by = actor.signedId();
    entry.byName = actor.signedName();
    if (transition.to == LeadStage::lost && transition.lostReason)
        entry.reason = lostReasonCode(*transition.lostReason);
    if (transition.sub)
        entry.sub = leadSubReasonCode(*transition.sub);
    if (transition.to == LeadStage::deferred)
        entry.until = transition.deferredUntil;
    return entry;
}

std::pair<LeadLogEntry, Json> leadMove(
    const Lead &lead, const LeadTransition &transition, const LeadActor &actor, const DateTime &now)
{
    // The conflict is tested before the rules so that the user learns of a colleague's move first.
    // If he saw inquiry and the lead is now won, he gets the conflict text and not the refusal for
    // a closed lead.
    if (transition.seenStage) {
        if (const std::optional<QString> conflict = leadStageConflict(lead, *transition.seenStage))
            throw StateError(*conflict);
    }
    Json fields = leadTransitionFields(lead, transition, now);
    return { leadStageLogEntry(lead, transition, actor, now), std::move(fields) };
}

} // namespace lapidor
