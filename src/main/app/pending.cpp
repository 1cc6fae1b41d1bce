/*
 * Runs an optional hook in place of the brand logo; with an empty hook the call does nothing.
 */
#include "main/app/pending.h"

#include "platform/window.h"

namespace pending {

std::function<void()> brand_logo_hook;

void BrandLogo() {
  if (brand_logo_hook) brand_logo_hook();
}

}  // namespace pending
