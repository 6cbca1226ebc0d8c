#pragma once

// The merged feed of one lead or of all leads of a customer: history, activities, messages of
// the lead's conversations and the production tasks of its order, latest first.

#include "core/utils/date_time.h"
#include "features/leads/domain/lead_activity.h"

#include <QString>

#include <optional>

namespace lapidor {

enum class FeedKind { stage, owner, note, call, messageIn, messageOut, task };

struct FeedItem
{
    FeedKind kind = FeedKind::stage;
    DateTime at;
    QString title;
    std::optional<QString> body;
    std::optional<QString> author;
    // The contact name of the row's lead, only when the feed covers two or more leads.
    std::optional<QString> leadName;
    // Note and call rows: the activity, for correction and removal.
    std::optional<LeadActivity> activity;

    friend bool operator==(const FeedItem &, const FeedItem &) = default;
};

} // namespace lapidor
