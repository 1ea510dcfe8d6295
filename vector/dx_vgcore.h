#pragma once
#include "foundation/Color.h"
#include "foundation/Corners.h"
#include "foundation/Geometry.h"
#include "foundation/NumberText.h"
#include "foundation/ObjectList.h"
#include "foundation/PathData.h"
#include "model/Routines.h"
