#pragma once
// Buffer layers that carry a paint event for their owner. Nothing fires it: a canvas layer shows its buffer as a
// plain buffer layer does (cleared at every resize, then whatever is written into it).
#include <cstdint>

#include "foundation/Canvas.h"
#include "objects/BufferLayer.h"

// Sender, the canvas, the rectangle to paint, and whether the layer should take the result.
using TCanvasPaintEvent = TEvent<TPersistent*, TvxCanvas*, const TvxIntRect&, bool&>;

class TdxCustomCanvasLayer : public TdxCustomBufferLayer {
  DECLARE_CLASS(TdxCustomCanvasLayer, TdxCustomBufferLayer)
  static void DescribeClass(TClassBuilder<TdxCustomCanvasLayer>& c);

 public:
  explicit TdxCustomCanvasLayer(TComponent* AOwner) : TdxCustomBufferLayer(AOwner) {}

  // Stored and streamed with the layer.
  TCanvasPaintEvent OnLayerPaint;
};

// In perspective, with the alignment and physics of 3D objects.
class TdxCanvasLayer : public TdxCustomCanvasLayer {
  DECLARE_CLASS(TdxCanvasLayer, TdxCustomCanvasLayer)
  static void DescribeClass(TClassBuilder<TdxCanvasLayer>& c);

 public:
  explicit TdxCanvasLayer(TComponent* AOwner) : TdxCustomCanvasLayer(AOwner) {}
};

// On the screen, 256 x 256 pixels, docked by LayerAlign.
class TdxGUICanvasLayer : public TdxCustomCanvasLayer {
  DECLARE_CLASS(TdxGUICanvasLayer, TdxCustomCanvasLayer)
  static void DescribeClass(TClassBuilder<TdxGUICanvasLayer>& c);

 public:
  explicit TdxGUICanvasLayer(TComponent* AOwner);
};

// The screen canvas layer under another name; streams do not know it.
class TdxScreenCanvasLayer : public TdxGUICanvasLayer {
  DECLARE_CLASS(TdxScreenCanvasLayer, TdxGUICanvasLayer)

 public:
  explicit TdxScreenCanvasLayer(TComponent* AOwner) : TdxGUICanvasLayer(AOwner) {}
};

// Start-up: TdxCanvasLayer under "Shapes", TdxGUICanvasLayer under "GUI".
void InitViewportModule();
