#include "Random.h"

#include <mutex>
#include <optional>
#include <random>

namespace {

std::mutex GMutex;
std::optional<std::mt19937> GGenerator;

std::mt19937& Generator() {
  if (!GGenerator) GGenerator.emplace(std::random_device{}());
  return *GGenerator;
}

}  // namespace

void RandSeed(uint32_t ASeed) {
  const std::lock_guard lock(GMutex);
  GGenerator.emplace(ASeed);
}

uint32_t Random(uint32_t ARange) {
  const std::lock_guard lock(GMutex);
  // Scaling the 32-bit draw keeps the sequence the same on every standard library, unlike the distributions.
  return static_cast<uint32_t>((uint64_t(Generator()()) * ARange) >> 32);
}
