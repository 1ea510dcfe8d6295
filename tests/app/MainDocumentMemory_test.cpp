// A project document whose load runs out of memory, wherever it runs out: the load is refused with a message naming
// the document, and the card keeps none of its comments (comments read before the memory ran out were kept without
// a word, and the next save wrote those alone). A program of its own: every C++ allocation in it can be made to fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "DocumentText.h"
#include "MainForm.h"
#include "MainLayout.h"
#include "classlib/Errors.h"
#include "classlib/StringList.h"
#include "support/CountedNew.h"
#include "support/Display.h"
#include "support/LargePng.h"
#include "support/TempDir.h"
#include "visual/Image.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

int CommentsOn(TfrmMain& F) {
  auto& card = *F.Component<TvxRectangle>("Preview");
  int comments = 0;
  for (int i = 0; i < card.GetChildrenCount(); ++i)
    comments += dynamic_cast<TvxText*>(card.GetChild(i)) || dynamic_cast<TvxImage*>(card.GetChild(i));
  return comments;
}

std::string Written(TfrmMain& F) {
  TStringList lines;
  F.WriteDocument(lines);
  return lines.Text();
}

TEST(MainDocumentMemory, ALoadThatRunsOutOfMemory_IsRefusedNamingTheDocument_AndAddsNoComment) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  TfrmMain* writer = ReadMainForm();
  ASSERT_TRUE(writer);
  const std::string start = Written(*writer);
  writer->Free();
  // Texts around a picture, so that memory runs out in the reading, the picture's decoding and the making alike.
  const std::string text = HexEncode("object TvxText\n  BindingName = 'text'\n  Text = 'a comment'\nend\n");
  const std::vector<uint8_t> png = testsupport::QuarteredPng(64, 48, 0xFF0000, 0x0000FF, false);
  const std::string picture = HexEncode("object TvxImage\n  BindingName = 'image'\n  Width = 64\n  Height = 48\n"
                                        "  Bitmap.PNG = {" + HexEncode(std::string(png.begin(), png.end())) +
                                        "}\nend\n");
  constexpr int Comments = 12;
  std::string document = start + "count=" + std::to_string(Comments) + "\n";
  for (int i = 0; i < Comments; ++i)
    document += "item" + std::to_string(i) + "=" + (i == Comments / 2 ? picture : text) + "\n";
  const std::string path = (dir / "comments.lmtp").string();
  std::ofstream(path, std::ios::binary) << document;

  // How many allocations a whole load makes at least: the first may fill caches the others find filled.
  int64_t made = INT64_MAX;
  for (int i = 0; i < 2; ++i) {
    TfrmMain* whole = ReadMainForm();
    const int64_t before = testsupport::NewCalls();
    whole->LoadDocument(path);
    made = std::min(made, testsupport::NewCalls() - before);
    EXPECT_EQ(CommentsOn(*whole), Comments);
    whole->Free();
  }

  // A load reads and decodes on a thread of its own and makes the comments on this one, the loop running while it
  // waits: an allocation counted here may be a handler's that ran meanwhile, which fails that handler, not the load,
  // and the load then comes whole.
  for (const double at : {0.0, 0.02, 0.1, 0.3, 0.5, 0.7, 0.9}) {
    SCOPED_TRACE("failing allocation " + std::to_string(int64_t(at * double(made)) + 1) + " of " +
                 std::to_string(made));
    TfrmMain* form = ReadMainForm();
    std::string message = "loaded";
    testsupport::FailNewCall(int64_t(at * double(made)) + 1);
    try {
      form->LoadDocument(path);
    } catch (const std::exception& e) {
      message = e.what();
    }
    testsupport::FailNewCall(0);
    if (message == "loaded") {
      EXPECT_EQ(CommentsOn(*form), Comments);
    } else {
      // The document named, and memory as the reason: not the bare "std::bad_alloc", nor an item that "does not
      // read".
      EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
      EXPECT_TRUE(message.find("not enough memory") != std::string::npos ||
                  message.find("out of memory") != std::string::npos)
          << message;
      EXPECT_EQ(CommentsOn(*form), 0);
      EXPECT_EQ(Written(*form), start);
    }
    form->Free();
  }

  // The reading, the decoding and the making on one thread, as reading the document's lines does them.
  TStringList lines;
  lines.LoadFromFile(path);
  made = INT64_MAX;
  for (int i = 0; i < 2; ++i) {
    TfrmMain* whole = ReadMainForm();
    const int64_t before = testsupport::NewCalls();
    whole->ReadDocument(lines);
    made = std::min(made, testsupport::NewCalls() - before);
    whole->Free();
  }
  for (const double at : {0.0, 0.02, 0.1, 0.3, 0.5, 0.7, 0.9}) {
    SCOPED_TRACE("failing allocation " + std::to_string(int64_t(at * double(made)) + 1) + " of " +
                 std::to_string(made) + " reading the lines");
    TfrmMain* form = ReadMainForm();
    std::string message = "read";
    testsupport::FailNewCall(int64_t(at * double(made)) + 1);
    try {
      form->ReadDocument(lines);
    } catch (const std::bad_alloc&) {
      message = "not enough memory";
    } catch (const EReadError& e) {
      message = e.what();
    }
    testsupport::FailNewCall(0);
    EXPECT_NE(message.find("not enough memory"), std::string::npos) << message;
    EXPECT_EQ(CommentsOn(*form), 0);
    EXPECT_EQ(Written(*form), start);
    form->Free();
  }
}

}  // namespace
