#pragma once
// The page channel: how the page's calls reach the host and come back. The
// web process module (page_channel_module.cpp) gives the app's page one
// function, which the page bridge takes before any page script runs:
//
//   __CBN_PAGE_CHANNEL__(route, name, headers, body, done, byteList)
//     route     "command" (a command of the table) or "bridge" (zoom,
//               clipboard picture)
//     name      the command's or the bridge call's name
//     headers   [name, value, name, value, ...]
//     body      a Uint8Array or ArrayBuffer, sent as it is; or the JSON text
//               of the call in parts, strings as they are and Uint8Arrays
//               written as byte lists (byte_list.h); or nothing
//     done      called once: done(status, bytes, isByteList) with the host's
//               answer (200 with the JSON result, 400 with the error) as
//               UTF-8 text, or done(0, text) when the host could not be
//               reached
//     byteList  true: a 200 answer that is a byte list comes as its bytes,
//               and isByteList is true
//
// Each call is one engine message from the page to its web view, answered by
// one reply; the body and the answer travel as sealed memory files
// (shared_body.h), the first descriptor of each message.

namespace cbn::desktop::page_channel {

inline constexpr const char* kGlobal = "__CBN_PAGE_CHANNEL__";
// Only the app's own pages get the function.
inline constexpr const char* kAppPrefix = "cbn://app/";

// route, name, headers as (name, value) pairs.
inline constexpr const char* kCallMessage = "cbn-page-call";
inline constexpr const char* kCallParameters = "(ssa(ss))";

// The answer's status.
inline constexpr const char* kAnswerMessage = "cbn-page-answer";
inline constexpr const char* kAnswerParameters = "(u)";

inline constexpr const char* kCommandRoute = "command";
inline constexpr const char* kBridgeRoute = "bridge";

}  // namespace cbn::desktop::page_channel
