#pragma once
#include "animations/FloatAnimation.h"
