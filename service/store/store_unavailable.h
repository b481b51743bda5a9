#pragma once
// The metadata store cannot be reached just now (the database is down or
// restarting, or the connection dropped): the request may succeed if tried
// again in a moment, so it is no fault of the request nor of the service.
#include <stdexcept>
#include <string>

namespace cbn::svc {

class StoreUnavailable : public std::runtime_error {
 public:
  explicit StoreUnavailable(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace cbn::svc
