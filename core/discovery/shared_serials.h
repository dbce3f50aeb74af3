// Enclosures that report one serial. The enclosure list is keyed by serial,
// so two enclosures with one serial (a midplane replaced and left with a
// blank or factory serial, one serial written to two enclosures) would be
// taken for one JBOD, each of its SIM places held by whichever SIM answered
// last, and a change sent through that JBOD could reach an enclosure no
// listing showed. So within a pass a JBOD keeps the SIMs of the first
// enclosure (by its logical identifier) that was read under its serial; the
// SIMs of another enclosure with that serial are left out, and the pass
// ends with a warning on standard error naming the serial, how many
// enclosures report it and what can part them.
#pragma once
#include "kiv_types.h"

// Which serial of the String In page an enclosure goes by: the midplane's,
// which the serial writers change, or (on a model keyed by its SIM) SIM 0's,
// which no command writes.
enum class SerialSource { Midplane, Sim0 };

// A SIM that reports the serial of JBOD jbod and this enclosure logical
// identifier, noted for the warning: false when the JBOD holds the SIMs of
// another enclosure in this pass, so this SIM must be left out.
bool takeSimOfEnclosure(int jbod, const u8 logicalId[8], SerialSource source);
// How many enclosures (logical identifiers) SIMs reported under the serial of
// JBOD jbod since the last pass began; 0 when no SIM named it.
int enclosuresNaming(int jbod);
// How many serials more than one enclosure reported in the last pass.
int sharedSerialCount();
// The warning of the pass, when two enclosures reported one serial.
void warnSharedSerials();
// Forgets what was noted: a pass begins, or the enclosure list is emptied.
void clearSharedSerials();
