#include "page_dump.h"
