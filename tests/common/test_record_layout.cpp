/*
 * Pins where record and settings fields fall in memory, by writing through the structure and
 * reading single raw bytes back at fixed offsets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "rpudata.h"

// The record is shared byte for byte between the panel and the plug-in.
TEST(RecordLayout, FieldsAtTheirOffsets) {
  TRPUdata r{};
  auto* bytes = reinterpret_cast<unsigned char*>(&r);
  r.FMax = 0x0102030405060708LL;
  // Multi-byte values lie low byte first, so 0x08 comes at 210 and 0x01 seven bytes later.
  EXPECT_EQ(bytes[210], 0x08);
  EXPECT_EQ(bytes[217], 0x01);
  r.TraceStatus = 0xAABBCCDD;
  EXPECT_EQ(bytes[4334], 0xDD);
  r.Settings.FilterOrder = 9;
  // Settings starts at byte 72, so this is byte 164.
  EXPECT_EQ(bytes[72 + 92], 9);
  PluginModeSet(r, 6);
  EXPECT_EQ(bytes[4340], 6);
  EXPECT_EQ(PluginModeGet(r), 6u);
  FlagSet(r.StopAcq, 1);
  EXPECT_EQ(bytes[4333], 1);
  EXPECT_EQ(FlagGet(r.StopAcq), 1);
}

TEST(RecordLayout, SettingsBlockCopiesAs94Bytes) {
  TRpuSettings a{}, b{};
  std::memset(&a, 0x5A, sizeof a);
  std::memcpy(&b, &a, 94);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(sizeof(TRpuSettings), 94u);
}
