// One enclosure of a test model whose status block holds every FRU record
// and whose slots are the core's defaults; each SIM is a scripted device.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/fru/defaults.h"
#include "core/ops/element_ops.h"
#include "core/tables/name_table.h"
#include "core_fixture.h"

namespace defaultstest {

// getFruCount answers these counts, and recordAt bounds the record arrays by the same sizes, so an
// index equal to a count finds no record.
constexpr int kDisks = 4;
constexpr int kFans = 2;
constexpr int kSupplies = 2;

// This is the layout the fixture places behind each SIM's status pointer. Every record getter in
// fullModelInit casts that pointer to this struct, so each record kind lives in its own array and
// one summary word serves the whole SIM.
struct FullBlock {
  EnclosureRecord enclosure;
  SimRecord sims[2];
  DiskRecord disks[kDisks];
  FanRecord fans[kFans];
  PsRecord supplies[kSupplies];
  u32 summary;
};

// What the model's FRU control slots answer and how often they were asked.
struct ModelState {
  std::map<int, std::vector<int>> buttons;  // button kinds per FruType
  int indicator = 0;
  int enable = 0;
  bool reporting = true;
  bool diskHandle = true;
  bool extCtrl = false;
  int toggles[3] = {};  // indicator, enable, remove
  int toggleResult = TOGGLE_DONE;  // what each toggle answers
};

// This is one inline object, so the captureless lambdas installed in fullModelInit can read it and
// count calls into it. SetUp resets it before every test.
inline ModelState model;

// A SIM with a null status pointer gives null, and each getter below passes that null on instead
// of a record.
inline FullBlock* fullBlock(JbodRecord* rec, int sim) {
  return reinterpret_cast<FullBlock*>(rec->sim[sim].status);
}

template <typename T, int N>
T* recordAt(T (&records)[N], int i) {
  // An index outside the array gives null. For example, disk index 4 with kDisks 4 has no record,
  // which lets tests probe slots past the end.
  return i >= 0 && i < N ? &records[i] : nullptr;
}

// Starts from the core test model and then replaces its slots. Statuses come from the core
// defaults, record lookups read the FullBlock, and control slots answer from model.
inline void fullModelInit(ProductDesc* row) {
  coretest::testModelInit(row);
  row->fru_type_count = 5;
  row->getFruCount = [](int type) {
    switch (type) {
      case FRU_SIM: return 2;
      case FRU_DISK: return kDisks;
      case FRU_FAN: return kFans;
      case FRU_PS: return kSupplies;
      // Any other type, FRU_SES included, counts one FRU.
      default: return 1;
    }
  };
  row->getFruStatus = getFruStatusDefault;
  row->getFruTypeStatus = getFruTypeStatusDefault;
  row->getSesRecord = [](JbodRecord* r, int s) -> EnclosureRecord* {
    FullBlock* b = fullBlock(r, s);
    return b ? &b->enclosure : nullptr;
  };
  row->getSimRecord = [](JbodRecord* r, int s, int i) -> SimRecord* {
    FullBlock* b = fullBlock(r, s);
    return b ? recordAt(b->sims, i) : nullptr;
  };
  row->getDiskRecord = [](JbodRecord* r, int s, int i) -> DiskRecord* {
    FullBlock* b = fullBlock(r, s);
    return b ? recordAt(b->disks, i) : nullptr;
  };
  row->getFanRecord = [](JbodRecord* r, int s, int i) -> FanRecord* {
    FullBlock* b = fullBlock(r, s);
    return b ? recordAt(b->fans, i) : nullptr;
  };
  row->getPsRecord = [](JbodRecord* r, int s, int i) -> PsRecord* {
    FullBlock* b = fullBlock(r, s);
    return b ? recordAt(b->supplies, i) : nullptr;
  };
  row->getStatusSummary = [](JbodRecord* r, int s) -> u32* {
    FullBlock* b = fullBlock(r, s);
    return b ? &b->summary : nullptr;
  };
  // operator[] inserts an empty list for a type with no buttons, so its count is 0.
  // getFruCmdButtonKind uses at(), which throws for a position past the list.
  row->getFruCmdButtonCnt = [](int type) { return static_cast<int>(model.buttons[type].size()); };
  row->getFruCmdButtonKind = [](int type, int button) { return model.buttons[type].at(button); };
  row->isSimReporting = [](JbodRecord*, int, int) { return model.reporting; };
  row->hasDiskHandle = [](JbodRecord*, int, int) { return model.diskHandle; };
  row->getIndicatorState = [](JbodRecord*, int, int, int) { return model.indicator; };
  row->getEnableState = [](JbodRecord*, int, int, int) { return model.enable; };
  // Each toggle counts its call in its own slot of toggles before answering toggleResult, so tests
  // can tell which toggle ran.
  row->toggleIndicator = [](JbodRecord*, int, int, int) { ++model.toggles[0]; return model.toggleResult; };
  row->toggleEnable = [](JbodRecord*, int, int, int) { ++model.toggles[1]; return model.toggleResult; };
  row->toggleRemove = [](JbodRecord*, int, int, int) { ++model.toggles[2]; return model.toggleResult; };
  row->isExtCtrlPageSupported = [] { return model.extCtrl; };
}

// One JBOD (index 0) with both SIMs present, each reached through its own
// scripted device.
class DefaultsTest : public coretest::CoreTest {
 protected:
  // model gets its button lists before the product row is filled and the JBOD record is created.
  // Each SIM then gets a scripted device, the fixture's own block as its status and a handle
  // opened on that device's path.
  void SetUp() override {
    coretest::CoreTest::SetUp();
    model = ModelState{};
    model.buttons = {{FRU_SES, {BUTTON_IDENT, BUTTON_ENABLE}},
                     {FRU_SIM, {BUTTON_IDENT, BUTTON_ENABLE, BUTTON_FW_DOWNLOAD, BUTTON_FW_UPLOAD,
                                BUTTON_DATE_TIME, BUTTON_SSHD_CONFIG, 6}},
                     {FRU_DISK, {BUTTON_IDENT, BUTTON_ENABLE, BUTTON_FW_DOWNLOAD, BUTTON_REMOVE, 6}},
                     {FRU_FAN, {BUTTON_IDENT}},
                     {FRU_PS, {BUTTON_IDENT}}};
    fullModelInit(&product[0]);
    char serial[kSerialLength] = "TESTSERIAL0001";
    ASSERT_EQ(newJbodRecord(0, serial), 0);
    jbod = g_jbod[0];
    jbod->scanMark = SCAN_SEEN;
    for (int s = 0; s < 2; ++s) {
      // The path is registered with the backend before openDevice opens the same string, so the
      // SIM's commands reach dev[s] and its scripted answers.
      dev[s] = backend_->add("\\\\.\\PhysicalDrive" + std::to_string(s));
      JbodSim& sim = jbod->sim[s];
      sim.state = SIM_PRESENT;
      sim.prevState = SIM_PRESENT;
      sim.status = reinterpret_cast<SesStatusBlock*>(&blocks[s]);
      sim.devHandle.handle = openDevice(("\\\\.\\PhysicalDrive" + std::to_string(s)).c_str());
      // The subenclosure id equals the SIM index, and the nickname tests expect exactly that value
      // in byte 1 of the page they send.
      sim.subenclosureId = static_cast<u8>(s);
      ASSERT_NE(sim.devHandle.handle, INVALID_HANDLE_VALUE);
    }
  }

  void TearDown() override {
    // The blocks belong to the fixture, not to the discovery test model.
    for (JbodRecord* rec : g_jbod)
      if (rec != nullptr)
        for (JbodSim& s : rec->sim)
          if (s.status == reinterpret_cast<SesStatusBlock*>(&blocks[0]) ||
              s.status == reinterpret_cast<SesStatusBlock*>(&blocks[1]))
            s.status = nullptr;
    // The pointers into blocks are cleared before the base TearDown runs, so no record still
    // points into fixture memory while it tears down.
    coretest::CoreTest::TearDown();
  }

  FullBlock& block(int sim) { return blocks[sim]; }
  void setDiskStatus(int sim, int d, int status) {
    // Clears the bits under mask 0x0E and ORs in the status shifted by DISK_STATUS_SHIFT. The
    // other flag bits keep their values.
    DiskRecord& r = blocks[sim].disks[d];
    r.flags = static_cast<u8>((r.flags & ~0x0E) | (status << DISK_STATUS_SHIFT));
  }
  // Sets the status of one FRU in the record of its type.
  void setStatus(int sim, int type, int index, int status) {
    // Enclosure, SIM and fan keep their status in the low three bits, and supplies keep it under
    // mask 0x1C. For example, status 3 on supply flags 0xE3 gives (0xE3 & 0xE3) | 0x0C = 0xEF. An
    // unknown type changes nothing.
    FullBlock& b = blocks[sim];
    switch (type) {
      case FRU_SES: b.enclosure.flags = static_cast<u8>((b.enclosure.flags & ~7) | status); break;
      case FRU_SIM: b.sims[index].flags = static_cast<u8>((b.sims[index].flags & ~7) | status); break;
      case FRU_DISK: setDiskStatus(sim, index, status); break;
      case FRU_FAN: b.fans[index].statusAndSpeed = (b.fans[index].statusAndSpeed & ~7u) | status; break;
      case FRU_PS:
        b.supplies[index].flags = static_cast<u8>((b.supplies[index].flags & ~0x1C) | (status << 2));
        break;
    }
  }
  // Queues one data reply on the SIM's scripted device. fail queues a reply whose ioctl reports
  // failure.
  void answer(int sim, std::vector<u8> bytes) { dev[sim]->answers.push_back(coretest::data(std::move(bytes))); }
  void fail(int sim) {
    kiv::platform::ScriptedAnswer a;
    a.ioctlOk = false;
    dev[sim]->answers.push_back(a);
  }

  JbodRecord* jbod = nullptr;
  // Zero-initialised, so every record and the summary word start with all status bits clear.
  FullBlock blocks[2] = {};
  std::shared_ptr<kiv::platform::ScriptedDevice> dev[2];
};

}  // namespace defaultstest
