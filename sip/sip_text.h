// Small conversions between the engine's own terms and the ones the program
// expects. No liblinphone types here, so they can be tested on their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Every address that the top Via of a request holds, as the receiving stack
// left it: the sent-by host first, then the value of each "received" and
// "maddr" parameter, IPv6 brackets dropped. The stack writes the datagram's
// real source into "received" whenever it differs from the sent-by host, so
// that source is always among them: a sender can add addresses, never hide
// its own. Empty when the text is not a Via.
std::vector<std::string> ViaAddresses(std::string_view via);

// The value of the first header `name` (or its compact form, when one is
// given) in the head of the SIP message `message`, blanks trimmed; empty
// when it has none. Header names compare without case.
std::string_view SipHeaderValue(std::string_view message, std::string_view name, std::string_view compact = {});

// True when `message` is a SIP response rather than a request.
bool IsSipResponse(std::string_view message);

// The branch parameter of the message's top Via; empty when none.
std::string_view TopViaBranch(std::string_view message);

// Splits "PCMA/8000" into its name and clock rate; false when malformed.
bool ParseCodecId(std::string_view codecId, std::string* name, int* clockRate);

}  // namespace sip
