// The project document's text layer: hexadecimal text both ways and the lines' values read by name and kind, with
// every malformed value refused with the conversion error a user is shown.
#include "DocumentText.h"

#include <gtest/gtest.h>

#include <functional>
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

TEST(DocumentText, Numbered_TheNumbersBelowTheLimitThatHaveALine_InOrder_PastGaps) {
  TStringList lines;
  lines.SetText("item7=a\nitem0=b\nITEM3=c\nitem3=d\nitem9=e\nitem03=f\nitem-1=g\nitem=h\nitem2x=i\n"
                "items=j\nitem99999999999=k\nother1=l\nitem8\n");
  const TDocumentValues v(lines);
  EXPECT_EQ(v.Numbered("item", 9), (std::vector<int32_t>{0, 3, 7}));
  EXPECT_EQ(v.Numbered("Item", 2000000000), (std::vector<int32_t>{0, 3, 7, 9}));
  EXPECT_TRUE(v.Numbered("item", 0).empty());
  EXPECT_TRUE(v.Numbered("item", -4).empty());
}

// A comment's size is told from its hexadecimal text without decoding it: the characters its strings hold, and
// those of everything else but its binary data, each as the component text reader reads them.
TEST(DocumentText, ComponentTextSize_CountsStringsAndTheRest_LeavesBinaryData_StopsPastALimit) {
  constexpr TComponentTextSize NoLimit{size_t(-1) - 1, size_t(-1) - 1};
  const struct {
    const char* What;
    std::string Text;
    size_t Strings, Other;
  } cases[] = {
      {"a quoted string with a doubled quote", "Text = 'ab''c'", 4, 7},
      {"codes and quotes joined", "#233#10'x'#20013", 4, 0},
      {"a string joined over lines", "'ab' +\n  'cd'", 4, 5},
      {"digits past the seven a code can need", "#00000000065", 1, 4},
      {"binary data over lines", "{\n  0A1b\r\n\t 9F\n}", 0, 0},
      {"no digits in binary data", "{0A'x}", 0, 2},
      {"a line end ends a string", "'abc\nd'", 3, 2},
      {"a number and names", "Font.Size =  3.1000000000000000E+0001", 0, 37},
  };
  for (const auto& c : cases) {
    const TComponentTextSize size = HexComponentTextSize(HexEncode(c.Text), NoLimit);
    EXPECT_EQ(size.Strings, c.Strings) << c.What;
    EXPECT_EQ(size.Other, c.Other) << c.What;
  }

  // What the writer lays out, strings of every kind and a picture's bytes, counts each string's characters.
  plat::classlib::StreamNode node;
  node.ClassName = "TvxText";
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += char(b);
  const std::u16string wide = u"It's \u00e9t\u00e9\n\u4e2d\U0001F600";
  node.Properties = {{"BindingName", plat::classlib::StreamValue::String("text")},
                     {"Text", plat::classlib::StreamValue::WideString(wide)},
                     {"Hint", plat::classlib::StreamValue::String(bytes.substr(1))},
                     {"Bitmap.PNG", plat::classlib::StreamValue::Binary({bytes.begin(), bytes.end()})}};
  const std::string text = plat::classlib::TreeToText(node);
  const TComponentTextSize size = HexComponentTextSize(HexEncode(text), NoLimit);
  EXPECT_EQ(size.Strings, 4 + wide.size() + 255) << text;
  EXPECT_LT(size.Other, 100u) << text;

  // Counting stops at the first pair that is not hexadecimal, and just past a limit, however long the text.
  EXPECT_EQ(HexComponentTextSize(HexEncode("'ab'") + "ZZ" + HexEncode("'cd'"), NoLimit).Strings, 2u);
  EXPECT_EQ(HexComponentTextSize(HexEncode("'ab'") + "2", NoLimit).Strings, 2u);
  const std::string longString = HexEncode("'" + std::string(100000, 'x') + "'");
  EXPECT_EQ(HexComponentTextSize(longString, {1000, 10}).Strings, 1001u);
  EXPECT_EQ(HexComponentTextSize(HexEncode(std::string(100000, 'x')), {1000, 10}).Other, 11u);
}

}  // namespace
