/*
 * Defines g_pages, the process-wide registry of page pointers that reply handlers read.
 */
#include "app/page_registry.h"

PageRegistry g_pages;
