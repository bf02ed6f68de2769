// The program and a library it loads answer their boxes from one script, in the
// order the boxes come, whichever side shows them.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "dynlib.h"
#include "test_support.h"
#include "text.h"

namespace {

using PeerBox = int (*)(const char*);

TEST(DialogCursor, ProgramAndLoadedLibraryShareOneScript) {
  orvtest::ScratchDir dir;
  std::string err;
  orv::LibHandle lib = orv::LoadLibraryA(ORVANT_DIALOG_PEER, &err);
  ASSERT_NE(lib, nullptr) << err;
  auto peer = reinterpret_cast<PeerBox>(orv::GetProcAddress(lib, "PeerMessageBox"));
  ASSERT_NE(peer, nullptr);
  auto log = dir / "dialogs.log";
  orv::dlg::SetScript(log.string(), "7,6,7");
  EXPECT_EQ(orv::dlg::MessageBox("first", "panel", orv::dlg::MB_YESNO), 7);
  EXPECT_EQ(peer("second"), 6);
  EXPECT_EQ(orv::dlg::MessageBox("third", "panel", orv::dlg::MB_YESNO), 7);
  EXPECT_EQ(peer("fourth"), 6);  // script used up: the default button
  EXPECT_EQ(orvtest::ReadFile(log), "panel|first\npeer|second\npanel|third\npeer|fourth\n");
  orv::dlg::SetScript("", "");
  orv::FreeLibrary(lib);
}

}  // namespace
