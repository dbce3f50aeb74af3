// The per-enclosure interface the front ends call. Every function takes the
// JBOD number (the position in g_jbod) first. The cli_ functions call the
// operation slot of the same name in the enclosure's model row, with the
// record in place of the number; a slot the model leaves empty gives the
// neutral result noted beside it. The rest read the registries or send one
// of the core's own pages.
//
// JBOD, SIM, FRU type, item and button numbers are not checked: callers pass
// a JBOD below getJbodCount(), a SIM of 0 or 1 and numbers below the model's
// counts. Disk indexes are the exception: the functions that read a disk
// record check the index against the model's disk count first.
//
// Fixed words are never null: where a slot is empty or gives no word, the
// blank word (name id 38) stands in, so every result can be printed.
#pragma once
#include "core/discovery/discovery.h"
#include "kiv_types.h"
#include "core/discovery/registry.h"

// --- Registries ------------------------------------------------------------------

int getJbodCount();
int getJbodProductId(int jbod);
int getFruTypeCount(int jbod);
// The SIMs a command can work through: bit 0 SIM 0, bit 1 SIM 1. Those whose
// enclosure status is normal; when neither is, those read (simRead). 0
// for a JBOD number outside the list.
int getSimMask(int jbod);
// Re-reads both SIMs and their disks; 0.
int updateSingleJBod(int jbod);
// Re-reads one SIM's pages or rescans one disk; 1 when the device answered.
int updateFruStatus(int jbod, int sim, int type, int index);
// The SIM commands on a JBOD go through: SIM 0 when its bit is set, else SIM 1.
inline int workingSim(int mask) { return (mask & 1) ? 0 : 1; }
// The SIM through which a disk slot is reached: the first of SIM 0 and SIM 1
// that is in the mask and binds the slot to a host device; -1 without one.
int diskPathSim(int jbod, int mask, int disk);
// Whether this pass read the enclosure's status through the SIM: its
// enclosure status reads anything but uninstalled.
bool simRead(int jbod, int sim);
// For a disk slot no SIM of the mask reaches: the SIM that may reach it but
// whose status this pass could not read, although the SIM of the mask reports
// it installed and the slot occupied; -1 when there is none (the slot is
// empty, or no SIM that is there was left unread).
int unreadPathSim(int jbod, int mask, int disk);
// Prints "No such JBOD - JBOD<n>" and gives CLI_NO_JBOD.
int noSuchJbod(int jbod);
// Says why a JBOD has no SIM to work through (getSimMask 0) and gives the
// result: a number past the list names no JBOD (noSuchJbod); one that
// discovery listed but whose status no SIM gave prints "The status of
// JBOD<n> could not be read." and gives CLI_READ_FAILED.
int noUsableSim(int jbod);

// --- Enclosure ----------------------------------------------------------------------

int cli_getJbodStatus(int jbod);
void cli_getJbodNameKey(int jbod, char* out);
void cli_getJbodNickName(int jbod, char* out);  // empty text without the slot
const char* cli_getJbodImageIconFilename(int jbod);

// --- FRU types, FRUs and data items -------------------------------------------------

const char* cli_getFruTypeNameKey(int jbod, int type);
int cli_getFruCount(int jbod, int type);
void cli_getFruNameKey(int jbod, int type, int index, char* out);
int cli_getFruStatus(int jbod, int sim, int type, int index);
int cli_getFruDataCount(int jbod, int type);
const char* cli_getFruDataNameKey(int jbod, int type, int item);
int cli_getFruDataIdByDisplayId(int jbod, int type, int displayId);     // displayId
bool cli_isFruDataSupported(int jbod, int type, int index, int item);   // item < count
void cli_getFruDataValueKey(int jbod, int sim, int type, int index, int item, char* out);
const char* cli_getFruImageIconFileName(int jbod, int sim, int type, int index);
const char* cli_getFruTypeImageIconFileName(int jbod, int sim, int type);

// --- Buttons -------------------------------------------------------------------------

int cli_getFruCmdButtonCnt(int jbod, int type);
const char* cli_getFruCmdButtonNameKey(int jbod, int sim, int type, int index, int button);
int cli_getFruCmdButtonStatus(int jbod, int sim, int type, int index, int button);
int cli_doButtonCommand(int jbod, int sim, int type, int index, int button);
int cli_getFruCmdButtonKind(int jbod, int type, int button);  // 0

// --- Firmware --------------------------------------------------------------------------

int cli_getFWPacketSize(int jbod);    // -1
int cli_getUpdatePeerTime(int jbod);  // -1
// Offset 0 first asks the OS to re-enumerate its devices. A negative slot
// result becomes 1.
int cli_sendImage(int jbod, int sim, int type, int index, const u8* buf, int len, int offset,
                  int total);
int cli_sendFinalImage(int jbod, int sim, int type, int index);
int cli_rcvImage(int jbod, int sim, int type, int index, u8* buf, int size, int offset);  // 0
// Re-enumerates the OS devices, then asks the slot; 0 without it.
int cli_rcvImageSize(int jbod, int sim, int type, int index);

// --- System log ------------------------------------------------------------------------

int cli_updateMessage(int jbod, int sim);                           // 1
int cli_updateMessageWithOffset(int jbod, int sim, int entry);      // 1
int cli_getMessageCnt(int jbod, int sim);                           // 0, also without slot 34
int cli_getMessageKeyAt(int jbod, int sim, int idx, char* out);     // 0
int cli_getMessageSourceKeyAt(int jbod, int sim, int idx, char* out);  // empty text, 0
const char* cli_getMessageActionKeyAt(int jbod, int sim, int idx);  // blank word
int cli_getMessageStartOffset(int jbod, int sim);                   // 0
int cli_getMessageCapacity(int jbod, int sim);                      // 0
int cli_hasMoreMessage(int jbod, int sim);                          // 0
int cli_clrSysLog(int jbod, int sim);  // slot, else the page fallback

// --- PHY error counters ---------------------------------------------------------------

int cli_getPhyCount(int jbod);                  // 0
int cli_getErrCntPerPhy(int jbod);              // 0
const char* cli_getErrCntName(int jbod, int i); // blank word
int cli_clrPhyErrCnt(int jbod, int sim);        // slot, else the page fallback
// Results of getPhyErrCnt.
constexpr int PHY_ERR_CNT_OK = 0;
constexpr int PHY_ERR_CNT_PHYS = 2;      // the page counts other PHYs than the model
constexpr int PHY_ERR_CNT_COUNTERS = 3;  // the page counts other counters per PHY
constexpr int PHY_ERR_CNT_READ = 4;      // the page could not be read, or arrived short
constexpr int PHY_ERR_CNT_CUT = 5;       // out was smaller than the table
// Copies the counter table (one big-endian u32 per PHY and counter, PHY by
// PHY) into out, at most size bytes.
int getPhyErrCnt(int jbod, int sim, u8* out, int size);

// --- Disks -----------------------------------------------------------------------------

// Null for a disk index outside the model's disk slots.
DiskRecord* cli_getDiskRecord(int jbod, int sim, int disk);
// 0 for an empty enclosure entry or a disk index outside the slots.
bool cli_hasDiskHandle(int jbod, int sim, int disk);
bool hasInterposer(int jbod, int sim, int disk);

// --- Time, identity and FRU control ------------------------------------------------------

int cli_getTime(int jbod, int sim, u8 out[6]);  // 1
int cli_setTime(int jbod, int sim, int year, int month, int day, int hour, int minute,
                int second);  // 0
int cli_getFruSerialNo(int jbod, int sim, int type, int index, char* out);  // -1
int cli_setFruSerialNo(int jbod, int sim, int type, int index, const char* buf, int len);
int cli_getFruPartNo(int jbod, int sim, int type, int index, char* out);  // -1
int cli_setFruPartNo(int jbod, int sim, int type, int index, const char* buf, int len);
int cli_setFruRevision(int jbod, int sim, int type, int index, u8 revision);  // -1
int cli_getIndicatorState(int jbod, int sim, int type, int index);  // -1
int cli_getRemoveState(int jbod, int sim, int type, int index);     // -1
int cli_getEnableState(int jbod, int sim, int type, int index);     // -1
// The slot's ToggleResult (a negative value: the enclosure did not take the
// request); -1 without the slot.
int cli_toggleIndicator(int jbod, int sim, int type, int index);
int cli_toggleRemove(int jbod, int sim, int type, int index);
int cli_toggleEnable(int jbod, int sim, int type, int index);
bool cli_isExtCtrlPageSupported(int jbod);  // 0
// The device handle of a SIM of the JBOD (both checked by the caller).
DeviceHandle* cli_getSimDeviceHandle(int jbod, int sim);
int cli_setSasAddress(int jbod, int sim, const u8 address[8]);  // slot, else the page fallback
// The SAS address the SIM reports in its String In page (0x1C, or 0x04): 0,
// or -1 when the page cannot be read or arrived too short.
int getSimSasAddress(int jbod, int sim, u8 address[8]);
// Subenclosure nickname page 0x0F through that SIM.
int setSimNickName(int jbod, int sim, const char* text, int len);
// name gets the 32 nickname bytes as received, blanks kept, cut to fit
// nameSize and always terminated; id the subenclosure id bytes 14..15. A
// transport failure is returned as it is, a non-zero page status as -4.
int getSimNickName(int jbod, int sim, u16* id, char* name, size_t nameSize);

// --- SSH configuration ----------------------------------------------------------------------

int sendSSHServerConfig(int jbod, int sim, int port, const char* user, int value, const u8* key,
                        int keyLen);
int clearSSHServerConfig(int jbod, int sim);

// --- Topology and decorations -------------------------------------------------------------

int cli_getChildCount(int jbod);  // 2
// "<word 24>_<SAS address>" of host port root.
void getRootNameKey(int root, char* out);
const char* getWhiteLogoName();
const char* getBlueLogoName();
const char* getFrameMiniIconName();
const char* getRootImageIconFilename();
