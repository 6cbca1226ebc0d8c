/*
 * Exposes the training reads to screens as auto-disposed futures over one shared TrainingStore.
 * Each future watches the store provider, which watches the API client, so a new client passes
 * down the chain and leads to fresh fetches.
 */
#include "features/training/data/training_providers.h"

#include "core/network/backend_api_client_provider.h"

namespace lapidor {

const Provider<std::shared_ptr<TrainingStore>> trainingStoreProvider {
    [](Ref &ref) { return std::make_shared<TrainingStore>(ref.watch(backendApiClientProvider)); },
    "trainingStoreProvider"
};

// The store's task is handed back without being awaited here. It keeps its own copy of the client
// pointer, so it doesn't depend on the store living until the answer comes.
const FutureProvider<QList<TrainingLesson>> trainingLessonsProvider {
    [](Ref &ref) { return ref.watch(trainingStoreProvider)->lessons(); }, autoDisposeTag,
    "trainingLessonsProvider"
};

const FutureProvider<QList<TrainingScenario>> trainingScenariosProvider {
    [](Ref &ref) { return ref.watch(trainingStoreProvider)->scenarios(); }, autoDisposeTag,
    "trainingScenariosProvider"
};

const FutureProvider<QList<TrainingAssignment>> trainingAssignmentsProvider {
    [](Ref &ref) { return ref.watch(trainingStoreProvider)->myAssignments(); }, autoDisposeTag,
    "trainingAssignmentsProvider"
};

const FutureProvider<QList<TrainingResult>> trainingResultsProvider {
    [](Ref &ref) { return ref.watch(trainingStoreProvider)->results(); }, autoDisposeTag,
    "trainingResultsProvider"
};

const FutureProvider<TrainingMe> trainingMeProvider {
    [](Ref &ref) { return ref.watch(trainingStoreProvider)->me(); }, autoDisposeTag,
    "trainingMeProvider"
};

// createAttestation and closeAttestation in the store do not refresh this list themselves.
const FutureProvider<QList<Attestation>> attestationsProvider {
    [](Ref &ref) { return ref.watch(trainingStoreProvider)->attestations(); }, autoDisposeTag,
    "attestationsProvider"
};

} // namespace lapidor
