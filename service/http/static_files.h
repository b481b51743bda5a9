#pragma once
// The built web app on the service's own origin, with the single-page
// fallback to index.html for the app's routes.
#include <filesystem>
#include <optional>

#include "http/message.h"

namespace cbn::svc::http {

class StaticFiles {
 public:
  explicit StaticFiles(std::optional<std::filesystem::path> root);
  // Answers every GET that no API route took.
  void serve(const Req& req, Res& res) const;

 private:
  std::optional<std::filesystem::path> root_;
};

}  // namespace cbn::svc::http
