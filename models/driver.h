// The model driver template: one set of slot functions per module, each a
// thin call into the shared code with the module's description, and the
// filler that stores them (and the core's shared slots) into a product row.
#pragma once
#include "data_items.h"
#include "core/fru/defaults.h"
#include "core/discovery/discovery.h"
#include "firmware.h"
#include "fru_control.h"
#include "fru_identity.h"
#include "fru_states.h"
#include "model_traits.h"
#include "core/discovery/product.h"
#include "status_read.h"
#include "system_log.h"
#include "topology.h"

namespace models {

// M is a reference template argument, so it must name an object with static storage. Each
// instantiation gets its own plain static functions with M built in, and these can be stored as
// function pointers in ProductDesc without any per-row state.
template <const ModuleTraits& M>
struct Driver {
  // FRU counts, names, data items and buttons.
  static int getFruCount(int type) { return fruCount(M, type); }
  static void getFruNameKey(JbodRecord* j, int type, int index, char* out) {
    fruName(M, j, type, index, out);
  }
  static int getFruDataCount(int type) { return dataCount(M, type); }
  static const char* getFruDataNameKey(int type, int item) { return dataNameKey(M, type, item); }
  static int getFruDataNameId(int type, int item) { return dataNameId(M, type, item); }
  // The record parameter only matches the row slot's signature; the display order depends on M
  // alone.
  static int getFruDataIdByDisplayId(JbodRecord*, int type, int d) {
    return dataIdByDisplayId(M, type, d);
  }
  static bool isFruDataSupported(JbodRecord* j, int type, int index, int item) {
    return isDataSupported(M, j, type, index, item);
  }
  static void getFruDataValueKey(JbodRecord* j, int sim, int type, int index, int item, char* out) {
    dataValueKey(M, j, sim, type, index, item, out);
  }
  static s64 getLongFruDataValue(JbodRecord* j, int sim, int type, int index, int item) {
    return longDataValue(M, j, sim, type, index, item);
  }
  static bool isLongFruDataValue(JbodRecord* j, int sim, int type, int index, int item) {
    return isLongDataValue(M, j, sim, type, index, item);
  }
  static int getFruCmdButtonCnt(int type) { return buttonCount(M, type); }
  static int getFruCmdButtonKind(int type, int button) { return buttonKind(M, type, button); }
  static bool isExtCtrlPageSupported() { return M.extCtrlPage; }

  // Fixed answers.
  static int getFWPacketSize() { return M.fwPacketSize; }
  // These answers never look at an enclosure: each one returns a field of M as it was defined.
  static int getUpdatePeerTime() { return M.updatePeerTime; }
  static int getPhyCount() { return M.phyCount; }
  static int getErrCntPerPhy() { return M.errCntPerPhy; }
  static int getErrCntPageId() { return M.phyPage; }
  static bool hasSasConnectors() { return M.hasSasConnectors; }

  // Status reading.
  static int updateSesDevice(int productIndex, JbodSim* sim, const u8* page, int flags) {
    // The call is qualified with models:: because unqualified lookup inside the struct would find
    // this member of the same name first. The same holds for the other qualified forwarders below.
    return models::updateSesDevice(M, productIndex, sim, page, flags);
  }
  static int parseStringInPage(JbodRecord* j, DeviceHandle* dh, SesStatusBlock* b, const u8* page) {
    return models::parseStringInPage(M, j, dh, b, page);
  }

  // Records of the status block.
  static EnclosureRecord* getSesRecord(JbodRecord* j, int sim) { return sesRecord(j, sim); }
  static SimRecord* getSimRecord(JbodRecord* j, int sim, int i) { return simRecord(j, sim, i); }
  // SES and SIM records are found without the traits, while the disk, fan and PSU record lookups
  // take M.
  static DiskRecord* getDiskRecord(JbodRecord* j, int sim, int i) {
    return diskRecord(M, j, sim, i);
  }
  static FanRecord* getFanRecord(JbodRecord* j, int sim, int i) { return fanRecord(M, j, sim, i); }
  static PsRecord* getPsRecord(JbodRecord* j, int sim, int i) { return psRecord(M, j, sim, i); }
  static u32* getStatusSummary(JbodRecord* j, int sim) { return statusSummary(j, sim); }
  static u16* getTemperatureRecord(JbodRecord* j, int sim, int index, int group) {
    // The module's record types are cast to the raw u16 and u32 pointer types that the row's slots
    // declare.
    return reinterpret_cast<u16*>(temperatureRecord(M, j, sim, index, group));
  }
  static u32* getVoltageRecord(JbodRecord* j, int sim, int index, int group) {
    return reinterpret_cast<u32*>(voltageRecord(M, j, sim, index, group));
  }
  static u32* getSasConnectorRecord(JbodRecord* j, int sim, int i) {
    return reinterpret_cast<u32*>(connectorRecord(M, j, sim, i));
  }
  static bool isSimReporting(JbodRecord* j, int sim, int i) {
    return models::isSimReporting(j, sim, i);
  }

  // SAS topology.
  static TopologyNode attachChild(JbodRecord* j, int sim, TopologyNode child, const u32 a[2]) {
    return models::attachChild(M, j, sim, child, a);
  }
  static void findHostPort(JbodRecord* j, int sim) { models::findHostPort(M, j, sim); }
  static TopologyNode getParent(JbodRecord* j, int sim) { return models::getParent(j, sim); }
  static TopologyNode getChildAt(JbodRecord* j, int sim, int child) {
    return models::getChildAt(M, j, sim, child);
  }

  // System log and maintenance requests: the same for every module.
  static int updateMessage(JbodRecord* j, int sim) { return readLogBlock(j, sim, 0, true); }
  // Both log slots share readLogBlock. The plain update reads from entry 0 with the flag true, and
  // the offset form reads from the given entry with the flag false.
  static int updateMessageWithOffset(JbodRecord* j, int sim, int entry) {
    return readLogBlock(j, sim, entry, false);
  }

  // FRU states.
  static int getIndicatorState(JbodRecord* j, int sim, int type, int index) {
    return indicatorState(M, j, sim, type, index);
  }
  static int getRemoveState(JbodRecord* j, int sim, int type, int index) {
    return removeState(M, j, sim, type, index);
  }
  static int getEnableState(JbodRecord* j, int sim, int type, int index) {
    return enableState(M, j, sim, type, index);
  }
  static bool hasDiskHandle(JbodRecord* j, int sim, int index) {
    return models::hasDiskHandle(M, j, sim, index);
  }

  static int getFruSerialNo(JbodRecord* j, int sim, int type, int index, char* out) {
    return fruSerialNo(M, j, sim, type, index, out);
  }
  static int getFruPartNo(JbodRecord* j, int sim, int type, int index, char* out) {
    return fruPartNo(M, j, sim, type, index, out);
  }

  // Firmware.
  static int sendImage(JbodRecord* j, int sim, int type, int index, const u8* buf, int len,
                       int offset, int total) {
    return models::sendImage(M, j, sim, type, index, buf, len, offset, total);
  }
  static int sendFinalImage(JbodRecord* j, int sim, int type, int index) {
    return models::sendFinalImage(M, j, sim, type, index);
  }
  static int rcvImage(JbodRecord* j, int sim, int type, int index, u8* buf, int size,
                      int offset) {
    return models::rcvImage(M, j, sim, type, index, buf, size, offset);
  }
  static int rcvImageSize(JbodRecord* j, int sim, int type, int index) {
    return models::rcvImageSize(M, j, sim, type, index);
  }

  // FRU control and identity writes.
  static int toggleIndicator(JbodRecord* j, int sim, int type, int index) {
    return models::toggleIndicator(M, j, sim, type, index);
  }
  static int toggleRemove(JbodRecord* j, int sim, int type, int index) {
    return models::toggleRemove(M, j, sim, type, index);
  }
  static int toggleEnable(JbodRecord* j, int sim, int type, int index) {
    return models::toggleEnable(M, j, sim, type, index);
  }
  // out receives the module's own time bytes; fill stores this slot only when M.timeFromCore is
  // false.
  static int getTime(JbodRecord* j, int sim, u8 out[6]) { return models::getTime(M, j, sim, out); }
  static int setTime(JbodRecord* j, int sim, int y, int mo, int d, int h, int mi, int s) {
    return models::setTime(M, j, sim, y, mo, d, h, mi, s);
  }
  static int setFruSerialNo(JbodRecord* j, int sim, int type, int index, const char* t, int len) {
    return models::setFruSerialNo(M, j, sim, type, index, t, len);
  }
  static int setFruPartNo(JbodRecord* j, int sim, int type, int index, const char* t, int len) {
    return models::setFruPartNo(M, j, sim, type, index, t, len);
  }
  static int setFruRevision(JbodRecord* j, int sim, int type, int index, u8 revision) {
    return models::setFruRevision(M, j, sim, type, index, revision);
  }

  // Stores the module's slots and the core's shared ones into a row.
  static void fill(ProductDesc* row) {
    // Records in the row which module it serves; the forwarders below carry M only inside their
    // own bodies.
    setModuleOfRow(row, &M);
    // Slots named *Default come from the core and are the same for every module. The rest are this
    // template's forwarders or the shared log readers.
    row->getJbodStatus = getJbodStatusDefault;
    row->getJbodNameKey = getJbodNameKeyDefault;
    row->getJbodNickName = getJbodNickNameDefault;
    row->setJbodNickName = setJbodNickNameDefault;
    row->getJbodImageIconFilename = getJbodImageIconFilenameDefault;
    row->getFruTypeNameKey = getFruTypeNameKeyDefault;
    row->getFruTypeStatus = getFruTypeStatusDefault;
    row->getFruCount = getFruCount;
    row->getFruNameKey = getFruNameKey;
    row->getFruStatus = getFruStatusDefault;
    row->getFruDataCount = getFruDataCount;
    row->getFruDataNameKey = getFruDataNameKey;
    row->getFruDataIdByDisplayId = getFruDataIdByDisplayId;
    row->isFruDataSupported = isFruDataSupported;
    row->getFruDataValueKey = getFruDataValueKey;
    row->getLongFruDataValue = getLongFruDataValue;
    row->isLongFruDataValue = isLongFruDataValue;
    row->getFruImageIconFileName = getFruImageIconFileNameDefault;
    row->getFruSelectedImageIconFileName = getFruSelectedImageIconFileNameDefault;
    row->getFruUnSelectedImageIconFileName = getFruUnSelectedImageIconFileNameDefault;
    row->getFruTypeImageIconFileName = getFruTypeImageIconFileNameDefault;
    row->getFruCmdButtonCnt = getFruCmdButtonCnt;
    row->getFruCmdButtonNameKey = getFruCmdButtonNameKeyDefault;
    row->getFruCmdButtonStatus = getFruCmdButtonStatusDefault;
    row->doButtonCommand = doButtonCommandDefault;
    row->getFWPacketSize = getFWPacketSize;
    row->getUpdatePeerTime = getUpdatePeerTime;
    row->updateMessage = updateMessage;
    row->updateMessageWithOffset = updateMessageWithOffset;
    // The log entry readers take no traits, so the same pointers go into every row.
    row->getMessageCnt = logEntryCount;
    row->getMessageKeyAt = logEntryText;
    row->getMessageInBytesAt = logEntryBytes;
    row->getMessageSourceKeyAt = logEntrySource;
    row->getMessageActionKeyAt = logEntryAdvice;
    row->getMessageTypeAt = logEntryType;
    row->getMessageStartOffset = logStartEntry;
    row->getMessageCapacity = logCapacity;
    row->hasMoreMessage = logHasMore;
    row->sendImage = sendImage;
    row->sendFinalImage = sendFinalImage;
    row->rcvImage = rcvImage;
    row->rcvImageSize = rcvImageSize;
    row->getMessageKey = getMessageKeyDefault;
    row->getMessageActionKey = getMessageActionKeyDefault;
    row->getMessageSource = getMessageSourceDefault;
    row->getMessageType = getMessageTypeDefault;
    row->updateSesDevice = updateSesDevice;
    row->parseStringInPage = parseStringInPage;
    row->matchDiskHandles = matchDiskHandlesDefault;
    row->getPhyCount = getPhyCount;
    row->getErrCntPerPhy = getErrCntPerPhy;
    row->getErrCntPageId = getErrCntPageId;
    row->getErrCntName = getErrCntNameDefault;
    row->attachChild = attachChild;
    row->findHostPort = findHostPort;
    row->getParent = getParent;
    row->getChildCount = getChildCountDefault;
    row->getChildAt = getChildAt;
    row->updateSupportedPages = updateSupportedPagesDefault;
    row->getSesRecord = getSesRecord;
    row->getSimRecord = getSimRecord;
    row->getDiskRecord = getDiskRecord;
    row->getFanRecord = getFanRecord;
    row->getPsRecord = getPsRecord;
    row->getStatusSummary = getStatusSummary;
    // The time slots are chosen per module: the core defaults when M.timeFromCore is set,
    // otherwise the module forwarders.
    row->getTime = M.timeFromCore ? getTimeDefault : getTime;
    row->setTime = M.timeFromCore ? setTimeDefault : setTime;
    row->getFruSerialNo = getFruSerialNo;
    row->setFruSerialNo = setFruSerialNo;
    // When the flag is false, these three slots are not written at all, so they keep whatever the
    // row held before fill. The connector and clear slots below work the same way.
    if (M.hasPartNoSlots) {
      row->getFruPartNo = getFruPartNo;
      row->setFruPartNo = setFruPartNo;
      row->setFruRevision = setFruRevision;
    }
    row->getTemperatureRecord = getTemperatureRecord;
    row->getVoltageRecord = getVoltageRecord;
    row->hasSasConnectors = hasSasConnectors;
    // getSasConnectorRecord is stored only for modules with M.hasConnectorSlot, although
    // hasSasConnectors is stored for all modules.
    if (M.hasConnectorSlot) row->getSasConnectorRecord = getSasConnectorRecord;
    row->isSimReporting = isSimReporting;
    row->getFruCmdButtonKind = getFruCmdButtonKind;
    row->getIndicatorState = getIndicatorState;
    row->getRemoveState = getRemoveState;
    row->getEnableState = getEnableState;
    row->toggleIndicator = toggleIndicator;
    row->toggleRemove = toggleRemove;
    row->toggleEnable = toggleEnable;
    row->hasDiskHandle = hasDiskHandle;
    row->getFruDataNameId = getFruDataNameId;
    row->isExtCtrlPageSupported = isExtCtrlPageSupported;
    // The clear and SAS-address slots are core functions stored directly, with no forwarder, and
    // only for modules with M.hasClearSlots.
    if (M.hasClearSlots) {
      row->clrPhyErrCnt = clearPhyCounters;
      row->clrSysLog = clearSystemLog;
      row->setSasAddress = writeSasAddress;
    }
  }
};

}  // namespace models
