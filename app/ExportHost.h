#pragma once
// What the export dialog asks of the window whose card it exports: renders of the card, and the pictures of its
// list, shown on the card one at a time for a batch. The main window implements it; tests give the dialog a small
// host of their own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlib/classlib.h"

class TvxBitmap;
class TvxResources;

// A picture of the list as a batch finds it when it starts: the list's entry (nil once it has left the list), and
// the file and crop that entry shows.
struct TExportSource {
  TWeak<TComponent> Item;
  std::string FileName;
  std::string CropText;
};

class IExportHost {
 public:
  // The style the dialog's scene takes; nil leaves it its own.
  virtual TvxResources* ExportStyle() const = 0;

  // Fills ABitmap with the card fitted into AWidth x AHeight pixels; with nothing of the card visible ABitmap stays
  // as it was. AStop, asked whenever the render runs the event loop, ends it early (false, ABitmap untouched).
  virtual bool RenderPicture(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent,
                             const std::function<bool()>& AStop = {}) = 0;
  // The same, never keeping what ABitmap held (the bare background when nothing is visible); false while another
  // render is under way. AAnotherFollows: a render of the same size comes next (a batch's), which takes again the
  // memory this one frees.
  virtual bool RenderPictureAnew(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent,
                                 const std::function<bool()>& AStop = {}, bool AAnotherFollows = false) = 0;
  // A render runs the event loop between its steps: one asked for meanwhile must wait for it.
  virtual bool RenderingPicture() const = 0;
  // Lets what a large render left go (its target, as large).
  virtual void ReleaseRenderTarget() = 0;
  // Moves on whenever the card shows another picture: a render made before is not of this card.
  virtual uint64_t CardChanges() const = 0;

  // The list's pictures, in its order.
  virtual std::vector<TExportSource> ExportSources() const = 0;
  // The entry selected now; nil when none is.
  virtual TComponent* SelectedSource() const = 0;
  // Selects AItem and runs the event loop until the card shows it or ATimeoutMs passed; false when AItem is no
  // longer in the list, or nil.
  virtual bool ShowSource(TComponent* AItem, int ATimeoutMs) = 0;
  // The card shows ASource's picture now.
  virtual bool CardShows(const TExportSource& ASource) const = 0;
  // Decodes ahead, off the main thread, what showing and exporting the file will ask for.
  virtual void PrefetchPicture(const std::string& FileName, const std::string& CropText) = 0;

  // The dialog closes as a batch ends (its close was asked for meanwhile): the window says what the batch came to, as
  // the dialog's status line did, for a while.
  virtual void SayExportOutcome(const std::u16string& Text) = 0;

  // The dialog has gone: what was kept for its renders and its batch goes too.
  virtual void ExportDialogGone() = 0;

 protected:
  ~IExportHost() = default;
};
