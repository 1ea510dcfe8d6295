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
