/*
 * Joins both sender checks on the session's server host, its resolved addresses and the port
 * number read from its port text.
 */
#include "session/reply_sender.h"

#include "session/reply_fields.h"
#include "session/server_address.h"

bool IsServiceReply(const sip::PagerInfo& message, const SessionState& session) {
  const std::vector<std::string>& addresses = ServerAddresses(session);
  return IsFromControlUser(message.from, session.serverHost, addresses, message.viaAddresses) &&
         CameFromServerPort(message.sourceHost, message.sourcePort, session.serverHost, addresses,
                            LeadingNumber<int>(session.serverPort));
}
