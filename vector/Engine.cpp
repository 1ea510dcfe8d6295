/*
 * Starts up and shuts down the vector UI engine. Start-up turns off floating-point traps, enters
 * the engine's classes in the registries, gives TvxObject its float animation class and then
 * installs the Quartz canvas and filter. Classes go in either by name only, through
 * RegisterClasses, or under a named category, through RegisterObjectClasses. Shutdown works on the
 * same shared state: it stops the image loaders first, then releases the animation thread, the
 * default style, the registries and the timer map. The order of calls matters in both the
 * registration list and the shutdown.
 */
#include "Engine.h"

#include <cfenv>

#include "controls/AngleButton.h"
#include "controls/AniIndicator.h"
#include "controls/BitmapButton.h"
#include "controls/Buttons.h"
#include "controls/CloseButton.h"
#include "controls/ColorButton.h"
#include "controls/Colors.h"
#include "controls/ComboBox.h"
#include "controls/Compound.h"
#include "controls/Control.h"
#include "controls/DesignFrame.h"
#include "controls/DropTarget.h"
#include "controls/Expander.h"
#include "controls/GroupBox.h"
#include "controls/HudWindow.h"
#include "controls/IPhoneButton.h"
#include "controls/ImageControl.h"
#include "controls/ImageListBox.h"
#include "controls/ImageViewer.h"
#include "controls/Inspector.h"
#include "controls/Labels.h"
#include "controls/ListBox.h"
#include "controls/Memo.h"
#include "controls/MessagePopup.h"
#include "controls/Panels.h"
#include "controls/PathButton.h"
#include "controls/PathCheckBox.h"
#include "controls/PlotGrid.h"
#include "controls/Popup.h"
#include "controls/PopupBox.h"
#include "controls/ProgressBar.h"
#include "controls/ResourceObjects.h"
#include "controls/Resources.h"
#include "controls/RoundButton.h"
#include "controls/ScrollBar.h"
#include "controls/ScrollBox.h"
#include "controls/SizeGrip.h"
#include "controls/SpinBox.h"
#include "controls/Splitter.h"
#include "controls/TabControl.h"
#include "controls/TextBox.h"
#include "controls/ToolBars.h"
#include "controls/Track.h"
#include "controls/TrackBar.h"
#include "controls/TreeView.h"
#include "foundation/Bitmap.h"
#include "foundation/Bounds.h"
#include "foundation/Brush.h"
#include "foundation/CanvasQuartz.h"
#include "foundation/FilterQuartz.h"
#include "foundation/PathData.h"
#include "foundation/Timer.h"
#include "foundation/WideStrings.h"
#include "model/Registry.h"
#include "scene/Dialogs.h"
#include "scene/Form.h"
#include "scene/Menus.h"
#include "scene/Scene.h"
#include "scene/Timer.h"
#include "visual/Animation.h"
#include "visual/BlurRectangle.h"
#include "visual/Effect.h"
#include "visual/Effects.h"
#include "visual/Ellipse.h"
#include "visual/Image.h"
#include "visual/KeyAnimation.h"
#include "visual/Layout.h"
#include "visual/Line.h"
#include "visual/Path.h"
#include "visual/PathAnimation.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"
#include "visual/Selection.h"
#include "visual/Text.h"

namespace {

// Loaders still decoding get this long to notice the cancellation before the registries go.
constexpr int LoaderShutdownMs = 1000;

}  // namespace

// Passes the address of each class's static ClassInfo, so registering needs no instance of the
// class. The order of the statements is part of the result: a category takes its place at its
// first mention, and later calls with the same text only add to it. Resources therefore comes
// first, then Layout and Popup, and Compound comes last of the 21 categories. Repeated category
// names must be spelled identically to land in the same group. Merging or moving calls can change
// the visible order.
void RegisterVectorClasses() {
  // RegisterClasses takes no category, so these classes, and those in the next two calls, add
  // nothing to the category list.
  RegisterClasses({&TvxWideStrings::StaticClassInfo(), &TvxWideStringList::StaticClassInfo()});
  RegisterClasses({&TvxBitmap::StaticClassInfo(), &TvxPathData::StaticClassInfo(), &TvxBrush::StaticClassInfo(),
                   &TvxBounds::StaticClassInfo(), &TvxPosition::StaticClassInfo(), &TvxGradient::StaticClassInfo(),
                   &TvxGradientPoints::StaticClassInfo(), &TvxGradientPoint::StaticClassInfo(),
                   &TvxVisual::StaticClassInfo()});
  // Base classes such as TvxObject and TvxControl are registered without a category, while the
  // concrete shapes and controls further down are given one.
  RegisterClasses({&TvxResources::StaticClassInfo(), &TvxObject::StaticClassInfo(), &TvxContent::StaticClassInfo(),
                   &TvxControl::StaticClassInfo()});
  // The category list is observable and follows this order; a category named again gets its classes appended.
  RegisterObjectClasses("Resources", {&TvxBrushObject::StaticClassInfo(), &TvxPathObject::StaticClassInfo(),
                                      &TvxBitmapObject::StaticClassInfo()});
  // The scene classes go in by name only as well, so no category offers them.
  RegisterClasses({&TvxCustomScene::StaticClassInfo(), &TvxScene::StaticClassInfo()});
  // The form library's components that window layouts hold.
  RegisterClasses({&TForm::StaticClassInfo(), &TMainMenu::StaticClassInfo(), &TMenuItem::StaticClassInfo(),
                   &TTimer::StaticClassInfo(), &TOpenDialog::StaticClassInfo(), &TSaveDialog::StaticClassInfo(),
                   &TSelectDirectoryDialog::StaticClassInfo(), &TFontDialog::StaticClassInfo(),
                   &TColorDialog::StaticClassInfo()});
  // First mention of Layout, which fixes it as the second category, directly after Resources. It
  // holds only TvxFrame here; the four layout classes are appended further down, which makes five
  // in the order TvxFrame, TvxLayout, TvxScaledLayout, TvxGridLayout, TvxSplitLayout.
  RegisterObjectClasses("Layout", {&TvxFrame::StaticClassInfo()});
  RegisterObjectClasses("Popup", {&TvxPopup::StaticClassInfo(), &TvxMessagePopup::StaticClassInfo()});
  // TvxFloatAnimation is registered here like its siblings, and InitializeVectorEngine also hands
  // the same class to TvxObject afterwards.
  RegisterObjectClasses(
      "Animations", {&TvxColorAnimation::StaticClassInfo(), &TvxGradientAnimation::StaticClassInfo(),
                     &TvxFloatAnimation::StaticClassInfo(), &TvxRectAnimation::StaticClassInfo(),
                     &TvxBitmapAnimation::StaticClassInfo(), &TvxColorKeyAnimation::StaticClassInfo(),
                     &TvxFloatKeyAnimation::StaticClassInfo(), &TvxPathAnimation::StaticClassInfo(),
                     &TvxPathSwitcher::StaticClassInfo()});
  RegisterObjectClasses("Effects", {&TvxShadowEffect::StaticClassInfo(), &TvxBlurEffect::StaticClassInfo(),
                                    &TvxGlowEffect::StaticClassInfo(), &TvxInnerGlowEffect::StaticClassInfo(),
                                    &TvxBevelEffect::StaticClassInfo(), &TvxReflectionEffect::StaticClassInfo()});
  RegisterObjectClasses(
      "Shapes", {&TvxLine::StaticClassInfo(), &TvxRectangle::StaticClassInfo(), &TvxSidesRectangle::StaticClassInfo(),
                 &TvxBlurRectangle::StaticClassInfo(), &TvxRoundRect::StaticClassInfo(),
                 &TvxBlurRoundRect::StaticClassInfo(), &TvxEllipse::StaticClassInfo(), &TvxCircle::StaticClassInfo(),
                 &TvxArc::StaticClassInfo(), &TvxPie::StaticClassInfo(), &TvxText::StaticClassInfo(),
                 &TvxPath::StaticClassInfo(), &TvxImage::StaticClassInfo(), &TvxPaintBox::StaticClassInfo()});
  // Design takes its place here with three classes. TvxInspector joins as the fourth in the last
  // call of this function, without moving the category.
  RegisterObjectClasses("Design", {&TvxSelection::StaticClassInfo(), &TvxSelectionPoint::StaticClassInfo(),
                                   &TvxDesignFrame::StaticClassInfo()});
  // By name only: parts that live inside other controls.
  RegisterClasses({&TvxSelectionItem::StaticClassInfo(), &TvxThumb::StaticClassInfo(),
                   &TvxExpanderButton::StaticClassInfo()});
  RegisterObjectClasses("Windows", {&TvxBackground::StaticClassInfo(), &TvxSizeGrip::StaticClassInfo(),
                                    &TvxCloseButton::StaticClassInfo()});
  RegisterObjectClasses("Boxes", {&TvxCheckBox::StaticClassInfo(), &TvxPathCheckBox::StaticClassInfo(),
                                  &TvxRadioButton::StaticClassInfo(), &TvxGroupBox::StaticClassInfo(),
                                  &TvxPopupBox::StaticClassInfo()});
  // Opens Controls with twelve classes. The scroll boxes bring it to 16 and TvxTabControl to 17,
  // each through a later call, so a new class added to this list would appear before those five.
  RegisterObjectClasses(
      "Controls",
      {&TvxPanel::StaticClassInfo(), &TvxLabel::StaticClassInfo(), &TvxValueLabel::StaticClassInfo(),
       &TvxImageControl::StaticClassInfo(), &TvxProgressBar::StaticClassInfo(), &TvxTrack::StaticClassInfo(),
       &TvxScrollBar::StaticClassInfo(), &TvxSmallScrollBar::StaticClassInfo(), &TvxAniIndicator::StaticClassInfo(),
       &TvxExpander::StaticClassInfo(), &TvxTrackBar::StaticClassInfo(), &TvxSplitter::StaticClassInfo()});
  RegisterObjectClasses("Tool and Status", {&TvxStatusBar::StaticClassInfo(), &TvxToolBar::StaticClassInfo(),
                                            &TvxToolButton::StaticClassInfo(), &TvxToolPathButton::StaticClassInfo()});
  RegisterObjectClasses(
      "Buttons", {&TvxButton::StaticClassInfo(), &TvxRoundButton::StaticClassInfo(),
                  &TvxCircleButton::StaticClassInfo(), &TvxBitmapButton::StaticClassInfo(),
                  &TvxPathButton::StaticClassInfo(), &TvxSpeedButton::StaticClassInfo(),
                  &TvxCornerButton::StaticClassInfo(), &TvxColorButton::StaticClassInfo(),
                  &TvxAngleButton::StaticClassInfo(), &TvxBitmapStateButton::StaticClassInfo(),
                  &TvxPopupButton::StaticClassInfo()});
  // Opens HUD with 19 classes. Five later calls append the list, text edit, memo, tab and image
  // list variants: 19 + 5 + 4 + 1 + 1 + 2 = 32 classes in all. HUD still stands where this call
  // puts it, between Buttons and Lists.
  RegisterObjectClasses(
      "HUD", {&TvxHudPanel::StaticClassInfo(), &TvxHudWindow::StaticClassInfo(), &TvxHudButton::StaticClassInfo(),
              &TvxHudSpeedButton::StaticClassInfo(), &TvxHudAngleButton::StaticClassInfo(),
              &TvxHudTrack::StaticClassInfo(),
              &TvxHudTrackBar::StaticClassInfo(), &TvxHudScrollBar::StaticClassInfo(),
              &TvxHudPopupBox::StaticClassInfo(), &TvxHudLabel::StaticClassInfo(), &TvxHudCheckBox::StaticClassInfo(),
              &TvxHudRadioButton::StaticClassInfo(), &TvxHudGroupBox::StaticClassInfo(),
              &TvxHudCloseButton::StaticClassInfo(), &TvxHudStatusBar::StaticClassInfo(),
              &TvxHudSizeGrip::StaticClassInfo(), &TvxHudRoundButton::StaticClassInfo(),
              &TvxHudCornerButton::StaticClassInfo(), &TvxHudCircleButton::StaticClassInfo()});
  // Appends to the Layout category opened earlier, so these classes follow TvxFrame and the
  // category keeps its second place.
  RegisterObjectClasses("Layout", {&TvxLayout::StaticClassInfo(), &TvxScaledLayout::StaticClassInfo(),
                                   &TvxGridLayout::StaticClassInfo(), &TvxSplitLayout::StaticClassInfo()});
  RegisterObjectClasses("Controls", {&TvxScrollBox::StaticClassInfo(), &TvxVertScrollBox::StaticClassInfo(),
                                     &TvxFramedScrollBox::StaticClassInfo(),
                                     &TvxFramedVertScrollBox::StaticClassInfo()});
  RegisterObjectClasses("Lists", {&TvxListBox::StaticClassInfo(), &TvxComboBox::StaticClassInfo(),
                                  &TvxStringListBox::StaticClassInfo(), &TvxStringComboBox::StaticClassInfo(),
                                  &TvxHorzListBox::StaticClassInfo()});
  // Items collects the entries that belong to list, tree, tab and image list controls. It is
  // filled by four calls, each placed after the call that registers the owning control.
  RegisterObjectClasses("Items", {&TvxListBoxItem::StaticClassInfo()});
  RegisterObjectClasses("HUD", {&TvxHudListBox::StaticClassInfo(), &TvxHudHorzListBox::StaticClassInfo(),
                                &TvxHudComboBox::StaticClassInfo(), &TvxHudStringListBox::StaticClassInfo(),
                                &TvxHudStringComboBox::StaticClassInfo()});
  RegisterObjectClasses("Trees", {&TvxTreeView::StaticClassInfo()});
  RegisterObjectClasses("Items", {&TvxTreeViewItem::StaticClassInfo()});
  // Text Edits is opened by four classes, and TvxMemo follows as the fifth after the HUD edits
  // have been added to their own category.
  RegisterObjectClasses("Text Edits", {&TvxTextBox::StaticClassInfo(), &TvxRoundTextBox::StaticClassInfo(),
                                       &TvxNumberBox::StaticClassInfo(), &TvxSpinBox::StaticClassInfo()});
  RegisterObjectClasses("HUD", {&TvxHudTextBox::StaticClassInfo(), &TvxHudNumberBox::StaticClassInfo(),
                                &TvxHudRoundTextBox::StaticClassInfo(), &TvxHudSpinBox::StaticClassInfo()});
  RegisterObjectClasses("Text Edits", {&TvxMemo::StaticClassInfo()});
  RegisterObjectClasses("HUD", {&TvxHudMemo::StaticClassInfo()});
  RegisterObjectClasses("Colors", {&TvxColorQuad::StaticClassInfo(), &TvxColorPicker::StaticClassInfo(),
                                   &TvxGradientEdit::StaticClassInfo(), &TvxColorBox::StaticClassInfo()});
  RegisterObjectClasses("Controls", {&TvxTabControl::StaticClassInfo()});
  RegisterObjectClasses("HUD", {&TvxHudTabControl::StaticClassInfo()});
  // The HUD tab item goes under Items beside the plain one, although its tab control was put under
  // HUD just above. To list the item classes, look in Items and not in HUD.
  RegisterObjectClasses("Items", {&TvxTabItem::StaticClassInfo(), &TvxHudTabItem::StaticClassInfo()});
  RegisterObjectClasses("Ext. Controls", {&TvxIPhoneButton::StaticClassInfo(), &TvxImageListBox::StaticClassInfo(),
                                         &TvxHorzImageListBox::StaticClassInfo(), &TvxDropTarget::StaticClassInfo(),
                                         &TvxImageViewer::StaticClassInfo()});
  RegisterObjectClasses("Math", {&TvxPlotGrid::StaticClassInfo()});
  RegisterObjectClasses("HUD",
                        {&TvxHudImageListBox::StaticClassInfo(), &TvxHudHorzImageListBox::StaticClassInfo()});
  RegisterObjectClasses("Items", {&TvxImageListBoxItem::StaticClassInfo()});
  RegisterObjectClasses("Compound", {&TvxCompoundTrackBar::StaticClassInfo(), &TvxCompoundAngleBar::StaticClassInfo(),
                                     &TvxCompoundTextBox::StaticClassInfo(),
                                     &TvxCompoundMemo::StaticClassInfo(), &TvxCompoundNumberBox::StaticClassInfo(),
                                     &TvxCompoundPopupBox::StaticClassInfo(), &TvxCompoundColorButton::StaticClassInfo(),
                                     &TvxCompoundImage::StaticClassInfo()});
  // Adds the fourth Design class; since the category already exists, Compound remains the last one
  // in the list.
  RegisterObjectClasses("Design", {&TvxInspector::StaticClassInfo()});
}

// Call this before using the engine, on the thread that will do its arithmetic: the floating-point
// environment belongs to a thread, and threads created later inherit it from their creator. With
// the traps off, 1.0 / 0.0 yields infinity instead of raising a signal. The class registration
// follows, and the drawing back ends are installed last.
void InitializeVectorEngine() {
  // Division by zero and overflow give infinities, invalid operations NaN.
  fedisableexcept(FE_ALL_EXCEPT);
  RegisterVectorClasses();
  // Hands TvxObject the animation class at run time, as a pointer to its ClassInfo.
  // FinalizeVectorEngine resets the pointer to null.
  TvxObject::SetFloatAnimationClass(&TvxFloatAnimation::StaticClassInfo());
  InstallQuartzCanvas();
  InstallQuartzFilter();
}

// Counterpart of InitializeVectorEngine, to be called once the event loop has ended. The steps
// must keep their order: background work is dealt with before the shared objects it could reach
// are freed. The loaders get up to 1000 ms, so shutdown can take about a second longer while
// images are still decoding.
void FinalizeVectorEngine() {
  // Before any registry goes: a loader must neither wait for a loop that has ended nor deliver into freed objects.
  TvxImageThread::CancelAll(LoaderShutdownMs);
  // The animation thread goes while the default style and the registries still exist, so they are
  // not freed ahead of it.
  FreeAniThread();
  // Clears the pointer set at start-up before the registries are freed, so TvxObject no longer
  // refers to the animation class from here on.
  TvxObject::SetFloatAnimationClass(nullptr);
  FreeDefaultStyle();
  FreeObjectRegistries();
  FreeTimerMap();
}
