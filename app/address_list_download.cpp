#include "app/address_list_download.h"

void StartAddressListDownload() {}
