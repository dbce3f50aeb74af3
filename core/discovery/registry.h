// The enclosure list g_jbod and the model table product. A JbodRecord is
// made the first time discovery meets an enclosure serial and lives until
// the process ends; its position in g_jbod is the JBOD number.
#pragma once
#include "core/discovery/jbod_limits.h"
#include "kiv_types.h"
#include "core/discovery/product.h"
#include "core/send/transport.h"

constexpr int kMaxProducts = 5;
constexpr int kSerialLength = 32;

// Scan marks of a JbodRecord.
enum ScanMark : u8 { SCAN_SEEN = 0, SCAN_PENDING = 1, SCAN_LOST = 2 };
// States of a JbodSim.
enum SimState : u16 { SIM_PRESENT = 0, SIM_SCANNING = 1, SIM_ABSENT = 2 };

// One SIM as the host sees it.
struct JbodSim {
  u16 state;
  u16 prevState;        // the state before the current discovery pass
  u16 jbodIndex;        // written by the model driver with simIndex
  u16 simIndex;
  u32 inquiryRevision;  // standard INQUIRY bytes 32..35, in memory order
  char revisionText[4]; // firmware revision from the configuration page
  DeviceHandle devHandle;
  u16 supportedPages[16];  // page p is bit (p & 15) of word (p >> 4)
  SesStatusBlock* status;  // the model's cache; replaced (and freed) by the driver
  u8 subenclosureId;
};

// One enclosure.
struct JbodRecord {
  u32 index;
  u32 productIndex;
  u16 status;
  u32 enclosureNumber;
  char serialNo[kSerialLength + 1];  // the lookup key
  u8 scanMark;
  char nickname[33];
  JbodSim sim[2];
  u8 isimNumber;
  u8 logicalId[8];  // the enclosure logical identifier its SIMs last gave
};

extern JbodRecord* g_jbod[kMaxJbods];
extern int g_jbod_count;

// The model table, rows in the order of the registration list.
extern ProductDesc product[kMaxProducts];

// The registration list of the program (one source per deliverable): entry i
// fills row i; a null entry leaves its row empty, and an empty row never
// matches an enclosure.
using ProductInit = void (*)(ProductDesc*);
extern ProductInit g_product_init[kMaxProducts];
extern int g_product_init_count;

// Appends a record; -1 (nothing added) when the list is full or memory is short.
int newJbodRecord(u32 productIndex, const char serialNo[kSerialLength]);
int getJbodIdBySerialNo(const char serialNo[kSerialLength]);
// Index of the enclosure with that serial, appended when new; -1 when it cannot be added.
int getOrNewJBodId(u32 productIndex, const char serialNo[kSerialLength]);
int clearJbodList();
void printJbodList();
void initProducts();
int getProductId(const u8* configurationPage);
void trimRight(char* text);

// Number of product rows the program registered.
int productCount();
