#pragma once
// Token lookups on a connection of their own in libpq's non-blocking mode,
// driven by one event loop (see store/token_channel.h).
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "store/token_channel.h"

namespace cbn::svc::pg {

class AsyncTokenChannel final : public TokenChannel {
 public:
  // Starts connecting; advance() goes on with it. Throws StoreUnavailable
  // when the connection cannot even be started.
  explicit AsyncTokenChannel(const std::string& url);
  ~AsyncTokenChannel() override;
  AsyncTokenChannel(const AsyncTokenChannel&) = delete;
  AsyncTokenChannel& operator=(const AsyncTokenChannel&) = delete;

  int socket() const override { return PQsocket(conn_); }
  Wait advance() override;
  bool idle() const override { return stage_ == Stage::idle; }
  Wait send(const std::vector<Ask>& asks) override;
  std::vector<std::optional<Principal>> answers() override;

 private:
  enum class Stage { connecting, setting_up, preparing, idle, asking };
  // Sends what libpq holds; then the answer is awaited.
  Wait flush();
  // Reads what arrived; true once every result of the statement is in.
  bool read_results();
  [[noreturn]] void fail(const std::string& what);

  PGconn* conn_ = nullptr;
  Stage stage_ = Stage::connecting;
  bool flushing_ = false;
  std::vector<PGresult*> results_;
  std::vector<Ask> asks_;
  std::vector<std::optional<Principal>> answers_;
};

}  // namespace cbn::svc::pg
