/*
 * Arms a one-shot GLib timeout whose callback shares heap state with the guard, which must
 * therefore outlive the timer or cancel it.
 */
#include "support/WaitGuard.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <utility>

#include "ui/EventLoop.h"

namespace testsupport {

struct TWaitGuard::TState {
  std::string What;
  guint Source = 0;
};

TWaitGuard::TWaitGuard(int Ms, std::string What) : FState(std::make_unique<TState>()) {
  FState->What = std::move(What);
  FState->Source = g_timeout_add(
      guint(Ms),
      [](gpointer Data) {
        auto* state = static_cast<TState*>(Data);
        ADD_FAILURE() << state->What;
        // Returning G_SOURCE_REMOVE destroys the source, so zero tells the destructor there is
        // nothing left to remove.
        state->Source = 0;
        plat::ui::RequestQuit();
        return gboolean(G_SOURCE_REMOVE);
      },
      FState.get());
}

TWaitGuard::~TWaitGuard() {
  if (FState->Source) g_source_remove(FState->Source);
  if (plat::ui::QuitRequested()) plat::ui::RunMainLoop();  // clears the request
}

}  // namespace testsupport
