// Init functions of the model rows (each fills one zeroed product row with
// its identity and slots) and the slot fillers of the modules. Programs list
// the init functions they register in g_product_init.
#pragma once
#include "model_traits.h"
#include "core/discovery/product.h"

namespace models {
// Writes the identity of `id` into the row, then calls the module's filler.
void initRow(const RowIdentity& id, ProductDesc* row, void (*fillSlots)(ProductDesc*));
}  // namespace models

void plv_init(ProductDesc* row);
void plv_isim_init(ProductDesc* row);
void zas_init(ProductDesc* row);
void marlo_init(ProductDesc* row);
void yol_init(ProductDesc* row);
void wrn_init(ProductDesc* row);
void tavin_init(ProductDesc* row);
void tavin_1_init(ProductDesc* row);
void osric_init(ProductDesc* row);

void plv_init_ops(ProductDesc* row);
void plv_isim_init_ops(ProductDesc* row);
void zas_init_ops(ProductDesc* row);
void hrn_init_ops(ProductDesc* row);
void yol_init_ops(ProductDesc* row);
void wrn_init_ops(ProductDesc* row);
void glr_init_ops(ProductDesc* row);
