/*
 * Each call returns at once without opening any window.
 */
#include "app/news_popup.h"

void ShowNewsPopup() {}
