// Enclosure control requests (page 0x02) to one element. A request is built
// from the element's current status: the states the status element reports
// as requested (locator, remove, fault, device off, disable, power-supply
// on) are carried over, and only the change asked for is applied, so a
// locator request never switches a disabled disk back on nor withdraws a
// pending remove.
#pragma once
#include "kiv_types.h"
#include "core/send/transport.h"

// SES element type codes of the elements the system controls.
constexpr u8 CONTROL_DEVICE_SLOT = 0x01;
constexpr u8 CONTROL_POWER_SUPPLY = 0x02;
constexpr u8 CONTROL_ESC_ELECTRONICS = 0x07;  // a SIM
constexpr u8 CONTROL_ENCLOSURE = 0x0E;

// Bits to clear, then bits to set, per control element byte.
struct ElementChange {
  u8 clear[4];
  u8 set[4];
};

// RQST IDENT of that element type on or off.
ElementChange identChange(u8 elementType, bool on);
// RQST REMOVE of a device slot on or off.
ElementChange removeChange(bool on);
// DISABLE of an element: disabling sets it; enabling clears it, and a
// slot's DEVICE OFF too.
ElementChange enableChange(u8 elementType, bool enable);

// The control element that keeps what the status element reports as requested.
void controlFromStatus(u8 elementType, const u8 status[4], u8 control[4]);

// Reads the status page (pageLength bytes) through dh and sends the control
// page of the same length with element `position` (4-byte units from the
// page start) selected, carried over from its status and changed by
// `change`; every other element is left unselected. SEND_OK, the failing
// transport result, or SEND_FAILED when the status page did not arrive far
// enough to hold the element.
int sendElementControl(DeviceHandle* dh, u8 elementType, u32 pageLength, int position,
                       u8 headerByte1, const ElementChange& change);

// The page-2 DISABLE request to an element: 1 enables it (DISABLE cleared,
// and a slot's DEVICE OFF), 0 disables it. Both carry 0x08 in page byte 1.
// To a disk slot it is also the restart of a SATA disk after a firmware
// download.
int sendDisableRequest(DeviceHandle* dh, u8 elementType, u32 pageLength, int position, int enable);
