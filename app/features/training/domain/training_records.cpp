/*
 * Turns the JSON of the training server into plain records. Small helpers at the top look up one
 * member and convert it to text, a whole number or a list, and the fromMap functions are put
 * together from them. A nested record is read by passing the inner member on to its own fromMap,
 * so an absent inner object takes the same path as an empty one. Nothing here keeps state between
 * calls, so the functions can be called in any order.
 */
#include "features/training/domain/training_records.h"

#include <cmath>
#include <limits>

namespace lapidor {

namespace {

// Gives a reference, not a copy: into the map, or to one shared null when the map is not an object
// or lacks the key. Lookups can therefore be nested without checks in between, but the result must
// not outlive the map.
const Json &member(const Json &map, const char *key)
{
    static const Json none;
    if (!map.is_object())
        return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

// A text member, cut where it is read (saneText): a lesson's body and a scenario's client card
// are read at length, every other text is a line.
QString text(const Json &map, const char *key)
{
    const Json &value = member(map, key);
    if (!value.is_string())
        return QString();
    // The limit goes by the key alone, whichever record is being read. A new long field needs its
    // key here, or it is cut at the length of a line.
    const bool readAtLength = qstrcmp(key, "body") == 0 || qstrcmp(key, "clientCard") == 0;
    return saneText(asString(value), readAtLength ? saneLongTextLength : saneTextLength);
}

// The integer part of a number, towards zero; anything else, a number as text too, 0.
qint64 whole(const Json &map, const char *key)
{
    const Json &value = member(map, key);
    // An unsigned value above the signed maximum is capped there; a plain conversion would turn it
    // negative.
    if (value.is_number_integer())
        return value.is_number_unsigned()
            ? qint64(std::min<quint64>(value.get<quint64>(), std::numeric_limits<qint64>::max()))
            : value.get<qint64>();
    if (value.is_number_float()) {
        // Cut towards zero: 7.9 gives 7 and -7.9 gives -7.
        const double number = std::trunc(value.get<double>());
        if (!std::isfinite(number))
            return 0;
        // Converting a double outside the range of qint64 is undefined, so the ends are capped
        // first. The bound lies a little below 2^63, about 9.223e18, so values between the two
        // also become the maximum.
        if (number >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (number <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(number);
    }
    return 0;
}

// The object elements of a list; not a list gives none.
QList<const Json *> objects(const Json &value)
{
    // The pointers lead into the given value, so the list is for use at once, while that value
    // still lives.
    QList<const Json *> list;
    if (value.is_array()) {
        for (const Json &element : value) {
            if (element.is_object())
                list.append(&element);
        }
    }
    return list;
}

QStringList texts(const Json &value)
{
    QStringList list;
    if (value.is_array()) {
        for (const Json &element : value) {
            if (element.is_string())
                list.append(saneText(asString(element)));
        }
    }
    return list;
}

TestQuestion questionFrom(const Json &map)
{
    TestQuestion question { text(map, "id"), text(map, "question"), {} };
    const Json &options = member(map, "options");
    if (options.is_array()) {
        // Counts all elements, not just the kept ones: for ["A", 5, "B"] the options get positions
        // 0 and 2. Moving the increment into the condition would make answers name the wrong
        // option.
        int position = 0;
        for (const Json &option : options) {
            if (option.is_string())
                question.options.append({ position, saneText(asString(option)) });
            ++position;
        }
    }
    return question;
}

} // namespace

// The values are matched to the fields by position, here and in the other braced returns.
// Reordering fields of the same type in the header would still compile and silently swap them.
TrainingLesson TrainingLesson::fromMap(const Json &map)
{
    return { text(map, "id"), text(map, "title"), text(map, "body"), jsonIsTrue(map, "read") };
}

TrainingScenario TrainingScenario::fromMap(const Json &map)
{
    return { text(map, "id"), text(map, "title"), text(map, "goal"), text(map, "clientCard") };
}

bool TrainingAssignment::isActive() const
{
    return status == QLatin1String("assigned") || status == QLatin1String("in_progress");
}

TrainingAssignment TrainingAssignment::fromMap(const Json &map)
{
    return { text(map, "id"), text(map, "kind"), text(map, "ref"), text(map, "title"),
        text(map, "status") };
}

TrainingResult TrainingResult::fromMap(const Json &map)
{
    return { text(map, "kind"), jsonIsTrue(map, "passed"), whole(map, "score"), whole(map, "total"),
        text(map, "id") };
}

TrainingProgress TrainingProgress::fromMap(const Json &value)
{
    return { whole(value, "lessonsTotal"), whole(value, "lessonsRead"),
        jsonIsTrue(value, "testPassed"), whole(value, "drillsPassed"), whole(value, "drillsNeeded"),
        jsonIsTrue(value, "clearedForCalls") };
}

TrainingMe TrainingMe::fromMap(const Json &map)
{
    return { text(map, "name"), TrainingProgress::fromMap(member(map, "progress")) };
}

TestStart TestStart::fromMap(const Json &map)
{
    TestStart start { text(map, "attemptId"), text(map, "mode"), {} };
    for (const Json *question : objects(member(map, "questions")))
        start.questions.append(questionFrom(*question));
    return start;
}

TestResult TestResult::fromMap(const Json &map)
{
    return { whole(map, "score"), whole(map, "total"), whole(map, "blockingErrors"),
        jsonIsTrue(map, "passed") };
}

DrillStart DrillStart::fromMap(const Json &map)
{
    return { text(map, "runId"), TrainingScenario::fromMap(member(map, "scenario")) };
}

DrillReview DrillReview::fromMap(const Json &value)
{
    DrillReview review;
    for (const Json *block : objects(member(value, "blocking")))
        review.blocking.append({ text(*block, "rule"), text(*block, "quote") });
    review.good = texts(member(value, "good"));
    review.growth = text(value, "growth");
    review.phrase = text(value, "phrase");
    review.note = text(value, "note");
    return review;
}

DrillResult DrillResult::fromMap(const Json &map)
{
    return { jsonIsTrue(map, "passed"), DrillReview::fromMap(member(map, "review")) };
}

Attestation Attestation::fromMap(const Json &map)
{
    Attestation attestation { text(map, "id"), text(map, "userId"), text(map, "userName"),
        text(map, "status"), std::nullopt };
    // Only a string sets the decision. Null or a missing key leaves it without a value, which
    // differs from a decision that is present but empty.
    const Json &decision = member(map, "decision");
    if (decision.is_string())
        attestation.decision = saneText(asString(decision));
    return attestation;
}

} // namespace lapidor
