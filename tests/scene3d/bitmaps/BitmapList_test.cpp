/*
 * Checks the shared list in which bitmaps are found by name, and the list component whose items
 * take part in it. Holders and items are registered under a name and leave when freed, so what a
 * lookup gives depends on the order in which they were made, renamed and freed. The last test
 * takes a component from binary to text and back, then reads it into a new component and looks its
 * bitmap up.
 */
#include "bitmaps/BitmapList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Bitmap3DFixtures.h"

namespace {

// Registers as a bitmap object does: under the empty name when made, out when freed.
class TTestBitmapHolder final : public IdxBitmapResource {
 public:
  TTestBitmapHolder() { RegisterBitmapResource(this); }
  ~TTestBitmapHolder() { UnregisterBitmapResource(this); }
  TdxBitmap* ResourceBitmap() override { return &Bitmap; }
  TdxBitmap Bitmap{1, 1};
};

// Lets the smart pointer end a component through Free instead of delete.
struct TFreeList {
  void operator()(TdxBitmapList* L) const { L->Free(); }
};
using TListPtr = std::unique_ptr<TdxBitmapList, TFreeList>;

class BitmapResources : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are gone, so the holders have already unregistered, and
  // no entry carries over into the next test.
  void TearDown() override { FreeBitmapResourceList(); }
};

TEST_F(BitmapResources, NamesMatchWithoutCaseAndTheFirstEntryWinsUntilItLeaves) {
  auto wood = std::make_unique<TTestBitmapHolder>();
  RenameBitmapResource(wood.get(), "Wood");
  TListPtr list(new TdxBitmapList(nullptr));
  auto* item = static_cast<TdxBitmapStream*>(list->Bitmaps().Add());
  item->SetName("wood");
  EXPECT_EQ(item->DisplayName(), "(Bitmap)");

  EXPECT_EQ(FindBitmapResource("WOOD"), &wood->Bitmap);
  wood.reset();
  EXPECT_EQ(FindBitmapResource("WOOD"), &item->Bitmap());

  // Freeing the list frees its items, and they leave the list.
  list.reset();
  EXPECT_EQ(FindBitmapResource("wood"), nullptr);
}

TEST_F(BitmapResources, RenamesFollowTheHolderAndTheEmptyNameIsNeverFound) {
  EXPECT_EQ(FindBitmapResource("Oak"), nullptr);  // before anything registered
  TTestBitmapHolder unnamed, holder;
  // Two holders are registered under the empty name at this point, and still neither is found.
  EXPECT_EQ(FindBitmapResource(""), nullptr);
  RenameBitmapResource(&holder, "Wood");
  RenameBitmapResource(&holder, "Oak");
  EXPECT_EQ(FindBitmapResource("oak"), &holder.Bitmap);
  EXPECT_EQ(FindBitmapResource("Wood"), nullptr);

  TListPtr list(new TdxBitmapList(nullptr));
  auto* item = static_cast<TdxBitmapStream*>(list->Bitmaps().Add());
  item->SetName("Tex");
  EXPECT_EQ(FindBitmapResource("tex"), &item->Bitmap());
  item->SetName("");
  EXPECT_EQ(FindBitmapResource("tex"), nullptr);
  // Duplicates are allowed; the earlier registration answers.
  item->SetName("OAK");
  EXPECT_EQ(FindBitmapResource("Oak"), &holder.Bitmap);
}

TEST_F(BitmapResources, ItemsCopyAGivenBitmapAndRefuseAnotherItem) {
  TListPtr list(new TdxBitmapList(nullptr));
  auto* item = static_cast<TdxBitmapStream*>(list->Bitmaps().Add());
  TdxBitmap source(2, 1);
  uint32_t* bits = nullptr;
  ASSERT_TRUE(source.MapBits(bits, true));
  bits[0] = 0xFF00FF00;
  source.UnmapBits();
  item->SetBitmap(&source);
  EXPECT_EQ(item->Bitmap().Width(), 2);
  EXPECT_EQ(*item->Bitmap().Scanline(0), 0xFF00FF00u);
  item->SetBitmap(nullptr);
  // Setting null leaves the earlier picture in place, so the width is still 2.
  EXPECT_EQ(item->Bitmap().Width(), 2);

  auto* other = list->Bitmaps().Add();
  try {
    other->Assign(item);
    ADD_FAILURE() << "an item was assigned";
  } catch (const EConvertError& e) {
    // The message names the source class first and then the destination, which are the same here.
    EXPECT_STREQ(e.what(), "Cannot assign a TdxBitmapStream to a TdxBitmapStream.");
  }
}

TEST_F(BitmapResources, AListReadFromALayoutRegistersItsNamedBitmaps) {
  TTestFilter3DScope codec;
  RegisterClass(TdxBitmapList::StaticClassInfo());
  TListPtr list(new TdxBitmapList(nullptr));
  auto* item = static_cast<TdxBitmapStream*>(list->Bitmaps().Add());
  item->SetName("Wood");
  item->Bitmap().SetSize(1, 1);
  uint32_t* bits = nullptr;
  ASSERT_TRUE(item->Bitmap().MapBits(bits, true));
  // Alpha 0xFE is 254, so the picture is stored as PNG, which is lossless, and the pixel can be
  // compared exactly at the end. An opaque one would go out as JPEG.
  bits[0] = 0xFE0000FE;
  item->Bitmap().UnmapBits();

  TMemoryStream binary;
  WriteComponentBinary(binary, *list);
  TMemoryStream text;
  binary.SetPosition(0);
  ObjectBinaryToText(binary, text);
  const std::string layout = text.AsString();
  EXPECT_NE(layout.find("Bitmap.PNG = {"), std::string::npos) << layout;
  EXPECT_NE(layout.find("Name = 'Wood'"), std::string::npos) << layout;
  // The first list has to go before the reading, or the lookup at the end could find its item
  // instead of the one read.
  list.reset();
  EXPECT_EQ(FindBitmapResource("wood"), nullptr);

  TMemoryStream again;
  text.SetPosition(0);
  ObjectTextToBinary(text, again);
  EXPECT_EQ(again.Bytes(), binary.Bytes());
  TListPtr read(new TdxBitmapList(nullptr));
  again.SetPosition(0);
  ReadComponentBinary(again, *read);
  TdxBitmap* found = FindBitmapResource("WOOD");
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->Width(), 1);
  EXPECT_EQ(*found->Scanline(0), 0xFE0000FEu);
}

}  // namespace
