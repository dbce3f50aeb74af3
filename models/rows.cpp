// The init functions of the nine model rows and the slot fillers of the
// seven modules.
#include "rows.h"

#include <cstring>

#include "core/diag/debug_log.h"
#include "driver.h"

namespace models {

// The identity goes into the row before fillSlots runs. A 16-byte copy of a 16-character name,
// such as kRowTavin's, writes no terminator. Other rows copy at most one byte less than the field,
// so its last byte keeps the zero of the zeroed row.
void initRow(const RowIdentity& id, ProductDesc* row, void (*fillSlots)(ProductDesc*)) {
  debugLog(5, "%s enter\n", id.initName);
  // The name, as a 16-byte field for the rows that copy one.
  std::strncpy(row->product_name, id.productName,
               id.nameField16 ? 16 : sizeof row->product_name - 1);
  // Copies exactly four bytes with no terminator; rows without a tag keep a zeroed identifier.
  if (id.tag) std::memcpy(row->product_identifier, id.tag, 4);
  std::strncpy(row->vendor, id.vendor, 16);
  row->product_name_length = id.productNameLength;
  row->fru_type_count = id.fruTypeCount;
  fillSlots(row);
}

}  // namespace models

// There is one Driver instantiation per module, keyed by the traits object itself.
void plv_init_ops(ProductDesc* row) { models::Driver<models::kPlv>::fill(row); }
void plv_isim_init_ops(ProductDesc* row) { models::Driver<models::kPlvIsim>::fill(row); }
void zas_init_ops(ProductDesc* row) { models::Driver<models::kZas>::fill(row); }
void hrn_init_ops(ProductDesc* row) { models::Driver<models::kHrn>::fill(row); }
void yol_init_ops(ProductDesc* row) { models::Driver<models::kYol>::fill(row); }
void wrn_init_ops(ProductDesc* row) { models::Driver<models::kWrn>::fill(row); }
void glr_init_ops(ProductDesc* row) { models::Driver<models::kGlr>::fill(row); }

void plv_init(ProductDesc* row) { models::initRow(models::kRowPlv, row, plv_init_ops); }
void plv_isim_init(ProductDesc* row) {
  models::initRow(models::kRowPlvIsim, row, plv_isim_init_ops);
}
void zas_init(ProductDesc* row) { models::initRow(models::kRowZas, row, zas_init_ops); }
// No row is named hrn: marlo uses the kHrn filler and osric the kGlr one, while wrn and both tavin
// rows share wrn_init_ops.
void marlo_init(ProductDesc* row) { models::initRow(models::kRowMarlo, row, hrn_init_ops); }
void yol_init(ProductDesc* row) { models::initRow(models::kRowYol, row, yol_init_ops); }
void wrn_init(ProductDesc* row) { models::initRow(models::kRowWrn, row, wrn_init_ops); }
void tavin_init(ProductDesc* row) { models::initRow(models::kRowTavin, row, wrn_init_ops); }
void tavin_1_init(ProductDesc* row) { models::initRow(models::kRowTavin1, row, wrn_init_ops); }
void osric_init(ProductDesc* row) { models::initRow(models::kRowOsric, row, glr_init_ops); }
