#pragma once
// Settings that hosts hand to the canvases made for their trees.
enum TvxTextRendering { vgAntiAlias, vgLowQuality, vgClearType };
