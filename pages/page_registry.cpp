/*
 * The single registry instance; every slot starts null.
 */
#include "pages/page_registry.h"

PageRegistry g_pages;
