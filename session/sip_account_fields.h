// The server and credentials that a login answer hands the program for its
// SIP account, checked before any of them reaches the session or the engine:
// an answer that cannot make an account ends the login with a failure text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The lengths of the account's texts, in code page 936 bytes: its identity
// "<sip:user@host:port>" and registrar "sip:host:port", the user name and
// the password.
inline constexpr std::size_t kMaxAccountUriLength = 80;
inline constexpr std::size_t kMaxSipUserLength = 80;
inline constexpr std::size_t kMaxSipPasswordLength = 30;

// The login window's text for an answer whose account cannot be made.
inline constexpr char kUnusableAccountText[] = "失败:服务器信息错误";

// A host name (letters, digits and hyphens in dot-separated labels) or a
// dotted IPv4 address.
bool IsServerHost(std::string_view host);
// A decimal port from 1 to 65535.
bool IsServerPort(std::string_view port);

// Host and port of those shapes, a user name, and every text within its length.
bool IsUsableSipAccount(const std::string& host, const std::string& port, const std::string& user,
                        const std::string& password);
