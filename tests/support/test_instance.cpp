/*
 * Keeps the instance in force in one atomic pointer, first set by `standard`, which a test's own
 * instance covers while it lives.
 */
#include "support/test_instance.h"

#include <atomic>

namespace movra {
namespace {

constinit std::atomic<test::TestInstance*> current;
test::TestInstance standard;

}  // namespace

test::TestInstance::TestInstance() : former(current.exchange(this)) {}

test::TestInstance::~TestInstance() { current = former; }

ipPluginInstance* GetPluginInstance() { return current; }

}  // namespace movra
