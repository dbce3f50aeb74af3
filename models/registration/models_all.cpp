// Registration list of kiv_cli and kiv. Row 1 must stay plv_isim, and marlo
// must stand before yol, whose name is a prefix of marlo's.
#include "core/discovery/registry.h"
#include "rows.h"

ProductInit g_product_init[kMaxProducts] = {
    plv_init, plv_isim_init, zas_init, marlo_init, yol_init,
};
int g_product_init_count = 5;
