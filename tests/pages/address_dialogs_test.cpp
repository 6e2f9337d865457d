// The address book's add-contact and find dialogs, run modally by the
// page's links as a user runs them: the add checks with the 80-contact
// limit, the local row and the service's add (confirmed, refused, lost, or
// answered after the dialog closed), and the find text handed to the page.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "pages/account/address_dialogs.h"
#include "pages/account/main_address.h"
#include "pages/main_window_ids.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "tests/pages/account_pages_fixture.h"
#include "tests/support/ready_bound.h"
#include "tests/support/user_input.h"

using kivola::test::kReadyMs;

namespace {

// A single account whose password "pw" matches the login password SetUp sets. A test that changes
// the login password gets refused by the service.
constexpr const char* kFixture = R"({
  "accounts": [{"username": "alice", "password": "pw", "sip_user": "u", "sip_password": "p"}]
})";

class AddressDialogsTest : public AccountPagesTest {
 protected:
  void SetUp() override {
    AccountPagesTest::SetUp();
    g_session.loginPassword = "pw";
  }

  CMainAddress& OpenBook() {
    // The window opens only once per test; later calls only switch to the address page.
    if (!main_) OpenMain();
    ClickLeftBar(IDC_MAIN_LEFT_ADDRESS);
    return main_->m_mainAddress;
  }

  // Clicks the page's link, which runs its dialog modally; `act` runs in the
  // dialog's own loop and leaves the dialog closed, or it is closed after.
  // By keyboard, the link is reached by Tab and pressed by Space, and the
  // dialog comes up with the typing in its name box.
  enum class By { Mouse, Keyboard };
  template <class Dialog>
  void RunFromLink(int link, const std::function<void(Dialog&)>& act, By by = By::Mouse) {
    bool ran = false;
    // The zero timer fires inside the dialog's modal loop, which the click below starts and blocks
    // on. If the ASSERT fails it returns before setting `ran`, so the EXPECT_TRUE(ran) after the
    // click fails too.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr) << "the link runs its dialog modally";
      ran = true;
      if (by == By::Keyboard) {
        // Focus is only checked once the dialog is the active window; before that, focusWidget can
        // still report the main window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, kReadyMs));
        ASSERT_EQ(QApplication::focusWidget(), dialog->m_editName);
      }
      act(*dialog);
      // Closing a dialog that `act` left open ends its modal run, which lets the click return.
      if (dialog->isVisible()) dialog->close();
    });
    QWidget* control = main_->m_mainAddress.Item(link);
    if (by == By::Keyboard) {
      ASSERT_TRUE(user_input::TabTo(*control)) << "link " << link;
      user_input::PressKey(Qt::Key_Space);
    } else {
      Click(control);
    }
    EXPECT_TRUE(ran);
  }

  // The text is typed in, so the edit's own input limits apply; the limits test depends on that.
  static void Type(QLineEdit* edit, const QString& text) { user_input::Retype(*edit, text); }

  static void Confirm(CAddressAdd& dialog, const QString& name, const QString& phone) {
    Type(dialog.m_editName, name);
    Type(dialog.m_editPhone, phone);
    Click(dialog.Item(IDC_ADDRESS_DIALOG_OK));
  }

  static QString Message(const platform::CDialog& dialog) { return dialog.ItemText(IDC_ADDRESS_DIALOG_MESSAGE); }

  int AddsSent() {
    int adds = 0;
    for (const auto& request : service_.HttpRequests()) {
      // Checking count() first keeps at() from throwing on requests that carry no "cmd" field.
      adds += request.fields.count("cmd") && request.fields.at("cmd") == "add";
    }
    return adds;
  }

  static std::vector<Contact> Repeated(int count) {
    // The table accepts identical rows, so `count` copies fill the book to any size.
    return std::vector<Contact>(static_cast<std::size_t>(count), Contact{"老友", "13800000000"});
  }
};

TEST_F(AddressDialogsTest, TheAddChecksInTheirOrder) {
  struct Case {
    int contacts;
    const char* name;
    const char* phone;
    const char* refusal;  // empty: the contact is added
  };
  // The order of these cases shows the order of the checks. At 80 contacts the limit refuses even
  // an empty name; at 79, a missing name is reported before a missing phone. "200000" is refused,
  // while "20000", "0123456789" and a 79th-plus-one contact are accepted.
  const Case cases[] = {
      {80, "", "", "最多支持80人,超过限制!"},
      {79, "", "13800000001", "请输入称呼名称!"},
      {79, "王五", "", "请输入电话号码!"},
      {0, "王五", "200000", "固定电话必须+区号!"},
      {0, "王五", "20000", ""},
      {0, "王五", "0123456789", ""},
      {0, " 王五 ", "13800000001", ""},
      {79, "王五", "1", ""},
  };
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  OpenBook();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.phone);
    // Each case starts from an empty table and a cleared sound list, so its counts are its own.
    g_memDb.ExecuteSql("DELETE FROM address");
    AddContacts(Repeated(c.contacts));
    sounds_.played.clear();
    RunFromLink<CAddressAdd>(IDC_ADDRESS_ADD, [&](CAddressAdd& dialog) {
      Confirm(dialog, QString::fromUtf8(c.name), QString::fromUtf8(c.phone));
      if (*c.refusal) {
        EXPECT_EQ(Message(dialog), c.refusal);
        ASSERT_EQ(sounds_.played.size(), 1u);
        EXPECT_EQ(sounds_.played[0].id, IDR_WAVE_ERROR);
        EXPECT_TRUE(dialog.isVisible());
        return;
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kReadyMs))
          << "it closes when the service confirms" << service_.Log();
      EXPECT_TRUE(sounds_.played.empty());
    });
    const std::vector<Contact> stored = StoredContacts();
    // A success adds exactly one row. In the last case, 79 rows become 80.
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(c.contacts + (*c.refusal ? 0 : 1)));
    if (!*c.refusal) {
      EXPECT_EQ(stored.back(), (Contact{c.name, c.phone})) << "as typed, untrimmed";
      // Row 0 shows the newest contact, because the list shows the last arrival first.
      EXPECT_EQ(main_->m_mainAddress.m_listContacts->topLevelItem(0)->text(1), QString::fromUtf8(c.name))
          << "the page lists again when the dialog returns";
    }
  }
  // Only the four accepted cases reach the service; every refusal is decided locally.
  EXPECT_EQ(AddsSent(), 4);
}

TEST_F(AddressDialogsTest, TheLimitCountsTheUsersRowsNotTheLastSearch) {
  AddContacts(Repeated(80));
  CMainAddress& page = OpenBook();
  {
    ScriptedAddressDialogs dialogs;
    dialogs.findText = "nobody";
    Click(page.Item(IDC_ADDRESS_FIND));
  }
  // The search left the list empty while the table still holds 80 rows for alice.
  ASSERT_EQ(g_addressCount, 0) << "the listing shows no match";
  RunFromLink<CAddressAdd>(IDC_ADDRESS_ADD, [&](CAddressAdd& dialog) {
    Confirm(dialog, "王五", "13800000001");
    EXPECT_EQ(Message(dialog), "最多支持80人,超过限制!");
  });
  EXPECT_EQ(StoredContacts().size(), 80u);
}

TEST_F(AddressDialogsTest, TheAddDialogOpensOverTheMainWindowWithItsLimits) {
  OpenBook();
  // Moving the window off the origin shows that the dialog's (44, 180) offset is measured from the
  // window, not from the screen.
  main_->move(300, 40);
  RunFromLink<CAddressAdd>(IDC_ADDRESS_ADD, [&](CAddressAdd& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "增加联系人");
    EXPECT_EQ(dialog.frameGeometry().topLeft(), main_->frameGeometry().topLeft() + QPoint(44, 180));
    EXPECT_EQ(dialog.Item(IDC_ADDRESS_DIALOG_MARK)->geometry().topLeft(), QPoint(dialog.width() - 106, 5));
    // Ten bytes of code page 936, as the service keeps the name.
    Type(dialog.m_editName, "一二三四五六七八九十十一");
    // Five Chinese characters fill the ten bytes.
    EXPECT_EQ(dialog.m_editName->text(), "一二三四五");
    Type(dialog.m_editName, "a一二三四五");
    EXPECT_EQ(dialog.m_editName->text(), "a一二三四") << "one byte left: the fifth is refused";
    user_input::TypeText(*dialog.m_editName, "b");
    EXPECT_EQ(dialog.m_editName->text(), "a一二三四b");
    dialog.m_editName->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("张三丰李四"));
    QTest::keyClick(dialog.m_editName, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialog.m_editName->text(), "张三丰李四") << "a paste that fits is taken whole";
    dialog.m_editName->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("abc张三丰李四"));
    QTest::keyClick(dialog.m_editName, Qt::Key_V, Qt::ControlModifier);
    // "abc" takes 3 bytes and each character 2, so "abc张三丰" is 9 bytes; the next character would
    // make 11.
    EXPECT_EQ(dialog.m_editName->text(), "abc张三丰") << "cut at a whole character";
    Type(dialog.m_editPhone, "+86-138 0000 0001 2345 6789");
    // The typed text holds 21 digits; the non-digits are dropped and the last digit, "9", falls
    // past the twentieth.
    EXPECT_EQ(dialog.m_editPhone->text(), "86138000000012345678") << "digits only, twenty at most";
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(dialog.m_editPhone, key);
      EXPECT_TRUE(dialog.isVisible()) << key;
    }
    EXPECT_EQ(Message(dialog), "") << "Enter confirms nothing";
  });
  EXPECT_TRUE(StoredContacts().empty());
}

TEST_F(AddressDialogsTest, ALostAddShowsItsTextKeepsTheRowAndARetryLeavesNoSecondRow) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  // The service drops the connection without an answer.
  service_.ScriptForm("/service/getaddress.php", {}, {{"match", QJsonObject{{"cmd", "add"}}}, {"mode", "silent"}});
  OpenBook();
  RunFromLink<CAddressAdd>(IDC_ADDRESS_ADD, [&](CAddressAdd& dialog) {
    // Both attempts use the same contact, and after each one the table still holds a single row
    // for it.
    for (int attempt = 0; attempt < 2; ++attempt) {
      Confirm(dialog, "王五", "13800000001");
      ASSERT_TRUE(QTest::qWaitFor([&] { return !Message(dialog).isEmpty(); }, kReadyMs));
      EXPECT_EQ(Message(dialog), "与服务器通信异常!");
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(StoredContacts(), (std::vector<Contact>{{"王五", "13800000001"}})) << "kept as typed, once";
      // The message is cleared so the next wait sees a fresh message, not the old one.
      dialog.SetItemText(IDC_ADDRESS_DIALOG_MESSAGE, QString());
    }
    // Another contact is another row; the lost one stays beside it.
    Confirm(dialog, "赵六", "13800000002");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Message(dialog).isEmpty(); }, kReadyMs));
    EXPECT_EQ(StoredContacts(), (std::vector<Contact>{{"王五", "13800000001"}, {"赵六", "13800000002"}}));
  });
  // Two tries of the same contact plus one of another.
  EXPECT_EQ(AddsSent(), 3);
  EXPECT_TRUE(boxes_.shown.empty()) << "the dialog said it";
  // Both unconfirmed rows stay listed once the dialog returns.
  EXPECT_EQ(main_->m_mainAddress.m_listContacts->topLevelItemCount(), 2);
}

TEST_F(AddressDialogsTest, APressWhileTheContactIsOnItsWaySendsItOnce) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  // The 300 ms delay keeps the first add in flight while the second press lands.
  service_.ScriptForm("/service/getaddress.php", {}, {{"match", QJsonObject{{"cmd", "add"}}}, {"delay_ms", 300}});
  OpenBook();
  RunFromLink<CAddressAdd>(IDC_ADDRESS_ADD, [&](CAddressAdd& dialog) {
    Confirm(dialog, "王五", "13800000001");
    Click(dialog.Item(IDC_ADDRESS_DIALOG_OK));
    EXPECT_TRUE(dialog.IsSending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kReadyMs)) << service_.Log();
  });
  EXPECT_EQ(AddsSent(), 1);
  EXPECT_EQ(StoredContacts(), (std::vector<Contact>{{"王五", "13800000001"}}));
}

TEST_F(AddressDialogsTest, AnAnswerAfterTheDialogClosedIsToldInABox) {
  struct Case {
    const char* password;
    const char* mode;  // how the service answers, a second after the request
    std::size_t rowsLeft;
    const char* box;  // empty: none
  };
  const Case cases[] = {
      // Confirmed: the contact stays, nothing to say.
      {"pw", "delay", 1, ""},
      // Refused: its local row goes again, and the user hears why.
      {"wrong", "delay", 0, "服务器拒绝增加联系人“王五”(13800000001)!"},
      // No answer: the row stays, and the user hears it may not be saved.
      {"pw", "silent", 1, "联系人“王五”(13800000001)未能保存到服务器:与服务器通信异常!"},
  };
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  CMainAddress& page = OpenBook();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.password) + "/" + c.mode);
    g_memDb.ExecuteSql("DELETE FROM address");
    boxes_.shown.clear();
    g_session.loginPassword = c.password;
    service_.ScriptForm("/service/getaddress.php", {},
                        {{"match", QJsonObject{{"cmd", "add"}}}, {"mode", c.mode}, {"delay_ms", 1000}});
    // QPointer becomes null once the dialog is deleted, which is how the test sees that it ended
    // with its modal run.
    QPointer<CAddressAdd> closed;
    RunFromLink<CAddressAdd>(IDC_ADDRESS_ADD, [&](CAddressAdd& dialog) {
      closed = &dialog;
      Confirm(dialog, "王五", "13800000001");
      // The service answers a second later, so the dialog is already gone when the answer arrives.
      dialog.close();  // the caption's close button, before the answer
    });
    EXPECT_TRUE(closed.isNull()) << "the dialog ended with its modal run";
    EXPECT_EQ(page.m_listContacts->topLevelItemCount(), 1) << "listed as the dialog returned";
    // The answer, then the box it queues.
    Settle(3);
    EXPECT_EQ(StoredContacts().size(), c.rowsLeft);
    EXPECT_EQ(page.m_listContacts->topLevelItemCount(), static_cast<int>(c.rowsLeft))
        << "the page lists only what the book holds";
    if (*c.box) {
      ASSERT_EQ(boxes_.shown.size(), 1u);
      EXPECT_EQ(boxes_.shown[0].text, c.box);
    } else {
      EXPECT_TRUE(boxes_.shown.empty());
    }
  }
}

TEST_F(AddressDialogsTest, TheFindTextGoesToThePageAsTyped) {
  AddContacts({{"张三", "13800000001"}, {"李四", "13800000002"}, {"张三", "13800000003"}});
  CMainAddress& page = OpenBook();
  main_->move(300, 40);
  RunFromLink<CAddressFind>(IDC_ADDRESS_FIND, [&](CAddressFind& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "查 找");
    EXPECT_EQ(dialog.frameGeometry().topLeft(), main_->frameGeometry().topLeft() + QPoint(44, 150));
    EXPECT_EQ(dialog.Item(IDC_ADDRESS_DIALOG_MARK)->geometry().topLeft(), QPoint(dialog.width() - 106, 4));
    // Leading and trailing spaces are typed and left for the page to trim.
    Type(dialog.m_editName, " 张三  ");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(dialog.m_editName, key);
      EXPECT_TRUE(dialog.isVisible()) << key;
    }
    Click(dialog.Item(IDC_ADDRESS_DIALOG_OK));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kReadyMs));
  });
  EXPECT_EQ(g_addressSearchText, "张三") << "trimmed by the page";
  EXPECT_EQ(page.m_listContacts->topLevelItemCount(), 2);

  // Closed without its button: the whole book.
  RunFromLink<CAddressFind>(IDC_ADDRESS_FIND, [&](CAddressFind& dialog) { Type(dialog.m_editName, "李四"); });
  EXPECT_EQ(g_addressSearchText, "");
  EXPECT_EQ(page.m_listContacts->topLevelItemCount(), 3);
}

TEST_F(AddressDialogsTest, AContactIsAddedAndFoundFromTheKeyboardAlone) {
  using user_input::PressKey;
  StartService(kFixture);
  CMainAddress& page = OpenBook();
  // The two contacts are added after the page first listed; the add that follows relists them.
  AddContacts({{"张三", "13800000001"}, {"李四", "13800000002"}});
  RunFromLink<CAddressAdd>(
      IDC_ADDRESS_ADD,
      [&](CAddressAdd& dialog) {
        // The caption mark is no stop; the button is, after the two edits.
        // Once round, the focus is back in the name box.
        EXPECT_EQ(user_input::TabOrder(dialog, IDC_ADDRESS_DIALOG_NAME),
                  (std::vector<int>{IDC_ADDRESS_DIALOG_NAME, IDC_ADDRESS_DIALOG_PHONE, IDC_ADDRESS_DIALOG_OK}));
        user_input::TypeText(*dialog.m_editName, QStringLiteral("王五"));
        PressKey(Qt::Key_Tab);
        user_input::TypeText(*dialog.m_editPhone, QStringLiteral("13800000009"));
        PressKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dialog.Item(IDC_ADDRESS_DIALOG_OK));
        // Even with the focus on the button, Return does not press it; Space below does.
        PressKey(Qt::Key_Return);
        EXPECT_EQ(StoredContacts().size(), 2u) << "Enter presses no button";
        EXPECT_FALSE(dialog.IsSending());
        PressKey(Qt::Key_Space);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kReadyMs)) << service_.Log();
      },
      By::Keyboard);
  EXPECT_EQ(AddsSent(), 1);
  // The keyboard-made contact is stored last, as typed.
  EXPECT_EQ(StoredContacts().back(), (Contact{"王五", "13800000009"}));

  RunFromLink<CAddressFind>(
      IDC_ADDRESS_FIND,
      [&](CAddressFind& dialog) {
        EXPECT_EQ(user_input::TabOrder(dialog, IDC_ADDRESS_DIALOG_NAME),
                  (std::vector<int>{IDC_ADDRESS_DIALOG_NAME, IDC_ADDRESS_DIALOG_OK}));
        user_input::TypeText(*dialog.m_editName, QStringLiteral("李四"));
        PressKey(Qt::Key_Tab);
        PressKey(Qt::Key_Space);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kReadyMs));
      },
      By::Keyboard);
  EXPECT_EQ(g_addressSearchText, "李四");
  // Only one of the three contacts matches the search.
  EXPECT_EQ(page.m_listContacts->topLevelItemCount(), 1);
}

}  // namespace
