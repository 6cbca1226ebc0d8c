#pragma once

// Training as the server sends it. Every record is read leniently: a missing key, null or a
// value of another JSON type gives the field's default, so reading never fails.

#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

struct TrainingLesson
{
    QString id;
    QString title;
    QString body;
    bool read = false;

    static TrainingLesson fromMap(const Json &map);
};

struct TrainingScenario
{
    QString id;
    QString title;
    QString goal;
    QString clientCard;

    static TrainingScenario fromMap(const Json &map);
};

struct TrainingAssignment
{
    QString id;
    QString kind; // "lesson", "test" or "drill"
    QString ref; // the lesson, test or scenario assigned
    QString title; // may be empty: screens show ref then
    QString status; // "assigned", "in_progress" or "done"

    // Still to do: "assigned" or "in_progress".
    bool isActive() const;

    static TrainingAssignment fromMap(const Json &map);
};

struct TrainingResult
{
    QString kind;
    bool passed = false;
    qint64 score = 0;
    qint64 total = 0;
    QString id; // the attempt's, so that a list holds each attempt once

    static TrainingResult fromMap(const Json &map);
};

struct TrainingProgress
{
    qint64 lessonsTotal = 0;
    qint64 lessonsRead = 0;
    bool testPassed = false;
    qint64 drillsPassed = 0;
    qint64 drillsNeeded = 0;
    bool clearedForCalls = false;

    // Any JSON value; not an object gives all zeros and false.
    static TrainingProgress fromMap(const Json &value);
};

struct TrainingMe
{
    QString name;
    TrainingProgress progress;

    static TrainingMe fromMap(const Json &map);
};

// A text option of a question. The position is its index in the server's option list, where
// non-text values also take a place: answers name options by it, so the server scores the
// option that was shown.
struct TestOption
{
    int position = 0;
    QString text;
};

struct TestQuestion
{
    QString id;
    QString question;
    QList<TestOption> options; // the text options only, in server order
};

struct TestStart
{
    QString attemptId;
    QString mode;
    QList<TestQuestion> questions;

    bool isAttest() const { return mode == QLatin1String("attest"); }

    static TestStart fromMap(const Json &map);
};

struct TestResult
{
    qint64 score = 0;
    qint64 total = 0;
    qint64 blockingErrors = 0;
    bool passed = false;

    static TestResult fromMap(const Json &map);
};

struct DrillStart
{
    QString runId;
    TrainingScenario scenario;

    static DrillStart fromMap(const Json &map);
};

struct ReviewBlock
{
    QString rule;
    QString quote; // may be empty
};

struct DrillReview
{
    QList<ReviewBlock> blocking;
    QStringList good;
    QString growth;
    QString phrase;
    QString note;

    // Any JSON value; not an object gives an empty review.
    static DrillReview fromMap(const Json &value);
};

struct DrillResult
{
    bool passed = false;
    DrillReview review;

    static DrillResult fromMap(const Json &map);
};

struct Attestation
{
    QString id;
    QString userId;
    QString userName; // may be empty: screens show userId then
    QString status;
    std::optional<QString> decision; // "ok", "watch" or "retrain" once closed

    bool isOpen() const { return status == QLatin1String("open"); }

    static Attestation fromMap(const Json &map);
};

} // namespace lapidor
