#pragma once
// Reclaims objects that no record names: left by a stop between an
// object's write and its record, or by a removal that did not finish; in a
// store that keeps versions, also uploads never completed and versions no
// record names.
#include <chrono>
#include <cstddef>

#include "store/metadata_store.h"
#include "store/object_store.h"

namespace cbn::svc {

// Removes every unnamed object last written at least min_age ago, so an
// upload still on its way to its record is never touched. Answers the
// number removed.
std::size_t sweep_unreferenced_objects(MetadataStore& meta, ObjectStore& objects, std::chrono::seconds min_age);

}  // namespace cbn::svc
