// A save of several keys checked against stops after each of its writes: the keys are
// all as they were or all as a save that went through left them, never some of each,
// and a save that writes nothing is told. Link save_faults.cpp (orvant_test_faults).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "save_faults.h"

namespace orvtest {

// reset() puts the files back as they were before the save; save() makes the save (from
// the operator's input to its end); keys() reads the keys the save writes; told() says
// whether the operator was told of a failed save since the last reset. The save is made
// with only its first n writes of target going through, for n = 1 .. maxWrites, and
// with none: then the keys stay as they were and the operator is told.
inline void ExpectSavedWhole(const std::string& target, const std::function<void()>& reset,
                             const std::function<void()>& save,
                             const std::function<std::vector<std::string>()>& keys,
                             const std::function<bool()>& told, int maxWrites) {
  auto once = [&](int through) {  // -1: every write goes through
    reset();
    std::unique_ptr<SaveFaultOn> stop;
    if (through >= 0) stop = std::make_unique<SaveFaultOn>(target, SaveFault::Refused, through + 1);
    save();
    return keys();
  };
  reset();
  const std::vector<std::string> before = keys();
  const std::vector<std::string> after = once(-1);
  EXPECT_FALSE(told());
  // More than one key changes, so a save cut in between would show.
  size_t changed = 0;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) changed += before[i] != after[i];
  ASSERT_GE(changed, 2u) << ::testing::PrintToString(after);
  for (int n = 1; n <= maxWrites; ++n) {
    SCOPED_TRACE("writes through: " + std::to_string(n));
    const std::vector<std::string> got = once(n);
    EXPECT_TRUE(got == before || got == after) << ::testing::PrintToString(got);
  }
  EXPECT_EQ(once(0), before);
  EXPECT_TRUE(told());
}

}  // namespace orvtest
