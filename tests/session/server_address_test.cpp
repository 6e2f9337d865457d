// The SIP server's addresses, resolved once when a login names the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/server_address.h"

namespace {

using Addresses = std::vector<std::string>;

TEST(ServerAddress, AnAddressIsItselfAndANameItsAddresses) {
  EXPECT_EQ(ResolveHostAddresses("10.0.0.5"), Addresses{"10.0.0.5"});
  EXPECT_EQ(ResolveHostAddresses("[::1]"), Addresses{"::1"});
  EXPECT_EQ(ResolveHostAddresses("0:0::1"), Addresses{"::1"}) << "written as the resolver writes it";
  const Addresses local = ResolveHostAddresses("localhost");
  EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
}

// The embedded NUL case is built with an explicit length so the byte stays inside the std::string.
TEST(ServerAddress, WhatCannotBeANameResolvesToNothing) {
  EXPECT_TRUE(ResolveHostAddresses("").empty());
  EXPECT_TRUE(ResolveHostAddresses(std::string(254, 'a')).empty());
  EXPECT_TRUE(ResolveHostAddresses(std::string("local\0host", 10)).empty());
}

// ServerAddresses returns the cached list only while resolvedHost matches serverHost, so changing
// serverHost alone makes the result empty.
TEST(ServerAddress, TheAddressesSpeakOnlyForTheHostTheyWereResolvedFor) {
  SessionState session;
  session.serverHost = "localhost";
  session.resolvedHost = "localhost";
  session.resolvedAddresses = {"127.0.0.1"};
  EXPECT_EQ(ServerAddresses(session), Addresses{"127.0.0.1"});
  session.serverHost = "svc.example.net";  // a later login named another server
  EXPECT_TRUE(ServerAddresses(session).empty());
}

}  // namespace
