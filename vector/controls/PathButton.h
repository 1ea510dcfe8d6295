#pragma once
// Buttons with a path icon: the push button shows its Path beside its text, the tool button (a speed button, flat
// and able to stay pressed) shows only the icon. The icon is drawn in the style's "path" part; an empty Path
// leaves the style's own.
#include <memory>

#include "controls/Buttons.h"
#include "foundation/PathData.h"

class TvxPathButton : public TvxButton {
  DECLARE_CLASS(TvxPathButton, TvxButton)
  static void DescribeClass(TClassBuilder<TvxPathButton>& c);

 public:
  explicit TvxPathButton(TComponent* AOwner);

  // Setting copies the path.
  TvxPathData& Path() const { return *FPath; }
  void SetPath(const TvxPathData& Value) { FPath->Assign(&Value); }

 protected:
  ~TvxPathButton() override;
  void ApplyStyle() override;

 private:
  void PathChanged(TPersistent* Sender);

  std::unique_ptr<TvxPathData> FPath;
};

class TvxToolPathButton : public TvxSpeedButton {
  DECLARE_CLASS(TvxToolPathButton, TvxSpeedButton)
  static void DescribeClass(TClassBuilder<TvxToolPathButton>& c);

 public:
  explicit TvxToolPathButton(TComponent* AOwner);

  TvxPathData& Path() const { return *FPath; }
  void SetPath(const TvxPathData& Value) { FPath->Assign(&Value); }

 protected:
  ~TvxToolPathButton() override;
  void ApplyStyle() override;

 private:
  void PathChanged(TPersistent* Sender);

  std::unique_ptr<TvxPathData> FPath;
};

// Shows APath in AControl's style part "path"; an empty path without a resource name leaves the part as it is.
void ShowPathInStyle(TvxControl& AControl, const TvxPathData& APath);
