#pragma once
// The main window: its layout holds the 3D scene that fills it, with the picture card on its layer and the GUI
// layers; the window finishes what the layout cannot express (the glow behind the card, the curved mesh) and maps
// the settings panel's values onto the scene.
#include <chrono>
#include <functional>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ExportHost.h"
#include "classlib/Input.h"
#include "classlib/classlib.h"
#include "foundation/Bitmap.h"
#include "scene/Form.h"
#include "visual/VisualObject.h"
#include "values/Math3D.h"

class TDocumentValues;
struct TReadComment;
struct TTakenDocument;
class TvxImage;
class TvxResources;
class TStringList;
class TfrmCrop;
class TvxVisualObject;
class TvxGlowEffect;
class TvxGlowRect;
class TvxNewSelection;
class TPreviewLoader;
class TPictureDecoder;
class TShadowTexture;
struct TPictureQueue;
class TdxCanvas;
class TdxBitmap;
class TvxVisualObject;
class TfrmExport;

// The colour with its bytes 0 and 2 exchanged (bytes 1 and 3 kept).
uint32_t ExchangeRedBlue(uint32_t AColor);

// One pixel of a transparent render from the same pixel rendered over black and over white: the whiteness the
// background added gives the coverage, the render over black already holds the premultiplied colour.
uint32_t MattePixel(uint32_t OnBlack, uint32_t OnWhite);

// A picture file as the card shows it: reduced to fit Width x Height, or its crop cut from the whole picture at
// that size; Centered when it sits at its own size rather than fitted into the card's area.
struct TPictureRequest {
  std::string FileName;
  bool Cropped = false;
  TvxRect Crop{};
  float Width = 0;
  float Height = 0;
  bool Centered = false;
  // The picture at an export's detail rather than the card's: one of nearly the size asked for serves.
  bool Detail = false;
  // The part of it kept, from its top left corner, as shares of its width and height: what the card shows of it.
  TvxPoint Keep{1, 1};
};

class TfrmMain : public TForm, public IExportHost {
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
  // The picture the card shows, and a count that every change of it (another picture, Clear) moves on.
  const TPictureRequest& CardPicture() const { return FCardPicture; }
  uint64_t CardChanges() const override { return FCardChanges; }
  // Decodes, off the main thread, what showing the file (with its crop text) and exporting it at the last export's
  // detail will ask for, so that a batch's next picture is ready when it comes.
  void PrefetchPicture(const std::string& FileName, const std::string& CropText) override;
  // Drops the pictures decoded ahead for exports, and those asked for: none are wanted once the export dialog goes.
  void ForgetPrefetched();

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
  // Comments on the card: adding them, selecting one with the shared frame, and the comment editor below the card.
  void btnAddTextClick(TPersistent* Sender);
  void btnAddImageCommentClick(TPersistent* Sender);
  void AddTextComment();
  void AddImageComment();
  void EnsureSelection();
  void ShowPropEditor();
  void HidePropEditor();
  void LoadPropEditor();
  void CommentMouseDown(TPersistent* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void PreviewMouseDown(TPersistent* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void SelectionTrack(TPersistent* Sender);
  void SelectionChange(TPersistent* Sender);
  void btnDeleteClick(TPersistent* Sender);
  void textCommentChange(TPersistent* Sender);
  void textFontSizeChange(TPersistent* Sender);
  void textFontColorChange(TPersistent* Sender);
  void textFontBoldClick(TPersistent* Sender);
  void textFontSelectClick(TPersistent* Sender);
  void propImageListChange(TPersistent* Sender);
  void imageEditChange(TPersistent* Sender);
  // The comment the shown frame holds; nil while none is selected.
  TvxVisualObject* SelectedComment() const;
  // Hides the frame and the editor and forgets the comment: whatever hides the frame (loading a document) calls
  // this, so no comment stays selected without its frame.
  void DeselectComment();
  // The folder the clip-art list shows; "imgs/" beside the program unless set.
  std::string ClipArtFolder() const;
  void SetClipArtFolder(const std::string& Value) { FClipArtFolder = Value; }
  // Rendering the card off screen and exporting it.
  // Fills ABitmap with the decorated card fitted into AWidth x AHeight pixels, on the background colour or, with
  // ATransparent, with alpha; the window's scene looks as before afterwards.
  // AStop, asked whenever the render runs the event loop, ends it early when it answers true: ABitmap is then left
  // as it was, and the render answers false.
  bool RenderPicture(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent,
                     const std::function<bool()>& AStop = {}) override;
  // The same, but never keeping what ABitmap held: with nothing of the card visible, the picture is the bare
  // background at the requested size (clear when transparent). False, ABitmap untouched, while another render is
  // under way (that render's loop asked for this one); false too when AStop ended it. With AAnotherFollows the
  // memory the render frees stays kept for the next (while the export dialog keeps memory).
  bool RenderPictureAnew(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent,
                         const std::function<bool()>& AStop = {}, bool AAnotherFollows = false) override;
  // A render is under way: it runs the event loop between its steps when it takes long, and a render asked for
  // meanwhile waits for it.
  bool RenderingPicture() const override { return FRenderDepth > 0; }
  // Frees the off-screen target renders go through, with what it holds, and gives that back to the system with what
  // else lies freed: after a large export, whose storage and textures would stay as large until the dialog closes.
  void ReleaseRenderTarget() override;
  // The export dialog open now; nil while none is.
  TfrmExport* ExportDialog() const { return FExportDialog.Get(); }
  // The layer's pixels per pixel of its layout during the render under way (1 on screen): the card is painted at
  // the detail its export needs.
  float DetailScale() const { return FDetailScale; }
  // "Render..." and "Save Image": the export dialog, shown modally.
  void Button2Click(TPersistent* Sender);
  // What the export dialog asks of this window besides its renders: the style, and the picture list shown on the
  // card a picture at a time.
  TvxResources* ExportStyle() const override;
  std::vector<TExportSource> ExportSources() const override;
  TComponent* SelectedSource() const override;
  bool ShowSource(TComponent* AItem, int ATimeoutMs) override;
  bool CardShows(const TExportSource& ASource) const override;
  // The status bar says what a batch came to in place of its hint, for a while.
  void SayExportOutcome(const std::u16string& Text) override;
  // The dialog has gone: the render target its renders went through and the pictures decoded ahead go too.
  void ExportDialogGone() override;
  // Project documents: the settings, the camera and the comments as name=value lines.
  void btnSaveClick(TPersistent* Sender);
  void btnLoadClick(TPersistent* Sender);
  void WriteDocument(TStringList& Lines);
  // Sets the controls (whose handlers apply the values), the camera, and adds the comments; a value that does not
  // convert raises EConvertError at its key, the keys before it applied. The comments are made before anything
  // changes: a document refused for one of them changes nothing.
  void ReadDocument(const TStringList& Lines);
  // Each runs the event loop while the file is read or written, and raises EReadError (EWriteError for a save) when
  // asked for while another load or save is under way.
  void SaveDocument(const std::string& FileName);
  void LoadDocument(const std::string& FileName);
  // The document last loaded or saved.
  const std::string& FileName() const { return FFileName; }

  // The dialogs shown inside the scene, and the About panel's handlers.
  // Shows one panel of the dialog layer over the dimmed interface; returns when it has flown in.
  void ShowDialog(TvxVisualObject& Panel);
  // Flies the dialog layer back to its corner and brings the interface back; returns when that has ended.
  void HideDialog();
  void btnAboutClick(TPersistent* Sender);
  void aboutBtnOkClick(TPersistent* Sender);
  void Label13MouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void Label15MouseUp(TPersistent* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  // Opens the address in the default browser; nothing is reported when it cannot.
  void OpenURL(const std::string& Address);

  // The crop window: "Crop" shows or hides it; it crops the picture list's selected picture.
  void btnCropClick(TPersistent* Sender);
  void SetCropForm(TfrmCrop* Value);
  TfrmCrop* CropForm() const { return FCropForm.Get(); }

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
  // The document's comments as read (checked against its count and a project's bounds, pictures decoded), made apart
  // from the card and owned by the window. Raises EReadError naming the item or the bound, having freed what it
  // made, for an item that does not read as a comment or passes the bound on the card's cover.
  std::vector<TvxVisualObject*> MakeComments(std::vector<TReadComment> Comments);
  // ReadDocument's part on the main thread, with the comments read: the comments made, the controls set.
  void ApplyDocument(const TDocumentValues& Values, std::vector<TReadComment> Comments);
  // Puts comments MakeComments made on the card, after those already there, unselected; all of them or, when one
  // cannot join, none.
  void ShowComments(std::vector<TvxVisualObject*> Comments);
  // The side a comment's picture is fitted to: the card's layer's longest.
  int32_t CommentPictureFit();
  // Where comments show: the card's layer, in the card's coordinates.
  TvxRect CommentRegion();
  // The picture file a picture comment was loaded from while it shows that picture unchanged; nil else.
  std::shared_ptr<const std::vector<uint8_t>> KeptPictureFile(TvxImage& AComment);
  // What a save writes, taken from the controls and the card on this thread: the settings' lines, and the comments
  // to be made into their items off it.
  void TakeDocument(TStringList& Lines, TTakenDocument& Taken);
  // The picture list's part: files added through the list's own type check, and the card showing a reduced copy.
  void AddPictures(const std::vector<std::string>& AFiles);
  // Lists the next slice of the added files; false once all are listed.
  bool ListPictureSlice();
  void ShowPreviewPicture(std::unique_ptr<TvxBitmap> APicture, const TPictureRequest& ARequest);
  // What the card asks the loader for to show the file with its crop text.
  TPictureRequest CardRequest(const std::string& FileName, const std::string& CropText) const;
  TPictureDecoder& Decoder();
  // The card's picture at the detail of ADetail times its size on the card, at most the picture's own pixels, and
  // only the part the card shows of it (a stroke covers its edges).
  TPictureRequest DetailRequest(const TPictureRequest& ACard, float ADetail) const;
  // The pixels the card's picture has of its own (its crop's, when cropped), as its header or crop text gives them.
  TvxPoint OwnPixels(const TPictureRequest& ACard) const;
  // Takes the picture from the decoder, running the event loop while it is decoded, and AWhileDecoding before each
  // look at it until that answers false; nil when it cannot be read.
  std::unique_ptr<TvxBitmap> TakeDetail(const TPictureRequest& ARequest,
                                        const std::function<bool()>& AWhileDecoding = {});
  // Runs the event loop when the program has not answered for a while: a long render calls it between steps (and a
  // load between the comments it makes), and it ends the render (raising TRenderStopped) once the render's stop asks
  // for that.
  void KeepAnswering();
  // Paints what the card's layer has queued a band at a time, the loop answering between, while the window shows its
  // last frame: the frame that follows then has nothing left to paint. Nothing without the window's canvas.
  void PaintPreviewInSteps();
  struct TRenderStopped {};
  class TDetailScope;
  // One render on the background colour, or two (on black and on white) matted into alpha; with nothing visible
  // ABitmap stays as it was.
  void RenderComposition(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent);
  // The projected shadow's texture for the layer's pixels as they are now (kept while they stay); nil while the
  // shadow is off.
  TdxBitmap* ShadowTexture();
  // Fades the comment editor (while shown) and the named layers to Opacity, waiting for the last; false when the
  // wait ended because the program is quitting or the window went.
  bool FadeLayers(std::initializer_list<const char*> Layers, float Opacity);

  std::string FFileName;
  // The load or save under way (the window answers during one), and which document it reads or writes.
  enum class TDocumentWorkKind { None, Load, Save };
  struct {
    TDocumentWorkKind Kind = TDocumentWorkKind::None;
    std::string FileName;
  } FDocumentWork;
  class TDocumentWork;
  // Raises, for a load or a save of kind AKind asked for while one is under way, the error that says so.
  void RefuseDuringDocumentWork(TDocumentWorkKind AKind) const;
  TdxPoint FDownPos{};
  bool FCameraDrag = false;
  std::unique_ptr<TvxBitmap> FBitmap;
  TWeak<TvxGlowRect> FGlowRect;
  TWeak<TvxGlowEffect> FGlowEffect;
  TWeak<TvxNewSelection> FSelection;
  // The card's picture loader (picture list); shared so the window's destructor needs no sight of its type.
  std::shared_ptr<TPreviewLoader> FPreviewLoader;
  // The projected shadow's texture, kept while the card shows the same.
  std::shared_ptr<TShadowTexture> FShadowTexture;

  // Comments: the editor's controls are being set from the comment, so their handlers write nothing back.
  bool FLoadingEditor = false;
  // The picture files comments were loaded with, and the pixels each comment was given: a save writes the file back
  // while the comment still shows those pixels, so that a document saved as it came is no larger.
  struct TKeptPicture {
    TWeak<TvxVisualObject> Comment;
    const uint32_t* Pixels;
    int32_t Width, Height;
    uint64_t Hash;
    std::shared_ptr<const std::vector<uint8_t>> Data;
  };
  std::unordered_map<const TvxVisualObject*, TKeptPicture> FKeptPictures;
  std::string FClipArtFolder;
  // The crop window, made at start-up after this window.
  TWeak<TfrmCrop> FCropForm;
  std::shared_ptr<TPictureQueue> FPictureQueue;
  // What RenderPicture renders through while an export dialog is open: its GL context and the textures in it serve
  // every preview and every picture of a batch; so does the picture a render is fitted from.
  std::unique_ptr<TdxBitmap> FRenderTarget;
  std::unique_ptr<TvxBitmap> FRenderScratch;
  TPictureRequest FCardPicture;
  uint64_t FCardChanges = 0;
  std::shared_ptr<TPictureDecoder> FDecoder;
  int FRenderDepth = 0;
  // The render under way is followed by another of its size: what it frees is not let go.
  bool FAnotherRenderFollows = false;
  float FDetailScale = 1;
  // The detail of the last export that needed more than the screen's, which a prefetch decodes for.
  float FLastDetail = 1;
  std::chrono::steady_clock::time_point FLastAnswer{};
  const std::function<bool()>* FRenderStop = nullptr;
  TWeak<TfrmExport> FExportDialog;
  // The status bar's hint while it says what a batch came to, and the timer that brings the hint back.
  std::u16string FStatusHint;
  float FStatusHintWidth = 0;
  TWeak<TComponent> FOutcomeTimer;
};
