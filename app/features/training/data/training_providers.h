#pragma once

#include "core/state/providers.h"
#include "features/training/data/training_store.h"

#include <memory>

namespace lapidor {

// The store over the current REST client; rebuilt when the client changes.
extern const Provider<std::shared_ptr<TrainingStore>> trainingStoreProvider;

// Fetched when a screen first watches them, dropped when the last one closes.
extern const FutureProvider<QList<TrainingLesson>> trainingLessonsProvider;
extern const FutureProvider<QList<TrainingScenario>> trainingScenariosProvider;
extern const FutureProvider<QList<TrainingAssignment>> trainingAssignmentsProvider;
extern const FutureProvider<QList<TrainingResult>> trainingResultsProvider;
extern const FutureProvider<TrainingMe> trainingMeProvider;
extern const FutureProvider<QList<Attestation>> attestationsProvider;

} // namespace lapidor
