#pragma once
// The PostgreSQL store of a service run as several instances: one class per
// record family, all on one pool of connections to the shared database.
#include <string>

#include "store/postgres/database.h"
#include "store/postgres/postgres_feedback_store.h"
#include "store/postgres/postgres_metadata_store.h"
#include "store/postgres/postgres_oidc_store.h"
#include "store/postgres/postgres_publishing_store.h"
#include "store/postgres/postgres_shared_state.h"
#include "store/postgres/postgres_sharing_store.h"
#include "store/postgres/postgres_support_store.h"

namespace cbn::svc {

struct PostgresStores {
  // Connects, and brings the schema up to date first.
  PostgresStores(const std::string& url, std::size_t connections,
                 std::size_t token_batches_in_flight = pg::kTokenBatchesInFlight);
  PostgresStores(const PostgresStores&) = delete;
  PostgresStores& operator=(const PostgresStores&) = delete;

  pg::Pool pool;
  // The token lookups have connections of their own, one per batch on its
  // way, where statements keep the plan made at their first run: the
  // lookup's plan is the same for any batch, and planning it afresh at every
  // run (as a list of values makes the planner do) cost it more than the
  // lookup itself.
  pg::Pool lookups;
  PostgresMetadataStore meta;
  PostgresPublishingStore publishing{pool};
  PostgresSharingStore sharing{pool};
  PostgresFeedbackStore feedback{pool};
  PostgresOidcStore oidc{pool};
  PostgresSupportStore support{pool};
  PostgresSharedState shared{pool};
};

}  // namespace cbn::svc
