// The address list's download over HTTP after the main window opens. It
// arrives with the address book's synchronisation; until then the start
// does nothing and the list comes only from the service's "addr" reply.
#pragma once

void StartAddressListDownload();
