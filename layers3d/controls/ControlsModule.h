#pragma once
// Registers the screen-aligned objects under "GUI", and their older names for streams.
void InitControlsModule();
