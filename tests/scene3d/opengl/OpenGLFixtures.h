#pragma once
// What the GL canvas tests share: the modules installed as at start-up, pixel checks and the PNG folder that
// golden-image comparisons write into.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The vector canvas and codec, once per process.
void InstallVectorModules();

// Largest difference of one byte between two pixels.
int PixelChannelDiff(uint32_t A, uint32_t B);

// Writes Width x Height pixels, rows top first, as a PNG under the build's test output.
std::filesystem::path WriteTestPng(const std::string& Name, const std::vector<uint32_t>& Pixels, int Width, int Height);

class TdxBitmap;

// The GL module as at start-up, after the vector modules.
void InstallOpenGLModules();

// A bitmap's pixels with the rows turned over: a read-back arrives bottom row first.
std::vector<uint32_t> TopDownPixels(const TdxBitmap& B);

// Compares Pixels (top row first) with tests/golden/opengl/<Name>.png within Tolerance per channel, after
// writing them to the test output as <Name>.png; a failure also writes <Name>.expected.png and <Name>.diff.png.
// LUMI_UPDATE_GOLDEN=1 writes the golden image instead.
::testing::AssertionResult MatchesGolden(const std::string& Name, const std::vector<uint32_t>& Pixels, int Width,
                                         int Height, int Tolerance);
