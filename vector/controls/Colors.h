#pragma once
// The colour controls: the quad picks saturation (across) and lightness (down) for one hue, the picker is the hue
// strip, the box a swatch, and the gradient edit shows a gradient with a marker under each stop, where a press
// picks a stop, a drag moves it, a press between the markers adds one, and Delete or a drag well off the bar
// takes the picked one away. They pass what they pick on as their links say: the gradient edit gives a picked
// stop's colour to its ColorPicker, the picker gives its hue (or a whole colour) to its ColorQuad, and the quad
// shows its colour in its ColorBox; a colour picked in the picker or its quad goes back to the picked stop. Each
// draws itself and tells OnChange of every real change, from the user or from code.
#include <memory>
#include <string>
#include <vector>

#include "controls/Control.h"
#include "foundation/Brush.h"
#include "foundation/Color.h"

class TvxColorPicker;
class TvxGradientEdit;

class TvxColorBox : public TvxControl {
  DECLARE_CLASS(TvxColorBox, TvxControl)
  static void DescribeClass(TClassBuilder<TvxColorBox>& c);

 public:
  explicit TvxColorBox(TComponent* AOwner);

  // Any colour text reads; it is kept as "#AARRGGBB".
  std::string Color() const { return ColorToString(FColor); }
  void SetColor(const std::string& Value) { SetColorValue(StringToColor(Value)); }
  TvxColor ColorValue() const { return FColor; }
  void SetColorValue(TvxColor Value);
  TNotifyEvent OnChange;

  TVariant GetData() override { return TVariant(Color()); }
  void SetData(const TVariant& Value) override { SetColor(Value.AsString()); }

  // The colour over a checkerboard, so its transparency shows, framed.
  void Paint() override;

 protected:
  ~TvxColorBox() override = default;

 private:
  TvxColor FColor = 0xFFFFFFFF;
};

// H, S and L as the engine's colour routines take them, each 0 .. 1.
class TvxColorQuad : public TvxControl {
  DECLARE_CLASS(TvxColorQuad, TvxControl)
  static void DescribeClass(TClassBuilder<TvxColorQuad>& c);

 public:
  explicit TvxColorQuad(TComponent* AOwner);

  // Each kept in 0 .. 1; a value that is not finite changes nothing.
  float Hue() const { return FHue; }
  void SetHue(float Value);
  float Sat() const { return FSat; }
  void SetSat(float Value);
  float Lum() const { return FLum; }
  void SetLum(float Value);
  float Alpha() const { return FAlpha; }
  void SetAlpha(float Value);
  // Shows the quad's colour; nil once it is freed.
  TvxColorBox* ColorBox() const { return FColorBox.Get(); }
  void SetColorBox(TvxColorBox* Value);
  TNotifyEvent OnChange;

  // The colour picked. Setting one takes its saturation, lightness and alpha, and its hue unless it has none (a
  // grey keeps the quad's hue); one change is told.
  TvxColor ColorValue() const;
  void SetColorValue(TvxColor Value);
  // The saturation and lightness the point (own coordinates) picks, kept inside the quad.
  void PickAt(float X, float Y);
  // Where the marker of the colour picked stands, own coordinates.
  TvxPoint MarkerPoint() const;

  TVariant GetData() override { return TVariant(ColorToString(ColorValue())); }
  void SetData(const TVariant& Value) override { SetColorValue(StringToColor(Value.AsString())); }

  // Read from a stream, it shows its colour in its box.
  void Loaded() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  // The arrows move the marker: sideways the saturation, up and down the lightness.
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  ~TvxColorQuad() override;

 private:
  friend class TvxColorPicker;
  // The pickers that name this quad hear of each change, for the gradient edits that name them.
  void AddPicker(TvxColorPicker* APicker);

  // Stores H, S, L and alpha; tells the box, OnChange and the bound controls once when any changed.
  void Change(float H, float S, float L, float A);

  float FHue = 0;
  float FSat = 1;
  float FLum = 0.5f;
  float FAlpha = 1;
  TWeak<TvxColorBox> FColorBox;
  bool FPicking = false;
  // The quad's picture for one hue, remade when the hue or the size changes.
  std::unique_ptr<TvxBitmap> FField;
  float FFieldHue = -1;
  std::vector<TWeak<TvxColorPicker>> FPickers;
};

// Vertical when taller than wide: hue 0 at the top; otherwise hue 0 on the left.
class TvxColorPicker : public TvxControl {
  DECLARE_CLASS(TvxColorPicker, TvxControl)
  static void DescribeClass(TClassBuilder<TvxColorPicker>& c);

 public:
  explicit TvxColorPicker(TComponent* AOwner);

  // Kept in 0 .. 1; a value that is not finite changes nothing.
  float Hue() const { return FHue; }
  void SetHue(float Value);
  // Takes the picker's hue; nil once it is freed.
  TvxColorQuad* ColorQuad() const { return FColorQuad.Get(); }
  void SetColorQuad(TvxColorQuad* Value);
  TNotifyEvent OnChange;

  // The pure colour of the hue.
  TvxColor ColorValue() const;
  // The colour's hue becomes the picker's; the quad takes the whole colour.
  void SetColorValue(TvxColor Value);
  bool Vertical() const { return Height() >= Width(); }
  // The hue the point (own coordinates) picks, kept on the strip.
  float HueAt(float X, float Y) const;

  TVariant GetData() override { return TVariant(double(FHue)); }
  void SetData(const TVariant& Value) override;

  // Read from a stream, it gives its hue to its quad.
  void Loaded() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  ~TvxColorPicker() override;

 private:
  friend class TvxColorQuad;
  friend class TvxGradientEdit;
  void AddEdit(TvxGradientEdit* AEdit);
  // The colour picked here (or in the quad) changed: the gradient edits that name this picker take it.
  void TellEdits();

  float FHue = 0;
  TWeak<TvxColorQuad> FColorQuad;
  bool FPicking = false;
  std::unique_ptr<TvxBitmap> FStrip;
  bool FStripVertical = true;
  std::vector<TWeak<TvxGradientEdit>> FEdits;
};

// The gradient's stops are kept in the order of their offsets: a dragged stop stops at its neighbours. A gradient
// needs two stops, so the last two stay.
class TvxGradientEdit : public TvxControl {
  DECLARE_CLASS(TvxGradientEdit, TvxControl)
  static void DescribeClass(TClassBuilder<TvxGradientEdit>& c);

 public:
  explicit TvxGradientEdit(TComponent* AOwner);

  // Setting copies the stops and the style; the edit shows it from left to right whatever its positions.
  TvxGradient& Gradient() const { return *FGradient; }
  void SetGradient(const TvxGradient& Value) { FGradient->Assign(&Value); }
  // The picked stop, -1 when none; an index outside the stops picks none.
  int CurrentPoint() const { return FCurrentPoint; }
  void SetCurrentPoint(int Value);
  // Takes the colour of each stop picked, and gives the picked stop the colour picked in it or in its quad (with
  // no quad, the hue alone); nil once it is freed.
  TvxColorPicker* ColorPicker() const { return FColorPicker.Get(); }
  void SetColorPicker(TvxColorPicker* Value);
  // Every real change of the gradient, from the user or from code.
  TNotifyEvent OnChange;
  // Every change of the picked stop.
  TNotifyEvent OnSelectPoint;

  // The bar that shows the gradient and the row of markers under it, own coordinates.
  TvxRect BarRect() const;
  TvxRect MarkerRect(int AIndex) const;
  // The stop whose marker the point (own coordinates) lies on, -1 when none.
  int PointAt(float X, float Y) const;
  // The offset the point picks along the bar, 0 .. 1.
  float OffsetAt(float X) const;
  // Takes the picked stop away, unless only two are left; false then, or without a picked stop.
  bool DeleteCurrentPoint();

  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  // Left and Right move the picked stop a hundredth of the bar; Delete takes it away.
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  ~TvxGradientEdit() override;

 private:
  friend class TvxColorPicker;
  void GradientChanged(TPersistent* Sender);
  // Inserts a stop at AOffset with the colour the gradient has there, keeping the offsets in order.
  int AddPoint(float AOffset);
  // Moves the picked stop to AOffset, kept between its neighbours.
  void MoveCurrent(float AOffset);
  // The picker's colour changed: the picked stop takes it.
  void PickerChanged();
  // Whether the pointer (own coordinates) is far enough above or below the edit to take a dragged stop away.
  bool OffTheBar(float Y) const;

  std::unique_ptr<TvxGradient> FGradient;
  int FCurrentPoint = -1;
  TWeak<TvxColorPicker> FColorPicker;
  bool FDragging = false;
  // The stop dragged is off the bar: it goes when let go there, and is drawn as gone meanwhile.
  bool FDraggedOff = false;
  float FGrab = 0;
  // While the edit gives a stop's colour to its picker, the colour coming back is its own.
  bool FGivingColor = false;
};
