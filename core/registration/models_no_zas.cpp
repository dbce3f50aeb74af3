// Registration list of KIV: the list of kiv_cli without zas. Row 1 must
// stay plv_isim, and marlo must stand before yol. Until the model drivers
// are built the rows stay empty and match no enclosure.
#include "registry.h"

ProductInit g_product_init[kMaxProducts] = {
    nullptr,  // plv_init
    nullptr,  // plv_isim_init
    nullptr,  // marlo_init
    nullptr,  // yol_init
};
int g_product_init_count = 4;
