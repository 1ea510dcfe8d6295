#pragma once
// Start-up of the 3D objects: registers the shape bases for streams, then the primitives and solids under "Shapes"
// and the extruded shapes under "3D", in that order.
void InitObjectsModule();
