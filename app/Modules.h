#pragma once
// The engines' start-ups in the order the program relies on (vector engine, OpenGL renderer, 3D scene, 3D
// modules), and their shutdowns in reverse once every window and object is gone.

void StartModules();
void StopModules();
