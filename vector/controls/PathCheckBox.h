#pragma once
// A check box shown as an icon: its Path is drawn in the style's "path" part, and the style marks the checked
// state around it. A press or Space turns it over, as for any check box.
#include <memory>

#include "controls/Buttons.h"
#include "foundation/PathData.h"

class TvxPathCheckBox : public TvxCheckBox {
  DECLARE_CLASS(TvxPathCheckBox, TvxCheckBox)
  static void DescribeClass(TClassBuilder<TvxPathCheckBox>& c);

 public:
  explicit TvxPathCheckBox(TComponent* AOwner);

  // Setting copies the path; an empty one leaves the style's own icon.
  TvxPathData& Path() const { return *FPath; }
  void SetPath(const TvxPathData& Value) { FPath->Assign(&Value); }

 protected:
  ~TvxPathCheckBox() override;
  void ApplyStyle() override;

 private:
  void PathChanged(TPersistent* Sender);
  void UpdatePath();

  std::unique_ptr<TvxPathData> FPath;
};
