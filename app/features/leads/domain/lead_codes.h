#pragma once

// The fixed code tables of a lead: funnel stage, channel, loss reason and sub-reason, each
// with its wire code and Russian label, and the actor who signs what a lead store writes.

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// The funnel stage, in funnel order. won and lost are closed; every other stage is open.
enum class LeadStage { inquiry, contacted, qualified, siteSurvey, design, deferred, won, lost };

QString leadStageCode(LeadStage stage);
QString leadStageLabel(LeadStage stage);
int leadStageWinPercent(LeadStage stage);
bool isClosedLeadStage(LeadStage stage);
// Compared exactly; inquiry for none or an unknown code.
LeadStage leadStageFromCode(const std::optional<QString> &code);
QList<LeadStage> allLeadStages();

// The channel a lead came through.
enum class LeadSource { phone, site, messenger, visit, referral };

QString leadSourceCode(LeadSource source);
QString leadSourceLabel(LeadSource source);
// phone for none or an unknown code.
LeadSource leadSourceFromCode(const std::optional<QString> &code);
QList<LeadSource> allLeadSources();

// Why a lead was lost.
enum class LostReason {
    price,
    competitor,
    noResponse,
    notTarget,
    cemeteryRules,
    postponedNoDate,
    duplicate,
    other,
};

QString lostReasonCode(LostReason reason);
QString lostReasonLabel(LostReason reason);
// None for none or an unknown code.
std::optional<LostReason> lostReasonFromCode(const std::optional<QString> &code);
QList<LostReason> allLostReasons();

// A refinement of a loss or a deferral.
enum class LeadSubReason { notQualified, noAnswer };

QString leadSubReasonCode(LeadSubReason sub);
QString leadSubReasonLabel(LeadSubReason sub);
// None for none or an unknown code.
std::optional<LeadSubReason> leadSubReasonFromCode(const std::optional<QString> &code);
QList<LeadSubReason> allLeadSubReasons();

// The signed-in user as a lead store knows him, fixed when the store is made: signs every
// history entry, activity and edit it writes. Either text may be empty.
struct LeadActor
{
    QString id;
    QString name;

    friend bool operator==(const LeadActor &, const LeadActor &) = default;

    // As a record signs with them: none for an empty text.
    std::optional<QString> signedId() const;
    std::optional<QString> signedName() const;
};

} // namespace lapidor
