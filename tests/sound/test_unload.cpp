// Unloading the library while a tone loops: the worker is stopped and joined first.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// SNX_Init gets a pointer to this struct through a bare function pointer, so field order and
// widths must match what the library expects; the compiler cannot check it. BytesPerSec goes in as
// 0 and is read after the call to size the sample buffer.
struct Params {
  int32_t Seconds, SampleRate, Bits, Channels, BytesPerSec;
};

TEST(Unload, StopsAndJoinsThePlayingVoice) {
  ::setenv("SNX_BACKEND", "null", 1);
  // Several rounds show that the library can be loaded and played again after an unload.
  for (int round = 0; round < 3; ++round) {
    void* lib = ::dlopen(SNX_LIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto init = reinterpret_cast<bool (*)(void*, Params*)>(::dlsym(lib, "SNX_Init"));
    auto sound = reinterpret_cast<bool (*)(const void*)>(::dlsym(lib, "SNX_Sound"));
    auto play = reinterpret_cast<bool (*)(bool)>(::dlsym(lib, "SNX_Play"));
    auto isPlay = reinterpret_cast<bool (*)()>(::dlsym(lib, "SNX_IsPlay"));
    ASSERT_TRUE(init && sound && play && isPlay);
    Params p{1, 8000, 16, 1, 0};
    ASSERT_TRUE(init(nullptr, &p));
    std::vector<uint8_t> pcm(size_t(p.BytesPerSec), 0x11);
    ASSERT_TRUE(sound(pcm.data()));
    ASSERT_TRUE(play(true));
    ASSERT_TRUE(isPlay());
    // Gives the voice time to get going, so that dlclose meets a worker in the middle of a loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Nothing stops the tone beforehand: unloading alone has to end the worker. pcm is still alive
    // here, as it belongs to the round.
    ASSERT_EQ(::dlclose(lib), 0);
    // Gone from the process: a worker left running would now execute unmapped code.
    EXPECT_EQ(::dlopen(SNX_LIB_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    // Leaves a stray worker time to run and crash the process inside this round.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(Unload, AFreshLibraryDoesNothingBeforeInit) {
  ::setenv("SNX_BACKEND", "null", 1);
  void* lib = ::dlopen(SNX_LIB_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  auto sound = reinterpret_cast<bool (*)(const void*)>(::dlsym(lib, "SNX_Sound"));
  auto play = reinterpret_cast<bool (*)(bool)>(::dlsym(lib, "SNX_Play"));
  auto in = reinterpret_cast<bool (*)(void*)>(::dlsym(lib, "SNX_In"));
  auto inRT = reinterpret_cast<bool (*)(void*, int32_t, bool)>(::dlsym(lib, "SNX_InRT"));
  auto exit = reinterpret_cast<bool (*)()>(::dlsym(lib, "SNX_Exit"));
  ASSERT_TRUE(sound && play && in && inRT && exit);
  // The fill pattern is compared again below, which shows that the refused capture calls wrote
  // nothing.
  std::vector<uint8_t> buf(64, 0xEE);
  EXPECT_FALSE(sound(buf.data()));
  EXPECT_FALSE(play(true));
  // No format yet: nothing to record in.
  EXPECT_FALSE(in(buf.data()));
  EXPECT_FALSE(inRT(buf.data(), 16, true));
  EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xEE));
  // With null, 0 and false the call succeeds even before SNX_Init, and so does SNX_Exit: having
  // nothing to end is no error.
  EXPECT_TRUE(inRT(nullptr, 0, false));
  EXPECT_TRUE(exit());
  ASSERT_EQ(::dlclose(lib), 0);
}

}  // namespace
