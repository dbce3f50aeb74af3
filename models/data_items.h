// FRU counts, names, data items and command buttons of each model family:
// the tables the front ends read through a model row's slots. Every index
// is checked: an item or button outside its range reads "Invalid String",
// 0 or kind 0, and a FRU type the model lacks has count 0. A FRU index
// beyond the model's count is still named as the model names that index.
#pragma once
#include "kiv_types.h"
#include "model_traits.h"
#include "core/discovery/registry.h"

namespace models {

int fruCount(const ModuleTraits& m, int type);
void fruName(const ModuleTraits& m, JbodRecord* jbod, int type, int index, char* out);
int dataCount(const ModuleTraits& m, int type);
// The item's name id; "Invalid String" (29) for an item outside the list.
int dataNameId(const ModuleTraits& m, int type, int item);
const char* dataNameKey(const ModuleTraits& m, int type, int item);
int dataIdByDisplayId(const ModuleTraits& m, int type, int displayId);
bool isDataSupported(const ModuleTraits& m, JbodRecord* jbod, int type, int index, int item);
void dataValueKey(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                  int item, char* out);
s64 longDataValue(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                  int item);
// A disk's capacity has a numeric value only when the last pass read it.
bool isLongDataValue(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                     int item);
int buttonCount(const ModuleTraits& m, int type);
int buttonKind(const ModuleTraits& m, int type, int button);
// The text of a fan's Position item.
void fanPosition(const ModuleTraits& m, JbodRecord* jbod, int index, char* out);

}  // namespace models
