// Rig files: refused with a message that names the bad key.
#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "emu_fixture.h"

namespace kiv::emu::test {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// A text of n "é", each two bytes in UTF-8.
std::string eAcute(size_t n) {
  // Repeats the two-byte sequence n times, so the text is n characters but 2n bytes; the
  // key-length cases below use it to show that the limit counts characters.
  std::string text;
  for (size_t i = 0; i < n; ++i) text += "\xc3\xa9";
  return text;
}

TEST(RigTest, SmallRigLoadsWithModelDefaults) {
  Rig rig = parseRig(kSmallRig, "small");
  ASSERT_EQ(rig.enclosures.size(), 1u);
  const EnclosureSpec& e = rig.enclosures[0];
  // The rig text names only the model key; product text and the four fan elements in the initial
  // state are filled in by the loader.
  EXPECT_STREQ(e.model->key, "yol");
  EXPECT_EQ(e.product, "Storage Yol");
  EXPECT_EQ(e.initialState["elements"]["fans"].size(), 4u);
  EXPECT_EQ(rig.disks[3].vendor, "ATA");
  EXPECT_EQ(rig.disks[2].paths[0].physicalDrive, 0);
}

TEST(RigTest, DemoRigLoads) {
  const char* src = std::getenv("KIV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  // The assertion above stops the test when KIV_SOURCE_DIR is unset, before the path is built from
  // a null pointer.
  Rig rig = loadRig(std::string(src) + "/rigs/demo.json");
  EXPECT_EQ(rig.enclosures.size(), 2u);
  // Compares the model pointers, so the two enclosures must refer to different model entries.
  EXPECT_NE(rig.enclosures[0].model, rig.enclosures[1].model);
}

// rigs/models holds one enclosure of each model module, named after it.
TEST(RigTest, ModelRigsHoldOneEnclosureOfTheirModule) {
  const char* src = std::getenv("KIV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  // Each file under rigs/models maps to the model keys its single enclosure may use; the wrn file
  // may hold any of three models.
  const std::map<std::string, std::set<std::string>> modules = {
      {"wrn", {"brisa", "tavin", "tavin_1"}}, {"hrn", {"marlo"}}, {"glr", {"osric"}}, {"yol", {"yol"}},
      {"plv", {"plv"}}, {"plv_isim", {"plv_isim"}}, {"zas", {"zas"}}};
  for (const auto& [module, models] : modules) {
    Rig rig = loadRig(std::string(src) + "/rigs/models/" + module + ".json");
    ASSERT_EQ(rig.enclosures.size(), 1u) << module;
    // count is 0 or 1 here, so this fails when the enclosure's model is outside the module's set.
    EXPECT_TRUE(models.count(rig.enclosures[0].model->key)) << module;
    EXPECT_FALSE(rig.enclosures[0].disks.empty()) << module;
  }
}

// Each case patches the small rig with a JSON Patch and expects a RigError naming the path of the
// bad key and the reason. The block bounds follow from a disk holding under 2^64 bytes: 2^64 / 512
// = 36028797018963968 blocks, so the largest allowed is one less; with 4096-byte blocks, 2^64 /
// 4096 = 4503599627370496. Values past the largest signed 64-bit integer draw the same range
// message.
TEST(RigTest, BadRigsNameTheKey) {
  struct Case {
    const char* change;  // a JSON patch over the small rig
    const char* message;
  } cases[] = {
      {R"([{"op":"add","path":"/port","value":1}])", "port: unknown key"},
      {R"([{"op":"add","path":"/enclosures/0/sims/1/sasAdress","value":"x"}])",
       "enclosures[0].sims[1].sasAdress: unknown key"},
      {R"([{"op":"replace","path":"/enclosures/0/model","value":"xyz"}])", "enclosures[0].model: unknown model"},
      {R"([{"op":"replace","path":"/enclosures/0/sims/0/port","value":2}])",
       "enclosures[0].sims[0].port: must be between 0 and 1"},
      {R"([{"op":"replace","path":"/enclosures/0/sims/0/revision","value":"12"}])",
       "enclosures[0].sims[0].revision: must be 4 characters"},
      // A range of one value names that value.
      {R"([{"op":"add","path":"/enclosures/0/productCode","value":"ABC"}])",
       "enclosures[0].productCode: must be 4 characters"},
      {R"([{"op":"replace","path":"/ports","value":1}])", "enclosures[0].sims[1].port: must be 0"},
      {R"([{"op":"add","path":"/enclosures/0/enclosureElement","value":7}])",
       "enclosures[0].enclosureElement: must be an object of element index (0) to element, or an array"},
      {R"([{"op":"add","path":"/controllers","value":[{"id":"mr0","kind":"megaraid","version":["07.01"]}]}])",
       "controllers[0].version: must hold 2 entries"},
      {R"([{"op":"replace","path":"/ports","value":0}])", "enclosures[0].sims[0].port: the rig has no port"},
      // The version texts are texts as any other: no NUL that would end them early.
      {R"([{"op":"add","path":"/controllers","value":[{"id":"mr0","kind":"megaraid","version":["07\u000001","00"]}]}])",
       "controllers[0].version[0]: must be printable ASCII"},
      {R"([{"op":"replace","path":"/enclosures/0/logicalId","value":"5001e67700aa20zz"}])",
       "enclosures[0].logicalId: must be 16 hexadecimal digits"},
      {R"([{"op":"replace","path":"/disks/1/paths/0/target","value":10}])",
       "disks[1].paths[0]: address already used by a"},
      {R"([{"op":"replace","path":"/disks/3/paths/0/physicalDrive","value":0}])",
       "disks[3].paths[0].physicalDrive: PhysicalDrive0 already used"},
      {R"([{"op":"replace","path":"/disks/0/slot","value":24}])", "disks[0].slot: enclosure e has no slot 24"},
      {R"([{"op":"replace","path":"/disks/0/enclosure","value":"nope"}])", "disks[0].enclosure: no enclosure nope"},
      {R"([{"op":"add","path":"/enclosures/0/fans","value":[{},{},{},{},{}]}])",
       "enclosures[0].fans: must hold 0 to 4 entries"},
      {R"([{"op":"add","path":"/enclosures/0/fans","value":[{"speed":1}]}])",
       "enclosures[0].fans[0].speed: unknown key"},
      {R"([{"op":"add","path":"/enclosures/0/fans","value":[{"status":"fine"}]}])",
       "enclosures[0].fans[0].status: must be one of"},
      {R"([{"op":"add","path":"/enclosures/0/slots","value":[{"linkSpeed":4}]}])",
       "enclosures[0].slots[0].linkSpeed: must be between 0 and 3"},
      {R"([{"op":"add","path":"/enclosures/0/modules","value":[{},{},{}]}])",
       "enclosures[0].modules: must hold 0 to 2 entries"},
      {R"([{"op":"add","path":"/enclosures/0/sims/0/widePorts","value":[{"attached":"hub"}]}])",
       "enclosures[0].sims[0].widePorts[0].attached: must be one of"},
      {R"([{"op":"add","path":"/enclosures/0/sims/1/serial","value":"123456789012345678901"}])",
       "enclosures[0].sims[1].serial: must be 0 to 20 characters"},
      {R"([{"op":"add","path":"/enclosures/0/phyCounters","value":[[1,2,3,4],[1,2,3]]}])",
       "enclosures[0].phyCounters[1]: must be 4 counters"},
      {R"([{"op":"add","path":"/enclosures/0/phyCounters","value":[[1,2,3,-4]]}])",
       "enclosures[0].phyCounters[0]: counters must be 0 to 4294967295"},
      {R"([{"op":"add","path":"/disks/0/interposer","value":"LSI SS2530"}])",
       "disks[0].interposer: only a SATA disk has one"},
      {R"([{"op":"remove","path":"/disks/0/naa"}])", "disks[0].naa: missing"},
      {R"([{"op":"replace","path":"/disks/0/blocks","value":"many"}])", "disks[0].blocks: must be an integer"},
      {R"([{"op":"replace","path":"/disks/2/id","value":"a"}])", "disks[2].id: duplicate id a, the id of disks[0].id"},
      // Every device id is one device's: enclosures, SIMs, disks and controllers alike.
      {R"([{"op":"replace","path":"/disks/0/id","value":"e.sim0"}])",
       "disks[0].id: duplicate id e.sim0, the id of enclosures[0].sims[0]"},
      {R"([{"op":"replace","path":"/disks/1/id","value":"e"}])",
       "disks[1].id: duplicate id e, the id of enclosures[0].id"},
      {R"([{"op":"add","path":"/controllers","value":[{"id":"e.sim1","kind":"megaraid"}]}])",
       "enclosures[0].sims[1]: duplicate id e.sim1, the id of controllers[0].id"},
      {R"([{"op":"add","path":"/enclosures/0/time","value":"2026-02-30 10:00:00"}])",
       "enclosures[0].time: must be a date"},
      {R"([{"op":"add","path":"/disks/0/portIdentifier","value":"wwn"}])",
       "disks[0].portIdentifier: must be one of"},
      {R"([{"op":"add","path":"/enclosures/0/sims/0/log","value":{"capacity":12}}])",
       "enclosures[0].sims[0].log.capacity: must be a multiple of 8 bytes"},
      {R"([{"op":"add","path":"/enclosures/0/sims/0/log","value":{"events":[[1]]}}])",
       "enclosures[0].sims[0].log.events[0]: must be [event code, parameter], each 0..255"},
      {R"([{"op":"add","path":"/enclosures/0/sims/0/log","value":{"quirk":"late"}}])",
       "enclosures[0].sims[0].log.quirk: must be one of"},
      {R"([{"op":"add","path":"/enclosures/0/sims/0/withoutPages","value":[256]}])",
       "enclosures[0].sims[0].withoutPages[0]: must be a page code 0..255"},
      {R"([{"op":"add","path":"/enclosures/0/sims/0/upstream","value":"x.sim0"}])",
       "enclosures[0].sims[0].upstream: no SIM x.sim0"},
      {R"([{"op":"add","path":"/enclosures/0/sims/1/upstream","value":"e.sim0"}])",
       "enclosures[0].sims[1].upstream: a SIM of the same enclosure"},
      // The midplane's serial field holds 20 characters: a longer serial is refused, not cut.
      {R"([{"op":"replace","path":"/enclosures/0/serial","value":"YOL-123456789012345678"}])",
       "enclosures[0].serial: must be 1 to 20 characters"},
      {R"([{"op":"add","path":"/enclosures/0/enclosureNumber","value":256}])",
       "enclosures[0].enclosureNumber: must be between 0 and 255"},
      {R"([{"op":"add","path":"/enclosures/0/fans","value":{"4":{}}}])",
       "enclosures[0].fans.4: must be an element index 0 to 3"},
      {R"([{"op":"add","path":"/enclosures/0/fans","value":{"01":{}}}])",
       "enclosures[0].fans.01: must be an element index 0 to 3"},
      {R"([{"op":"add","path":"/enclosures/0/fans","value":{"2":{"rpm":-1}}}])",
       "enclosures[0].fans.2.rpm: must be between 0 and 20470"},
      {R"([{"op":"add","path":"/enclosures/0/fans","value":7}])",
       "enclosures[0].fans: must be an object of element index (0 to 3) to element, or an array"},
      {R"([{"op":"add","path":"/disks/1/slot","value":3}])", "disks[1].slot: only a disk in an enclosure has one"},
      // A disk of 2^64 bytes or more, and integers past the largest s64: the
      // bounds are those of the disk's block length.
      {R"([{"op":"replace","path":"/disks/0/blocks","value":36028797018963968}])",
       "disks[0].blocks: must be between 1 and 36028797018963967 blocks of 512 bytes: a disk holds less than 2^64 "
       "bytes"},
      {R"([{"op":"replace","path":"/disks/1/blocks","value":4503599627370496}])",
       "disks[1].blocks: must be between 1 and 4503599627370495 blocks of 4096 bytes"},
      {R"([{"op":"replace","path":"/disks/0/blocks","value":0}])",
       "disks[0].blocks: must be between 1 and 36028797018963967 blocks of 512 bytes"},
      {R"([{"op":"replace","path":"/disks/1/blocks","value":0}])",
       "disks[1].blocks: must be between 1 and 4503599627370495 blocks of 4096 bytes"},
      {R"([{"op":"replace","path":"/disks/0/blocks","value":9223372036854775808}])",
       "disks[0].blocks: must be between 1 and 36028797018963967 blocks of 512 bytes"},
      {R"([{"op":"replace","path":"/disks/0/blocks","value":18446744073709551615}])",
       "disks[0].blocks: must be between 1 and 36028797018963967 blocks of 512 bytes"},
  };
  for (const auto& c : cases) {
    // dump() with no indent writes the whole patched rig on one line, which is why every expected
    // message is checked after the prefix "rig.json:1: ".
    std::string text = json::parse(kSmallRig).patch(json::parse(c.change)).dump();
    try {
      parseRig(text, "rig.json");
      // ADD_FAILURE rather than FAIL lets the loop go on to the remaining cases.
      ADD_FAILURE() << "accepted: " << c.change;
    } catch (const RigError& e) {
      // A patched rig is dumped on one line.
      EXPECT_NE(std::string(e.what()).find(std::string("rig.json:1: ") + c.message), std::string::npos)
          << e.what();
    }
  }
}

// Mistakes in the text itself name the file, the line and the key, never a
// raw JSON exception.
TEST(RigTest, MistakesInTheTextNameTheirLine) {
  // Lists 20,000 deep, 40 KB: refused where the nesting passes 16 levels.
  std::string deep = "{ \"ports\": 1,\n \"disks\":\n" + std::string(20000, '[') + std::string(20000, ']') + " }";
  std::string deepPath = "disks";
  for (int level = 3; level <= 17; ++level) deepPath += "[0]";
  // The fields are std::string, not const char*, because several texts hold a NUL byte built with
  // the s suffix, which a C string would end at.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {deep, "rig.json:3: " + deepPath + ": nested deeper than 16 levels"},
      {"{ \"ports\": 1,\n \"enclosures\": [ { \"" + std::string(33, 'k') + "\": 1 } ] }",
       "rig.json:2: enclosures[0]: a key of 33 characters: no key of a rig is longer than 32"},
      {"{ \"ports\": 1,\n \"" + std::string(32, 'k') + "\": 1 }", "rig.json:2: " + std::string(32, 'k') + ": unknown key"},
      // A key's length is counted in characters: "é" is one, of two bytes.
      {"{ \"ports\": 1,\n \"enclosures\": [ { \"" + eAcute(33) + "\": 1 } ] }",
       "rig.json:2: enclosures[0]: a key of 33 characters: no key of a rig is longer than 32"},
      {"{ \"ports\": 1,\n \"" + eAcute(17) + "\": 1 }", "rig.json:2: " + eAcute(17) + ": unknown key"},
      // A key no message could print as it is.
      {"{ \"ports\": 1,\n \"enclosures\": [ { \"id\\u0000\": 1 } ] }",
       "rig.json:2: enclosures[0]: a key holding a control character: no key of a rig does"},
      {"{\n \"ports\": 1e400,\n \"disks\": []\n}",
       "rig.json:2: ports: not valid JSON: number overflow parsing '1e400'"},
      {"{ \"ports\": 1,\n  \"enclosures\": [ { \"id\": \"e\",\n    \"phyCounters\": [ [ 0, 1,\n -1e400 ] ] } ] }",
       "rig.json:4: enclosures[0].phyCounters[0][2]: not valid JSON: number overflow parsing '-1e400'"},
      // Integers beyond 64 bits, whether a double holds them or not.
      {"{\n \"ports\": 18446744073709551616 }", "rig.json:2: ports: out of range: an integer of more than 64 bits"},
      {"{ \"ports\": 1,\n \"disks\": [ { \"blocks\": -9223372036854775809 } ] }",
       "rig.json:2: disks[0].blocks: out of range: an integer of more than 64 bits"},
      {"{ \"ports\": 1,\n \"disks\": [ { \"blocks\":\n 1" + std::string(400, '0') + " } ] }",
       "rig.json:3: disks[0].blocks: out of range: an integer of more than 64 bits"},
      // A NUL byte after the rig, between its tokens or in a string: the text
      // is read to its end.
      {"{ \"ports\": 1 }\n"s + '\0' + "{\"this is\": not json", "rig.json:2: not valid JSON: a NUL byte"},
      {"{ \"ports\": 1 }"s + '\0', "rig.json:1: not valid JSON: a NUL byte"},
      {"{ \"ports\": 1,\n"s + '\0' + " \"disks\": [] }", "rig.json:2: ports: not valid JSON: a NUL byte"},
      {"{ \"ports\": 1,\n \"enclosures\": [ { \"id\": \"e"s + '\0' + "\" } ] }",
       "rig.json:2: enclosures[0].id: not valid JSON: a NUL byte"},
      {"{ \"ports\": 1,\n\n  \"ports\": 2 }", "rig.json:3: ports: key given twice"},
      {"{ \"ports\": 1, \"enclosures\": [ {},\n { \"fans\": { \"1\": {}, \"1\": {} } } ] }",
       "rig.json:2: enclosures[1].fans.1: key given twice"},
      {"{ \"ports\": 1,\n \"disks\": [ { \"id\": \"d\" ,, } ] }", "rig.json:2: disks[0].id: not valid JSON: "},
      {"{ \"ports\": 1,\n \"disks\": [\n", "rig.json:3: disks[0]: not valid JSON: "},
  };
  for (const auto& c : cases) {
    try {
      parseRig(c.text, "rig.json");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const RigError& e) {
      // rfind with position 0 only tests for a prefix: the file, line, key path and reason must
      // start the message exactly. Messages that end in "not valid JSON: " leave the parser's own
      // detail unchecked.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      // A nlohmann::json exception's text carries "[json.exception…]"; its absence shows every
      // parse failure was turned into the loader's own message.
      EXPECT_EQ(std::string(e.what()).find("json.exception"), std::string::npos) << e.what();
    }
  }
}

TEST(RigTest, ValuesNameTheLineOfTheirKey) {
  // dump(2) writes each key on its own line, so the error must name a line other than 1.
  std::string text = json::parse(kSmallRig).dump(2);
  // 18 is the length of "\"revision\": \"0206\"": 10 for the quoted key, 2 for ": " and 6 for the
  // quoted value. The expected message places this first match in sims[1].
  text.replace(text.find("\"revision\": \"0206\""), 18, "\"revision\": \"26\"");
  // The value's line is one more than the newlines before it: with 40 newlines ahead of "26", the
  // message must say rig.json:41.
  size_t line = 1 + size_t(std::count(text.begin(), text.begin() + long(text.find("\"26\"")), '\n'));
  try {
    parseRig(text, "rig.json");
    ADD_FAILURE() << "accepted";
  } catch (const RigError& e) {
    EXPECT_EQ(std::string(e.what()), "rig.json:" + std::to_string(line) +
                                         ": enclosures[0].sims[1].revision: must be 4 characters");
  }
}

TEST(RigTest, NotJsonIsRefused) {
  // A text that ends inside an object is refused with RigError, not with a JSON exception.
  EXPECT_THROW(parseRig("{ \"ports\": ", "x"), RigError);
  try {
    loadRig("/nonexistent/rig.json");
    ADD_FAILURE() << "loaded";
  } catch (const RigError& e) {
    // A file that cannot be opened is reported with its path and the system's text for the error,
    // with no line number.
    EXPECT_EQ(std::string(e.what()), "/nonexistent/rig.json: cannot be read: No such file or directory");
  }
}

// Elements are named by index; the array form from element 0 still loads
// the same state.
TEST(RigTest, ElementsByIndexOrInOrder) {
  // Replaces the first enclosure's fans with the given JSON, loads the rig and returns the fans
  // list of the loaded initial state.
  auto elements = [](const char* fans) {
    json rig = json::parse(kSmallRig);
    rig["enclosures"][0]["fans"] = json::parse(fans);
    return parseRig(rig.dump(), "rig.json").enclosures[0].initialState["elements"]["fans"];
  };
  json byIndex = elements(R"({ "3": { "rpm": 0, "status": "critical" }, "1": { "ident": true } })");
  json inOrder = elements(R"([ {}, { "ident": true }, {}, { "rpm": 0, "status": "critical" } ])");
  // The index-keyed object and the array give equal lists: elements 0 and 2, named in neither
  // form, take the same defaults.
  EXPECT_EQ(byIndex, inOrder);
  ASSERT_EQ(byIndex.size(), 4u);
  EXPECT_EQ(byIndex[3]["rpm"], 0);
  // An empty object names no fan, so its element 0 is the model default; byIndex[0] must equal it,
  // and that default speed is 5000.
  EXPECT_EQ(byIndex[0], elements("{}")[0]);
  EXPECT_EQ(byIndex[0]["rpm"], 5000);
}

// A power supply switched off is installed but not in operation, unless the
// rig gives its status.
TEST(RigTest, PowerSupplyOff) {
  json rig = json::parse(kSmallRig);
  // Supply 0 is off with no status; supply 1 is off but gives "critical", which must win over the
  // off state.
  rig["enclosures"][0]["powerSupplies"] = {{"0", {{"off", true}}}, {"1", {{"off", true}, {"status", "critical"}}}};
  json ps = parseRig(rig.dump(), "rig.json").enclosures[0].initialState["elements"]["powerSupplies"];
  EXPECT_EQ(ps[0]["status"], "notAvailable");
  EXPECT_EQ(ps[1]["status"], "critical");
}

TEST(RigTest, LikelyMistakesLoadWithAWarning) {
  struct Case {
    const char* change;
    const char* warning;
  } cases[] = {
      {R"([{"op":"replace","path":"/enclosures/0/logicalId","value":"0000000000000000"}])",
       "rig.json:1: warning: enclosures[0].logicalId: all zero"},
      {R"([{"op":"add","path":"/enclosures/-","value":{"id":"f","model":"yol","serial":"YOL-1",
           "logicalId":"5001e67700bb2000","sims":[{"port":0,"path":0,"target":5,"sasAddress":"5001e67700bb203f",
           "revision":"0205","platformRevision":105}]}}])",
       "rig.json:1: warning: enclosures[1].serial: \"YOL-1\" is also the serial of enclosures[0].serial"},
      {R"([{"op":"replace","path":"/disks/2/serial","value":"S0V1A2B3"}])",
       "rig.json:1: warning: disks[2].serial: \"S0V1A2B3\" is also the serial of disks[0].serial"},
  };
  for (const auto& c : cases) {
    // Each patch loads; the test only requires exactly one warning, whose text must start with the
    // expected one.
    std::string text = json::parse(kSmallRig).patch(json::parse(c.change)).dump();
    Rig rig = parseRig(text, "rig.json");
    // ASSERT rather than EXPECT stops at the first case with the wrong count, before warnings[0]
    // is read from an empty list.
    ASSERT_EQ(rig.warnings.size(), 1u) << c.change;
    EXPECT_EQ(rig.warnings[0].rfind(c.warning, 0), 0u) << rig.warnings[0];
  }
}

// Every rig of the tree loads without a warning.
TEST(RigTest, RigsOfTheTreeLoadCleanly) {
  const char* src = std::getenv("KIV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  size_t rigs = 0;
  // Walks every .json file under rigs, subdirectories included; other files are skipped.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(src) + "/rigs")) {
    if (entry.path().extension() != ".json") continue;
    Rig rig = loadRig(entry.path().string());
    // Comparing with an empty vector prints every warning of the rig when the check fails.
    EXPECT_EQ(rig.warnings, std::vector<std::string>()) << entry.path();
    ++rigs;
  }
  // With no rig found, the loop would pass with nothing checked; requiring at least three catches
  // a wrong source directory.
  EXPECT_GE(rigs, 3u);
}

}  // namespace
}  // namespace kiv::emu::test
