// Registration list of KIV: the list of kiv_cli without zas. Row 1 must
// stay plv_isim, and marlo must stand before yol.
#include "core/discovery/registry.h"
#include "rows.h"

ProductInit g_product_init[kMaxProducts] = {
    plv_init, plv_isim_init, marlo_init, yol_init,
};
int g_product_init_count = 4;
