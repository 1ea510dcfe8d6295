#pragma once
// The curved plane the picture card is drawn on: a 40 x 40 grid over the unit cube whose height is an arch across
// the width, so that the layer's Scale.Y bends the card.
class TdxMeshData;

// Replaces the mesh: 1600 vertices and 9600 indices, of which the cells' 9126 are written and the rest stay 0
// (degenerate triangles that draw nothing); the normals are recomputed from the triangles.
void BuildPreviewMesh(TdxMeshData& AMesh);
