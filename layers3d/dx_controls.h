#pragma once
#include "controls/ControlsModule.h"
#include "controls/GUIImage.h"
#include "controls/GUIPlane.h"
#include "controls/GUISelection.h"
#include "controls/GUIText.h"
