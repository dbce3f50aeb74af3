package com.norvik.tarnix3;

/**
 * The native methods of libkiv: start-up and life cycle, enclosures, FRUs
 * and data items. Every index is checked by the library; an index outside
 * the counts it reports gives the method's neutral value.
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
}
