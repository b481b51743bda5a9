/*
 * Answers batches of token lookups over one libpq connection without waiting for the server's
 * replies. Each call does what it can at once and returns which socket readiness the event loop
 * should await before calling advance() again. The stages go from connecting through setting up
 * and preparing to idle; send() then starts a batch, and advance() returns to idle once its rows
 * have become answers. Only one statement is under way at a time, and failures are thrown as
 * StoreUnavailable.
 */
#include "store/postgres/token_channel.h"

#include <poll.h>

#include "store/postgres/database.h"
#include "store/postgres/token_batch.h"
#include "store/store_unavailable.h"

namespace cbn::svc::pg {

namespace {
constexpr const char* kStatement = "token_batch";
// As the waiting lookups' own connections: the plan made at the first run
// is kept (see PostgresStores).
constexpr const char* kSetup = "SET client_min_messages = warning; SET plan_cache_mode = force_generic_plan";
}  // namespace

AsyncTokenChannel::AsyncTokenChannel(const std::string& url) {
  conn_ = PQconnectStart(url.c_str());
  if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) {
    const std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
    // A constructor that throws gets no destructor call, so the connection is released here, after
    // its message has been copied. libpq needs PQfinish even when the start failed.
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    throw StoreUnavailable("token channel: " + msg);
  }
}

AsyncTokenChannel::~AsyncTokenChannel() {
  for (PGresult* r : results_) PQclear(r);
  if (conn_) PQfinish(conn_);
}

void AsyncTokenChannel::fail(const std::string& what) {
  std::string msg = PQerrorMessage(conn_);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  throw StoreUnavailable("token channel: " + what + (msg.empty() ? "" : ": " + msg));
}

TokenChannel::Wait AsyncTokenChannel::flush() {
  const int r = PQflush(conn_);
  if (r < 0) fail("send");
  // PQflush returns 1 while data is still unsent and 0 once all of it has gone out.
  flushing_ = r == 1;
  return flushing_ ? Wait::writable : Wait::readable;
}

bool AsyncTokenChannel::read_results() {
  for (;;) {
    if (PQconsumeInput(conn_) != 1) fail("receive");
    while (PQisBusy(conn_) == 0) {
      PGresult* r = PQgetResult(conn_);
      // A null result marks the end of the statement; libpq accepts no new one until it has been
      // read.
      if (!r) return true;
      results_.push_back(r);
    }
    // libpq reads once per call: bytes left in the socket would bring the
    // loop no new readiness to wake it (its waits are edge-triggered).
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
  }
}

TokenChannel::Wait AsyncTokenChannel::advance() {
  if (stage_ == Stage::connecting) {
    switch (PQconnectPoll(conn_)) {
      case PGRES_POLLING_READING: return Wait::readable;
      case PGRES_POLLING_WRITING: return Wait::writable;
      case PGRES_POLLING_OK: break;
      default: fail("connect");
    }
    if (PQsetnonblocking(conn_, 1) != 0) fail("non-blocking mode");
    if (PQsendQuery(conn_, kSetup) != 1) fail("set up");
    stage_ = Stage::setting_up;
    return flush();
  }
  if (stage_ == Stage::idle) return Wait::nothing;
  if (flushing_) {
    // libpq may need to read before it can write more.
    if (PQconsumeInput(conn_) != 1) fail("receive");
    return flush();
  }
  if (!read_results()) return Wait::readable;
  std::vector<PGresult*> results;
  results.swap(results_);
  bool ok = true;
  for (PGresult* r : results) {
    const auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) ok = false;
  }
  if (stage_ == Stage::asking && results.size() != 1) ok = false;
  if (ok && stage_ == Stage::asking) {
    // Result takes over the PGresult, so the list is cleared to keep the loop below from freeing
    // it again.
    const Result r(results.front());
    results.clear();
    const TokenRows rows(r);
    answers_.clear();
    answers_.reserve(asks_.size());
    // Answers keep the order of the asks, and two asks with the same hash share one row.
    for (const auto& a : asks_) answers_.push_back(rows.principal(a.token_hash, a.kind, a.now_us));
  }
  for (PGresult* r : results) PQclear(r);
  if (!ok) fail("statement");
  switch (stage_) {
    case Stage::setting_up:
      if (PQsendPrepare(conn_, kStatement, kTokenBatchSql, 1, nullptr) != 1) fail("prepare");
      stage_ = Stage::preparing;
      return flush();
    case Stage::preparing:
    case Stage::asking: stage_ = Stage::idle; return Wait::nothing;
    default: return Wait::nothing;
  }
}

TokenChannel::Wait AsyncTokenChannel::send(const std::vector<Ask>& asks) {
  if (stage_ != Stage::idle) throw StoreUnavailable("token channel: a statement is on its way");
  // Copied because the asks are needed again when the rows arrive, after this call has returned.
  asks_ = asks;
  answers_.clear();
  std::vector<const std::string*> hashes;
  hashes.reserve(asks_.size());
  for (const auto& a : asks_) hashes.push_back(&a.token_hash);
  const std::string array = token_hash_array(hashes);
  const char* values[] = {array.c_str()};
  if (PQsendQueryPrepared(conn_, kStatement, 1, values, nullptr, nullptr, 0) != 1) fail("send");
  stage_ = Stage::asking;
  return flush();
}

std::vector<std::optional<Principal>> AsyncTokenChannel::answers() { return std::move(answers_); }

}  // namespace cbn::svc::pg
