// The XML document class: its four operations, on good and bad documents.
#include <gtest/gtest.h>

#include <QString>

#include "platform/core/markup.h"

namespace {

using platform::CMarkup;

TEST(Markup, WalksTheChildrenOfTheFirstTopLevelElementByName) {
  CMarkup markup;
  // Only direct User children of the first top-level element count: Other is skipped, and the User
  // nested in the second User and the one under the later top-level element are never reached.
  ASSERT_TRUE(markup.SetDoc(R"(<?xml version="1.0"?><list a="1">
      <User name="甲" phone="1"/><Other name="x"/><User phone="2"><User name="inner"/></User>
    </list><second><User name="outside"/></second>)"));
  ASSERT_TRUE(markup.FindElem());
  std::vector<std::pair<std::string, std::string>> users;
  while (markup.FindChildElem("User")) {
    // A missing attribute reads as an empty string, as the second User has no name.
    users.emplace_back(markup.GetChildAttrib("name"), markup.GetChildAttrib("phone"));
  }
  EXPECT_EQ(users, (std::vector<std::pair<std::string, std::string>>{{"甲", "1"}, {"", "2"}}));
  EXPECT_FALSE(markup.FindChildElem("User")) << "past the last one nothing more is found";
  // With no child current, an attribute read gives an empty string.
  EXPECT_TRUE(markup.GetChildAttrib("name").empty());

  ASSERT_TRUE(markup.FindElem()) << "FindElem starts over";
  // FindChildElem with no name takes the first child, whatever its name.
  ASSERT_TRUE(markup.FindChildElem());
  EXPECT_EQ(markup.GetChildAttrib("name"), "甲");
  ASSERT_TRUE(markup.FindElem("second")) << "a later top-level element is found by its name only";
  ASSERT_TRUE(markup.FindChildElem("User"));
  EXPECT_EQ(markup.GetChildAttrib("name"), "outside");
}

TEST(Markup, ResolvesReferencesInValuesAndLeavesUnknownOnesAsWritten) {
  CMarkup markup;
  // Predefined and numeric references are resolved; the entity declared in the document and an
  // HTML-only name stay as written.
  ASSERT_TRUE(markup.SetDoc(
      R"(<!DOCTYPE l [<!ENTITY e "expanded">]><l><User name="A&amp;B&apos;s &#x4E2D; &e; &nbsp;"/></l>)"));
  ASSERT_TRUE(markup.FindElem("l"));
  ASSERT_TRUE(markup.FindChildElem("User"));
  EXPECT_EQ(markup.GetChildAttrib("name"), "A&B's 中 &e; &nbsp;") << "no entity of the document is read";
}

TEST(Markup, AReferenceToNoCharacterReadsAsAReplacementCharacter) {
  CMarkup markup;
  // A code point past U+10FFFF, a lone surrogate and a number too large for any integer must each
  // become U+FFFD.
  ASSERT_TRUE(markup.SetDoc(R"(<l><User a="x&#x110000;y" b="&#xD800;" c="&#x4E2FFFFFFFFFFFFFFFFD;"/></l>)"));
  ASSERT_TRUE(markup.FindElem());
  ASSERT_TRUE(markup.FindChildElem("User"));
  const std::string replacement = "\xEF\xBF\xBD";
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    const std::string value = markup.GetChildAttrib(name);
    // Round-tripping through QString leaves well-formed UTF-8 unchanged, so equality shows the
    // value is valid UTF-8.
    EXPECT_EQ(QString::fromUtf8(value).toUtf8().toStdString(), value) << "the value is UTF-8";
    EXPECT_NE(value.find(replacement), std::string::npos);
  }
  const std::string around = markup.GetChildAttrib("a");
  EXPECT_TRUE(around.starts_with("x") && around.ends_with("y")) << "the characters around it stay";
}

TEST(Markup, RefusesWhatIsNotAWellFormedDocument) {
  // Empty, blank, text with no element, mismatched and unclosed tags, an unterminated attribute
  // value, and junk after the root.
  for (const char* text : {"", "   ", "plain text", "<a><b></a>", "<a><User name='x'/>",
                           "<a name=\"x/>", "<a></a><"}) {
    SCOPED_TRACE(text);
    CMarkup markup;
    EXPECT_FALSE(markup.SetDoc(text));
    // After a refused document nothing can be found, at top level or below it.
    EXPECT_FALSE(markup.FindElem());
    EXPECT_FALSE(markup.FindChildElem());
  }
}

}  // namespace
