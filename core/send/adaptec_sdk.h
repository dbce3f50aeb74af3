// The Adaptec SDK context and the sense data of its commands.
#pragma once
#include <vector>

#include "kiv_types.h"
#include "storlib_sdk.h"

class StorLibInstance {
 public:
  StorLibInstance();
  ~StorLibInstance();
  StorLibInstance(const StorLibInstance&) = delete;
  StorLibInstance& operator=(const StorLibInstance&) = delete;

  StorLib* getStorLib() { return lib; }
  System* getSystem() { return lib->getSystem(); }
  u32 getControllerCount() const { return controllerCount; }
  void updateControllerCount();
  void setWriteData(const u8* data, u32 length);
  Ret sendScsiCommand(Addr2 address, Buffer& cdb, int sdkDirection, u32 dataLength);
  Buffer& getLastReadData();

 private:
  arcSDK::StorLibSDK* sdk;
  StorLib* lib;
  u32 controllerCount;
  Buffer dataBuffer;
  SCSICommand* command;
};

// A copy of the sense bytes of one command.
class SenseData : public Buffer {
 public:
  explicit SenseData(Buffer& sense);
  u8 getResponseCode() const { return getByte(0) & 0x7F; }
  bool isFixedFormat() const { return getResponseCode() == 0x70 || getResponseCode() == 0x71; }
  bool isDescriptorFormat() const { return getResponseCode() == 0x72 || getResponseCode() == 0x73; }
  u8 getSenseKey() const { return (isFixedFormat() ? getByte(2) : isDescriptorFormat() ? getByte(1) : 0) & 0x0F; }
  u8 getASC() const { return isFixedFormat() ? getByte(12) : isDescriptorFormat() ? getByte(2) : 0; }
  u8 getASCQ() const { return isFixedFormat() ? getByte(13) : isDescriptorFormat() ? getByte(3) : 0; }
};

// A RAID-card disk: the two NAA words as its disk record holds them.
struct RaidDiskEntry {
  u32 NAA[2];
};

extern StorLibInstance* g_storlib_instance;
extern std::vector<Addr2> g_storlib_addr_list;
extern StorEventCollection* g_storlib_events;
extern RaidDiskEntry* g_diskDevRAID;
