#pragma once
// The main window: its layout holds the 3D scene that fills it, with the picture card on its layer and the GUI
// layers; the window finishes what the layout cannot express (the glow behind the card, the curved mesh) and maps
// the settings panel's values onto the scene.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/Input.h"
#include "classlib/classlib.h"
#include "foundation/Bitmap.h"
#include "scene/Form.h"
#include "visual/VisualObject.h"
#include "values/Math3D.h"

class TvxGlowEffect;
class TvxGlowRect;
class TvxNewSelection;
class TPreviewLoader;
struct TPictureQueue;
class TdxCanvas;

// The colour with its bytes 0 and 2 exchanged (bytes 1 and 3 kept).
uint32_t ExchangeRedBlue(uint32_t AColor);

class TfrmMain : public TForm {
  DECLARE_CLASS(TfrmMain, TForm)
  static void DescribeClass(TClassBuilder<TfrmMain>& c);

 public:
  explicit TfrmMain(TComponent* AOwner);

  // Start-up and shutdown.
  void FormCreate(TPersistent* Sender);
  void FormDestroy(TPersistent* Sender);
  // Replaces the preview layer's mesh by the curved grid the Curving setting bends.
  void BuildPreviewMesh();
  // "Exit": closing the main window ends the program.
  void MenuItem6Click(TPersistent* Sender);

  // The decoration settings: each reads its control and sets the scene's properties.
  void backTransparentChange(TPersistent* Sender);
  void Button1Click(TPersistent* Sender);
  void check3DChange(TPersistent* Sender);
  void trackRotateChange(TPersistent* Sender);
  void invertRotateClick(TPersistent* Sender);
  void trackCurvingChange(TPersistent* Sender);
  void trackScaleX1Change(TPersistent* Sender);
  void checkStrokeChange(TPersistent* Sender);
  void StrokeWidthTrackChange(TPersistent* Sender);
  void strokeColorChange(TPersistent* Sender);
  void checkCornersChange(TPersistent* Sender);
  void trackRadiusChange(TPersistent* Sender);
  void cornerListChange(TPersistent* Sender);
  void CheckBox1Change(TPersistent* Sender);
  void checkShadowChange(TPersistent* Sender);
  void glowTrackChange(TPersistent* Sender);
  void glowColorBtnChange(TPersistent* Sender);
  void checkReflectionChange(TPersistent* Sender);
  void trackReflectionLengthChange(TPersistent* Sender);
  void trackReflectionOpacityChange(TPersistent* Sender);
  void trackReflectionOffsetChange(TPersistent* Sender);
  void shadowRotateChange(TPersistent* Sender);
  void shadowOpacityChange(TPersistent* Sender);
  void shadowBlurChange(TPersistent* Sender);
  void shadowColorChange(TPersistent* Sender);

  // The picture list and the picture on the card. The card's picture is a copy reduced to the size it is shown
  // at, decoded off the main thread; ImageListChange applies it once it has arrived.
  void Open1Click(TPersistent* Sender);
  void clickRectDragOver(TPersistent* Sender, const TvxDragObject& Data, TvxPoint Point, bool& Accept);
  void clickRectDragDrop(TPersistent* Sender, const TvxDragObject& Data, TvxPoint Point);
  void Clear1Click(TPersistent* Sender);
  void ImageListChange(TPersistent* Sender);
  // Whether added files are still being listed or the selected picture is still being decoded for the card;
  // waiting runs the event loop until neither is (false when ATimeoutMs passed first).
  bool PicturesPending() const;
  bool WaitForPictures(int ATimeoutMs = 10000);

  // Camera control: the scene control's own mouse events and "Reset Camera".
  void dx3DScene1MouseDown(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void dx3DScene1MouseMove(TPersistent* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void dx3DScene1MouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void dx3DScene1MouseWheel(TPersistent* Sender, TShiftState Shift, int32_t WheelDelta, TvxPoint MousePos,
                            bool& Handled);
  void HudButton2Click(TPersistent* Sender);
  bool CameraDrag() const { return FCameraDrag; }
  // The projected shadow, drawn before the preview layer draws itself; it leaves the canvas with its world matrix,
  // the depth test on and culling off.
  void PreviewLayerBeforePaint(TPersistent* Sender, TdxCanvas* Canvas);

  TvxGlowRect* GlowRect() const { return FGlowRect.Get(); }
  TvxGlowEffect* GlowEffect() const { return FGlowEffect.Get(); }
  TvxNewSelection* Selection() const { return FSelection.Get(); }
  TvxBitmap* Bitmap() const { return FBitmap.get(); }

  // The 3D scene fills the window before it first shows.
  void Loaded() override;

 protected:
  ~TfrmMain() override;

 private:
  // The layout's component of this name and class; nil when the layout holds none.
  template <class T>
  T* Part(std::string_view Name) const {
    return Component<T>(Name);
  }
  // The same, which the caller cannot do without: a layout lacking it is an error.
  template <class T>
  T& Need(std::string_view Name) const {
    if (T* c = Part<T>(Name)) return *c;
    MissingComponent(Name);
  }
  [[noreturn]] static void MissingComponent(std::string_view Name);

  // The glow rectangle behind the card with its effect, as FormCreate makes them.
  void CreateGlow();
  TvxGlowRect& NeedGlowRect() const;
  TvxGlowEffect& NeedGlowEffect() const;
  void RepaintPreview();
  // The picture list's part: files added through the list's own type check, and the card showing a reduced copy.
  void AddPictures(const std::vector<std::string>& AFiles);
  // Lists the next slice of the added files; false once all are listed.
  bool ListPictureSlice();
  void ShowPreviewPicture(std::unique_ptr<TvxBitmap> APicture, float AWidth, float AHeight, bool ACentered);

  std::string FFileName;
  TdxPoint FDownPos{};
  bool FCameraDrag = false;
  std::unique_ptr<TvxBitmap> FBitmap;
  TWeak<TvxGlowRect> FGlowRect;
  TWeak<TvxGlowEffect> FGlowEffect;
  TWeak<TvxNewSelection> FSelection;
  // The card's picture loader (picture list); shared so the window's destructor needs no sight of its type.
  std::shared_ptr<TPreviewLoader> FPreviewLoader;
  std::shared_ptr<TPictureQueue> FPictureQueue;
};
