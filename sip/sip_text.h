// Small conversions between the engine's own terms and the ones the program
// expects. No liblinphone types here, so they can be tested on their own.
#pragma once

#include <string>
#include <string_view>

namespace sip {

// The remote party as the program reads it: "\"Name\" <sip:u@h>", or
// "<sip:u@h>" when there is no display name.
std::string RemoteInfoText(std::string_view displayName, std::string_view uri);

// "sip:user@host" with ":port" only when the port is known (non-zero).
std::string SipUriText(std::string_view user, std::string_view host, int port);

// Signal level in dBm0 (-120 and below: silence, 0: loud) to the 0..255
// scale of the level meters, compressed like a mu-law meter so that quiet
// speech still moves it.
unsigned LevelFromDbm0(float dbm0);

// Splits "PCMA/8000" into its name and clock rate; false when malformed.
bool ParseCodecId(std::string_view codecId, std::string* name, int* clockRate);

}  // namespace sip
