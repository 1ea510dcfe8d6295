/*
 * Builds a main window from a form description held as text, so that a test can render the card
 * and look at the result. The text goes through a converter into the binary form stream that the
 * window's reader takes, and the window then creates its components from it. The scene is looked
 * up by the name the text gives it, sized, given its canvas and drawn once before the caller sees
 * it. Component names in the text are therefore part of the contract: renaming one there also
 * means changing the lookups that use it.
 */
#pragma once
// A main window laid out as the program's, cut down to what rendering the card reads, for tests that render it
// for real: its scene gets its OpenGL canvas without a window.
#include <string>
#include <vector>

#include "MainForm.h"
#include "PreviewObjects.h"
#include "classlib/Stream.h"
#include "scene/Scene3D.h"

namespace testsupport {

// The main window's scene as the program lays it out, cut down to what a render reads; the card is a plain red
// 4:3 rectangle, the drop hint a green square on it; the shadow, off, black at 80 % with a little blur.
inline const char* const RenderLayoutText = R"(object frmMain: TfrmMain
  ClientHeight = 480
  ClientWidth = 640
  OnCreate = FormCreate
  object skinResource: TvxResources
  end
  object dx3DScene1: Tdx3DScene
    FillColor = '#FF000000'
    AmbientColor = '#FF202020'
    Camera = Camera1
    UsingDesignCamera = False
    object Root1: TdxVisualObject
      Width = 1
      Height = 1
      Depth = 1
      object ImageBack: TdxGUIImage
        Width = 640
        Height = 480
        Depth = 3
        Locked = True
        LayerAlign = dxLayerContents
      end
      object PreviewDummy: TdxDummy
        Width = 7
        Height = 7
        Depth = 7
        object PreviewLayer: TdxObjectLayer
          Width = 5
          Height = 0.001
          Depth = 7
          Resolution = 200
          TwoSide = True
          ModulationColor = '#FFFFFFFF'
          Fill.Style = vgBrushNone
          OnBeforePaint = PreviewLayerBeforePaint
          object PreviewRoot: TvxLayout
            Width = 1000
            Height = 1400
            object PreviewLayout: TvxLayout
              Align = vaTop
              Position.Point = '(80,80)'
              Width = 840
              Height = 700
              Padding.Rect = '(80,80,80,0)'
              object Preview: TvxRectangle
                Align = vaFit
                Width = 840
                Height = 630
                Fill.Color = '#FFFF0000'
                Stroke.Style = vgBrushNone
                object clickRect: TvxRectangle
                  Align = vaCenter
                  Width = 200
                  Height = 200
                  Fill.Color = '#FF00FF00'
                  Stroke.Style = vgBrushNone
                end
                object PreviewReflection: TvxReflectionEffect
                  Enabled = False
                  Opacity = 0.5
                  Length = 0.5
                end
              end
            end
          end
        end
      end
      object cameraz: TdxDummy
        Position.Point = '(0,0,0.8)'
        Width = 1
        Height = 1
        Depth = 1
        object camerax: TdxDummy
          Width = 1
          Height = 1
          Depth = 1
          object Camera1: TdxCamera
            Position.Point = '(0,-10,0)'
          end
        end
      end
      object lightz: TdxDummy
        Width = 1
        Height = 1
        Depth = 1
        object Light1: TdxLight
          Position.Point = '(0,-8,12)'
          RotateAngle.Point = '(18.5597,0,-42.476)'
          LightType = dxLightDirectional
        end
      end
      object SetupLayer: TdxGUIObjectLayer
        Width = 227
        Height = 400
        Depth = 8
        LayerAlign = dxLayerMostRight
        object Root2: TvxLayout
          Width = 227
          Height = 400
          object backTransparent: TvxRadioButton
            Width = 100
            Height = 20
            GroupName = 'background'
            IsChecked = True
            OnChange = backTransparentChange
          end
          object backColor: TvxRadioButton
            Position.Point = '(0,30)'
            Width = 100
            Height = 20
            GroupName = 'background'
            OnChange = backTransparentChange
          end
          object backColorButton: TvxColorButton
            Position.Point = '(100,30)'
            Width = 40
            Height = 20
            Color = '#FF000000'
            OnChange = Button1Click
          end
          object checkShadow: TvxCheckBox
            Position.Point = '(0,60)'
            Width = 100
            Height = 20
          end
          object shadowOpacity: TvxTrackBar
            Position.Point = '(100,60)'
            Width = 40
            Height = 20
            Value = 80
          end
          object shadowBlur: TvxTrackBar
            Position.Point = '(140,60)'
            Width = 40
            Height = 20
            Max = 15
            Value = 4
          end
          object shadowColor: TvxColorButton
            Position.Point = '(180,60)'
            Width = 40
            Height = 20
            Color = '#FF000000'
          end
          object ImageList: TvxImageListBox
            Position.Point = '(0,90)'
            Width = 150
            Height = 300
            OnChange = ImageListChange
          end
        end
      end
    end
  end
end
)";

// Turns a form description in text into a binary stream ready to be read from its start. The
// result is returned by value, so the caller owns it and needs to keep it alive only while
// reading.
inline TMemoryStream Binary(const std::string& Text) {
  // The characters are copied byte for byte, with no terminating zero, so the converter sees
  // exactly the text; the second stream starts empty and receives the result.
  TMemoryStream in(std::vector<uint8_t>(Text.begin(), Text.end())), out;
  ObjectTextToBinary(in, out);
  // Writing leaves the position at the end of the data. Without this rewind a reader would begin
  // there and find nothing.
  out.SetPosition(0);
  return out;
}

// The window read from the layout, its scene rendered once at 640 x 480, the card's glow off (tests that want it
// switch it on).
inline TfrmMain* ReadRenderFixture() {
  // Created without an owner and returned as a raw pointer, so releasing the window falls to the
  // caller.
  auto* form = new TfrmMain(nullptr);
  // A named variable keeps the converted bytes alive for the whole of the read below.
  TMemoryStream layout = Binary(RenderLayoutText);
  form->ReadLayout(layout);
  // If no scene of this name and type is found, sizing and rendering are skipped and the window is
  // still returned, never drawn.
  if (auto* scene = form->Component<Tdx3DScene>("dx3DScene1")) {
    // The layout gives the scene no size of its own, so it is set here to match the window's
    // ClientWidth and ClientHeight and the 640 x 480 of ImageBack. It comes before the canvas is
    // created and the first render, so both already work at that size.
    scene->SetSize(640, 480);
    scene->CreateWnd();
    scene->RenderScene();
  }
  // The layout text declares no glow object, so the pointer is checked before use. Hiding comes
  // after the first render and so affects only later ones: a test that compares pictures must
  // render again.
  if (form->GlowRect()) form->GlowRect()->SetVisible(false);
  return form;
}

}  // namespace testsupport
