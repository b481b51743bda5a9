#pragma once
// The store's results carry its one error type.
#include "common/result.h"
#include "local_store/errors.h"

namespace cbn::local_store {

template <class T>
using Result = cbn::Result<T, LocalStoreError>;

}  // namespace cbn::local_store
