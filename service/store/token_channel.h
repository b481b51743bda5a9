#pragma once
// Token lookups asked and answered without blocking, for an event loop that
// waits on the database's socket among its connections' sockets: a lookup
// then costs the loop no hand-over to another thread and back, which on a
// busy machine cost more than the lookup. One thread drives a channel.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"

namespace cbn::svc {

class TokenChannel {
 public:
  struct Ask {
    std::string token_hash;
    TokenKind kind = TokenKind::access;
    std::int64_t now_us = 0;
  };
  // What the channel waits for before it can go on.
  enum class Wait { readable, writable, nothing };

  virtual ~TokenChannel() = default;
  // The socket to wait on; it may change while the channel connects. A new
  // channel waits for it to be writable first.
  virtual int socket() const = 0;
  // Goes on once the socket is ready for what the last call asked.
  // Throws StoreUnavailable when the connection is lost or refused.
  virtual Wait advance() = 0;
  // Connected, with no statement on its way: asks may be sent.
  virtual bool idle() const = 0;
  // Sends one statement for every ask (only when idle); advance() until it
  // waits for nothing, then answers() holds each ask's principal, or none
  // for a token that is unknown, of the other kind or expired.
  virtual Wait send(const std::vector<Ask>& asks) = 0;
  virtual std::vector<std::optional<Principal>> answers() = 0;
};

}  // namespace cbn::svc
