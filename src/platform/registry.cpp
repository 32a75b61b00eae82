/*
 * Gives each thread its own component registry, built on first use.
 */
#include "platform/registry.h"

namespace vorel {

ComponentRegistry& ComponentRegistry::current() {
  thread_local ComponentRegistry registry;
  return registry;
}

}  // namespace vorel
