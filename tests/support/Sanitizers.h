#pragma once
// Which sanitizer the build runs under, for tests whose bounds or hooks depend on it: gcc says so by a macro, clang
// by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define LUMI_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMI_UNDER_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define LUMI_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMI_UNDER_TSAN 1
#endif
#endif

namespace testsupport {

#if defined(LUMI_UNDER_ASAN)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif

}  // namespace testsupport
