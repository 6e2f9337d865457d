#include "sip/core_config.h"

namespace sip {

std::string CoreConfigText(const EngineConfig& config) {
  std::string text;
  // The program sends its own 180 and plays its own ring and ringback.
  text += "[sip]\n";
  text += "auto_send_ringing=0\n";
  text += "keepalive_period=10000\n";
  text += "refresher_retry_after=120000\n";
  text += "use_ipv6=0\n";
  text += "register_only_when_network_is_up=0\n";
  text += "ping_with_options=0\n";
  text += "store_auth_info=0\n";
  // UDP only, on the port asked for or a free one, from the core's creation
  // on: the engine's default would first try 5060, which another program
  // (or another copy in a test run) may hold.
  text += "sip_port=" + std::to_string(config.localPort > 0 ? config.localPort : -1) + "\n";
  text += "sip_tcp_port=0\n";
  text += "sip_tls_port=0\n";
  // No GRUU: a registrar grants one when asked, and the engine then names
  // the public GRUU, which has no port, as the Contact of its calls; the far
  // end's ACK and BYE go to port 5060 of the registrar's host and are lost.
  text += "supported=replaces, outbound\n";
  // An incoming call rings until the program or the caller ends it.
  text += "inc_timeout=86400\n";
  if (!config.bindAddress.empty()) {
    text += "bind_address=" + config.bindAddress + "\n";
    text += "guess_hostname=0\n";
  }

  text += "[rtp]\n";
  if (!config.bindAddress.empty()) text += "bind_address=" + config.bindAddress + "\n";
  // The far end's voice waits 100 ms for its packets, and never less. A busy
  // machine holds the media thread up (and a far end its packets) for that
  // long now and then; the buffer then grows, filling the gap with made-up
  // sound, and cuts a packet out as it shrinks back.
  text += "audio_jitt_comp=100\n";
  text += "jitter_buffer_min_size=100\n";

  text += "[sound]\n";
  text += "local_ring=\n";
  text += "remote_ring=\n";
  // The program plays its own sounds; the engine's tones (busy, call end)
  // would only report that it has no tone generator.
  text += "tone_indications=0\n";
  text += "echocancellation=" + std::string(config.ecOptions != 0 ? "1" : "0") + "\n";
  text += "ec_tail_len=" + std::to_string(config.ecTailMs) + "\n";
  text += "conference_rate=" + std::to_string(config.clockRate) + "\n";

  // Messages live in memory only; call logs and ZRTP secrets nowhere.
  text += "[storage]\n";
  text += "uri=:memory:\n";
  text += "call_logs_db_uri=null\n";
  text += "zrtp_secrets_db_uri=null\n";

  text += "[misc]\n";
  // No +sip.instance in the Contact either ("0" leaves it out): without an
  // instance no registrar can make a GRUU, and the engine uses one it is
  // given even unasked. The instance would be new every run anyway.
  text += "uuid=0\n";
  text += "store_friends=0\n";
  text += "max_calls=" + std::to_string(config.maxCalls) + "\n";

  // The link is taken as up: a machine without a default route still calls
  // a server on loopback.
  text += "[net]\n";
  text += "auto_net_state_mon=0\n";

  text += "[video]\n";
  text += "capture=0\n";
  text += "display=0\n";
  text += "automatically_initiate=0\n";
  text += "automatically_accept=0\n";
  return text;
}

}  // namespace sip
