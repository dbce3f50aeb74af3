// A test build of kiv_cli whose last row is the Brisa model's in place of
// yol's. kiv_cli registers no row of the wrn module, the one module without
// the extended control pages, so this build is how the commands that need
// those pages meet a model that lacks them.
#include "core/discovery/registry.h"
#include "rows.h"

ProductInit g_product_init[kMaxProducts] = {
    plv_init, plv_isim_init, zas_init, marlo_init, wrn_init,
};
int g_product_init_count = 5;
