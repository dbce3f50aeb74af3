// The Adaptec storage SDK as this system uses it: the StorLib object model
// (system, adapters, devices, filters), the pass-through command with its
// buffers, events and return codes. A stand-in of this project's making,
// linked into each program; it answers from the RAID view of the active
// device backend.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The result of an SDK operation.
class Ret {
 public:
  Ret() = default;
  Ret(int code, int ioctlCode, int apiCode, int retryNumber)
      : ret_(code), ioctl_(ioctlCode), api_(apiCode), retry_(retryNumber) {}
  // 0 success, -4 IOCTL error, -5 API error, -6 busy.
  int getReturn() const { return ret_; }
  int getIOCTLReturn() const { return ioctl_; }
  int getAPIReturn() const { return api_; }
  // The code of the last try of a retried operation: -6 when the device was busy.
  int getRetryNumber() const { return retry_; }
  void setReturn(int code) { ret_ = code; }

 private:
  int ret_ = 0, ioctl_ = 0, api_ = 0, retry_ = 0;
};

// A byte buffer.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(unsigned long size);
  Buffer(unsigned long size, unsigned char* bytes);
  virtual ~Buffer() = default;
  Buffer(const Buffer&) = default;
  Buffer& operator=(const Buffer&) = default;

  // Reallocates to `size` zero bytes (keep: the old bytes stay in front).
  bool Alloc(unsigned long size, bool keep = false);
  unsigned char* Ptr() { return bytes_.empty() ? nullptr : bytes_.data(); }
  const unsigned char* Ptr() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  unsigned long getSize() const { return static_cast<unsigned long>(bytes_.size()); }
  // 0 past the end.
  unsigned char getByte(unsigned long index) const { return index < bytes_.size() ? bytes_[index] : 0; }
  void Clear();
  // A hex dump; a null stream prints to standard output.
  void Print(FILE* stream) const;

 private:
  std::vector<unsigned char> bytes_;
};

class DynamicBufferException {};

// Storage an event collection fills.
class DynamicBuffer {
 public:
  virtual ~DynamicBuffer() = default;
  unsigned long Size() const { return size_; }
  // Throws DynamicBufferException when the storage cannot be had.
  void Alloc(unsigned long size);

 private:
  unsigned long size_ = 0;
};

// A device address: adapter, channel, device, logical drive, enclosure,
// world-wide name, lun and a spare field. 0x7FFFFFFF leaves a field open.
class Addr {
 public:
  Addr(uint32_t adapter, uint32_t channel, uint32_t device, uint32_t logicalDrive, uint32_t enclosure,
       uint64_t wwn, uint32_t lun, uint32_t spare);
  virtual ~Addr() = default;
  Addr(const Addr&) = default;
  Addr& operator=(const Addr&) = default;
  void setAdapterID(unsigned long id) { adapter_ = static_cast<uint32_t>(id); }
  unsigned long getAdapterID() const { return adapter_; }
  unsigned long getChannelID() const { return channel_; }
  unsigned long getDeviceID() const { return device_; }
  unsigned long getLogicalDriveID() const { return logicalDrive_; }

 private:
  uint32_t adapter_, channel_, device_, logicalDrive_, enclosure_;
  uint64_t wwn_;
  uint32_t lun_, spare_;
};

class Addr2 : public Addr {
 public:
  using Addr::Addr;
  Addr2(const Addr2&) = default;
  Addr2& operator=(const Addr2&) = default;
};

// Every object of the configuration.
class RaidObject {
 public:
  explicit RaidObject(const Addr2& address) : address_(address) {}
  virtual ~RaidObject() = default;
  virtual const char* className() const = 0;
  const Addr2& getAddr2() const { return address_; }
  // What the object holds (a system: its adapters and devices).
  const std::vector<std::unique_ptr<RaidObject>>& children() const { return children_; }

 protected:
  std::vector<std::unique_ptr<RaidObject>> children_;

 private:
  Addr2 address_;
};

class SES2EnclosureDevice : public RaidObject {
 public:
  using RaidObject::RaidObject;
  const char* className() const override { return "SES2EnclosureDevice"; }
};

class HardDrive : public RaidObject {
 public:
  using RaidObject::RaidObject;
  const char* className() const override { return "HardDrive"; }
};

class Adapter : public RaidObject {
 public:
  Adapter(const Addr2& address, uint16_t vendor, uint16_t device, uint16_t subVendor, uint16_t subDevice)
      : RaidObject(address), vendor_(vendor), device_(device), subVendor_(subVendor), subDevice_(subDevice) {}
  const char* className() const override { return "Adapter"; }
  unsigned short getPciVendorID() const { return vendor_; }
  unsigned short getPciDeviceID() const { return device_; }
  unsigned short getPciSubVendor() const { return subVendor_; }
  unsigned short getPciSubDevice() const { return subDevice_; }

 private:
  uint16_t vendor_, device_, subVendor_, subDevice_;
};

class System : public RaidObject {
 public:
  System();
  const char* className() const override { return "System"; }
  unsigned long getNumAdapters() const { return static_cast<unsigned long>(adapters_.size()); }
  // Null past the last adapter.
  Adapter* getAdapter(unsigned long index) const {
    return index < adapters_.size() ? adapters_[index] : nullptr;
  }
  void add(std::unique_ptr<RaidObject> object);

 private:
  std::vector<Adapter*> adapters_;
};

// The objects under one object that belong to the SDK classes applied.
class FilterCollection {
 public:
  explicit FilterCollection(RaidObject* root) : root_(root) {}
  virtual ~FilterCollection() = default;
  void apply(const char* className, bool keep = true);
  void resetFilters() { selected_.clear(); }
  int size() const { return static_cast<int>(selected_.size()); }
  RaidObject* elementAt(int index) const {
    return index >= 0 && index < size() ? selected_[static_cast<size_t>(index)] : nullptr;
  }

 private:
  RaidObject* root_;
  std::vector<RaidObject*> selected_;
};

class StorEvent {
 public:
  StorEvent(uint32_t type, uint32_t subtype, uint32_t subtypeCode, const Addr& address, std::string text)
      : type_(type), subtype_(subtype), subtypeCode_(subtypeCode), address_(address), text_(std::move(text)) {}
  unsigned long getType() const { return type_; }
  unsigned long getSubType() const { return subtype_; }
  unsigned long getSubTypeCode() const { return subtypeCode_; }
  const Addr& getAddr() const { return address_; }
  const char* getText() const { return text_.c_str(); }

 private:
  uint32_t type_, subtype_, subtypeCode_;
  Addr address_;
  std::string text_;
};

class StorEventCollection : public DynamicBuffer {
 public:
  StorEventCollection(unsigned long first, unsigned long growBy, unsigned long flags);
  long NumEvents() const { return static_cast<long>(events_.size()); }
  StorEvent* Obj_P(long index) {
    return index >= 0 && index < NumEvents() ? &events_[static_cast<size_t>(index)] : nullptr;
  }
  void assign(std::vector<StorEvent> events) { events_ = std::move(events); }

 private:
  std::vector<StorEvent> events_;
};

// Transfer direction of a pass-through command.
enum EnumDirection { DIRECTION_FROM_DEVICE = 0, DIRECTION_TO_DEVICE = 1, DIRECTION_NO_DATA = 5 };

// One SCSI command with its CDB, data and sense buffers (each its own copy).
class SCSICommand {
 public:
  SCSICommand(Buffer& cdb, EnumDirection direction) : cdb_(cdb), direction_(direction) {}
  ~SCSICommand() = default;
  void setReadData(Buffer& data) { read_ = data; }
  void setWriteData(Buffer& data) { write_ = data; }
  void setSenseData(Buffer& sense) { sense_ = sense; }
  Buffer& getSenseData() { return sense_; }
  Buffer& getReadData() { return read_; }
  Buffer& getWriteData() { return write_; }
  Buffer& getScsiCmd() { return cdb_; }
  EnumDirection getDirection() const { return direction_; }

 private:
  Buffer cdb_;
  EnumDirection direction_;
  Buffer read_, write_, sense_;
};

class StorLib {
 public:
  virtual ~StorLib() = default;
  // Reads the configuration; afterwards getSystem describes it.
  Ret getSystemConfig();
  // The same, given a caller's buffer; the buffer is not used.
  Ret getSystemConfig(char** buffer);
  System* getSystem() { return system_.get(); }
  Ret getControllerCount(unsigned long& count);

 protected:
  std::unique_ptr<System> system_;
};

class StorLibPlugin : public StorLib {
 public:
  virtual Ret syncRescan(const Addr& adapter);
  // Hands over the adapter's queued events.
  virtual Ret getEvents(const Addr& adapter, StorEventCollection& events);
  virtual Ret scsiPassThruCommand(const Addr& device, SCSICommand& command);
};

namespace arcSDK {

class StorLibSDK {
 public:
  StorLibSDK() = default;
  ~StorLibSDK() = default;
  StorLib* getLibHandle() { return &plugin_; }

 private:
  StorLibPlugin plugin_;
};

}  // namespace arcSDK
