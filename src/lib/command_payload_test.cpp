// The fast reader of command arguments against the JSON parser it stands in
// for: every reader of a key answers the same value or the same error.
#include "lib/command_payload.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/arg_reader.h"

namespace cbn::desktop {
namespace {

using nlohmann::json;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What one reader makes of the key "blob": its value or its error text.
std::string outcome(const Payload& payload, const std::function<json(const ArgReader&)>& read) {
  try {
    return "ok " + read(ArgReader("save_local_vault_blob", payload)).dump();
  } catch (const InvalidArgument& e) {
    return std::string("error ") + e.what();
  }
}

const std::vector<std::pair<std::string, std::function<json(const ArgReader&)>>> kReaders = {
    {"byte_list",
     [](const ArgReader& a) {
       return json(a.byte_list("blob"));
     }},
    {"text",
     [](const ArgReader& a) {
       return json(a.text("blob"));
     }},
    {"optional_text",
     [](const ArgReader& a) {
       auto v = a.optional_text("blob");
       return v ? json(*v) : json(nullptr);
     }},
    {"u16",
     [](const ArgReader& a) {
       return json(a.u16("blob"));
     }},
    {"optional_u32",
     [](const ArgReader& a) {
       auto v = a.optional_u32("blob");
       return v ? json(*v) : json(nullptr);
     }},
    {"record",
     [](const ArgReader& a) {
       return a.record("blob", "a sequence");
     }},
    {"id",
     [](const ArgReader& a) {
       return json(a.text("id"));
     }},
};

void expect_same_as_json_parser(const std::string& text) {
  SCOPED_TRACE(text);
  const json reference = json::parse(text, nullptr, false);
  const std::optional<json> fast = parse_command_arguments(bytes_of(text));
  ASSERT_EQ(fast.has_value(), !reference.is_discarded());
  if (!fast) return;
  const Payload by_parser(reference), by_fast(*fast);
  for (const auto& [name, read] : kReaders) {
    EXPECT_EQ(outcome(by_fast, read), outcome(by_parser, read)) << name;
  }
}

TEST(CommandPayloadTest, AnswersAsTheJsonParserDoes) {
  const char* cases[] = {
      // Byte arrays, as the page writes them and with white space.
      R"({"id":"v","blob":[0,1,9,10,99,100,255]})",
      R"({"blob":[]})",
      R"({"blob":[ ]})",
      " \t\n{ \"blob\" : [ 1 , 2 ,3\r\n] , \"id\" : \"v\" } \n",
      "\xEF\xBB\xBF{\"blob\":[1]}",
      // Arrays the fast path leaves to the parser: out of range, signs,
      // fractions, exponents, other element types.
      R"({"blob":[256]})",
      R"({"blob":[1000]})",
      R"({"blob":[99999999999999999999]})",
      R"({"blob":[-1]})",
      R"({"blob":[-0]})",
      R"({"blob":[1.5]})",
      R"({"blob":[1e2]})",
      R"({"blob":[1,"x"]})",
      R"({"blob":["1"]})",
      R"({"blob":[[1]]})",
      R"({"blob":[1,null]})",
      // Not arrays at all.
      R"({"blob":"AAH/"})",
      R"({"blob":null})",
      R"({"blob":7})",
      R"({"blob":{"0":1}})",
      R"({"blob":true})",
      R"({})",
      R"({"id":"v"})",
      // Repeated keys: the last counts.
      R"({"blob":[0],"blob":[1,2]})",
      R"({"blob":[0],"blob":"x"})",
      R"({"blob":"x","blob":[3]})",
      // Other top-level values: no keys at all.
      R"([1,2,3])",
      R"("blob")",
      R"(null)",
      // Strings that hold brackets, quotes and escapes beside a byte array.
      R"({"a":{"b":[1,"]}"]},"k\"ey":"[","blob":[2]})",
      R"({"id":"\u0076\\","blob":[4]})",
      // Brackets after the byte array.
      R"({"blob":[1,2],"more":[4,5]})",
      R"({"blob":[7],"id":"]"})",
      R"({"blob":[1,2],"n":[3],"id":"v"})",
      // Not JSON: each must fail as a whole.
      "",
      "   ",
      R"({"blob":[01]})",
      R"({"blob":[1,]})",
      R"({"blob":[,1]})",
      R"({"blob":[1 2]})",
      R"({"blob":[1,2})",
      R"({"blob":[1])",
      R"({"blob":[1]}})",
      R"({"blob":[1]} x)",
      R"({"blob":[1],})",
      R"({"blob"[1]})",
      R"({blob:[1]})",
      R"({"blob":tru})",
      R"({"blob":[1],"id":})",
      R"({"blob":[1] "id":"v"})",
      "{\"id\":\"\xff\",\"blob\":[1]}",
      "{\"blob\":[1\x01]}",
      R"({"blob":[1]/*c*/})",
  };
  for (const char* text : cases) expect_same_as_json_parser(text);
}

TEST(CommandPayloadTest, LargeBlobDecodesToTheSameBytes) {
  std::vector<std::uint8_t> blob(1 << 20);
  std::mt19937 random(7);
  for (auto& b : blob) b = static_cast<std::uint8_t>(random());
  const std::string text = json{{"id", "v"}, {"blob", blob}}.dump();
  const std::optional<json> fast = parse_command_arguments(bytes_of(text));
  ASSERT_TRUE(fast.has_value());
  ASSERT_TRUE((*fast)["blob"].is_binary());  // no element per byte
  EXPECT_EQ(ArgReader("save_local_vault_blob", Payload(*fast)).byte_list("blob"), blob);

  // A later value with a bracket in it: read the careful way, to the same bytes.
  const std::string later = json{{"blob", blob}, {"note", "]"}}.dump();
  const std::optional<json> careful = parse_command_arguments(bytes_of(later));
  ASSERT_TRUE(careful.has_value());
  EXPECT_EQ((*careful)["note"], "]");
  EXPECT_EQ(ArgReader("save_local_vault_blob", Payload(*careful)).byte_list("blob"), blob);
}

}  // namespace
}  // namespace cbn::desktop
