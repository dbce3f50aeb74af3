package com.norvik.tarnix3;

/**
 * The native methods of libkiv: start-up and life cycle, enclosures, FRUs,
 * data items, command buttons, firmware, the system log, the SIM clock, SSH
 * and the SAS topology. Any number of threads may call them: the library
 * runs the calls one after the other. A JBOD or SIM outside the counts the
 * library reports gives the method's neutral value; a FRU type, FRU, data
 * item or button at or past its count gives the value the model defines for
 * it (an uninstalled FRU, "Invalid String", a button that does nothing).
 */
public class TarnixNativeApi {
  static {
    System.loadLibrary("kiv");
  }

  // Start-up and life cycle.
  public native int initSES(short level);
  public native short setDebugLevel(short level);
  public native int updateSES();
  public native int updateSingleJBod(short jbod);
  public native void CloseAllDevices();
  public native void unloadExternalDlls();
  public native void scanSystemHardwareChange();

  // Enclosures.
  public native short getJbodCount();
  public native int getJbodStatus(short jbod);
  public native String getJbodSerialNo(short jbod);
  public native short getJbodIdBySerialNo(String serialNo);
  public native String getJbodNameKey(short jbod);
  public native String getJbodImageIconFilename(short jbod);
  public native byte[] getJbodNickName(short jbod);
  public native short setJbodNickName(short jbod, byte[] name);
  public native short getProductId(short jbod);
  public native boolean isSESRemoved(short jbod, short sim);
  public native boolean isFruOnRAIDCard(short jbod, short sim);

  // FRU types and FRUs.
  public native short getFruTypeCount(short jbod);
  public native String getFruTypeNameKey(short jbod, short type);
  public native int getFruCount(short jbod, short type);
  public native String getFruNameKey(short jbod, short type, short index);
  public native short getFruStatus(short jbod, short sim, short type, short index);
  public native String getFruImageIconFileName(short jbod, short sim, short type, short index);
  public native String getFruSelectedImageIconFileName(short jbod, short sim, short type);
  public native String getFruUnSelectedImageIconFileName(short jbod, short sim, short type);
  public native boolean updateFruStatus(short jbod, short sim, short type, short index);
  public native String getFruDeviceFilename(short jbod, short sim, short type, short index);
  public native short updateFruStatusByDeviceFile(String path);

  // Data items.
  public native int getFruDataCount(short jbod, short type);
  public native String getFruDataNameKey(short jbod, short type, short item);
  public native short getFruDataIdByDisplayId(short jbod, short type, short displayId);
  public native boolean isFruDataSupported(short jbod, short type, short index, short item);
  public native String getFruDataValueKey(short jbod, short sim, short type, short index, short item);
  public native boolean isLongFruDataValue(short jbod, short sim, short type, short index, short item);
  public native long getLongFruDataValue(short jbod, short sim, short type, short index, short item);
  public native boolean isIntFruDataValue(short jbod, short sim, short type, short index, short item);
  public native int getIntFruDataValue(short jbod, short sim, short type, short index, short item);

  // Command buttons.
  public native int getFruCmdButtonCnt(short jbod, short type);
  public native String getFruCmdButtonNameKey(short jbod, short sim, short type, short index, short button);
  public native int getFruCmdButtonStatus(short jbod, short sim, short type, short index, short button);
  public native int doButtonCommand(short jbod, short sim, short type, short index, short button);

  // Firmware download and read-back.
  public native int getFWPacketSize(short jbod);
  public native int getUpdatePeerTime(short jbod);
  public native boolean setSingleBoardFWUpdate(boolean on);
  public native boolean getSingleBoardFWUpdate();
  public native short sendImage(short jbod, short sim, short type, short index, byte[] data, int length, long offset, long total);
  public native int sendFinalImage(short jbod, short sim, short type, short index);
  public native long rcvImageSize(short jbod, short sim, short type, short index);
  public native byte[] rcvImage(short jbod, short sim, short type, short index, int size, long offset);

  // System log.
  public native boolean updateMessage(short jbod, short sim);
  public native boolean updateMessageWithOffset(short jbod, short sim, int entry);
  public native short getMessageCnt(short jbod, short sim);
  public native int getMessageStartOffset(short jbod, short sim);
  public native int getMessageCapacity(short jbod, short sim);
  public native boolean hasMoreMessage(short jbod, short sim);
  public native String getMessageKeyAt(short jbod, short sim, short idx);
  public native byte[] getMessageInBytesAt(short jbod, short sim, short idx);
  public native String getMessageSourceKeyAt(short jbod, short sim, short idx);
  public native String getMessageActionKeyAt(short jbod, short sim, short idx);
  public native short getMessageTypeAt(short jbod, short sim, short idx);
  public native String getMessageKey(byte code);
  public native String getMessageActionKey(byte code);
  public native String getMessageSource(byte code, byte param);
  public native int getMessageType(byte code);

  // SIM clock and SSH server.
  public native int[] getTime(short jbod, short sim);
  public native boolean setTime(short jbod, short sim, int year, int month, int day, int hour, int minute, int second);
  public native int sendSSHServerConfig(short jbod, short sim, short type, short index, int port, String userName, int value, byte[] key);
  public native int clearSSHServerConfig(short jbod, short sim, short type, short index);

  // SAS topology and images.
  public native short[] getParent(short jbod, short sim);
  public native int getChildCount(short jbod, short sim);
  public native short[] getChildAt(short jbod, short sim, short child);
  public native short getRootCount();
  public native String getRootNameKey(short root);
  public native int getRootChildCount(short root);
  public native short[] getRootChildAt(short root, short child);
  public native String getRootImageIconFilename(short root);
  public native String getWhiteLogoName();
  public native String getBlueLogoName();
  public native String getFrameMiniIconName();
}
