// The address list's download over HTTP when the main window opens: the
// "cmd=list" form on a worker with its own copy of the login, whose answer
// replaces the user's rows of the address table. A failed request or an
// unreadable answer leaves the table as it is, silently.
#pragma once

#include <atomic>
#include <string>

void StartAddressListDownload();

// The worker's job, for the given login; true when the table was refilled.
bool DownloadAddressList(const std::string& loginName, const std::string& password,
                         const std::atomic<bool>* abort = nullptr);
