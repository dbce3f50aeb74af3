// The FRU-id records of an enclosure: the vendor page 0x10 holds one record
// per element (enclosure, SIMs, power supplies, ...), found through a table
// of 16-bit pointers in the order of the configuration page. A small view of
// the SIM's SES structure (supported pages, element types, descriptor texts)
// locates them; the records are dumped to files, CRC-checked, or searched for
// the system part number.
//
// Every walk stays inside the bytes that arrived and the page's own length,
// and every read from a record inside that record's data length.
#pragma once
#include <string>
#include <vector>

#include "core/send/transport.h"
#include "kiv_types.h"

namespace tarnix3 {

// One element type of the configuration page with its texts.
class SesElement {
 public:
  SesElement(u32 type, u32 count, u32 textLength) : type_(type), count_(count), textLength_(textLength) {}
  u32 getType() const { return type_; }
  u32 getCount() const { return count_; }
  u32 getTextLength() const { return textLength_; }
  std::string getText() const { return text_; }
  void setText(const std::string& text) { text_ = text; }
  void addDescriptorText(const std::string& text) { descriptorTexts_.push_back(text); }
  // Text i of page 0x07; empty when the page gave none for that element.
  std::string getDescriptorText(u32 i) const { return i < descriptorTexts_.size() ? descriptorTexts_[i] : ""; }

 private:
  u32 type_, count_, textLength_;
  std::string text_;
  std::vector<std::string> descriptorTexts_;
};

// One CRC region of a record: the covered bytes and where their CRC-32 is
// stored (4 bytes, big-endian), as offsets in the record data.
struct ZolFru {
  u32 kind, start, length, crcOffset, crcSize;
};

// The regions of the records of one element type.
class ZolFruCheck {
 public:
  explicit ZolFruCheck(u32 elementType) : elementType_(elementType) {}
  u32 getType() const { return elementType_; }
  void addFru(const ZolFru& fru) { frus_.push_back(fru); }
  std::vector<ZolFru> getFrus() const { return frus_; }

 private:
  u32 elementType_;
  std::vector<ZolFru> frus_;
};

}  // namespace tarnix3

extern const std::vector<tarnix3::ZolFruCheck> g_fru_checks;

// 2: fewer than 4 bytes; 1: another page code; 3: the page's length runs
// past `size` (the bytes that arrived); 0: the header holds.
int checkPageHeader(u32 page, const u8* buffer, int size);

class SesDevice {
 public:
  explicit SesDevice(DeviceHandle* dh);
  ~SesDevice();
  SesDevice(const SesDevice&) = delete;
  SesDevice& operator=(const SesDevice&) = delete;

  bool isValid() const { return valid; }
  bool isPageSupported(u32 page) const;
  // The page's length plus 4 from a 4-byte read; -1 when the read failed.
  int getPageLength(u8 page);
  void readElementDescriptors();
  int dumpFruIdPages(const std::string& prefix);
  int checkFruIdPages();
  int getSystemPartNo(u32 elementType, u32 elementIndex, u32 dataOffset, u8* out, u32 length);

 private:
  struct Record {
    const tarnix3::SesElement* element;
    u32 index;       // within its type
    const u8* data;  // inside the page
    u32 length;
  };
  // Reads page 0x10 whole into `page` (cut to its own length); -1 with the
  // message when it is not there or not whole.
  int readFruIdPage(std::vector<u8>& page);
  // The flagged records of the page in pointer-table order. A pointer or a
  // record that runs past the page is reported and counted in `outside`.
  std::vector<Record> flaggedRecords(const std::vector<u8>& page, int& outside) const;

  DeviceHandle devHandle;
  std::vector<u32> supportedPageList;
  std::vector<tarnix3::SesElement*> elements;
  bool valid = false;
};

int dumpFruIdData(DeviceHandle* dh, const std::string& prefix);
int checkFruIdData(DeviceHandle* dh);
int getFruIdPartNo(DeviceHandle* dh, u8* out, u32 length);

// A device text as part of a file name: letters, digits, blanks, '-' and '_' stay,
// every other byte becomes '_'.
std::string fileNameSafe(const std::string& text);
