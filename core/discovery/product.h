// The model operation table: one ProductDesc row per registered enclosure
// model, with its identification and 90 operation slots in fixed order. A
// null slot means the model lacks the operation.
#pragma once
#include <cstddef>

#include "core/fru/fru_records.h"
#include "kiv_types.h"
#include "core/send/transport.h"

// Declared only: this header uses these types through pointers, so it needs no layout for them.
struct JbodRecord;
struct JbodSim;
struct DiskRecord;
struct SesStatusBlock;  // laid out by each model driver

using TopologyNode = JbodSim*;  // a topology node: the JbodSim of a SIM, or null

// A model driver fills a row through its ProductInit entry. The number in each slot's trailing
// comment is its position, counted from getJbodStatus, which the static_assert below checks in
// total.
struct ProductDesc {
  // Sixteen characters and a terminator; initProducts cuts the name at product_name_length, capped
  // at 16.
  char product_name[17];
  // Overwritten by getProductId with 8 bytes from the configuration page of the matching
  // enclosure, trailing spaces removed.
  char vendor[17];
  // Sets where initProducts cuts product_name, at this value but at most 16.
  u32 product_name_length;
  u32 fru_type_count;
  // The 4-character model code compared with configuration page bytes 54..57;
  // blank or zero when the model is recognised by its name.
  char product_identifier[4];

  // Enclosure.
  int (*getJbodStatus)(JbodRecord*);                               // 0
  // Writes into a caller-supplied buffer. No size is passed, so the caller and driver must agree
  // on how much room it needs.
  void (*getJbodNameKey)(JbodRecord*, char* out);                  // 1
  void (*getJbodNickName)(JbodRecord*, char* out);                 // 2
  // The new name comes with an explicit length rather than being read up to a terminator.
  int (*setJbodNickName)(JbodRecord*, const char* name, int len);  // 3
  const char* (*getJbodImageIconFilename)(JbodRecord*);            // 4
  // FRU types, FRUs and data items.
  const char* (*getFruTypeNameKey)(int type);                                                  // 5
  int (*getFruTypeStatus)(JbodRecord*, int sim, int type);                                     // 6
  // refresh and discovery use getFruCount(FRU_DISK) as the number of disk slots to walk on each
  // SIM.
  int (*getFruCount)(int type);                                                                // 7
  void (*getFruNameKey)(JbodRecord*, int type, int index, char* out);                          // 8
  int (*getFruStatus)(JbodRecord*, int sim, int type, int index);                              // 9
  int (*getFruDataCount)(int type);                                                            // 10
  const char* (*getFruDataNameKey)(int type, int item);                                        // 11
  int (*getFruDataIdByDisplayId)(JbodRecord*, int type, int displayId);                        // 12
  bool (*isFruDataSupported)(JbodRecord*, int type, int index, int item);                      // 13
  // The sim, type, index and item arguments locate one data item; other slots of this group use
  // the same order.
  void (*getFruDataValueKey)(JbodRecord*, int sim, int type, int index, int item, char* out);  // 14
  s64 (*getLongFruDataValue)(JbodRecord*, int sim, int type, int index, int item);             // 15
  bool (*isLongFruDataValue)(JbodRecord*, int sim, int type, int index, int item);             // 16
  const char* (*getFruImageIconFileName)(JbodRecord*, int sim, int type, int index);           // 17
  const char* (*getFruSelectedImageIconFileName)(JbodRecord*, int sim, int type);              // 18
  const char* (*getFruUnSelectedImageIconFileName)(JbodRecord*, int sim, int type);            // 19
  const char* (*getFruTypeImageIconFileName)(JbodRecord*, int sim, int type);                  // 20
  // Buttons.
  int (*getFruCmdButtonCnt)(int type);  // 21
  const char* (*getFruCmdButtonNameKey)(JbodRecord*, int sim, int type, int index,
                                        int button);                                    // 22
  int (*getFruCmdButtonStatus)(JbodRecord*, int sim, int type, int index, int button);  // 23
  int (*doButtonCommand)(JbodRecord*, int sim, int type, int index, int button);        // 24
  // Firmware.
  int (*getFWPacketSize)();    // 25
  int (*getUpdatePeerTime)();  // 26
  // The offset and total arguments let an image be passed in pieces, with buf and len holding the
  // current piece.
  int (*sendImage)(JbodRecord*, int sim, int type, int index, const u8* buf, int len, int offset,
                   int total);                                                                // 27
  int (*sendFinalImage)(JbodRecord*, int sim, int type, int index);                           // 28
  int (*rcvImage)(JbodRecord*, int sim, int type, int index, u8* buf, int size, int offset);  // 29
  int (*rcvImageSize)(JbodRecord*, int sim, int type, int index);                             // 30
  // System log.
  int (*updateMessage)(JbodRecord*, int sim);                                      // 31
  int (*updateMessageWithOffset)(JbodRecord*, int sim, int entry);                 // 32
  int (*getMessageCnt)(JbodRecord*, int sim);                                      // 33
  int (*getMessageKeyAt)(JbodRecord*, int sim, int idx, char* out);                // 34
  // The [9] in a parameter decays to a plain pointer, so the compiler does not check the caller's
  // buffer size.
  int (*getMessageInBytesAt)(JbodRecord*, int sim, int idx, u8 out[9]);            // 35
  int (*getMessageSourceKeyAt)(JbodRecord*, int sim, int idx, char* out);          // 36
  const char* (*getMessageActionKeyAt)(JbodRecord*, int sim, int idx);             // 37
  int (*getMessageTypeAt)(JbodRecord*, int sim, int idx);                          // 38
  const char* (*getMessageKey)(JbodRecord*, int code);                             // 39
  const char* (*getMessageActionKey)(JbodRecord*, int code);                       // 40
  void (*getMessageSource)(JbodRecord*, int sim, int code, int param, char* out);  // 41
  int (*getMessageType)(JbodRecord*, int code);                                    // 42
  int (*getMessageStartOffset)(JbodRecord*, int sim);                              // 43
  int (*getMessageCapacity)(JbodRecord*, int sim);                                 // 44
  bool (*hasMoreMessage)(JbodRecord*, int sim);                                    // 45
  // Discovery. updateSesDevice answers UPDATE_SCSI_DEV_UNIDENTIFIED when the
  // device's String In page could not be read: the enclosure is unknown.
  int (*updateSesDevice)(int productIndex, JbodSim* found, const u8* configurationPage,
                         int flags);  // 46
  // Takes the device handle and the model's own status block alongside the raw page.
  int (*parseStringInPage)(JbodRecord*, DeviceHandle* dh, SesStatusBlock* block,
                           const u8* page);  // 47
  int (*matchDiskHandles)(JbodRecord*);      // 48
  // PHY error counters.
  int (*getPhyCount)();                 // 49
  int (*getErrCntPerPhy)();             // 50
  int (*getErrCntPageId)();             // 51
  const char* (*getErrCntName)(int i);  // 52
  // SAS topology.
  TopologyNode (*attachChild)(JbodRecord*, int sim, TopologyNode child,
                              const u32 sasAddress[2]);         // 53
  void (*findHostPort)(JbodRecord*, int sim);                   // 54
  TopologyNode (*getParent)(JbodRecord*, int sim);              // 55
  int (*getChildCount)(JbodRecord*, int sim);                   // 56
  TopologyNode (*getChildAt)(JbodRecord*, int sim, int child);  // 57
  int (*updateSupportedPages)(JbodRecord*, int sim);            // 58
  // Records of the status block.
  EnclosureRecord* (*getSesRecord)(JbodRecord*, int sim);     // 59
  // The i argument selects one record of that kind within the SIM's status block.
  SimRecord* (*getSimRecord)(JbodRecord*, int sim, int i);    // 60
  DiskRecord* (*getDiskRecord)(JbodRecord*, int sim, int i);  // 61
  FanRecord* (*getFanRecord)(JbodRecord*, int sim, int i);    // 62
  PsRecord* (*getPsRecord)(JbodRecord*, int sim, int i);      // 63
  u32* (*getStatusSummary)(JbodRecord*, int sim);             // 64
  // Time, serial and part numbers.
  int (*getTime)(JbodRecord*, int sim, u8 out[6]);  // 65
  // The calendar fields are passed separately, not as a packed time value.
  int (*setTime)(JbodRecord*, int sim, int year, int month, int day, int hour, int minute,
                 int second);                                                                  // 66
  int (*getFruSerialNo)(JbodRecord*, int sim, int type, int index, char* out);                 // 67
  int (*setFruSerialNo)(JbodRecord*, int sim, int type, int index, const char* buf, int len);  // 68
  int (*getFruPartNo)(JbodRecord*, int sim, int type, int index, char* out);                   // 69
  int (*setFruPartNo)(JbodRecord*, int sim, int type, int index, const char* buf, int len);    // 70
  // Sensors and connectors.
  u16* (*getTemperatureRecord)(JbodRecord*, int sim, int index, int group);  // 71
  u32* (*getVoltageRecord)(JbodRecord*, int sim, int index, int group);      // 72
  bool (*hasSasConnectors)();                                                // 73
  // A model that answers false from hasSasConnectors has no connector records to give.
  u32* (*getSasConnectorRecord)(JbodRecord*, int sim, int i);                // 74
  bool (*isSimReporting)(JbodRecord*, int sim, int i);                       // 75
  // FRU control.
  int (*getFruCmdButtonKind)(int type, int button);                               // 76
  int (*getIndicatorState)(JbodRecord*, int sim, int type, int index);            // 77
  int (*getRemoveState)(JbodRecord*, int sim, int type, int index);               // 78
  int (*getEnableState)(JbodRecord*, int sim, int type, int index);               // 79
  // The toggles give a ToggleResult.
  int (*toggleIndicator)(JbodRecord*, int sim, int type, int index);              // 80
  int (*toggleRemove)(JbodRecord*, int sim, int type, int index);                 // 81
  int (*toggleEnable)(JbodRecord*, int sim, int type, int index);                 // 82
  bool (*hasDiskHandle)(JbodRecord*, int sim, int index);                         // 83
  int (*getFruDataNameId)(int type, int item);                                    // 84
  bool (*isExtCtrlPageSupported)();                                               // 85
  int (*setFruRevision)(JbodRecord*, int sim, int type, int index, u8 revision);  // 86
  int (*clrPhyErrCnt)(JbodRecord*, int sim);                                      // 87
  int (*clrSysLog)(JbodRecord*, int sim);                                         // 88
  // The 8-byte address here is a byte array, unlike the two u32 words that attachChild takes.
  int (*setSasAddress)(JbodRecord*, int sim, const u8 address[8]);                // 89
};

// What a toggle slot did; a negative value is the transport result of a
// request the enclosure did not take.
enum ToggleResult : int {
  // The values start at 0 so that any negative transport result stays distinct from all three.
  TOGGLE_DONE = 0,        // the enclosure took the request
  TOGGLE_NO_REQUEST = 1,  // the model has no request for that FRU: nothing was sent
  TOGGLE_LAST_SIM = 2,    // a shutdown of the only SIM present: refused, nothing was sent
};

// Everything after the identification is an operation slot.
constexpr int kProductSlotCount = 90;
// The assertion holds only when every member from getJbodStatus to the end is a function pointer
// the size of void (*)() and no padding lies between them. Adding a non-slot field after the
// identification, or a slot without updating kProductSlotCount, stops the build.
static_assert(sizeof(ProductDesc) - offsetof(ProductDesc, getJbodStatus) ==
                  kProductSlotCount * sizeof(void (*)()),
              "a ProductDesc holds exactly 90 operation slots after its identification");
