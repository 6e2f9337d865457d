// The commands as built and as they reach the engine.
#include "session/command_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/run_records.h"
#include "app/sip_events.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/support/fake_engine.h"

namespace {

// Each test starts from cleared run records, a known account and server, and a FakeEngine
// installed as the SIP engine; engine_ keeps a raw pointer because the unique_ptr's ownership
// moves into InstallSipEngine, and the stack and service account are set up only after the install
// so they use that engine.
class CommandChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunRecords();
    g_session.sipUser = "8001";
    g_session.sipPassword = "pw";
    g_session.serverHost = "10.0.0.5";
    g_session.serverPort = "5060";
    // serverAddress is set separately from host and port; commands are addressed with it, and
    // clearing it stops every send, as a test below shows.
    g_session.serverAddress = "10.0.0.5:5060";
    auto engine = std::make_unique<FakeEngine>();
    engine_ = engine.get();
    InstallSipEngine(std::move(engine));
    ASSERT_TRUE(StartSipStack(SipEvents::Instance()));
    AddServiceAccount();
  }
  // Records are cleared again so lines kept by one test do not reach the next.
  void TearDown() override { ResetRunRecords(); }

  FakeEngine* engine_ = nullptr;
};

TEST_F(CommandChannelTest, OneMessageToTheControlUserThroughTheDefaultAccount) {
  SendServiceCommand(PingCommand());
  ASSERT_EQ(engine_->messages.size(), 1u);
  EXPECT_EQ(engine_->messages[0].accountId, engine_->DefaultAccount());
  EXPECT_EQ(engine_->messages[0].accountId, g_session.accountId);
  // The recipient is the control user at serverAddress, and the body is the built line unchanged;
  // ping carries only the user, not the password.
  EXPECT_EQ(engine_->messages[0].to, "sip:tovrelbox@10.0.0.5:5060");
  EXPECT_EQ(engine_->messages[0].body, "ping,8001");
}

TEST_F(CommandChannelTest, PostChannelGoesOutInUtf8) {
  SendServiceCommand(PostChannelCommand("语音通道03"));
  SendServiceCommand(PostChannelCommand("语音通道00"));
  ASSERT_EQ(engine_->messages.size(), 2u);
  EXPECT_EQ(engine_->messages[0].body,
            "postchannel,8001,pw,\xE8\xAF\xAD\xE9\x9F\xB3\xE9\x80\x9A\xE9\x81\x93\x30\x33");
  // The second channel name goes out as an empty last field, as the table at the end of the file
  // also expects.
  EXPECT_EQ(engine_->messages[1].body, "postchannel,8001,pw,");
}

TEST_F(CommandChannelTest, OtherLinesGoOutInTheServicesCodePage) {
  SendServiceCommand(StartMeetmeCommand("张三"));
  ASSERT_EQ(engine_->messages.size(), 1u);
  // Text in this command is re-encoded to the service's code page rather than UTF-8, so its bytes
  // differ from those postchannel sends.
  EXPECT_EQ(engine_->messages[0].body, "startmeetme,8001,pw,\xD5\xC5\xC8\xFD");
}

TEST_F(CommandChannelTest, AnArgumentWithACommaSendsNothing) {
  const std::string line = StartCallbackCommand("13800000000,1", "13900000000");
  // A comma inside an argument would shift the service's fields, so the builder returns an empty
  // line; neither that line nor a command built from an argument holding a line end produces any
  // message.
  EXPECT_EQ(line, "");
  SendServiceCommand(line);
  SendServiceCommand(MeetmeHangupCommand("7\r\n"));
  EXPECT_TRUE(engine_->messages.empty());
}

TEST_F(CommandChannelTest, NothingGoesOutBeforeTheServerIsKnown) {
  g_session.serverAddress.clear();
  SendServiceCommand(PingCommand());
  EXPECT_TRUE(engine_->messages.empty());
}

TEST_F(CommandChannelTest, RecordedLinesDoNotReachTheEngine) {
  // While a RecordingCommands object is alive, sent lines are collected in its lines and the
  // engine gets nothing.
  RecordingCommands commands;
  SendServiceCommand(GetAddrCommand());
  EXPECT_EQ(commands.lines, std::vector<std::string>{"getaddr,8001,pw,8001"});
  EXPECT_TRUE(engine_->messages.empty());
}

struct BuilderCase {
  std::function<std::string()> build;
  const char* line;
};

TEST_F(CommandChannelTest, EveryCommandAsTheServiceReadsIt) {
  // The callback hang-up builder takes no argument and reads its id from the session, so it is set
  // here before the table is built.
  g_session.callbackCallId = "c9";
  const BuilderCase cases[] = {
      {GetUserInfoCommand, "getuserinfo,8001,pw"},
      {GetAddrCommand, "getaddr,8001,pw,8001"},
      {PingCommand, "ping,8001"},
      {[] { return PostChannelCommand("语音通道00"); }, "postchannel,8001,pw,"},
      {SetBindPhoneCommand, "setbindphone,8001,pw,tovrel"},
      {[] { return StartCallbackCommand("138", "139"); }, "startcallback,8001,pw,138,139"},
      {CallbackHangupCommand, "callbackhangup,c9"},
      {[] { return StartMeetmeCommand("137"); }, "startmeetme,8001,pw,137"},
      {[] { return MeetmeHangupCommand("m1"); }, "meetmehangup,m1"},
      {[] { return MeetmeNoAudioCommand("m1"); }, "meetmenoaudio,m1"},
      {[] { return MeetmeAudioCommand("m1"); }, "meetmeaudio,m1"},
      {[] { return MeetmeNoWaitCommand("m1"); }, "meetmenowait,m1"},
      {[] { return MeetmeWaitCommand("m1"); }, "meetmewait,m1"},
      {[] { return MeetmeAllNoAudioCommand("m0"); }, "meetmeallnoaudio,m0"},
      {[] { return MeetmeAllAudioCommand("m0"); }, "meetmeallaudio,m0"},
      {[] { return MeetmeAllNoWaitCommand("m0"); }, "meetmeallnowait,m0"},
      {[] { return MeetmeAllWaitCommand("m0"); }, "meetmeallwait,m0"},
  };
  for (const BuilderCase& command : cases) EXPECT_EQ(command.build(), command.line);
}

}  // namespace
