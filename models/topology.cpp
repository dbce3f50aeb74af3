// Parent and child links between SIMs, and the host port roots.
#include "topology.h"

#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/discovery/discovery.h"
#include "core/fru/fru_types.h"
#include "status_read.h"

namespace models {
namespace {

constexpr u16 kEndDevice = 1;
constexpr u16 kExpander = 2;
// A chain never holds more SIMs than the enclosure list.
constexpr int kMaxChain = 2 * kMaxJbods;

SasPortBlock* portsOf(JbodSim* node) {
  return node && node->status ? &node->status->sasPorts : nullptr;
}

// Whether `candidate` is `node` or one of its ancestors.
bool isAncestorOrSelf(TopologyNode candidate, TopologyNode node) {
  for (int steps = 0; node && steps <= kMaxChain; ++steps) {
    if (node == candidate) return true;
    SasPortBlock* p = portsOf(node);
    node = p ? p->parent : nullptr;
  }
  return false;
}

bool sameAddress(const u32 a[2], const u32 b[2]) { return a[0] == b[0] && a[1] == b[1]; }

}  // namespace

bool seesEnclosure(JbodRecord* jbod, int sim) {
  const ProductDesc* row = productRow(jbod);
  return row && row->getFruStatus && row->getFruStatus(jbod, sim, FRU_SES, 0) != STATUS_UNINSTALLED;
}

TopologyNode attachChild(const ModuleTraits& m, JbodRecord* jbod, int sim, TopologyNode child,
                         const u32 sasAddress[2]) {
  SesStatusBlock* b = blockOf(jbod, sim);
  if (!b || !child) return nullptr;
  TopologyNode self = &jbod->sim[sim];
  for (int k : m.downstreamPorts) {
    SasPort& port = b->sasPorts.port[k];
    debugLog(3, "dev_id: %d, p:%d, type:%d\n", sim, k, port.attachedDeviceType);
    debugLog(3, "sasAddr[0]: 0x%08x, sasAddr[1]: 0x%08x\n", sasAddress[0], sasAddress[1]);
    debugLog(3, "attachSasAddr[0]: 0x%08x, attachSasAddr[1]: 0x%08x\n", port.attachedSasAddress[0],
             port.attachedSasAddress[1]);
    if (port.child || port.attachedDeviceType != kExpander ||
        !sameAddress(port.attachedSasAddress, sasAddress))
      continue;
    if (isAncestorOrSelf(child, self)) {
      debugLog(1, "JBOD %d SIM %d: link to its own upstream refused\n", jbod->index, sim);
      return nullptr;
    }
    port.child = child;
    return self;
  }
  return nullptr;
}

void findHostPort(const ModuleTraits& m, JbodRecord* jbod, int sim) {
  SesStatusBlock* b = blockOf(jbod, sim);
  if (!b) return;
  TopologyNode self = &jbod->sim[sim];
  const SasPort& up = b->sasPorts.port[m.upstreamPort];
  if (up.attachedDeviceType == kEndDevice) {
    debugLog(3, "find host port on jbod %d, sim %d\n", jbod->index, sim);
    addHostPort(self, up.attachedSasAddress);
    return;
  }
  for (int j = 0; j < g_jbod_count; ++j) {
    JbodRecord* other = g_jbod[j];
    const ProductDesc* row = productRow(other);
    if (!row || !row->attachChild) continue;
    for (int s = 0; s < 2; ++s) {
      if (!seesEnclosure(other, s)) continue;
      TopologyNode parent = row->attachChild(other, s, self, b->sasPorts.sasAddress);
      if (parent && parent != self) {
        b->sasPorts.parent = parent;
        return;
      }
    }
  }
}

namespace {

// The links of a SIM the last topology pass placed in the tree. A SIM it
// left out (pulled, or its status not read) keeps the status block of an
// earlier pass, whose links name the tree of that pass: it has no parent
// and no children now, as after a fresh start.
SasPortBlock* linksOf(JbodRecord* jbod, int sim) {
  SesStatusBlock* b = blockOf(jbod, sim);
  return b && seesEnclosure(jbod, sim) ? &b->sasPorts : nullptr;
}

}  // namespace

TopologyNode getParent(JbodRecord* jbod, int sim) {
  SasPortBlock* p = linksOf(jbod, sim);
  return p ? p->parent : nullptr;
}

TopologyNode getChildAt(const ModuleTraits& m, JbodRecord* jbod, int sim, int child) {
  SasPortBlock* p = linksOf(jbod, sim);
  if (!p || child < 0 || child > 1) return nullptr;
  return p->port[m.downstreamPorts[child]].child;
}

}  // namespace models
