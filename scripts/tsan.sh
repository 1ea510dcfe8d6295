#!/usr/bin/env bash
# Builds the tests that run threads with ThreadSanitizer into build/check-tsan and runs those tests. Fails on any race
# report not covered by scripts/tsan.supp. Further arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
build=${LUMI_TSAN_BUILD:-build/check-tsan}
# Each test binary with the filter that picks its threaded tests, and the large-block store's, whose own path only a
# build without the address sanitizer takes. A pattern of a filter that selects no test fails its binary's run.
list='tests/platform/classlib/classlib_tests PixelBuffer.*:LargeBlocks.*
tests/platform/text/text_tests Text.Threads_*
tests/platform/draw/draw_tests Context.LargeDrawingsInBands*:Context.BandsWhoseContextsCannotBeMade*
tests/platform/image/image_tests Concurrency.*:Shrink.InBands*
tests/vector/foundation/vector_codec_tests FilterQuartz.LoaderThreads*
tests/vector/foundation/vector_foundation_tests ForEachBand.*
tests/scene3d/opengl/scene3d_opengl_tests CanvasOpenGLTiles.TilesMade*:CanvasOpenGLTiles.TilesNoOther*:CanvasOpenGLTiles.PrepareTexture*:CanvasOpenGLTiles.TexturesMadeAhead*:CanvasOpenGLTiles.KeptTiles*
tests/vector/model/vector_model_tests FillLongwordRect.InBands*:FillLongwordRect.FreshMemory*
tests/vector/foundation/vector_values_tests Bitmap.PassesOverLargePictures*
tests/vector/foundation/vector_canvas_tests CanvasQuartz.ALargeDrawingGivesTheSameBytes*
tests/vector/visual/vector_effect_tests StackBlur.AnyThreadCount*:StackBlur.KeepsItsThreads*:StackBlur.BlursOnSeveralThreads*:EffectsInBands.*
tests/vector/visual/vector_visual_tests EffectPaintTest.LargeRenderings*
tests/vector/controls/vector_control_tests ImageThread.*:ImageListBoxTest.*
tests/platform/ui/event_loop_tests EventLoop.*
tests/app/export_write_tests PictureWrite.*'
# g++ here, so the tests are also compiled and warned about by the other compiler; -O1 with line tables only, in
# about 60% of g++'s time at -O2 -g, and the libraries and tests in batches of files.
flags="-O1 -g1 -DNDEBUG"
build_tsan() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DLUMI_TSAN=ON -DLUMI_BUILD_TESTS=ON -DLUMI_UNITY=ON "$@" >/dev/null
  local targets
  targets=$(while read -r exe filter; do basename "$exe"; done <<<"$list")
  # shellcheck disable=SC2086
  cmake --build "$build" -j "${LUMI_JOBS:-$(nproc)}" --target $targets
}
run_tsan() {
  local status=0 exe filter result
  while read -r exe filter; do
    echo "tsan: $exe $filter"
    result=0
    (cd "$(dirname "$build/$exe")" && "./$(basename "$exe")" --gtest_filter="$filter") || result=$?
    # 77: some tests skipped (saying why above), none failed.
    if [ "$result" -ne 0 ] && [ "$result" -ne 77 ]; then status=1; fi
  done <<<"$list"
  return $status
}
export GSETTINGS_BACKEND=memory
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
# LUMI_TSAN_STEPS=build or tests runs one half alone (test.sh builds while the other tests run).
case ${LUMI_TSAN_STEPS:-all} in
  build) step "ThreadSanitizer build" build_tsan "$@" ;;
  tests) step "ThreadSanitizer tests" run_tsan ;;
  *)
    step "ThreadSanitizer build" build_tsan "$@"
    step "ThreadSanitizer tests" run_tsan
    ;;
esac
