// RAID controllers for unit tests: scripted answers for every call the
// Adaptec SDK and StoreLib stand-ins make, and a count of each call.
#pragma once
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/raid_view.h"
#include "platform/win32.h"

namespace coretest {

using kiv::platform::AdaptecAdapterIds;
using kiv::platform::AdaptecDevice;
using kiv::platform::RaidAddress;
using kiv::platform::RaidEvent;
using kiv::platform::RaidOutcome;

// One command as a controller received it.
struct RaidSend {
  RaidAddress address;  // Adaptec
  KivMrPassThrough mr{};  // MegaRAID (its pointers are not kept)
  std::vector<u8> cdb;
  u8 direction = 0;
  u32 dataLen = 0;
  std::vector<u8> dataOut;  // what a data-out command carried
};

// An answer: status, sense and the bytes read.
struct RaidAnswer {
  bool delivered = true;
  u8 status = 0;
  std::vector<u8> sense;
  std::vector<u8> data;
};

// Fixed-format sense; byte 4 is where SAT returns the ATA status.
inline std::vector<u8> fixedSense(u8 key, u8 asc, u8 ascq, u8 byte4 = 0) {
  std::vector<u8> s(18, 0);
  s[0] = 0x70;
  s[2] = key;
  s[4] = byte4;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  return s;
}
// The same sense as a deferred error (response code 0x71).
inline std::vector<u8> deferredSense(std::vector<u8> s) {
  s[0] = 0x71;
  return s;
}

class ScriptedRaid : public kiv::platform::RaidView {
 public:
  // Adaptec.
  int configResult = 0;
  bool hasSystem = true;
  int countResult = 0;
  u32 controllerCount = 1;
  std::vector<AdaptecAdapterIds> adapters = {{0x9005, 0x028C, 0, 0}};
  std::vector<AdaptecDevice> devices;
  std::map<u32, std::deque<int>> rescanAnswers;  // per adapter; 0 once the queue is empty
  std::map<u32, int> rescanCalls;
  std::map<u32, std::vector<RaidEvent>> events;
  std::map<u32, int> eventsResult;
  std::map<u32, int> eventsCalls;
  int eventsApiCode = 0;
  bool eventBuffer = true;
  // MegaRAID.
  int versionResult = 0, initResult = 0, uninitResult = 0;
  std::string major = "07.01", minor = "00";
  u16 mrControllers = 0;
  std::string product = "MegaRAID SAS";
  std::vector<KivMrComponent> components;
  std::map<u32, int> infoResult, listResult;
  std::map<u32, std::vector<KivMrDevice>> lists;
  std::map<u32, u32> claims;  // a count the list claims in place of its size
  int initCalls = 0, uninitCalls = 0, infoCalls = 0, listCalls = 0, mrRejectCode = 0;
  // Both: answers in order (GOOD without data once the queue is empty), and what was sent.
  std::deque<RaidAnswer> answers;
  std::vector<RaidSend> sends;

  int adaptecReadConfig() override { return configResult; }
  bool adaptecHasSystem() override { return hasSystem; }
  int adaptecControllerCount(u32& count) override {
    count = controllerCount;
    return countResult;
  }
  std::vector<AdaptecAdapterIds> adaptecAdapters() override { return adapters; }
  std::vector<AdaptecDevice> adaptecDevices() override { return devices; }
  int adaptecRescan(u32 adapter) override {
    ++rescanCalls[adapter];
    auto& q = rescanAnswers[adapter];
    if (q.empty()) return 0;
    int r = q.front();
    q.pop_front();
    return r;
  }
  int adaptecEvents(u32 adapter, std::vector<RaidEvent>& out, int& apiCode) override {
    ++eventsCalls[adapter];
    if (int r = eventsResult[adapter]) {
      apiCode = eventsApiCode;
      return r;
    }
    out = events[adapter];
    events[adapter].clear();
    return 0;
  }
  bool adaptecEventBufferAvailable() override { return eventBuffer; }
  RaidOutcome adaptecPassThrough(const RaidAddress& a, const u8* cdb, u8 cdbLen, u8 direction, u8* data,
                                 u32 dataLen) override {
    RaidSend s;
    s.address = a;
    s.cdb.assign(cdb, cdb + cdbLen);
    s.direction = direction;
    s.dataLen = dataLen;
    if (direction == SCSI_IOCTL_DATA_OUT && data) s.dataOut.assign(data, data + dataLen);
    sends.push_back(s);
    RaidAnswer answer = next();
    RaidOutcome o;
    o.delivered = answer.delivered;
    o.status = answer.status;
    o.sense = answer.sense;
    o.transferred = fill(data, dataLen, answer.data);
    return o;
  }

  int mrVersion(std::string& a, std::string& b) override {
    a = major;
    b = minor;
    return versionResult;
  }
  int mrInitialise(u16& n) override {
    ++initCalls;
    n = mrControllers;
    return initResult;
  }
  int mrControllerInfo(u32 ctrl, std::string& name, std::vector<KivMrComponent>& list) override {
    ++infoCalls;
    name = product;
    list = components;
    return infoResult[ctrl];
  }
  int mrDeviceList(u32 ctrl, std::vector<KivMrDevice>& list, u32& claimed) override {
    ++listCalls;
    list = lists[ctrl];
    claimed = claims.count(ctrl) ? claims[ctrl] : u32(list.size());
    return listResult[ctrl];
  }
  int mrPassThrough(KivMrPassThrough& c) override {
    RaidSend s;
    s.mr = c;
    s.cdb.assign(c.cdb, c.cdb + c.cdbLength);
    s.direction = c.direction;
    s.dataLen = c.dataLength;
    if (c.direction == SCSI_IOCTL_DATA_OUT && c.data) s.dataOut.assign(c.data, c.data + c.dataLength);
    sends.push_back(s);
    if (mrRejectCode) return mrRejectCode;
    RaidAnswer answer = next();
    c.scsiStatus = answer.status;
    c.senseLength = u8(answer.sense.size() < sizeof c.sense ? answer.sense.size() : sizeof c.sense);
    if (c.senseLength) std::memcpy(c.sense, answer.sense.data(), c.senseLength);
    c.transferred = fill(c.data, c.dataLength, answer.data);
    return 0;
  }
  int mrUninitialise() override {
    ++uninitCalls;
    return uninitResult;
  }

 private:
  RaidAnswer next() {
    if (answers.empty()) return RaidAnswer{};
    RaidAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  static u32 fill(u8* data, u32 len, const std::vector<u8>& bytes) {
    u32 n = len < bytes.size() ? len : u32(bytes.size());
    if (n && data) std::memcpy(data, bytes.data(), n);
    return n;
  }
};

}  // namespace coretest
