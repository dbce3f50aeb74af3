// Rig files: refused with a message that names the bad key.
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "emu_fixture.h"

namespace kiv::emu::test {
namespace {

using nlohmann::json;

TEST(RigTest, SmallRigLoadsWithModelDefaults) {
  Rig rig = parseRig(kSmallRig, "small");
  ASSERT_EQ(rig.enclosures.size(), 1u);
  const EnclosureSpec& e = rig.enclosures[0];
  EXPECT_STREQ(e.model->key, "yol");
  EXPECT_EQ(e.product, "Storage Yol");
  EXPECT_EQ(e.initialState["elements"]["fans"].size(), 4u);
  EXPECT_EQ(rig.disks[3].vendor, "ATA");
  EXPECT_EQ(rig.disks[2].paths[0].physicalDrive, 0);
}

TEST(RigTest, DemoRigLoads) {
  const char* src = std::getenv("KIV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  Rig rig = loadRig(std::string(src) + "/rigs/demo.json");
  EXPECT_EQ(rig.enclosures.size(), 2u);
  EXPECT_NE(rig.enclosures[0].model, rig.enclosures[1].model);
}

// rigs/models holds one enclosure of each model module, named after it.
TEST(RigTest, ModelRigsHoldOneEnclosureOfTheirModule) {
  const char* src = std::getenv("KIV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const std::map<std::string, std::set<std::string>> modules = {
      {"wrn", {"brisa", "tavin", "tavin_1"}}, {"hrn", {"marlo"}}, {"glr", {"osric"}}, {"yol", {"yol"}},
      {"plv", {"plv"}}, {"plv_isim", {"plv_isim"}}, {"zas", {"zas"}}};
  for (const auto& [module, models] : modules) {
    Rig rig = loadRig(std::string(src) + "/rigs/models/" + module + ".json");
    ASSERT_EQ(rig.enclosures.size(), 1u) << module;
    EXPECT_TRUE(models.count(rig.enclosures[0].model->key)) << module;
    EXPECT_FALSE(rig.enclosures[0].disks.empty()) << module;
  }
}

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
       "enclosures[0].sims[0].revision: must be 4 to 4 characters"},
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
      {R"([{"op":"replace","path":"/disks/2/id","value":"a"}])", "disks[2].id: duplicate id a"},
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
  };
  for (const auto& c : cases) {
    std::string text = json::parse(kSmallRig).patch(json::parse(c.change)).dump();
    try {
      parseRig(text, "rig.json");
      ADD_FAILURE() << "accepted: " << c.change;
    } catch (const RigError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("rig.json: ") + c.message), std::string::npos)
          << e.what();
    }
  }
}

TEST(RigTest, NotJsonIsRefused) {
  EXPECT_THROW(parseRig("{ \"ports\": ", "x"), RigError);
  EXPECT_THROW(loadRig("/nonexistent/rig.json"), RigError);
}

}  // namespace
}  // namespace kiv::emu::test
