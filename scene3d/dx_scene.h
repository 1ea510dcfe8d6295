#pragma once
#include "bitmaps/Bitmap.h"
#include "bitmaps/BitmapList.h"
#include "canvas/Canvas.h"
#include "values/Math3D.h"
#include "values/MeshData.h"
#include "values/Position.h"
#include "values/Text3D.h"
