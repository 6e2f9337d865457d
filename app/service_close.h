// The service's road to the end of the run ("close" and "warningclose"
// replies): the login window is closed straight away, without the main
// window's refusal or volume save. The main window's tray icon goes when the
// main window is destroyed with its owner.
#pragma once

void CloseByService();
