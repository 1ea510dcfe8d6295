/*
 * Pins how message templates are filled from arguments.
 */
#include <gtest/gtest.h>

#include "classlib/Errors.h"

TEST(Errors, FormatMessage_FillsPlaceholdersInOrder) {
  EXPECT_EQ(FormatMessage("Cannot assign a %s to a %s.", {"TvxBrush", "TvxFont"}),
            "Cannot assign a TvxBrush to a TvxFont.");
  // %% gives one percent sign; a %s lacking an argument gives nothing.
  EXPECT_EQ(FormatMessage("100%% %s", {}), "100%% ");
}
