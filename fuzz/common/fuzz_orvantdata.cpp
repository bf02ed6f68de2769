// Signal-data files of any content: opening, reading every record, seeking, and (with
// an antenna path selected) the path check with the recalculation it may start.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs.h"
#include "orvantdata.h"
#include "rpudata.h"

namespace {

// Turns one input into a data file and reads it back through a TOrvantData bound to a fixed
// record. The environment is built once per process: a temporary directory, an AFU.ini whose
// sections match the names in the record, and a scripted dialog so no question waits for a user.
// Byte 0 of the input selects the reader and the antenna set, and the remaining bytes become
// data.bin, rewritten on every run.
struct Env {
  std::string dir;
  TRPUdata rec{};
  Env() {
    std::string t = (std::filesystem::temp_directory_path() / "orvant-fuzz-XXXXXX").string();
    std::vector<char> b(t.begin(), t.end());
    // mkdtemp rewrites the X characters in place and needs a terminated, writable buffer.
    b.push_back('\0');
    const char* d = ::mkdtemp(b.data());
    dir = d ? d : "/tmp";
    const char ini[] =
        "[Analyzer:Sim]\r\nName=Sim\r\n[Antenna:A1]\r\nType=x\r\n1=1\r\n100=10\r\n1000=20\r\n"
        "[Amplifier:U1]\r\n10=20\r\n3000=30\r\n[Feeder:F1]\r\n100=1\r\n1000=3\r\n";
    if (std::FILE* f = std::fopen((dir + "/AFU.ini").c_str(), "wb")) {
      std::fwrite(ini, 1, sizeof ini - 1, f);
      std::fclose(f);
    }
    orv::dlg::SetScript("/dev/null", "");  // every question takes its default (Yes)
    rec.Points = 8;
    rec.TopLevel = 90;
    rec.DynRange = 100;
    rec.AfuE.antenna.name = "A1";
    rec.AfuE.amplifier.name = "U1";
    rec.AfuE.feeder.name = "F1";
    rec.AfuH.antenna.name = "";
    rec.AfuH.amplifier.name = "";
    rec.AfuH.feeder.name = "";
  }
  ~Env() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Env env;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::string path = env.dir + "/data.bin";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  } else {
    return 0;
  }
  // Bit 2 enables a set and bit 4 then chooses it: mode 2 gives AfuE, mode 6 AfuH, and mode 4
  // alone stays null.
  TAfuSet* set = (mode & 2) ? ((mode & 4) ? &env.rec.AfuH : &env.rec.AfuE) : nullptr;
  orv::TOrvantData d(env.dir + "/AFU.ini", &env.rec);
  if (mode & 1) {
    if (d.OpenTraceFile(path, set)) {
      const int32_t n = d.Trace().Count < 64 ? d.Trace().Count : 64;
      // The inclusive bound asks for one record past the count: a Count of 3 makes four reads.
      // Larger files stop after 65.
      for (int32_t k = 0; k <= n; ++k) d.ReadTraceRecord();
      if (d.SeekTraceRecord(n / 2)) d.ReadTraceRecord();
      d.CloseTraceFile();
    }
  } else {
    if (d.OpenEnvFile(path, set)) {
      const int32_t n = d.Env().Count < 64 ? d.Env().Count : 64;
      for (int32_t k = 0; k <= n; ++k) d.ReadEnvRecord();
      d.EnvThreshold(d.Env().Points);
      d.CloseEnvFile();
    }
  }
  d.StoredCorrection(100000000);
  d.CurrentCorrection(100000000);
  return 0;
}
