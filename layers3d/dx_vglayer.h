#pragma once
#include "vglayer/ObjectLayer.h"
