#pragma once
#include "MainForm.h"
#include "PreviewMesh.h"
#include "PreviewObjects.h"
