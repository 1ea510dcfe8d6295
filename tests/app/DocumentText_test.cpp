// The project document's text layer: hexadecimal text both ways and the lines' values read by name and kind, with
// every malformed value refused with the conversion error a user is shown.
#include "DocumentText.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "classlib/Errors.h"
#include "classlib/StreamText.h"

namespace {

TEST(DocumentText, Hex_RoundTripsEveryByte_ReadsEitherCase_IgnoresAnOddLastDigit_RefusesNonHex) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string hex = HexEncode(all);
  ASSERT_EQ(hex.size(), 512u);
  EXPECT_EQ(hex.substr(0, 8), "00010203");
  EXPECT_EQ(hex.substr(504), "FCFDFEFF");
  EXPECT_EQ(HexDecode(hex), all);
  EXPECT_EQ(HexEncode(""), "");

  const struct {
    const char* Hex;
    const char* Text;
  } good[] = {{"6f626A", "obj"}, {"4A4b", "JK"}, {"414", "A"}, {"4", ""}, {"", ""}};
  for (const auto& c : good) EXPECT_EQ(HexDecode(c.Hex), c.Text) << c.Hex;
  for (const char* bad : {"4G", "zz41", "41 2", "-1", "0x41"}) EXPECT_THROW(HexDecode(bad), EConvertError) << bad;
  try {
    HexDecode("41Q1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "\"$Q1\" is not a valid integer value");
  }
}

TEST(DocumentText, Values_ByNameIgnoringCase_FirstLineWins_MissingIsEmpty) {
  TStringList lines;
  lines.SetText("Background=True\r\nbackground=False\nno separator\r3drotate= 12.5 \ncamerapos=(1,-2.5,3)\n"
                "cameraz=1.5E-6\nbadpos=(1,x,3)\ncount=2000000000\nhuge=99999999999\n");
  const TDocumentValues v(lines);
  EXPECT_TRUE(v.Boolean("BACKGROUND"));
  EXPECT_EQ(v.Value("missing"), "");
  EXPECT_FALSE(v.Has("missing"));
  EXPECT_FALSE(v.Has("no separator"));
  EXPECT_FLOAT_EQ(v.Number("3DRotate"), 12.5f);
  EXPECT_FLOAT_EQ(v.Number("cameraz"), 1.5e-6f);
  const TdxPoint p = v.Point("camerapos");
  EXPECT_FLOAT_EQ(p.X, 1);
  EXPECT_FLOAT_EQ(p.Y, -2.5f);
  EXPECT_FLOAT_EQ(p.Z, 3);
  // A point that does not read is the origin, never an error.
  const TdxPoint bad = v.Point("badpos");
  EXPECT_EQ(bad.X + bad.Y + bad.Z, 0);
  EXPECT_EQ(v.Integer("count"), 2000000000);

  const struct {
    const char* Key;
    const char* Message;
  } errors[] = {
      {"camerapos", "\"(1,-2.5,3)\" is an invalid float for \"camerapos\""},
      {"missing", "\"\" is an invalid float for \"missing\""},
  };
  for (const auto& e : errors) {
    try {
      v.Number(e.Key);
      ADD_FAILURE() << e.Key;
    } catch (const EConvertError& x) {
      EXPECT_STREQ(x.what(), e.Message);
    }
  }
  EXPECT_THROW(v.Boolean("missing"), EConvertError);
  EXPECT_THROW(v.Integer("huge"), EConvertError);
  EXPECT_THROW(v.Integer("3drotate"), EConvertError);
  // Every reading names its key, the comments' hexadecimal too.
  for (const auto& read : std::initializer_list<std::function<void()>>{
           [&] { v.Boolean("camerapos"); }, [&] { v.Integer("huge"); }, [&] { v.Decoded("camerapos"); }}) {
    try {
      read();
      ADD_FAILURE() << "read";
    } catch (const EConvertError& x) {
      EXPECT_NE(std::string(x.what()).find(" for \""), std::string::npos) << x.what();
    }
  }
  EXPECT_EQ(v.Decoded("count"), std::string("\x20\0\0\0\0", 5));
}

TEST(DocumentText, Numbered_EveryNumberALineHas_InOrder_AndTheNamesGivenTwice) {
  TStringList lines;
  lines.SetText("item7=a\nitem0=b\nITEM3=c\nitem3=d\nitem9=e\nitem03=f\nitem-1=g\nitem=h\nitem2x=i\n"
                "items=j\nitem99999999999999999999=k\nother1=l\nitem8\nItem7=m\ncount=1\nCOUNT=2\n");
  const TDocumentValues v(lines);
  EXPECT_EQ(v.Numbered("item"), (std::vector<int64_t>{0, 3, 7, 9, INT64_MAX}));
  EXPECT_EQ(v.Numbered("other"), (std::vector<int64_t>{1}));
  EXPECT_TRUE(v.Numbered("none").empty());
  // The first line of a name is the one read; the names given again are told, each once.
  EXPECT_EQ(v.Value("item3"), "c");
  EXPECT_EQ(v.Repeated(), (std::vector<std::string_view>{"item3", "Item7", "COUNT"}));
}

// A comment's size is told from its hexadecimal text without decoding it, as the component text reader takes it:
// the characters of its Text, of its longest other string (named), and of everything else but a picture's data.
TEST(DocumentText, ComponentTextSize_CountsTheTextOtherStringsAndTheRest_LeavesThePicture_StopsPastALimit) {
  constexpr TComponentTextLimits NoLimit{size_t(-1) - 1, size_t(-1) - 1, size_t(-1) - 1};
  const struct {
    const char* What;
    std::string Text;
    size_t TextChars, Longest;
    const char* LongestName;
    size_t Other;
  } cases[] = {
      {"a quoted text with a doubled quote", "Text = 'ab''c'", 4, 0, "", 7},
      {"another property's string", "Font.Family = 'Serif'", 0, 5, "Font.Family", 14},
      {"the longest of two strings", "Hint = 'abc'\nFill.Color = 'ab'", 0, 3, "Hint", 21},
      {"codes and quotes joined", "Text = #233#10'x'#20013", 4, 0, "", 7},
      {"a code above the basic plane", "Text = #128512", 1, 0, "", 7},
      {"a surrogate pair as two codes", "Text = #55357#56832", 1, 0, "", 7},
      {"a lone low surrogate", "Text = 'a'#56832", 2, 0, "", 7},
      {"UTF-8 between quotes", "Text = '\xC3\xA9t\xE4\xB8\xAD\xF0\x9F\x98\x80'", 4, 0, "", 7},
      {"bytes that are no UTF-8", "Text = '\x80\xBF\xC3'", 3, 0, "", 7},
      {"a string joined over lines", "Text = 'ab' +\n  'cd'", 4, 0, "", 12},
      {"digits past the seven a code can need", "Text = #00000000065", 1, 0, "", 11},
      {"a picture's data over lines", "Bitmap.PNG = {\n  0A1b\r\n\t 9F\n}", 0, 0, "", 13},
      {"binary data given to another property", "Width = {0A1B}", 0, 0, "", 12},
      {"no digits in a picture's data", "Bitmap.PNG = {0A'x}", 0, 0, "", 15},
      {"a line end ends a string", "Text = 'abc\nd'", 3, 0, "", 9},
      {"a number and names", "Font.Size =  3.1000000000000000E+0001", 0, 0, "", 37},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TComponentTextSize size = HexComponentTextSize(HexEncode(c.Text), NoLimit);
    EXPECT_EQ(size.Text, c.TextChars);
    EXPECT_EQ(size.LongestString, c.Longest);
    EXPECT_EQ(size.LongestStringName, c.LongestName);
    EXPECT_EQ(size.Other, c.Other);
  }

  // What the writer lays out counts what it was given: a text's code points, a picture's bytes not at all.
  plat::classlib::StreamNode node;
  node.ClassName = "TvxText";
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += char(b);
  std::u16string wide = u"It's \u00e9t\u00e9\n\u4e2d";
  for (int i = 0; i < 1000; ++i) wide += u"\U0001F600";
  node.Properties = {{"BindingName", plat::classlib::StreamValue::String("text")},
                     {"Text", plat::classlib::StreamValue::WideString(wide)},
                     {"Hint", plat::classlib::StreamValue::String(bytes.substr(1))},
                     {"Bitmap.PNG", plat::classlib::StreamValue::Binary({bytes.begin(), bytes.end()})}};
  const std::string text = plat::classlib::TreeToText(node);
  const TComponentTextSize size = HexComponentTextSize(HexEncode(text), NoLimit);
  EXPECT_EQ(size.Text, 10u + 1000u) << text;
  EXPECT_EQ(size.LongestString, 255u);
  EXPECT_EQ(size.LongestStringName, "Hint");
  EXPECT_LT(size.Other, 120u) << text;

  // Counting stops at the first pair that is not hexadecimal, and just past a limit, however long the text.
  EXPECT_EQ(HexComponentTextSize(HexEncode("Text = 'ab'") + "ZZ" + HexEncode("'cd'"), NoLimit).Text, 2u);
  EXPECT_EQ(HexComponentTextSize(HexEncode("Text = 'ab'") + "2", NoLimit).Text, 2u);
  const std::string longText = HexEncode("Text = '" + std::string(100000, 'x') + "'");
  EXPECT_EQ(HexComponentTextSize(longText, {1000, 10, 100}).Text, 1001u);
  const std::string longHint = HexEncode("Hint = '" + std::string(100000, 'x') + "'");
  EXPECT_EQ(HexComponentTextSize(longHint, {1000, 10, 100}).LongestString, 11u);
  EXPECT_EQ(HexComponentTextSize(HexEncode(std::string(100000, 'x')), {1000, 10, 100}).Other, 101u);
  // A text of codes stops just past its limit too, with the code it stopped in left uncounted.
  std::string codes;
  for (int i = 0; i < 100; ++i) codes += "#65";
  EXPECT_EQ(HexComponentTextSize(HexEncode("Text = " + codes), {3, 10, 100}).Text, 4u);
  EXPECT_EQ(HexComponentTextSize(HexEncode("Hint = " + codes), {1000, 3, 100}).LongestString, 4u);
  EXPECT_EQ(HexComponentTextSize(HexEncode("Width = {" + std::string(100000, '0') + "}"), {1000, 10, 100}).Other,
            101u);
}

}  // namespace
