#pragma once
#include "viewport/CanvasLayer.h"
